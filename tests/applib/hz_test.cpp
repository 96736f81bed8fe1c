// Mouse hot zones: dispatch once per frame, inclusive edges, overlap order, capture, the table.
#include <gtest/gtest.h>

#include <vector>

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/mouse.h"
#include "gamelibs/applib/hotzone.h"

namespace {
struct Call {
  int zone;
  int32_t x, y;
  uint32_t buttons;
  uint32_t word1;
};
std::vector<Call> g_calls;

void record(int32_t x, int32_t y, uint32_t buttons, HOTZONE* zone, void* userData) {
  g_calls.push_back({static_cast<int>(reinterpret_cast<intptr_t>(userData)), x, y, buttons, zone->word1});
}

void recapture(int32_t x, int32_t y, uint32_t buttons, HOTZONE* zone, void* userData) {
  record(x, y, buttons, zone, userData);
  // A dragged slider keeps the mouse while the left button is held.
  if (buttons & HZ_LEFT_HELD) hotzoneSetCapture(nullptr, &recapture, userData, 0, 0);
}

class HotzoneTest : public testing::Test {
 protected:
  void SetUp() override {
    diiInit(mousePassSeen);  // each pass marks the presses it has seen, as the game's does
    mouseResetForTest();
    ASSERT_NE(winMouseInit(), 0);
    qvScreenWidth = 640;
    qvScreenHeight = 480;
    hotzoneInit();
    g_calls.clear();
  }
  void TearDown() override {
    hotzoneShutdown();
    hotzoneSetCapture(nullptr, nullptr, nullptr, 0, 0);
  }
  // One frame: the mouse messages so far, an input pass, then the zones' dispatch.
  int frame(int32_t w = 640, int32_t h = 480) {
    ProcessInput(0.02f);
    return hotzoneProcess(w, h);
  }
  void moveTo(int x, int y) { winMouseMessage(WM_MOUSEMOVE, 0, PL_MAKELPARAM(x, y)); }
  void* id(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }
};

TEST_F(HotzoneTest, EdgesAreInsideAndOverlapsRunInOrder) {
  moveTo(100, 50);
  hotzoneAdd(0, 0, 100, 50, &record, id(1), 7, 0);  // the pointer on its right and bottom edge
  hotzoneAdd(90, 40, 200, 60, &record, id(2), 8, 0);
  hotzoneAdd(101, 0, 300, 300, &record, id(3), 9, 0);  // just beside the pointer
  EXPECT_EQ(frame(), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].zone, 1);
  EXPECT_EQ(g_calls[0].word1, 7u);
  EXPECT_EQ(g_calls[1].zone, 2);
  EXPECT_EQ(g_calls[0].x, 100);
  EXPECT_EQ(g_calls[0].y, 50);
  // Zones live one frame: the next dispatch calls nothing.
  g_calls.clear();
  EXPECT_EQ(frame(), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(HotzoneTest, ScaledToTheCallersSpaceAndButtonMask) {
  moveTo(320, 240);
  winMouseMessage(WM_LBUTTONDOWN, 0, PL_MAKELPARAM(320, 240));
  hotzoneAdd(0, 0, 800, 600, &record, id(1), 0, 0);
  EXPECT_EQ(frame(800, 600), 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].x, 400);
  EXPECT_EQ(g_calls[0].y, 300);
  EXPECT_EQ(g_calls[0].buttons, HZ_LEFT_HELD | HZ_LEFT_PRESSED);
  int32_t x, y;
  hotzoneGetLastPos(&x, &y);
  EXPECT_EQ(x, 400);
  hotzoneGetMousePos(&x, &y, 64, 48);
  EXPECT_EQ(x, 32);
  EXPECT_EQ(y, 24);
  EXPECT_EQ(hotzoneLeftHeld(), 1);
  // Held in the next frame: no longer "pressed in this frame".
  hotzoneAdd(0, 0, 800, 600, &record, id(1), 0, 0);
  frame(800, 600);
  EXPECT_EQ(g_calls.back().buttons, HZ_LEFT_HELD);
  winMouseMessage(WM_LBUTTONUP, 0, PL_MAKELPARAM(320, 240));
  winMouseMessage(WM_LBUTTONDBLCLK, 0, PL_MAKELPARAM(320, 240));
  winMouseMessage(WM_RBUTTONDOWN, 0, PL_MAKELPARAM(320, 240));
  hotzoneAdd(0, 0, 800, 600, &record, id(1), 0, 0);
  frame(800, 600);
  EXPECT_EQ(g_calls.back().buttons, HZ_LEFT_DBLCLK | HZ_RIGHT_HELD | HZ_RIGHT_PRESSED);
  EXPECT_EQ(hotzoneIsSuspended(), 0);
}

TEST_F(HotzoneTest, CaptureTakesOneFrameAndIsGoneInTheNext) {
  moveTo(10, 10);
  hotzoneSetCapture(nullptr, &record, id(9), 0, 0);
  hotzoneAdd(0, 0, 640, 480, &record, id(1), 0, 0);
  EXPECT_EQ(frame(), 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].zone, 9);
  EXPECT_EQ(hotzoneCount(), 0);  // the table was emptied too
  hotzoneAdd(0, 0, 640, 480, &record, id(1), 0, 0);
  EXPECT_EQ(frame(), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].zone, 1);
}

TEST_F(HotzoneTest, DragKeepsTheCaptureWhileHeld) {
  winMouseMessage(WM_LBUTTONDOWN, 0, PL_MAKELPARAM(5, 5));
  hotzoneSetCapture(nullptr, &recapture, id(4), 0, 0);
  for (int i = 0; i < 3; ++i) {
    moveTo(600, 400);  // far outside any zone: the capture still sees it
    hotzoneAdd(0, 0, 10, 10, &record, id(1), 0, 0);
    EXPECT_EQ(frame(), 1);
  }
  winMouseMessage(WM_LBUTTONUP, 0, PL_MAKELPARAM(600, 400));
  frame();  // the release reaches the capture, which lets go
  hotzoneAdd(500, 300, 640, 480, &record, id(1), 0, 0);
  frame();
  ASSERT_EQ(g_calls.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_calls[i].zone, 4);
  EXPECT_EQ(g_calls[3].buttons & HZ_LEFT_HELD, 0u);
  EXPECT_EQ(g_calls[4].zone, 1);
}

TEST_F(HotzoneTest, TableOf150AndEmptiedWithoutAHit) {
  moveTo(1000, 1000);
  for (int i = 0; i < HOTZONE_MAX; ++i) ASSERT_NE(hotzoneAdd(0, 0, 1, 1, &record, id(i), 0, 0), nullptr);
  EXPECT_EQ(hotzoneAdd(0, 0, 1, 1, &record, id(150), 0, 0), nullptr);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(hotzoneCount(), 0);
  HZRECT r{0, 0, 1, 1};
  EXPECT_NE(hotzoneAdd(&r, &record, id(1), 0, 0), nullptr);
  hotzoneClear();
  EXPECT_EQ(hotzoneCount(), 0);
}
}  // namespace
