// The two pages of the additions manual: what each addition does and what
// it costs.
#include "kit/text.h"
#include "town/additions.h"
#include "game/screen.h"

namespace welk {
namespace {

// Takes the page as a braced list, so lines can be added or removed without a count to keep in
// step. The views own no text: what they point at must outlive the call, as the string literals
// passed below do. An empty list writes nothing.
void WriteManualLines(Env& env, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) WriteColourLine(env, line);
}

}  // namespace

// Uses only env from game, so the text is the same whatever house the caller has and whichever
// additions are built.
void AdditionsManual(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "`$Additions Manual");
  KitWriteLine(env);
  // The prices are plain text inside these strings, not taken from any constant, so a changed
  // price has to be edited here by hand as well.
  WriteManualLines(env, {
      "`0Garage --",
      "`2Store your horse here.  Have two horses at once in case your other runs",
      "away or is slain!  A new `0Garage `2costs only `$10,000 `2gold!",
      "`0Surveillance Room --",
      "`2Spy on all those neighbors of yours!  Ever wonder just how powerful that",
      "warrior down the street really is, or how much gold the town has hidden?",
      "For only `$5,000,000 `2gold you can!",
      "`0Kids Rooms --",
      "`2The kids have always been helpful in the forest and are a joy in your",
      "life.  Playing with them in rooms of their own lifts your spirits.  It's time",
      "consuming, however, but for just `$20,000 `2gold it'swell worth it.",
      "`0Pool and Sauna --",
      "`2After a hard days work in the forest, come home and spend some time",
      "in your own pool and sauna to restore your health.  It takes a fight out of",
      "the day, but it's well worth your `$200,000 `2gold investment!",
  });
  // Holds the first page until the caller has read it, before the second header is written.
  MorePause(env);

  ShowHeader(env, "`$Additions Manual -- Page 2");
  KitWriteLine(env);
  // The split into four additions a page is made by hand; a longer list gets no pause of its own
  // partway.
  WriteManualLines(env, {
      "`0Game Room --",
      "`2Take some time out for the day to play your imaginary friend in some",
      "rousing games!  Just `$150,000 `2gold gets you your very own game room!",
      "`0Training Room --",
      "`2Spend some time sparring with your imaginary friend to train your skills",
      "so as to not look foolish in front of your friends.  `$175,000 `2gold.",
      "`0Garden --",
      "`2They say that spending time in a Garden is good for the soul, but we're",
      "not sure what else it is good for.  Whatever it does for you, a Garden",
      "is certainly a great way to spend some time and only costs `$500,000 `2gold.",
      "`0Security System --",
      "`2Tired of bullies coming to your house and kicking you out?  Buy the new",
      "state of the art Security System for only `$10,000,000 `2gold to prevent",
      "thugs and snubbing neighbours from throwing you out of your own house!",
  });
  MorePause(env);
}

}  // namespace welk
