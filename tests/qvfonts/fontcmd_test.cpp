// The text command buffer: the words each call queues, overflow, and playback at a viewport's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/qvfonts/fake_font.h"
#include "tests/support/gl_device.h"

namespace {

// Checks the queue that the text calls write into and the playback that later turns it into calls
// on the font. Tests either compare the raw words, an opcode followed by its operands, or play the
// queue and read the fake font's log. The queue, the pen and the current font live outside the
// fixtures, so both fixtures reset them between tests. The words are returned as a copy, which
// stays valid when later calls empty or refill the queue.
std::vector<uint32_t> words() {
  int n = 0;
  const uint32_t* w = qvfontBufferWords(&n);
  return std::vector<uint32_t>(w, w + n);
}

// Copies bytes in memory order, as the text itself is queued. The argument must have four readable
// bytes: "abc" brings its own zero as the fourth.
uint32_t pack(const char* four) {
  uint32_t w = 0;
  memcpy(&w, four, 4);
  return w;
}

class FontCmd : public testing::Test {
 protected:
  void SetUp() override { qvfontResetForTest(); }
  void TearDown() override { qvfontResetForTest(); }
  FakeFont font;
};

// The count word includes itself: "abcd" takes five bytes with its zero, so two text words and a
// count of 3.
TEST_F(FontCmd, PrintQueuesCountedZeroTerminatedWords) {
  qvfontSetFont(&font);
  const std::vector<uint32_t> head = {1, 1};  // the font goes as handle 1
  EXPECT_EQ(words(), head);
  qvfontDiscardText();
  struct {
    const char* text;
    std::vector<uint32_t> queued;
  } cases[] = {
      {"", {4, 2, 0}},
      {"abc", {4, 2, pack("abc")}},
      {"abcd", {4, 3, pack("abcd"), 0}},
      {"abcdefg", {4, 3, pack("abcd"), pack("efg")}},
  };
  for (const auto& c : cases) {
    qvfontDiscardText();
    // Puts the pen back at 0; the discard after it drops the move's words but keeps the pen and
    // the font, so the print's words stand alone.
    qvfontMoveTo(0, 0);
    qvfontDiscardText();
    EXPECT_EQ(qvfontPrint(c.text), 0);
    EXPECT_EQ(words(), c.queued) << c.text;
    int32_t x = -1;
    qvfontGetPos(&x, nullptr);
    EXPECT_EQ(x, static_cast<int32_t>(strlen(c.text)) * font.glyphWidth) << c.text;
  }
}

TEST_F(FontCmd, OtherCallsQueueTheirOperands) {
  qvfontSetColour(0x80FF0000u);
  qvfontMoveTo(5, 7);
  // Queued as an absolute position: (5, 7) moved by (-10, 3) gives -5 and 10.
  qvfontMoveBy(-10, 3);
  const uint32_t tabs[2] = {40, 80};
  qvfontSetTabStops(tabs, 2);
  qvfontSetScale(1.5f);
  qvfontQueueClipRect(1, 2, 3, 4);
  // The scale travels as the bits of the float, and the tab stops carry their count ahead of the
  // values.
  const std::vector<uint32_t> expect = {2, 0x80FF0000u, 3, 5, 7, 3, static_cast<uint32_t>(-5), 10,
                                        7, 2, 40, 80, 8, 0x3FC00000u, 0, 1, 2, 3, 4};
  EXPECT_EQ(words(), expect);
  int32_t x = 0, y = 0;
  qvfontGetPos(&x, &y);
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, 10);
}

TEST_F(FontCmd, PrintfIsCutAt639Characters) {
  qvfontSetFont(&font);
  qvfontDiscardText();
  const std::string big(1000, 'x');
  qvfontPrintf("%s", big.c_str());
  // 639 characters and the zero byte: 160 words, plus the count word.
  const std::vector<uint32_t> w = words();
  ASSERT_EQ(w.size(), 2u + 160u);
  EXPECT_EQ(w[1], 161u);
  EXPECT_EQ(w.back(), pack("xxx\0"));
  // Measuring takes the string whole; only formatted text is cut.
  EXPECT_EQ(qvfontGetTextWidth(big.c_str()), 1000 * font.glyphWidth);
}

TEST_F(FontCmd, PlaybackDrawsAtThePenMinusTheLineHeightWithTheColour) {
  qvfontSetFont(&font);
  qvfontSetColour(0xFF00FF00u);
  qvfontMoveTo(100, 50);
  qvfontPrint("ab");
  qvfontPrint("c");
  // 40000 does not fit the 16-bit command word: drawn at 40000 - 65536.
  qvfontMoveTo(40000, 20);
  qvfontPrint("w");
  const uint32_t tabs[1] = {64};
  qvfontSetTabStops(tabs, 1);
  qvfontSetScale(2.0f);
  int32_t x = 0;
  qvfontGetPos(&x, nullptr);
  // The pen keeps the full 40000 plus one glyph while queuing; the 16-bit wrap appears only at
  // playback.
  EXPECT_EQ(x, 40010);
  qvfontFlushText();
  // The heights are 50 - 16 = 34 and 20 - 16 = 4, and "c" starts at 120 because "ab" is 20 wide.
  const std::vector<std::string> expect = {"draw 100 34 ab", "draw 120 34 c", "draw -25536 4 w"};
  EXPECT_EQ(font.log, expect);
  EXPECT_EQ(font.colour, 0xFF00FF00u);
  EXPECT_EQ(font.tabs, std::vector<uint32_t>{64});
  EXPECT_EQ(font.scale, 2.0f);
  EXPECT_TRUE(words().empty());
  qvfontGetPos(&x, nullptr);
  EXPECT_EQ(x, -25526);  // playback moves the same pen
  font.log.clear();
  qvfontFlushText();  // an empty buffer does nothing
  EXPECT_TRUE(font.log.empty());
}

