/*
 * Turns the players', residents' and house tables into a ranked list of houses and a list of
 * criminals, and writes that as ANSI, plain text, HTML and JSON files. WriteBulletins drives it:
 * it reads the options, has ReadBulletin load the tables and BuildBulletin reduce them to one
 * Bulletin, renders all formats from that and then replaces the files. The renderers touch no file
 * and see only the Bulletin, so the formats cannot disagree about the data. Stored texts stay
 * CP437 with colour codes until a renderer converts or escapes them. During play RefreshBulletins
 * starts the same path, but only when the game's stale flag is set, and it turns failures into log
 * notices.
 */
#include "game/bulletins.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "store/errors.h"
#include "store/files.h"
#include "kit/terminal_output.h"
#include "kit/text.h"
#include "game/addition_kinds.h"
#include "game/tables.h"
#include "game/termination_log.h"

namespace welk {
namespace {

constexpr size_t kMaxDirectory = 255;
// One less than an 80-column screen, so a full row does not reach the last column and wrap before
// its own line break.
constexpr size_t kColumns = 79;
// The most a bulletin of 150 houses and 150 criminals comes to, with room.
constexpr size_t kBulletinFileLimit = 4 * 1024 * 1024;

// The layout's colours (PC colour numbers, LORD's palette).
constexpr int kFrame = 2;     // green
constexpr int kTitle = 14;    // yellow
constexpr int kLabel = 2;     // green
constexpr int kValue = 10;    // light green
constexpr int kName = 15;     // white: where a name's own codes start
constexpr int kHouse = 11;    // light cyan: where a house's own codes start
constexpr int kWanted = 12;   // light red

// CP437 box characters.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr char kSingleHorizontal = '\xC4';

constexpr std::string_view kTitleText = "LORD Welkmore";
constexpr std::string_view kSubtitleText = "The town's bulletin";

// Only spaces and tabs count as blank. A text of nothing else must return early, since there is no
// first character to cut from.
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string OptionsPath(const std::string& module_dir) {
  return JoinPath(module_dir, std::string(kBulletinOptionsFileName));
}

// ---- The text layout the ANSI and the ASCII files share ----

struct Segment {
  // Widths are counted as text.size(), which works because a CP437 character is one byte and one
  // column; UTF-8 here would break the alignment.
  int colour;
  std::string text;  // CP437, no control characters
};
using Line = std::vector<Segment>;

// Text from the data files comes in through here, so that ShownText keeps the rule of Segment.
// Lines built directly in braces skip it and must hold fixed or already filtered text.
void Add(Line& line, int colour, std::string_view text) { line.push_back({colour, ShownText(text)}); }

// A colour-coded text, starting in `colour`.
void AddCoded(Line& line, int colour, std::string_view coded) {
  // Both callbacks share `colour`: a code changes it for the runs after it, each of which becomes
  // a segment of its own. It is a copy, so a colour left open in a name does not leak into the
  // text that follows.
  WalkColours(coded, [&](std::string_view plain) { Add(line, colour, plain); },
              [&](int selected) { colour = selected; });
}

size_t Width(const Line& line) {
  size_t width = 0;
  for (const Segment& segment : line) width += segment.text.size();
  return width;
}

Line BoxRow(char left, char fill, char right) {
  return {{kFrame, left + std::string(kColumns - 2, fill) + right}};
}

// Centres the text in a box row. It must be no longer than the 77 inner columns, or the unsigned
// subtraction wraps. "LORD Welkmore" has 13 characters: 32 spaces before, 77 - 32 - 13 = 32 after,
// and 79 columns with the two borders.
Line BoxText(std::string_view text, int colour) {
  const size_t inner = kColumns - 2;
  const size_t before = (inner - text.size()) / 2;
  Line line = {{kFrame, std::string(1, kDoubleVertical) + std::string(before, ' ')}};
  Add(line, colour, text);
  Add(line, kFrame, std::string(inner - before - text.size(), ' ') + kDoubleVertical);
  return line;
}

Line Heading(std::string_view title) {
  Line line = {{kFrame, "  " + std::string(3, kSingleHorizontal) + " "}};
  Add(line, kTitle, title);
  const size_t used = Width(line) + 1;
  Add(line, kFrame, " " + std::string(kColumns - 1 - used, kSingleHorizontal));
  return line;
}

// Only exactly 1 takes the singular, so zero reads "0 houses".
std::string Counted(int64_t count, std::string_view one, std::string_view more) {
  return Num(count) + " " + std::string(count == 1 ? one : more);
}

// Shared by the text layout and the HTML page. The day is filtered here because TextLayout puts
// the result into a segment without Add.
std::string TotalsText(const Bulletin& bulletin) {
  const std::string day = bulletin.day.empty() ? std::string("none yet") : ShownText(bulletin.day);
  return Counted(bulletin.residents, "resident", "residents") + ", " +
         Counted(static_cast<int64_t>(bulletin.houses.size()), "house", "houses") + ", " +
         Counted(bulletin.couples, "couple", "couples") + "; day " + day;
}

std::string CrimesText(int16_t crimes) { return " has committed " + Counted(crimes, "crime", "crimes") + "."; }

// Appends two to five or so lines for one house: owners and worth, the home, then the building
// note and the additions where they apply.
void AddHouseLines(std::vector<Line>& lines, const BulletinHouse& house) {
  char rank[16];
  // The rank takes 7 columns for numbers up to 999, the same as the indent of the lines below it.
  std::snprintf(rank, sizeof rank, "  %3d. ", house.rank);
  Line owners = {{kValue, rank}};
  for (size_t i = 0; i < house.owners.size(); ++i) {
    if (i > 0) Add(owners, kLabel, " & ");
    AddCoded(owners, kName, house.owners[i]);
  }
  const std::string worth = Num(house.worth) + " gold";
  const size_t used = Width(owners);
  // Pushes the worth to the right so that it ends in column 78. With 20 columns used and a worth
  // of 10 characters the gap is 78 - 20 - 10 = 48. Long owner names get one space and a longer row
  // instead of a subtraction below zero.
  Add(owners, kValue, std::string(used + worth.size() < kColumns - 1 ? kColumns - 1 - used - worth.size() : 1, ' '));
  Add(owners, kValue, worth);
  lines.push_back(owners);

  Line home = {{kLabel, "       "}};
  AddCoded(home, kHouse, house.house_name);
  Add(home, kLabel, " (");
  AddCoded(home, kLabel, house.house_type);
  Add(home, kLabel, ")");
  lines.push_back(home);
  if (house.being_built) lines.push_back({{kLabel, "       (being built: ready after the next day change)"}});
  // Nothing may follow the additions in this function without moving this return, since a house
  // without any ends here.
  if (house.additions.empty()) return;
  Line built = {{kLabel, "       With "}};
  for (size_t i = 0; i < house.additions.size(); ++i) {
    // The comma or full stop belongs to the item, so a line break never parts it from its word.
    const std::string item = std::string(house.additions[i]) + (i + 1 < house.additions.size() ? ", " : ".");
    // Wraps before an item that would pass column 79. With all eight built, the line is 74 wide
    // after "Game Room, "; the 15 of "Training Room, " would make 89, so that one starts the next
    // line.
    if (Width(built) + item.size() > kColumns) {
      lines.push_back(built);
      built = {{kLabel, "         "}};
    }
    Add(built, kValue, item);
  }
  lines.push_back(built);
}

// The one layout behind the ANSI and the ASCII file; a change here shows in both. An empty Line
// stands for a blank row.
std::vector<Line> TextLayout(const Bulletin& bulletin) {
  std::vector<Line> lines;
  lines.push_back(BoxRow(kDoubleTopLeft, kDoubleHorizontal, kDoubleTopRight));
  lines.push_back(BoxText(kTitleText, kTitle));
  lines.push_back(BoxText(kSubtitleText, kValue));
  lines.push_back(BoxRow(kDoubleBottomLeft, kDoubleHorizontal, kDoubleBottomRight));
  lines.push_back({});
  lines.push_back({{kLabel, "  "}, {kValue, TotalsText(bulletin)}});
  lines.push_back({});
  lines.push_back(Heading("The houses, by what they cost"));
  if (bulletin.houses.empty()) lines.push_back({{kLabel, "  Nobody has a house in Welkmore yet."}});
  for (const BulletinHouse& house : bulletin.houses) AddHouseLines(lines, house);
  lines.push_back({});
  lines.push_back(Heading("The Most Wanted"));
  if (bulletin.wanted.empty()) lines.push_back({{kLabel, "  The poster is empty."}});
  for (const BulletinCriminal& criminal : bulletin.wanted) {
    Line line = {{kLabel, "  "}};
    AddCoded(line, kName, criminal.name);
    Add(line, kWanted, CrimesText(criminal.crimes));
    lines.push_back(line);
  }
  lines.push_back({});
  lines.push_back({{kFrame, std::string(kColumns, kDoubleHorizontal)}});
  return lines;
}

// CP437 as a text file shows it: 0xFF (the no-break space) as a space, since
// a BBS may send the file on a Telnet stream, where it would be IAC.
std::string TextBytes(std::string_view text) {
  std::string out;
  AppendCp437WithoutIac(&out, text);
  return out;
}

// ---- HTML and JSON ----

// A stored text's plain characters as UTF-8, escaped for HTML.
std::string HtmlText(std::string_view cp437) {
  // Escaping works on single CP437 characters before they become UTF-8. Both kinds of quote are
  // covered, so the result also fits inside a quoted attribute.
  std::string out;
  for (char c : ShownText(cp437)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: AppendCp437AsUtf8(&out, std::string_view(&c, 1));
    }
  }
  return out;
}

// A colour-coded text as spans of the palette's classes, starting in `colour`.
std::string HtmlCoded(std::string_view coded, int colour) {
  // As in AddCoded, a colour code affects the runs after it and ends with the call. Each run goes
  // through HtmlText, so markup typed into a name shows as text. The number must be 0 to 15 to
  // match one of the page's colour classes.
  std::string out;
  WalkColours(coded,
              [&](std::string_view plain) {
                out += "<span class=\"c" + Num(colour) + "\">" + HtmlText(plain) + "</span>";
              },
              [&](int selected) { colour = selected; });
  return out;
}

// Takes raw CP437 text, not HTML: markup passed in would be escaped and shown literally.
std::string HtmlSpan(int colour, std::string_view text) {
  return "<span class=\"c" + Num(colour) + "\">" + HtmlText(text) + "</span>";
}

// A code point as JSON's escape.
void AppendJsonEscape(std::string* out, uint32_t code) {
  // Backslash, u, four hex digits and the closing NUL take 7 bytes. Four digits are enough, since
  // a UTF-8 sequence of two or three bytes stays below 0x10000.
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
  *out += escape;
}

// A stored text without its colour codes as a JSON string: ASCII only, with
// every other character, the quote, the backslash and the markup characters
// escaped, so the string is safe inside a page too.
std::string JsonString(std::string_view coded) {
  // The result includes its surrounding quotes, so callers add none.
  std::string utf8;
  AppendCp437AsUtf8(&utf8, ShownText(StripColour(coded)));
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x80) {
      // Decode the UTF-8 sequence AppendCp437AsUtf8 made (two or three bytes).
      const size_t length = byte >= 0xE0 ? 3 : 2;
      uint32_t code = byte & (length == 3 ? 0x0F : 0x1F);
      for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      AppendJsonEscape(&out, code);
      // The loop's own ++i steps over the last byte of the sequence.
      i += length - 1;
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&' || byte == '\'') {
      AppendJsonEscape(&out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

// LORD's palette.
constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                      "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                      "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A box of 32 columns with its borders. Both texts must fit into kInner: the 13 characters of the
// title get 8 spaces before and 9 after. The frame characters carry no span, so they take the
// colour of the enclosing pre element.
std::string HtmlBox() {
  constexpr size_t kInner = 30;
  const std::string top = std::string(1, kDoubleTopLeft) + std::string(kInner, kDoubleHorizontal) + kDoubleTopRight;
  const std::string bottom =
      std::string(1, kDoubleBottomLeft) + std::string(kInner, kDoubleHorizontal) + kDoubleBottomRight;
  auto text = [&](std::string_view words, int colour) {
    const size_t before = (kInner - words.size()) / 2;
    return HtmlText(std::string(1, kDoubleVertical) + std::string(before, ' ')) + HtmlSpan(colour, words) +
           HtmlText(std::string(kInner - before - words.size(), ' ') + kDoubleVertical) + "\n";
  };
  return HtmlText(top) + "\n" + text(kTitleText, kTitle) + text(kSubtitleText, kValue) + HtmlText(bottom) + "\n";
}

std::string HtmlHeading(std::string_view title) {
  const std::string rule(3, kSingleHorizontal);
  return "<h2>" + HtmlSpan(kFrame, rule + " ") + HtmlSpan(kTitle, title) + HtmlSpan(kFrame, " " + rule) + "</h2>\n";
}

}  // namespace

// Returns the reason a directory is refused, or nothing when it will do. Empty is accepted because
// BulletinDirectory then uses the module directory. Length and characters are checked before the
// file system is asked.
std::optional<std::string> BulletinDirProblem(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  if (dir.size() > kMaxDirectory) return "the directory's name is longer than 255 characters";
  if (ShownText(dir) != dir) return "the directory's name holds a control character";
  const std::filesystem::path path(dir);
  // A relative path would mean a different place depending on the directory the program runs in.
  if (!path.is_absolute()) return "\"" + dir + "\" is no absolute path";
  std::error_code error;
  // The overload with an error code reports a path that cannot be examined as no directory instead
  // of throwing.
  if (!std::filesystem::is_directory(path, error)) return "\"" + dir + "\" is no existing directory";
  return std::nullopt;
}

// No options file means the default options, not a problem. The first bad line refuses the whole
// file: the result is then empty and `*problem` names the file, the line and the reason; otherwise
// `*problem` is left alone. When a name appears twice, the later line wins.
std::optional<BulletinOptions> ReadBulletinOptions(const std::string& module_dir, std::string* problem) {
  const std::string path = OptionsPath(module_dir);
  const auto lines = ReadTextLines(path);
  BulletinOptions options;
  if (!lines) return options;
  auto refuse = [&](size_t number, const std::string& why) -> std::optional<BulletinOptions> {
    *problem = ResolveFileName(path) + " line " + Num(static_cast<int64_t>(number)) + ": " + why;
    return std::nullopt;
  };
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string line = Trimmed((*lines)[i]);
    // A '#' starts a comment only as the first character of the trimmed line; after a value it is
    // part of the value.
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so a directory may contain that character itself.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return refuse(i + 1, "no name=value");
    const std::string name = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    if (name == "bulletins") {
      if (value != "on" && value != "off") return refuse(i + 1, "bulletins is on or off");
      options.enabled = value == "on";
    } else if (name == "bulletin_dir") {
      // The directory is checked on each read and even with bulletins off, so a directory removed
      // later makes the file refused from then on.
      if (const auto why = BulletinDirProblem(value)) return refuse(i + 1, *why);
      options.dir = value;
    } else {
      return refuse(i + 1, "no option is called \"" + ShownText(name) + "\"");
    }
  }
  return options;
}

// The names written must be those ReadBulletinOptions knows, as it refuses any other. An empty
// directory is written as "bulletin_dir=" and reads back as empty.
void WriteBulletinOptions(const std::string& module_dir, const BulletinOptions& options) {
  WriteTextLines(OptionsPath(module_dir),
                 {"# Welkmore's bulletins: on or off, and the directory they go into",
                  "# (empty: the module directory). Set them with WelCfg options NAME VALUE.",
                  "bulletins=" + std::string(options.enabled ? "on" : "off"), "bulletin_dir=" + options.dir});
}

std::string BulletinDirectory(const std::string& module_dir, const BulletinOptions& options) {
  return WithSeparator(options.dir.empty() ? module_dir : options.dir);
}

// Works on the tables alone, without any file access. Index n means the same player in `hosts` and
// `residents`.
Bulletin BuildBulletin(const HostTable& hosts, const ResidentTable& residents, const HouseTable& houses,
                       const std::string& day) {
  Bulletin bulletin;
  bulletin.day = day;
  // The range test on house_type must stay: the loop below uses that number as an index into
  // `houses`.
  auto lives_in_town = [&](int n) {
    const ResidentRecord& r = residents[n];
    const std::string& name = hosts[n].name;
    return r.owns_house != 0 && r.house_type >= 0 && r.house_type < kMaxHouseTypes && !name.empty() &&
           name != "Deleted Account";
  };
  for (int n = 0; n < kMaxPlayers; ++n) {
    if (!lives_in_town(n)) continue;
    const ResidentRecord& r = residents[n];
    const int16_t spouse = r.married_to;
    // A marriage counts only when both records name each other and both players pass
    // lives_in_town; otherwise each is listed alone. The test against n keeps a record married to
    // itself from listing one owner twice.
    const bool couple = spouse >= 0 && spouse < kMaxPlayers && spouse != n && lives_in_town(spouse) &&
                        residents[spouse].married_to == n;
    // If 3 and 7 are married, the entry is made at n = 3 with both names and 7 is skipped. House
    // name, type and additions therefore come from the record of the lower number.
    if (couple && spouse < n) continue;  // listed with the spouse
    BulletinHouse house;
    house.owners.push_back(hosts[n].name);
    if (couple) house.owners.push_back(hosts[spouse].name);
    house.house_name = r.house_name;
    const HouseType& type = houses[r.house_type];
    house.house_type = type.name;
    // The worth is the type's price plus that of each addition built: a garage and a pool add
    // 10000 + 200000 = 210000.
    house.worth = type.cost;
    for (const AdditionKind& kind : kAdditionKinds) {
      if (r.*kind.built == 0) continue;
      house.additions.push_back(kind.name);
      house.worth += kind.cost;
    }
    house.being_built = r.building != 0;
    bulletin.residents += couple ? 2 : 1;
    bulletin.couples += couple ? 1 : 0;
    bulletin.houses.push_back(house);
  }
  // A stable sort keeps houses of equal worth in player order, so the same data gives the same
  // bytes and the comparison in WriteBulletins can find the files unchanged.
  std::stable_sort(bulletin.houses.begin(), bulletin.houses.end(),
                   [](const BulletinHouse& a, const BulletinHouse& b) { return a.worth > b.worth; });
  // Ranks are positions after the sort; houses of equal worth still get different numbers.
  for (size_t i = 0; i < bulletin.houses.size(); ++i) bulletin.houses[i].rank = static_cast<int>(i + 1);
  // The order of the poster is taken over from MostWanted as it is.
  for (const WantedEntry& wanted : MostWanted(hosts, residents)) {
    bulletin.wanted.push_back({hosts[wanted.player].name, wanted.crimes});
  }
  return bulletin;
}

std::string BulletinAnsi(const Bulletin& bulletin) {
  std::string out = "\x1b[0m" + std::string(kAnsiClearScreen);
  for (const Line& line : TextLayout(bulletin)) {
    // Each row ends with a colour reset, so the colour has to be selected anew on the next one; -1
    // matches no colour and forces that.
    int current = -1;
    for (const Segment& segment : line) {
      // An empty segment is passed over before its colour is looked at, which avoids a colour
      // change that nothing shows.
      if (segment.text.empty()) continue;
      if (segment.colour != current) out += SgrForColour(segment.colour);
      current = segment.colour;
      out += TextBytes(segment.text);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

// Differs from the ANSI file only in having no escape sequences; the CP437 box characters stay.
std::string BulletinAscii(const Bulletin& bulletin) {
  std::string out;
  for (const Line& line : TextLayout(bulletin)) {
    for (const Segment& segment : line) out += TextBytes(segment.text);
    out += "\r\n";
  }
  return out;
}

// The content policy in the head lets only inline styles through. A script, an image or an outside
// style sheet added to the page would not load until that line is changed too.
std::string BulletinHtml(const Bulletin& bulletin) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>LORD Welkmore: the town's bulletin</title>\n<style>\n"
      "body{margin:0;background:#000;color:#aaaaaa;font:16px/1.45 \"DejaVu Sans Mono\",\"Liberation Mono\","
      "Consolas,monospace}\n"
      "main{max-width:46em;margin:0 auto;padding:.8em}\n"
      "pre.box{margin:0 0 .8em;font:inherit;white-space:pre;overflow-x:auto}\n"
      "h2{font-size:1em;font-weight:normal;margin:1.2em 0 .4em}\n"
      "table{border-collapse:collapse;width:100%}\n"
      "td{padding:.25em .4em;vertical-align:top;border-bottom:1px solid #00aa00}\n"
      "td.rank,td.worth,td.crimes{white-space:nowrap;text-align:right}\n"
      "td.home{overflow-wrap:anywhere}\n"
      "p{margin:.4em 0}\n";
  // Defines the classes c0 to c15 that HtmlSpan and HtmlCoded refer to by colour number.
  for (int colour = 0; colour < 16; ++colour) out += ".c" + Num(colour) + "{color:" + kPalette[colour] + "}\n";
  out += "</style>\n</head>\n<body>\n<main>\n";
  out += "<pre class=\"box c" + Num(kFrame) + "\">" + HtmlBox() + "</pre>\n";
  out += "<p class=\"totals\">" + HtmlSpan(kValue, TotalsText(bulletin)) + "</p>\n";
  out += HtmlHeading("The houses, by what they cost");
  if (bulletin.houses.empty()) {
    out += "<p>" + HtmlSpan(kLabel, "Nobody has a house in Welkmore yet.") + "</p>\n";
  } else {
    out += "<table class=\"houses\">\n";
    for (const BulletinHouse& house : bulletin.houses) {
      out += "<tr class=\"house\"><td class=\"rank\">" + HtmlSpan(kValue, Num(house.rank) + ".") +
             "</td><td class=\"home\"><span class=\"owners\">";
      for (size_t i = 0; i < house.owners.size(); ++i) {
        if (i > 0) out += HtmlSpan(kLabel, " & ");
        out += "<span class=\"owner\">" + HtmlCoded(house.owners[i], kName) + "</span>";
      }
      out += "</span><br><span class=\"house-name\">" + HtmlCoded(house.house_name, kHouse) + "</span>" +
             HtmlSpan(kLabel, " (") + "<span class=\"house-type\">" + HtmlCoded(house.house_type, kLabel) +
             "</span>" + HtmlSpan(kLabel, ")");
      if (house.being_built) out += "<br>" + HtmlSpan(kLabel, "(being built: ready after the next day change)");
      if (!house.additions.empty()) {
        std::string list;
        for (size_t i = 0; i < house.additions.size(); ++i) {
          // The same punctuation as in AddHouseLines, but without line breaks, as the browser
          // wraps the cell.
          list += std::string(house.additions[i]) + (i + 1 < house.additions.size() ? ", " : ".");
        }
        out += "<br>" + HtmlSpan(kLabel, "With ") + "<span class=\"additions c" + Num(kValue) + "\">" +
               HtmlText(list) + "</span>";
      }
      out += "</td><td class=\"worth\">" + HtmlSpan(kValue, Num(house.worth) + " gold") + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += HtmlHeading("The Most Wanted");
  if (bulletin.wanted.empty()) {
    out += "<p>" + HtmlSpan(kLabel, "The poster is empty.") + "</p>\n";
  } else {
    out += "<table class=\"wanted\">\n";
    for (const BulletinCriminal& criminal : bulletin.wanted) {
      out += "<tr class=\"criminal\"><td class=\"name\">" + HtmlCoded(criminal.name, kName) +
             "</td><td class=\"crimes\">" + HtmlSpan(kWanted, Counted(criminal.crimes, "crime", "crimes")) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "</main>\n</body>\n</html>\n";
  return out;
}

// Builds the JSON by hand. Each text must go through JsonString, which supplies quotes and escapes
// and drops the colour codes; numbers and booleans are written bare.
std::string BulletinJson(const Bulletin& bulletin) {
  std::string out = "{\n  \"version\": " + Num(kBulletinJsonVersion) + ",\n  \"day\": " + JsonString(bulletin.day) +
                    ",\n  \"totals\": {\"residents\": " + Num(bulletin.residents) +
                    ", \"houses\": " + Num(static_cast<int64_t>(bulletin.houses.size())) +
                    ", \"couples\": " + Num(bulletin.couples) + "},\n  \"houses\": [";
  for (size_t h = 0; h < bulletin.houses.size(); ++h) {
    const BulletinHouse& house = bulletin.houses[h];
    // The separator goes before each entry, so no comma is left after the last one, which JSON
    // would not allow.
    out += h == 0 ? "\n" : ",\n";
    out += "    {\"rank\": " + Num(house.rank) + ", \"owners\": [";
    for (size_t i = 0; i < house.owners.size(); ++i) out += (i > 0 ? ", " : "") + JsonString(house.owners[i]);
    out += "], \"house_name\": " + JsonString(house.house_name) + ", \"house_type\": " +
           JsonString(house.house_type) + ", \"additions\": [";
    for (size_t i = 0; i < house.additions.size(); ++i) out += (i > 0 ? ", " : "") + JsonString(house.additions[i]);
    out += "], \"worth\": " + Num(house.worth) + ", \"being_built\": " + (house.being_built ? "true" : "false") + "}";
  }
  // With no houses the bracket closes directly as "[]"; otherwise it goes on a line of its own.
  out += bulletin.houses.empty() ? "],\n" : "\n  ],\n";
  out += "  \"most_wanted\": [";
  for (size_t w = 0; w < bulletin.wanted.size(); ++w) {
    out += w == 0 ? "\n" : ",\n";
    out += "    {\"name\": " + JsonString(bulletin.wanted[w].name) + ", \"crimes\": " + Num(bulletin.wanted[w].crimes) + "}";
  }
  out += bulletin.wanted.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

Bulletin ReadBulletin(Env& env, const std::string& host_dir, const std::string& module_dir) {
  struct Tables {
    HostTable hosts{};
    ResidentTable residents{};
    HouseTable houses{};
  };
  // The tables cover all players, so they are kept on the heap instead of the stack.
  const auto tables = std::make_unique<Tables>();
  ReadTables(env, JoinPath(host_dir, std::string(kHostFileName)), module_dir, &tables->hosts, &tables->residents,
             &tables->houses);
  // wtime.dat is replaced whole, so it is read without its lock.
  const auto day_file = ReadTextLines(JoinPath(module_dir, std::string(kDayKeyFileName)));
  // The day is the first ten characters of the second line. A missing or shorter file leaves it
  // empty, which TotalsText shows as "none yet" and the JSON as an empty string.
  const std::string day = day_file && day_file->size() >= 2 ? (*day_file)[1].substr(0, 10) : "";
  return BuildBulletin(tables->hosts, tables->residents, tables->houses, day);
}

// Refused options raise an error, while bulletins switched off are an ordinary result. `dir` may
// be null; otherwise it receives the target directory even when nothing is written.
BulletinsWritten WriteBulletins(Env& env, const std::string& host_dir, const std::string& module_dir,
                                bool only_when_changed, std::string* dir) {
  std::string problem;
  const std::optional<BulletinOptions> options = ReadBulletinOptions(module_dir, &problem);
  if (!options) WELK_RAISE(kErrAccessDenied, "read " + problem);
  const std::string target = BulletinDirectory(module_dir, *options);
  if (dir != nullptr) *dir = target;
  if (!options->enabled) return BulletinsWritten::kSwitchedOff;

  const Bulletin bulletin = ReadBulletin(env, host_dir, module_dir);
  // Entry i is written to kBulletinFileNames[i], so the two lists must keep the same order.
  const std::string contents[] = {BulletinAnsi(bulletin), BulletinAscii(bulletin), BulletinHtml(bulletin),
                                  BulletinJson(bulletin)};
  constexpr size_t kFiles = std::size(kBulletinFileNames);
  if (only_when_changed) {
    bool same = true;
    // Compares bytes and stops at the first file that differs; one difference is enough to have
    // all of them written again.
    for (size_t i = 0; i < kFiles && same; ++i) {
      same = ReadSmallFile(JoinPath(target, std::string(kBulletinFileNames[i])), kBulletinFileLimit) == contents[i];
    }
    if (same) return BulletinsWritten::kUnchanged;
  }
  // Every new file first, the renames last: a failure to write one leaves
  // all four old files in place.
  std::vector<PendingReplacement> pending;
  // Reserving up front keeps the pending replacements from being moved while the vector fills.
  pending.reserve(kFiles);
  for (size_t i = 0; i < kFiles; ++i) pending.emplace_back(JoinPath(target, std::string(kBulletinFileNames[i])), contents[i]);
  for (PendingReplacement& file : pending) file.Commit();
  return BulletinsWritten::kWritten;
}

// Tells whether a resident's change can show in a bulletin. The fields compared are those
// BuildBulletin uses from the record, crimes included for the poster; a further field shown there
// has to be added here, or its changes go unnoticed. Player names and the day lie outside this
// record and are not covered.
bool ChangesBulletins(const ResidentRecord& before, const ResidentRecord& after) {
  for (const AdditionKind& kind : kAdditionKinds) {
    if (before.*kind.built != after.*kind.built) return true;
  }
  return before.owns_house != after.owns_house || before.house_type != after.house_type ||
         before.house_name != after.house_name || before.building != after.building ||
         before.married_to != after.married_to || before.crimes != after.crimes;
}

void RefreshBulletins(Game& game) {
  if (!game.bulletins_stale) return;
  // Cleared before the work, so a failure is logged once and not tried again until something sets
  // the flag anew.
  game.bulletins_stale = false;
  // A missing data file is the run's to report, with its own notice.
  for (const std::string& file : {HostPath(), ResidentPath(game), HousePath(game)}) {
    if (!FileExists(file)) return;
  }
  try {
    // The current directory is taken as LORD's. The `true` leaves the files alone when their
    // contents would be the same.
    WriteBulletins(game.env, CurrentDirectory(), game.module_dir, true);
  } catch (const InternalError& error) {
    LogNotice(game.env, {"Welkmore: the bulletins were not written (" + std::string(error.what()) + ")."});
  } catch (const std::exception& failure) {
    LogNotice(game.env, {"Welkmore: the bulletins were not written (" + ShownText(failure.what()) + ")."});
  }
}

}  // namespace welk
