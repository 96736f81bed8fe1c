// Text consoles: wrapping of long messages, the ring of rows, ageing and what is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"
#include "gamelibs/applib/console.h"
#include "tests/qvfonts/fake_font.h"

namespace {

// Drives the text consoles through their public calls and compares the surviving rows, oldest
// first, with the expected text. Each test creates a console between netconInit and
// netconShutdown, prints into it, and then reads its rows and timer or the log of the fake font.
// Drawing takes two steps: netconDraw queues the text, and qvfontFlushText must follow before the
// font's log shows it.
std::vector<std::string> live(const stc* c) {
  std::vector<std::string> out;
  for (int i = 0; i < c->lineCount; ++i) out.emplace_back(stcRow(c, i));
  return out;
}

class Console : public testing::Test {
 protected:
  void SetUp() override {
    qvfontResetForTest();
    netconInit();
  }
  // Tests never free their consoles, because netconShutdown does. It must also bear a second call,
  // since one test has already shut down by the time this runs.
  void TearDown() override {
    netconShutdown();
    qvfontResetForTest();
  }
  FakeFont font;
};

TEST_F(Console, LongMessagesWrapWithTwoBlanks) {
  stc* c = stcCreateText(20, 8, &font);
  ASSERT_NE(c, nullptr);
  const std::string msg = "0123456789abcdefghijABCDEFGHIJklmnopqrst";  // 40 characters
  netconPrintf(c, "%s", msg.c_str());
  // A row of 20 columns holds 19 characters. A continuation spends two of them on blanks, so the
  // 40 characters split into 19, 17 and 4.
  const std::vector<std::string> expect = {msg.substr(0, 19), "  " + msg.substr(19, 17), "  " + msg.substr(36)};
  EXPECT_EQ(live(c), expect);
  EXPECT_EQ(c->timer, 3.0f);
  // Exactly one row's worth does not make an empty continuation.
  stcClear(c);
  netconPrintf(c, "%s", msg.substr(0, 19).c_str());
  EXPECT_EQ(c->lineCount, 1);
}

TEST_F(Console, FullRingDropsTheOldestAndBadMessagesPrintNothing) {
  stc* c = stcCreateText(20, 4, &font);
  for (int i = 1; i <= 5; ++i) netconPrintf(c, "line %d", i);
  const std::vector<std::string> expect = {"line 2", "line 3", "line 4", "line 5"};
  EXPECT_EQ(live(c), expect);
  netconPrintf(c, "%s", "");                      // empty
  netconPrintf(c, "%s", std::string(256, 'x').c_str());  // does not fit 256 characters
  netconPrintf(nullptr, "x");
  EXPECT_EQ(live(c), expect);
}

TEST_F(Console, LinesAgeThreeSecondsThenOneASecond) {
  stc* c = stcCreateText(20, 4, &font);
  netconPrintf(c, "a");
  netconPrintf(c, "b");
  netconPrintf(c, "c");
  struct {
    float dt;
    // Summed up, 2.9 s keeps all three lines, 3.1 s has dropped one, 4.2 s two and 5.3 s all. The
    // last step ages an empty console, which must stay at zero.
    int lines;
  } steps[] = {{2.9f, 3}, {0.2f, 2}, {0.9f, 2}, {0.2f, 1}, {1.1f, 0}, {5.0f, 0}};
  for (const auto& s : steps) {
    netconUpdate(s.dt);
    EXPECT_EQ(c->lineCount, s.lines) << s.dt;
  }
}

TEST_F(Console, SizesThatCannotHoldARowAreRefused) {
  EXPECT_EQ(stcCreateText(20, 0, &font), nullptr);  // would divide by zero rows
  EXPECT_EQ(stcCreateText(2, 4, &font), nullptr);
  EXPECT_EQ(stcCreateText(3, 4, &font), nullptr);  // a continuation row would hold no character
  // Four columns: a continuation row holds two blanks and one character.
  stc* c = stcCreateText(4, 4, &font);
  ASSERT_NE(c, nullptr);
  netconPrintf(c, "abcde");
  const std::vector<std::string> expect = {"abc", "  d", "  e"};
  EXPECT_EQ(live(c), expect);
  EXPECT_EQ(stcCreate(0.5f, 0.5f, 0.5f, 1.0f, &font, "x"), nullptr);
  EXPECT_EQ(stcCreate(0, 0, 1, 1, nullptr, "x"), nullptr);
}

TEST_F(Console, DrawQueuesNonEmptyRowsOneRowHeightApart) {
  stc* c = stcCreateText(20, 4, &font);
  c->x = 10;
  c->y = 100;
  c->rowHeight = 17;
  netconPrintf(c, "one");
  netconPrintf(c, "two");
  netconDraw(c);
  qvfontFlushText();
  // Text starts one pixel below c->y, at 101, and the next row is rowHeight lower: 101 + 17 = 118.
  const std::vector<std::string> expect = {"draw 10 101 one", "draw 10 118 two"};
  EXPECT_EQ(font.log, expect);
  EXPECT_EQ(font.colour, 0x00FFFFFFu);
}

TEST_F(Console, UseBeforeInitialisationDoesNothing) {
  stc* c = stcCreateText(20, 4, &font);
  netconShutdown();  // frees every console
  netconPrintf(c, "late");  // traced, not touched
  netconDraw(c);
  // Without this flush, wrongly queued text would stay out of the log and the check below would
  // prove nothing.
  qvfontFlushText();
  EXPECT_TRUE(font.log.empty());
}

}  // namespace
