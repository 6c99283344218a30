// WelCfg's command line through the real program: each command's success,
// each refusal and its exit code, with one line on stdout or stderr.
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "game/bulletins.h"
#include "config_test_support.h"

namespace welk::testing {
namespace {

// Runs the real WelCfg as a separate process and judges it from outside, by exit code, stdout,
// stderr and the files it leaves. The fixture lays out a LORD directory with the module inside it
// and a copy of the program there; Run starts that copy through the shell and collects a Ran. The
// large table sends one command per case through the same steps: clean up, prepare, run, compare,
// look at the files. Its cases share one set of directories, so they stay independent only through
// the cleaning at the head of the loop.
struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of `arg`. Nothing is special between single quotes except the quote itself,
// so that one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// An empty argument becomes '' and is still passed on.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CommandLineTest : public ConfigToolTest {
 protected:
  // Hides the base fixture's SetUp, so that has to be called by hand, and first.
  void SetUp() override {
    ConfigToolTest::SetUp();
    // The module inside LORD's directory, where install looks by default.
    module_dir = Dir("lord/welkmo");
    // The program works on the files beside itself, so it must run from a copy in the module
    // directory and not from where it was built. copy_file fails if the target exists, so the
    // directory has to be new for each test.
    std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/WelCfg", module_dir + "WelCfg");
    MakeLord("OTHER *\r\nOther\r\n");
  }

  // Runs WelCfg `args` from a directory of its own (not the module's).
  Ran Run(const std::vector<std::string>& args) {
    // With another working directory, a file the program wrongly placed relative to it would be
    // missing from module_dir, and the checks would notice.
    const std::string elsewhere = Dir("elsewhere");
    // A program that hangs is ended after 60 seconds and shows as exit code 124, which matches no
    // case.
    std::string command = "cd " + Quoted(elsewhere) + " && timeout 60 " + Quoted(module_dir + "WelCfg");
    for (const std::string& arg : args) command += " " + Quoted(arg);
    // With no input to read, a command that asked a question would meet the end of input and not
    // wait for a key.
    command += " < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself. The -1 lies outside the codes 0
    // to 255, so a shell that did not exit normally cannot match an expected code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(elsewhere + "out.txt"),
            FileBytes(elsewhere + "err.txt")};
  }

  // ASSERT_EQ needs a function that returns void, and it leaves this helper only: the calling case
  // still goes on to its own checks.
  void Install() { ASSERT_EQ(Run({"install", ShownDirectory(lord_dir)}).exit_code, 0); }

  // Data of version 1.8 in the module directory: its record, 150 old
  // residents, the built-in house types.
  void OldData() {
    MakeConfig(module_dir, 18);
    // An old record has 87 bytes, so this is 13050 bytes of zeros; the upgrade case expects 95
    // bytes for each of the same 150 residents.
    PutFile(module_dir + "wplayer.dat", std::string(87 * 150, '\0'));
    PutFile(module_dir + "houses.dat", BuiltInHousesBytes());
  }
};

