// The town's bulletins as the sysop meets them: the demo village's four
// files after a purchase and a day change, and the web page read by a real
// browser (headless Chromium): its rows, box characters and colours, and a
// hostile caller-typed name shown as text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef WELK_HAVE_ZLIB
#include <zlib.h>
#endif

#include "sysop_support.h"

namespace welk::testing {
namespace {

constexpr int kOldTom = 4;

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string Bytes(const std::string& path) {
  const auto bytes = ReadSmallFile(path, 1 << 22);
  return bytes ? *bytes : std::string();
}

// The demo village's four bulletins, by their extension.
std::map<std::string, std::string> Bulletins(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const char* ext : {"ans", "asc", "htm", "json"}) files[ext] = Bytes(dir + "welkmore." + ext);
  return files;
}

class BulletinsDemoTest : public DemoVillageTest {};

TEST_F(BulletinsDemoTest, TheDemoVillagesBulletinsRankItsHousesAndFollowAPurchaseAndADayChange) {
  // The set-up wrote them with WelCfg's command line.
  for (const auto& [ext, bytes] : Bulletins(module())) EXPECT_FALSE(bytes.empty()) << ext;

  // Elsa buys a Small Cottage: it shows at once, being built.
  const Finished buy = PlayDemo({"--node", "3"}, " G " "B " "0\r " "Y " "Elsa's Nook\r ");
  ASSERT_EQ(buy.exit_code, 0) << buy.errors;
  EXPECT_NE(Bytes(module() + "welkmore.json").find("\"house_name\": \"Elsa\\u0027s Nook\""), std::string::npos);
  EXPECT_NE(Bytes(module() + "welkmore.json").find("\"being_built\": true"), std::string::npos);

  // The next day it is finished, and the bulletins carry the day.
  const Finished next_day = PlayDemo({"--node", "3", "--new-day"}, " Y" "R" "R");
  ASSERT_EQ(next_day.exit_code, 0) << next_day.errors;
  const auto files = Bulletins(module());
  const std::string& text = files.at("asc");
  const std::string& json = files.at("json");
  EXPECT_NE(text.find("7 residents, 6 houses, 1 couple; day " + Today()), std::string::npos) << text;
  EXPECT_NE(json.find("\"day\": \"" + Today() + "\""), std::string::npos);
  EXPECT_EQ(json.find("\"being_built\": true"), std::string::npos);

  // Ranked by what house and additions cost; equal worth in player order.
  const std::vector<std::string> ranked = {
      "    1. Sir Kells", "    2. Demo Warrior & Lady Brightblade", "    3. Baron Marsh",
      "    4. Rowan Ashdown", "    5. Elsa Thornfield", "    6. Grimble the Grey"};
  size_t at = 0;
  for (const std::string& line : ranked) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
  EXPECT_NE(text.find("25685000 gold"), std::string::npos);  // Grand Cottage and five additions
  EXPECT_NE(text.find("Kells Keep (Grand Cottage)"), std::string::npos);
  EXPECT_NE(text.find("With Garage, Surveillance Room, Training Room, Garden, Security System."), std::string::npos);
  // The Most Wanted Poster's list, in its order.
  const size_t grimble = text.find("  Grimble the Grey has committed 2 crimes.");
  const size_t marsh = text.find("  Baron Marsh has committed 1 crime.");
  const size_t pip = text.find("  Pip the Quick has committed 1 crime.");
  ASSERT_NE(grimble, std::string::npos);
  EXPECT_LT(grimble, marsh);
  EXPECT_LT(marsh, pip);

  for (const auto& [ext, bytes] : files) {
    SCOPED_TRACE(ext);
    // The couple once, together.
    EXPECT_EQ(Count(bytes, "Lady Brightblade"), 1u);
    EXPECT_EQ(Count(bytes, "Brightwarrior Hall"), 1u);
    // Nothing the statistics shop sells: the safes (50000000, 400000,
    // 4000), the bank (2000000, 150000) and the gems.
    for (const char* secret : {"50000000", "400000", "4000 ", "2000000", "150000", "2100000", " gems", "Safe",
                               " safe", "bank", "Bank"}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // Colour codes went into colours or away.
    EXPECT_EQ(bytes.find('`'), std::string::npos);
  }
  // The ANSI file is the text one in colour, in LORD's palette.
  EXPECT_NE(files.at("ans").find("\x1b[0;1;37mSir Kells"), std::string::npos);
  EXPECT_NE(files.at("ans").find("\x1b[0;1;32m    2. Demo Warrior"), std::string::npos);  // his own `0
}

// ---- The page in a real browser ----

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
};

#ifdef WELK_HAVE_ZLIB
uint32_t Be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

// The 8-bit RGB or RGBA PNG a browser's screenshot is, decoded (no
// interlace); false for anything else.
bool DecodePng(const std::string& png, Image* image) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string data;
  int channels = 0;
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = Be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return false;
    const std::string body = png.substr(at + 8, length);
    if (type == "IHDR") {
      image->width = static_cast<int>(Be32(body, 0));
      image->height = static_cast<int>(Be32(body, 4));
      if (body[8] != 8 || body[12] != 0) return false;
      channels = body[9] == 2 ? 3 : body[9] == 6 ? 4 : 0;
      if (channels == 0) return false;
    } else if (type == "IDAT") {
      data += body;
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  const size_t stride = static_cast<size_t>(image->width) * channels;
  std::vector<uint8_t> raw((stride + 1) * image->height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
      raw_size != raw.size()) {
    return false;
  }
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image->rgb.clear();
  for (int y = 0; y < image->height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* line = &raw[y * (stride + 1) + 1];
    for (size_t x = 0; x < stride; ++x) {
      const int a = x >= static_cast<size_t>(channels) ? row[x - channels] : 0;
      const int b = previous[x];
      const int c = x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return false;
      }
      row[x] = static_cast<uint8_t>(line[x] + predicted);
    }
    for (int x = 0; x < image->width; ++x) {
      for (int k = 0; k < 3; ++k) image->rgb.push_back(row[x * channels + k]);
    }
    previous = row;
  }
  return true;
}
#endif

