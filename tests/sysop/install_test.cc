// Installing from the build and from the packages: exactly the two programs
// land in one directory, and they work from there; the packages bring the
// sysop's guide and the README along.
#include <filesystem>
#include <sstream>
#include <string>

#include "sysop_support.h"

namespace welk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = WELK_BUILD_DIR;

// The files (not directories) a listing names, one a line, in the form
// `tar tzf` or `dpkg-deb -c` prints them.
std::set<std::string> ListedFiles(const std::string& listing) {
  std::set<std::string> files;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.back() == '/') continue;
    files.insert(line.substr(line.find_last_of(' ') + 1));
  }
  return files;
}

TEST(CmakeInstallTest, PutsExactlyTheTwoProgramsIntoThePrefixAndTheyRunFromThere) {
  LordDir dir;
  const std::string prefix = dir.path() + "/lord/welkmo/";
  const Finished install = RunToEnd(dir.path(), {WELK_CMAKE, "--install", kBuild, "--prefix", prefix});
  ASSERT_EQ(install.exit_code, 0) << install.output << install.errors;
  EXPECT_EQ(Names(prefix), (std::set<std::string>{"WelCfg", "welkmo"}));

  EXPECT_EQ(RunToEnd(dir.path(), {prefix + "welkmo", "--version"}).output, "LORD Welkmore v" WELK_VERSION "\n");
  // The installed tool hooks the installed game into LORD's module list.
  dir.Write("lord/3rdparty.dat", {});
  dir.Write("lord/lognow.txt", {"news"});
  const Finished config = RunToEnd(prefix, {prefix + "WelCfg"}, "2\n  Q");
  EXPECT_EQ(config.exit_code, 0) << config.output;
  const auto list = ReadTextLines(dir.path() + "/lord/3rdparty.dat");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{prefix + "welkmo *", "`0LORD `2Welkmore"}));
}

// The file in `dir` whose name ends with `suffix` ("" when there is none).
std::string FileEndingWith(const std::string& dir, const std::string& suffix) {
  for (const std::string& name : Names(dir)) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return dir + "/" + name;
    }
  }
  return "";
}

// Both packages as CPack makes them from this build, in one run (a run
// builds the tree first, and two at once would share it).
TEST(PackageTest, TheTarAndTheDebHoldTheProgramsInOneDirectoryAndTheGuide) {
  const bool deb = access("/usr/bin/dpkg-deb", X_OK) == 0;
  LordDir out;
  const Finished pack = RunToEnd(out.path(), {WELK_CPACK, "-G", deb ? "TGZ;DEB" : "TGZ", "-B", out.path(),
                                              "--config", kBuild + "/CPackConfig.cmake"},
                                 "", 240);
  ASSERT_EQ(pack.exit_code, 0) << pack.output << pack.errors;

  const std::string tar = FileEndingWith(out.path(), ".tar.gz");
  ASSERT_NE(tar, "") << pack.output;
  const Finished tar_list = RunToEnd(out.path(), {"/bin/tar", "tzf", tar});
  ASSERT_EQ(tar_list.exit_code, 0) << tar_list.errors;
  const std::string top = "welkmore-" WELK_VERSION "-Linux/";
  EXPECT_EQ(ListedFiles(tar_list.output), (std::set<std::string>{top + "WelCfg", top + "welkmo",
                                                                  top + "doc/README.md", top + "doc/sysop-guide.md"}))
      << tar_list.output;

  if (!deb) GTEST_SKIP() << "dpkg-deb not installed: the .deb was not made";
  const std::string package = FileEndingWith(out.path(), ".deb");
  ASSERT_NE(package, "") << pack.output;
  const Finished deb_list = RunToEnd(out.path(), {"/usr/bin/dpkg-deb", "-c", package});
  ASSERT_EQ(deb_list.exit_code, 0) << deb_list.errors;
  EXPECT_EQ(ListedFiles(deb_list.output),
            (std::set<std::string>{"./opt/welkmore/WelCfg", "./opt/welkmore/welkmo",
                                   "./usr/share/man/man6/welkmo.6.gz", "./usr/share/man/man8/WelCfg.8.gz",
                                   "./usr/share/doc/welkmore/README.md",
                                   "./usr/share/doc/welkmore/sysop-guide.md"}))
      << deb_list.output;
  const Finished info = RunToEnd(out.path(), {"/usr/bin/dpkg-deb", "-f", package, "Package", "Version"});
  EXPECT_EQ(info.output, "Package: welkmore\nVersion: " WELK_VERSION "\n");

  // Both manual pages send the sysop to the guide the package installed.
  const std::string root = out.path() + "/root";
  ASSERT_EQ(RunToEnd(out.path(), {"/usr/bin/dpkg-deb", "-x", package, root}).exit_code, 0);
  const std::string guide = "/usr/share/doc/welkmore/sysop-guide.md";
  EXPECT_EQ(ReadTextLines(root + guide), ReadTextLines(kSource + "/docs/sysop-guide.md"));
  for (const char* page : {"/usr/share/man/man6/welkmo.6.gz", "/usr/share/man/man8/WelCfg.8.gz"}) {
    const Finished text = RunToEnd(out.path(), {"/bin/gzip", "-dc", root + page});
    EXPECT_NE(text.output.find(guide), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace welk::testing