// Selecting the font leaves its count alone: the two releases take it from 2 to 0, and at 0 it
// stops being current.
TEST_F(FontCmd, ReleasedFontIsForgotten) {
  font.refs = 2;
  qvfontSetFont(&font);
  qvfontRelease(&font);
  qvfontPrint("a");  // still referenced: still current
  qvfontRelease(&font);
  EXPECT_EQ(font.refs, 0u);
  qvfontDiscardText();
  EXPECT_DEATH(qvfontPrint("a"), "No font selected");
}

using FontCmdDeathTest = FontCmd;

// Each EXPECT_DEATH statement runs in a child process, so the parent's queue stays as full as it
// was and has to be discarded before the next fill.
TEST_F(FontCmdDeathTest, OverflowAndFailedMeasureAreFatal) {
  // Filled to the last word exactly, then one word more is fatal.
  for (int i = 0; i < 3276; ++i) qvfontQueueClipRect(0, 0, 1, 1);
  qvfontSetColour(1);
  // 3276 clip rectangles of 5 words make 16380, and the colour adds 2; the font's 2 words then
  // reach 16384.
  ASSERT_EQ(words().size(), 16382u);
  qvfontSetFont(&font);
  ASSERT_EQ(words().size(), 16384u);
  EXPECT_DEATH(qvfontSetColour(2), "Font buffer overflow");
  // With 16383 in use the opcode still goes in and its operand is refused.
  qvfontDiscardText();
  for (int i = 0; i < 3276; ++i) qvfontQueueClipRect(0, 0, 1, 1);
  qvfontMoveTo(1, 1);
  ASSERT_EQ(words().size(), 16383u);
  EXPECT_DEATH(qvfontSetColour(2), "Font buffer overflow");
  qvfontDiscardText();
  // A string that does not fit the remaining words is refused whole.
  for (int i = 0; i < 3276; ++i) qvfontQueueClipRect(0, 0, 1, 1);
  // Nine bytes with the zero take 3 words, so with opcode and count the print needs 5, and only 4
  // are left.
  EXPECT_DEATH(qvfontPrint("abcdefgh"), "Font buffer overflow");
  qvfontDiscardText();
  // Printing measures its text to move the pen, so a failed measure is fatal there too.
  font.failRect = true;
  EXPECT_DEATH(qvfontPrint("a"), "Failed to get textrect");
  EXPECT_DEATH(qvfontGetTextWidth("a"), "Failed to get textrect");
}

// Playback at the end of a viewport on the recording device.
class FontViewport : public testing::Test {
 protected:
  void SetUp() override {
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_TRUE(gltest::openRecordingDevice([] {
      qvvpResetForTest();
      qvvpSceneResetForTest();
      d3dSemiOpaqueResetForTest();
      qvfontResetForTest();
    }));
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  }
  void TearDown() override {
    qvvpEndScene();
    for (VIEWPORT* vp : viewports) qvvpDestroy(vp);
    qvvpSceneResetForTest();
    qvdevResetForTest();
    qvfontResetForTest();
  }
  // The fixture keeps the viewport and destroys it in TearDown, after the scene has ended, so a
  // test must not destroy it itself.
  VIEWPORT* viewport(QVRECT r) {
    VIEWPORT* vp = qvvpCreate(QVVP_2D, &r, nullptr);
    viewports.push_back(vp);
    return vp;
  }
  std::vector<VIEWPORT*> viewports;
  FakeFont font;
};

TEST_F(FontViewport, EndPlaysTextAndClipRectsAreNotQueuedTwice) {
  VIEWPORT* vp = viewport({0, 0, 200, 100});
  ASSERT_EQ(qvvpBegin(vp), 1);
  qvfontSetFont(&font);
  const QVRECT clip = {10, 10, 50, 40};
  qvvpSetClipRect(vp, &clip);
  qvfontMoveTo(20, 30);
  qvfontPrint("hi");
  // Ending the viewport plays the queue without an explicit flush; y 30 becomes 30 - 16 = 14.
  qvvpEnd();
  EXPECT_EQ(font.log, std::vector<std::string>{"draw 20 14 hi"});
  EXPECT_TRUE(words().empty());  // the replayed clip rectangle was not queued again
  EXPECT_EQ(vp->clipRequest.left, 10);
  EXPECT_EQ(vp->clipRequest.bottom, 40);
}

TEST_F(FontViewport, SwitchedOffViewportLeavesNothingQueued) {
  VIEWPORT* off = viewport({0, 0, 0, 0});
  qvfontSetFont(&font);
  qvfontPrint("lost");
  // The empty rectangle makes the begin fail, and the failed begin empties the queue, so "lost"
  // cannot turn up in the next viewport's playback.
  EXPECT_EQ(qvvpBegin(off), 0);
  EXPECT_TRUE(words().empty());
  VIEWPORT* vp = viewport({0, 0, 100, 100});
  ASSERT_EQ(qvvpBegin(vp), 1);
  qvvpEnd();
  EXPECT_TRUE(font.log.empty());
}

}  // namespace