TEST_F(CommandLineTest, EachCommandSaysInOneLineWhatItDidOrWhyNotAndExitsWithItsCode) {
  // The spelling the program's messages use, while lord_dir is the one file names are appended to.
  const std::string lord = ShownDirectory(lord_dir);
  const std::string web = Dir("web");
  const std::string list = "OTHER *\r\nOther\r\n";
  // Installing adds two lines behind the entries already there: the module's path with its
  // command, and its title. Uninstalling has to give back `list` byte for byte.
  const std::string hooked = list + module_dir + "welkmo *\r\n`0LORD `2Welkmore\r\n";
  struct Case {
    const char* name;
    // Called after the cleaning, so whatever a case needs beyond a bare LORD directory has to be
    // made here.
    std::function<void()> before;
    std::vector<std::string> args;
    int exit_code;
    std::string says;  // a part of the one line, on stdout for 0, stderr otherwise
    std::function<void()> check;
  };
  // The loop calls `before` and `check` without asking, and calling an empty std::function throws,
  // so a case with nothing to do needs this one.
  const std::function<void()> nothing = [] {};
  // Code 2 is for a command line that makes no sense, 3 for a sound command the present state does
  // not allow, 4 for a reset without --yes and 1 for a run-time error. Refusals are paired with a
  // look at the files, to show that nothing was changed on the way to the message.
  const std::vector<Case> cases = {
      {"install", nothing, {"install", lord}, 0, "Installed Welkmore into " + lord, [&] {
         EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), hooked);
         EXPECT_EQ(FileBytes(module_dir + "houses.dat"), BuiltInHousesBytes());
         EXPECT_EQ(Config(module_dir).host_dir, lord_dir);
       }},
      {"install into the parent by default", nothing, {"install"}, 0, "Installed Welkmore into " + lord,
       [&] { EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), hooked); }},
      {"install twice", [&] { Install(); }, {"install", lord}, 0, "already installed", [&] {
         // A second install must not add the module's two lines again.
         EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), hooked);
       }},
      {"install into no directory", nothing, {"install", lord + "/missing"}, 3, "is no existing directory",
       [&] { EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list); }},
      {"install into a directory without LORD's list", nothing, {"install", ShownDirectory(web)}, 3,
       "holds no 3rdparty.dat: no LORD there", [&] { EXPECT_FALSE(FileExists(web + "3rdparty.dat")); }},
      {"install without LORD's news", [&] { std::filesystem::remove(lord_dir + "lognow.txt"); },
       {"install", lord}, 3, "holds no lognow.txt",
       [&] {
         // The refusal has to come before the first write: neither LORD's list nor the module's
         // data may show a half-done install.
         EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
         EXPECT_FALSE(FileExists(module_dir + "wplayer.dat"));
       }},
      {"install with two directories", nothing, {"install", lord, lord}, 2, "takes one LORD directory", nothing},
      {"uninstall", [&] { Install(); }, {"uninstall"}, 0, "Uninstalled Welkmore from " + lord, [&] {
         EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
         EXPECT_FALSE(FileExists(module_dir + "wplayer.dat"));
         EXPECT_FALSE(FileExists(module_dir + "welkmo.dat"));
       }},
      {"uninstall what is not installed", nothing, {"uninstall"}, 3, "has not been installed", nothing},
      {"upgrade the latest", [&] { Install(); }, {"upgrade"}, 0, "nothing to upgrade", nothing},
      {"upgrade 1.8", [&] { OldData(); }, {"upgrade"}, 0, "from version 18 to 20: residents converted", [&] {
         EXPECT_EQ(FileBytes(module_dir + "wversion.dat"), "20\r\n");
         // The size shows that the records were converted and none was lost: 95 * 150 = 14250
         // bytes. ResolveFileName is used because the spelling of the file on disk does not matter
         // here.
         EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "wplayer.dat")).size(), 95u * 150);
         // The version is kept in two places, wversion.dat and the module's record, and an upgrade
         // has to bring both to 20.
         EXPECT_EQ(Config(module_dir).data_version, 20);
       }},
      {"upgrade from nothing", nothing, {"upgrade"}, 3, "data version 0 is none of 1.7 or 1.8", nothing},
      {"options", [&] { Install(); }, {"options"}, 0,
       "cheats_on=no track_crimes=no max_house_level=6 bulletins=on bulletin_dir=" + module_dir, nothing},
      {"options track_crimes yes", [&] { Install(); }, {"options", "track_crimes", "yes"}, 0,
       "Set track_crimes to yes", [&] { EXPECT_EQ(Config(module_dir).track_crimes, 1); }},
      {"options cheats_on maybe", [&] { Install(); }, {"options", "cheats_on", "maybe"}, 2, "is yes or no",
       [&] { EXPECT_EQ(Config(module_dir).cheats_on, 0); }},
      {"options max_house_level 13", [&] { Install(); }, {"options", "max_house_level", "13"}, 0,
       "Set max_house_level to 13", [&] { EXPECT_EQ(Config(module_dir).max_house_level, 13); }},
      {"options max_house_level 14", [&] { Install(); }, {"options", "max_house_level", "14"}, 2,
       "from 1 to 13, not \"14\"", [&] { EXPECT_EQ(Config(module_dir).max_house_level, 6); }},
      {"options max_house_level 0x5", [&] { Install(); }, {"options", "max_house_level", "5x"}, 2,
       "from 1 to 13", [&] { EXPECT_EQ(Config(module_dir).max_house_level, 6); }},
      {"options bulletins off", nothing, {"options", "bulletins", "off"}, 0, "Set bulletins to off", [&] {
         // The bulletin settings have a file of their own, so this case runs without an install,
         // unlike those for the settings in the module's record.
         std::string problem;
         EXPECT_FALSE(ReadBulletinOptions(module_dir, &problem)->enabled);
       }},
      {"options bulletin_dir", nothing, {"options", "bulletin_dir", web}, 0, "Set bulletin_dir to " + web,
       [&] {
         std::string problem;
         EXPECT_EQ(ReadBulletinOptions(module_dir, &problem)->dir, web);
       }},
      {"options bulletin_dir relative", nothing, {"options", "bulletin_dir", "web"}, 2, "no absolute path",
       [&] { EXPECT_FALSE(FileExists(module_dir + "wbulletn.cfg")); }},
      {"options bulletin_dir missing", nothing, {"options", "bulletin_dir", web + "gone"}, 2,
       "no existing directory", [&] { EXPECT_FALSE(FileExists(module_dir + "wbulletn.cfg")); }},
      {"options of no name", nothing, {"options", "colour", "red"}, 2, "no option is called \"colour\"", nothing},
      {"options with a name alone", nothing, {"options", "bulletins"}, 2, "NAME and a VALUE", nothing},
      {"reset unconfirmed", [&] { Install(); PutFile(module_dir + "houses.dat", "edited"); }, {"reset"}, 4,
       "add --yes", [&] { EXPECT_EQ(FileBytes(module_dir + "houses.dat"), "edited"); }},
      {"reset", [&] { Install(); PutFile(module_dir + "houses.dat", "edited"); }, {"reset", "--yes"}, 0,
       "Reset the residents and the house types",
       [&] { EXPECT_EQ(FileBytes(module_dir + "houses.dat"), BuiltInHousesBytes()); }},
      {"reset users unconfirmed", [&] { Install(); PutFile(module_dir + "wplayer.dat", "edited"); },
       {"reset", "--users-only"}, 4, "add --yes",
       [&] { EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "wplayer.dat")), "edited"); }},
      {"reset users", [&] { Install(); PutFile(module_dir + "houses.dat", "edited"); },
       {"reset", "--users-only", "--yes"}, 0, "Reset the residents", [&] {
         // The edited house types must survive, while the residents are written anew at their full
         // size.
         EXPECT_EQ(FileBytes(module_dir + "houses.dat"), "edited");
         EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "wplayer.dat")).size(), 95u * 150);
       }},
      {"reset --force", [&] { Install(); }, {"reset", "--force"}, 2, "not \"--force\"", nothing},
      {"bulletins", [&] { Install(); PutFile(lord_dir + "player.dat", ""); }, {"bulletins"}, 0,
       "Wrote the bulletins into " + ShownDirectory(module_dir),
       [&] { EXPECT_NE(FileBytes(module_dir + "welkmore.htm").find("Nobody has a house"), std::string::npos); }},
      {"bulletins switched off",
       [&] {
         Install();
         // Present though empty, so that the switch is the one reason left to refuse; without this
         // file the command ends with code 1, as the next case shows.
         PutFile(lord_dir + "player.dat", "");
         WriteTextLines(module_dir + "wbulletn.cfg", {"bulletins=off"});
       },
       {"bulletins"}, 3, "switched off", [&] { EXPECT_FALSE(FileExists(module_dir + "welkmore.htm")); }},
      {"bulletins without LORD's players", [&] { Install(); }, {"bulletins"}, 1, "run-time error 2",
       [&] { EXPECT_FALSE(FileExists(module_dir + "welkmore.htm")); }},
      {"an unknown command", nothing, {"frobnicate"}, 2, "unknown command \"frobnicate\"",
       [&] { EXPECT_FALSE(FileExists(module_dir + "welkmo.dat")); }},
      {"uninstall with an argument", nothing, {"uninstall", "now"}, 2, "takes no argument", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files made in the module directory by an earlier case. One that a command newly learns to
    // write has to be added here, or it stays for the cases that follow.
    for (const char* name : {"welkmo.dat", "wplayer.dat", "houses.dat", "wversion.dat", "wtime.dat", "wbulletn.cfg",
                             "welkmore.ans", "welkmore.asc", "welkmore.htm", "welkmore.json"}) {
      DeleteIfExists(module_dir + name);
    }
    // Absent unless a case puts it there; the case without LORD's players relies on that.
    DeleteIfExists(lord_dir + "player.dat");
    // Restores what an earlier case changed in LORD's directory: the hooked list, and the news
    // file one case removes.
    MakeLord(list);
    c.before();
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.exit_code, c.exit_code) << ran.out << ran.err;
    const std::string& line = c.exit_code == 0 ? ran.out : ran.err;
    // The stream that does not carry the message must stay empty, so a success with a warning on
    // stderr fails too.
    EXPECT_EQ(c.exit_code == 0 ? ran.err : ran.out, "");
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    // The line end is counted as well: a message without one fails, and so does a message of two
    // lines.
    EXPECT_EQ(Count(line, "\n"), 1u) << line;
    c.check();
  }
}

TEST_F(CommandLineTest, HelpListsTheCommandsAndTheirExitCodes) {
  const Ran help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Looks for parts and not for the whole text, so the wording around them may change freely.
  for (const char* part : {"install [LORD_DIR]", "uninstall", "upgrade", "options NAME VALUE", "reset --yes",
                           "reset --users-only --yes", "bulletins", "Exit codes: 0 done, 1 ", "4 a reset without --yes"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // Asking for help must not create the module's record as a side effect.
  EXPECT_FALSE(FileExists(module_dir + "welkmo.dat"));
  const Ran version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Stops at the "v", so a new version number does not break the test.
  EXPECT_NE(version.out.find("LORD Welkmore Configuration v"), std::string::npos);
}

}  // namespace
}  // namespace welk::testing