// How many pixels have exactly the colour "#rrggbb".
size_t PixelsOf(const Image& image, uint32_t colour) {
  size_t count = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    const uint32_t pixel = (image.rgb[i] << 16) | (image.rgb[i + 1] << 8) | image.rgb[i + 2];
    if (pixel == colour) ++count;
  }
  return count;
}

struct Browsed {
  bool started = false;
  std::string why;  // why it did not start
  std::string dom;
  std::string png;
};

// Headless Chromium on `page`: its DOM after loading and a screenshot of a
// phone-sized window. Each run gets a new, empty profile.
Browsed Browse(const std::string& work, const std::string& page) {
  Browsed seen;
  const Finished which = RunToEnd(work, {"/bin/sh", "-c", "command -v chromium"});
  if (which.exit_code != 0) {
    seen.why = "no chromium on PATH (Debian's package chromium)";
    return seen;
  }
  const std::string chromium = which.output.substr(0, which.output.find('\n'));
  std::vector<std::string> flags = {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                    "--disable-background-networking", "--disable-component-update",
                                    "--disable-sync"};
  if (geteuid() == 0) flags.push_back("--no-sandbox");  // Chromium refuses root with its sandbox
  auto run = [&](const std::string& profile, const std::vector<std::string>& extra) {
    std::vector<std::string> args = flags;
    std::filesystem::create_directories(work + "/" + profile);
    args.push_back("--user-data-dir=" + work + "/" + profile);
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("file://" + page);
    return RunToEnd(work, args, "", 120);
  };
  const Finished dom = run("profile-dom", {"--dump-dom"});
  const Finished shot = run("profile-shot", {"--screenshot=" + work + "/page.png", "--window-size=412,1400"});
  seen.dom = dom.output;
  seen.png = Bytes(work + "/page.png");
  if (dom.exit_code != 0 || seen.dom.find("</html>") == std::string::npos || seen.png.empty()) {
    const std::string& errors = dom.exit_code != 0 ? dom.errors : shot.errors;
    seen.why = "chromium did not start: exit " + std::to_string(dom.exit_code) + "/" +
               std::to_string(shot.exit_code) + ": " + errors.substr(errors.size() > 400 ? errors.size() - 400 : 0);
    return seen;
  }
  seen.started = true;
  return seen;
}

