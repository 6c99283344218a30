// The Telnet input filter, output escaping, and the key decoder behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/key_input.h"
#include "kit/telnet.h"
#include "tests/kit/telnet_bytes.h"

namespace welk {
namespace {

// Bytes from the client through the filter and the key decoder, fed in the
// pieces given (a sequence may be split across reads).
struct Received {
  std::string keys;
  std::string reply;
};

// Runs the same two stages for every test: the filter takes Telnet commands out of a piece and
// collects the answers, then the decoder turns what is left into keys. The state is a by-value
// copy that starts fresh by default, so one call's negotiations never leak into the next.
Received Feed(const std::vector<std::string>& pieces, TelnetState state = {}) {
  Received got;
  KeyDecoder decoder;
  for (const std::string& piece : pieces) {
    // Starts empty for each piece, so bytes already decoded cannot be decoded twice. The state,
    // the decoder and the result live outside the loop, which is what lets a sequence begin in one
    // piece and end in another.
    std::string data;
    TelnetFilterInput(state, piece, &data, &got.reply);
    DecodeKeys(decoder, data, &got.keys);
  }
  // The input is over, so bytes held back for a possible sequence must be settled now: a lone
  // Escape or UTF-8 lead byte comes out as a key, while an unfinished "ESC [ 1 ;" gives nothing.
  FlushKeyDecoder(decoder, &got.keys);
  return got;
}

using namespace telnet_bytes;

TEST(TelnetFilterTest, CommandsNegotiationsAndSubnegotiationsNeverReachTheGame) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
    std::string reply;
  };
  // The keys column is what remains after both stages. In "split inside IAC WILL option" the
  // pieces are "a" IAC, then WILL, then NAWS "b": the keys are "ab" and the single answer is IAC
  // DONT NAWS. DO ECHO and DO SUPPRESS-GO-AHEAD get no answer because a fresh state already counts
  // both as offered, which is also why DONT ECHO has something to switch off.
  const std::vector<Case> cases = {
      {"plain keys", {"abc"}, "abc", ""},
      {"NOP, GA and AYT between keys", {"a" + kIac + "\xf1" + "b" + kIac + "\xf9" + kIac + "\xf6" + "c"}, "abc", ""},
      {"IAC IAC is one data byte 255", {"x" + kIac + kIac + "y"}, "x\xffy", ""},
      {"our own options acknowledged: no answer", {kIac + kDo + kEcho + kIac + kDo + kSga + "k"}, "k", ""},
      {"an option we do not have is refused", {kIac + kDo + kTtype + "k"}, "k", kIac + kWont + kTtype},
      {"the client's options are refused", {kIac + kWill + kNaws + kIac + kWill + kTtype},
       "", kIac + kDont + kNaws + kIac + kDont + kTtype},
      {"the client's SUPPRESS-GO-AHEAD is accepted once", {kIac + kWill + kSga + kIac + kWill + kSga},
       "", kIac + kDo + kSga},
      {"WONT and DONT of what is off need no answer", {kIac + kWont + kNaws + kIac + kDont + kTtype}, "", ""},
      {"DONT ECHO switches ours off, once", {kIac + kDont + kEcho + kIac + kDont + kEcho},
       "", kIac + kWont + kEcho},
      {"a window-size subnegotiation", {"a" + kIac + kSb + kNaws + std::string("\x00\x50\x00\x19", 4) + kIac + kSe + "b"},
       "ab", ""},
      {"IAC IAC inside a subnegotiation does not end it",
       {kIac + kSb + kNaws + kIac + kIac + "\x19" + kIac + kSe + "z"}, "z", ""},
      {"split inside IAC WILL option", {"a" + kIac, kWill, kNaws + "b"}, "ab", kIac + kDont + kNaws},
      {"split inside IAC IAC", {"a" + kIac, kIac + "b"}, "a\xff" "b", ""},
      {"split inside a subnegotiation",
       {kIac + kSb, kNaws + std::string(1, '\0'), "\x50" + kIac, kSe + "q"}, "q", ""},
  };
  for (const Case& c : cases) {
    const Received got = Feed(c.pieces);
    EXPECT_EQ(got.keys, c.keys) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }
}

TEST(TelnetFilterTest, AnEndlessSubnegotiationGivesTheKeysBack) {
  // No IAC SE ever closes this subnegotiation, so a filter that waited for one without limit would
  // swallow the caller's typing for good. Only the final "!" is checked; how many of the 5000
  // bytes before it are dropped is left open.
  const Received got = Feed({kIac + kSb + kTtype + std::string(5000, 'x') + "!"});
  // Must stop the test on failure, since back() on an empty string is undefined.
  ASSERT_FALSE(got.keys.empty());
  EXPECT_EQ(got.keys.back(), '!');
}

TEST(TelnetFilterTest, GreetingOffersEchoAndSuppressGoAheadAndEscapingDoubles255) {
  EXPECT_EQ(TelnetGreeting(), kIac + kWill + kEcho + kIac + kWill + kSga);
  std::string out;
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and "b" is one. One 255 becomes two and the pair becomes four, so each byte is doubled by
  // itself, whatever its neighbours.
  AppendTelnetEscaped(&out, "a\xff" "b\xff\xff");
  EXPECT_EQ(out, "a\xff\xff" "b\xff\xff\xff\xff");
  // The other high bytes (CP437 art) go as they are.
  out.clear();
  AppendTelnetEscaped(&out, "\xb0\xdb\xfe");
  EXPECT_EQ(out, "\xb0\xdb\xfe");
}

// A CR gives its Enter at once and absorbs one LF or NUL right after it, even from the next read.
// The order matters: CR LF is one Enter, but LF CR is two, as the LF is complete before the CR
// arrives.
TEST(KeyDecoderTest, EnterInEveryFormAndCursorKeysAreNoKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
  };
  // Built by count, because a "\0" inside a literal would end the string there when it is
  // converted.
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"CR NUL", {"a\r" + nul + "b"}, "a\rb"},
      {"CR alone", {"a\rb"}, "a\rb"},
      {"LF alone", {"a\nb"}, "a\rb"},
      {"CR then LF in the next read", {"a\r", "\nb"}, "a\rb"},
      {"CR NUL split across reads", {"a\r", nul + "b"}, "a\rb"},
      {"two Enters", {"\r\n\r\n"}, "\r\r"},
      {"CR CR is two Enters", {"\r\r"}, "\r\r"},
      {"LF CR is two Enters", {"\n\r"}, "\r\r"},
      {"arrow keys", {"\x1b[A\x1b[B"}, ""},
      {"a function key with parameters", {"x\x1b[15~y"}, "xy"},
      {"SS3 keys", {"\x1bOPq"}, "q"},
      {"an arrow key split across reads", {"\x1b", "[", "Cz"}, "z"},
      {"a lone Escape key", {"\x1b"}, "\x1b"},
      {"Escape then a letter", {"\x1bq"}, "\x1bq"},
      {"two Escapes", {"\x1b\x1b"}, "\x1b\x1b"},
      {"an unfinished sequence", {"\x1b[1;"}, ""},
      {"a control byte inside a sequence ends it", {"\x1b[1\r"}, "\r"},
      {"a NUL alone is no key", {"a" + nul + "b"}, "ab"},
      {"backspace, DEL, TAB and Ctrl-C pass", {"\b\x7f\t\x03"}, "\b\x7f\t\x03"},
  };
  for (const Case& c : cases) {
    Received got = Feed(c.pieces);
    EXPECT_EQ(got.keys, c.keys) << c.name;
  }
}

// Well-formed UTF-8 is translated, or dropped if CP437 lacks the character; bytes that cannot form
// a character pass unchanged, so a CP437 terminal works too. For example C3 A9 gives (3 << 6) +
// 0x29 = U+00E9, which is CP437 byte 82 hex, while C9 CD CD fails at the second byte and stays
// three keys.
TEST(KeyDecoderTest, Utf8BecomesCp437AndOtherHighBytesStayAsTheyAre) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"e acute", {"\xc3\xa9"}, "\x82"},
      {"u umlaut and n tilde", {"\xc3\xbc\xc3\xb1"}, "\x81\xa4"},
      {"no-break space", {"\xc2\xa0"}, "\xff"},
      {"a three-byte box line", {"\xe2\x94\x82"}, "\xb3"},
      {"split across reads", {"a\xe2", "\x94", "\x82" "b"}, "a\xb3" "b"},
      {"the euro sign has no CP437 byte: dropped", {"x\xe2\x82\xacy"}, "xy"},
      {"a four-byte emoji: dropped", {"\xf0\x9f\x98\x80"}, ""},
      {"CP437 double lines that are no UTF-8", {"\xc9\xcd\xcd"}, "\xc9\xcd\xcd"},
      {"a lone CP437 e acute", {"\x82"}, "\x82"},
      {"a lead byte before Enter", {"\xc3\r"}, "\xc3\r"},
      {"a lead byte at the end of input", {"\xc3"}, "\xc3"},
      {"an overlong slash is no character", {"\xc0\xaf"}, "\xc0\xaf"},
      {"an encoded surrogate is no character", {"\xed\xa0\x80"}, "\xed\xa0\x80"},
      {"past U+10FFFF is no character", {"\xf4\x90\x80\x80"}, "\xf4\x90\x80\x80"},
      {"an arrow key inside a character", {"\xc3\x1b[A"}, "\xc3"},
  };
  for (const Case& c : cases) {
    Received got = Feed(c.pieces);
    EXPECT_EQ(got.keys, c.keys) << c.name;
  }
}

TEST(KeyDecoderTest, WaitsOnlyWhileASequenceIsOpen) {
  KeyDecoder decoder;
  std::string keys;
  // There is no flush in this test, so the Escape stays held: it may be a key or the start of an
  // arrow. The "[D" below settles it as an arrow, which adds no key.
  DecodeKeys(decoder, "a\x1b", &keys);
  EXPECT_TRUE(KeyDecoderWaiting(decoder));
  DecodeKeys(decoder, "[D", &keys);
  EXPECT_FALSE(KeyDecoderWaiting(decoder));
  DecodeKeys(decoder, "\xc3", &keys);
  EXPECT_TRUE(KeyDecoderWaiting(decoder));
  DecodeKeys(decoder, "\xa9", &keys);
  EXPECT_FALSE(KeyDecoderWaiting(decoder));
  EXPECT_EQ(keys, "a\x82");
}

}  // namespace
}  // namespace welk