TEST_F(BulletinsDemoTest, ARealBrowserShowsThePagesRowsBoxAndColoursAndAHostileNameAsText) {
  // A day in the village's life, then Old Tom renames himself with markup
  // and colour codes and buys a Shack.
  const Finished day = PlayDemo({"--new-day"}, " R");
  ASSERT_EQ(day.exit_code, 0) << day.errors;
  HostPlayer tom = Host(kOldTom);
  tom.name = "`4<script>&\"'`%Tom";
  WriteRecord(lord() + "player.dat", kOldTom, tom);
  ResidentRecord home = Resident(kOldTom);
  home.owns_house = 1;
  home.house_type = 3;
  home.house_name = "`#<img src=x>";
  WriteRecord(module() + "wplayer.dat", kOldTom, home);
  const Finished wrote = RunToEnd(module(), {module() + "WelCfg", "bulletins"});
  ASSERT_EQ(wrote.exit_code, 0) << wrote.errors;
  const std::string page = module() + "welkmore.htm";
  EXPECT_EQ(Bytes(page).find("<script"), std::string::npos);

  const std::string work = dir_.path() + "/browser";
  std::filesystem::create_directories(work);
  const Browsed seen = Browse(work, page);
  if (!seen.started) GTEST_SKIP() << seen.why;

  // The DOM: six houses and three criminals as rows, the box drawn with
  // its characters, the hostile names as text nodes, no element of theirs.
  EXPECT_EQ(Count(seen.dom, "<tr class=\"house\">"), 6u) << seen.dom;
  EXPECT_EQ(Count(seen.dom, "<tr class=\"criminal\">"), 3u);
  EXPECT_NE(seen.dom.find("7 residents, 6 houses, 1 couple; day " + Today()), std::string::npos);
  for (const char* box : {"\u2554", "\u2550", "\u2557", "\u2551", "\u255a", "\u255d", "\u2500"}) {
    EXPECT_NE(seen.dom.find(box), std::string::npos) << box;
  }
  EXPECT_NE(seen.dom.find("<span class=\"c4\">&lt;script&gt;&amp;\"'</span><span class=\"c15\">Tom</span>"),
            std::string::npos)
      << seen.dom;
  EXPECT_NE(seen.dom.find("<span class=\"c13\">&lt;img src=x&gt;</span>"), std::string::npos);
  EXPECT_EQ(seen.dom.find("<script"), std::string::npos);
  EXPECT_EQ(seen.dom.find("<img"), std::string::npos);

#ifdef WELK_HAVE_ZLIB
  // The pixels: LORD's black screen, the green rules between the rows, the
  // light green figures, the yellow headings, the red crimes, the red and
  // the magenta of the hostile names' own colour codes.
  Image image;
  ASSERT_TRUE(DecodePng(seen.png, &image)) << "the screenshot is no 8-bit RGB(A) PNG";
  EXPECT_EQ(image.width, 412);
  EXPECT_GT(PixelsOf(image, 0x000000), image.rgb.size() / 3 / 2);
  for (const uint32_t colour : {0x00aa00u, 0x55ff55u, 0xffff55u, 0xff5555u, 0xaa0000u, 0xff55ffu, 0xffffffu}) {
    EXPECT_GT(PixelsOf(image, colour), 10u) << std::hex << colour;
  }
  std::printf("The screenshot of the demo village's page: %s\n", (work + "/page.png").c_str());
  if (const char* keep = std::getenv("WELK_KEEP_SCREENSHOT")) {
    std::filesystem::copy_file(work + "/page.png", keep, std::filesystem::copy_options::overwrite_existing);
  }
#else
  GTEST_SKIP() << "the pixels are not checked: built without zlib (Debian's zlib1g-dev) to decode the screenshot";
#endif
}

}  // namespace
}  // namespace welk::testing
