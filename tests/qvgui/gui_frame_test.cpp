// The GUI frame: transitions in their integer order, exits leaving the window list, pending
// destruction, the fade list, hover help, and mouse and keys delivered through the window layer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/qvfonts/fake_font.h"
#include "tests/qvgui/gui_fixture.h"
#include "tests/support/scripted_input.h"

namespace {
using guitest::GuiTest;

std::vector<std::string> g_presses;
void pressed(gadget* g) { g_presses.push_back("press " + g->name); }
void released(gadget* g) { g_presses.push_back("release " + g->name); }

using gui_core_Frame = GuiTest;

TEST_F(gui_core_Frame, TransitionsMoveOnlyTheDrawnRectangle) {
  struct Case {
    bool exit;
    int32_t kind, total, left;
    int32_t x, y, w, h, fade;
  } cases[] = {
      {false, GT_LR, 50, 50, -700, 100, 200, 100, 0},  // a whole screen to the left at first
      {false, GT_LR, 50, 25, -100, 100, 200, 100, 0},  // 200 left at half time
      {false, GT_RL, 50, 25, 300, 100, 200, 100, 0},
      {false, GT_TB, 50, 25, 100, -50, 200, 100, 0},
      {false, GT_BT, 50, 25, 100, 250, 200, 100, 0},
      {false, GT_ZOOMIN, 50, 50, 200, 150, 0, 0, 0},  // nothing visible in the first frame
      {false, GT_ZOOMIN, 50, 25, 150, 125, 100, 50, 0},
      {false, GT_ZOOMOUT, 50, 50, 0, 50, 400, 200, 0},  // twice the size, shrinking onto its place
      {false, GT_GROWH, 50, 25, 100, 125, 200, 50, 0},
      {false, GT_GROWW, 50, 25, 150, 100, 100, 100, 0},
      {false, GT_FADEIN, 50, 25, 100, 100, 200, 100, 127},
      {false, GT_FADEOUT, 50, 25, 100, 100, 200, 100, 128},
      {false, GT_LR, 50, 0, 100, 100, 200, 100, 0},  // over
      {false, 11, 50, 25, 100, 100, 200, 100, 0},    // no such kind
      {true, GT_LR, 50, 25, -100, 100, 200, 100, 0},
      {true, GT_ZOOMIN, 50, 25, 50, 75, 100, 50, 0},
      {true, GT_ZOOMOUT, 50, 25, 150, 125, 100, 50, 0},
      {false, GT_LR, 2500, 1250, -100, 100, 200, 100, 0},  // 50 seconds: products past 32 bits
  };
  for (const Case& c : cases) {
    gadget* g = guiAllocGadget(nullptr, GUI_BUTTON);
    g->x = g->y = 100;
    g->width = 200;
    g->height = 100;
    GTRANSITION& t = c.exit ? g->off : g->on;
    t.kind = c.kind;
    t.durationTotal = c.total;
    t.durationLeft = c.left;
    guiBeginFrame(1);
    guiDrawWindows(nullptr);  // the fade level starts at 0
    guiApplyTransitions(g);
    const std::string what = std::to_string(c.kind) + (c.exit ? " exit" : " entry") + " left " + std::to_string(c.left);
    EXPECT_EQ(g->x, c.x) << what;
    EXPECT_EQ(g->y, c.y) << what;
    EXPECT_EQ(g->width, c.w) << what;
    EXPECT_EQ(g->height, c.h) << what;
    EXPECT_EQ(guiFadeLevel(), c.fade) << what;
    guiRestoreRect(g);
    EXPECT_EQ(g->x, 100);
    EXPECT_EQ(g->width, 200);
    guiDestroyGadgets(g);
  }
}

TEST_F(gui_core_Frame, ADelayHoldsTheStartOnceThenTheGadgetSlidesIn) {
  gadget* w = open("WINDOW w\n AT 100 0\n ONTRAN LR 1 1 none\nENDWINDOW\n");
  ASSERT_EQ(w->on.delayLeft, 50);
  auto step = [&]() {
    guiBeginFrame(1);
    guiApplyTransitions(w);
    int32_t x = w->x;
    guiRestoreRect(w);
    return x;
  };
  for (int i = 1; i < 50; ++i) ASSERT_EQ(step(), -700) << i;
  EXPECT_EQ(w->on.durationLeft, 50);
  EXPECT_EQ(step(), -700);  // the 50th tick ends the delay and the slide starts
  EXPECT_EQ(w->on.durationLeft, 49);
  for (int i = 0; i < 49; ++i) step();
  EXPECT_EQ(w->on.durationLeft, 0);
  EXPECT_EQ(step(), 100);
  // Restarting plays the slide again without the delay.
  guiResetTransitions(w);
  EXPECT_EQ(step(), -700);
  EXPECT_EQ(w->on.durationLeft, 49);
  // Frame ticks below 1 count as 1.
  guiBeginFrame(0);
  EXPECT_EQ(guiGetFrameTicks(), 1);
  guiDestroyGadgets(w);
}

TEST_F(gui_core_Frame, AClosedWindowLeavesTheListWhenItsExitEndsButTheHeadStays) {
  gadget* head = open("WINDOW head\n OFFTRAN LR 0 0.5 none\nENDWINDOW\n", "h");
  gadget* second = open("WINDOW second\n OFFTRAN LR 0 0.5 none\nENDWINDOW\n", "s");
  gadget* third = open("WINDOW third\nENDWINDOW\n", "t3");
  guiAttachWindow(head, second);
  guiAttachWindow(head, third);
  guiAttachWindow(head, second);  // already there: traced and ignored
  ASSERT_EQ(head->next, second);
  ASSERT_EQ(second->next, third);
  second->flags |= GF_DESTROY;
  guiCloseWindow(head);
  guiCloseWindow(second);
  guiCloseWindow(third);
  frame(head);
  // Without an exit transition a closing window goes the next time it is drawn.
  EXPECT_EQ(third->prev, nullptr);
  EXPECT_EQ(second->next, nullptr);
  int ticks = 1;
  while (head->next && ticks < 100) {
    frame(head);
    ++ticks;
  }
  EXPECT_EQ(ticks, 25);
  EXPECT_EQ(head->off.durationLeft, 1);  // held in its final exit state, still the head
  EXPECT_TRUE(head->flags & GF_CLOSING);
  EXPECT_EQ(guiPendingCount(), 1);
  guiDestroyPending();
  EXPECT_EQ(guiPendingCount(), 0);
  guiDestroyGadgets(third);
  guiDestroyGadgets(head);
}

TEST_F(gui_core_Frame, ADetachedFirstChildLeavesItsParent) {
  gadget* w = open("WINDOW w\n BUTTON b\n ENDBUTTON\n BUTTON a\n ENDBUTTON\nENDWINDOW\n");
  gadget* a = w->firstChild;
  ASSERT_EQ(a->name, "a");
  gadget* b = a->next;
  a->flags |= GF_CLOSING | GF_DESTROY;  // no exit transition: detached and queued when drawn
  frame(w);
  EXPECT_EQ(w->firstChild, b);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(a->parent, nullptr);
  guiDestroyPending();  // frees a alone; w's list no longer reaches it
  guiDestroyGadgets(w);
}

TEST_F(gui_core_Frame, TheFadeListHoldsItsMaterialsAndTakesOneHundred) {
  gadget* w = open("WINDOW w\n MAT fade 0 0 1 1\n ONTRAN FADEIN 0 1 none\n OFFTRAN FADEIN 0 1 none\nENDWINDOW\n");
  EXPECT_EQ(guiFadeCount(), 1);  // one entry per material, marked for both
  MATREC* m = w->slots[0].material;
  guiDestroyGadgets(w);
  gadget* v = open("WINDOW v\n MAT fade2 0 0 1 1\n ONTRAN FADEOUT 0 1 none\nENDWINDOW\n", "v");
  frame(v);  // the first window's material is still held: setting its opacity is safe
  EXPECT_EQ(guiFadeLevel(), 0);  // FADEOUT starts at 255 - 255
  frame(v);
  EXPECT_EQ(guiFadeLevel(), 6);  // 255 - 49 * 255 / 50
  // An entry fade sets every entry-marked material of the list, the released window's too: the
  // list's own reference keeps it alive. Drawn next frame with alpha 256 - 6.
  float alpha = 0;
  qvmatGetAlpha(m, &alpha);
  EXPECT_FLOAT_EQ(alpha, 6.0f);
  qvmatGetAlpha(v->slots[0].material, &alpha);
  EXPECT_FLOAT_EQ(alpha, 6.0f);
  guiDestroyGadgets(v);
  for (int i = 0; i < 101; ++i) {
    MATDESCRIPTION d{nullptr, 0, 0, 0};
    std::string name = "f" + std::to_string(i);
    d.name = name.c_str();
    MATERIAL made = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &made), 1);
    guiAddFade(made, 1);
    qvmatRelease(made);
  }
  EXPECT_EQ(guiFadeCount(), 100);
}

// With full-screen backdrops a window whose first slot holds a material is drawn over the whole
// virtual screen, whatever its script says, and keeps its script's rectangle between frames;
// without them the script's rectangle is where it is drawn.
TEST_F(gui_core_Frame, FullScreenBackdropsCoverTheScreenWhateverTheScriptSize) {
  const struct {
    bool on;
    float x0, y0, x1, y1;
  } cases[] = {{false, 100, 50, 300, 150}, {true, 0, 0, 800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on ? "on" : "off");
    guiFullScreenBackdrops = c.on ? 1 : 0;
    gadget* w = open("WINDOW t\n AT 100 50\n SIZE 200 100\n MAT panel 0 0 1 1\nENDWINDOW\n");
    ASSERT_NE(w, nullptr);
    frame(w);
    // The window's picture is the frame's one draw: its corners.
    uint32_t fvf = 0, count = 0;
    const auto* v = static_cast<const uint8_t*>(plgfxRecLastVertices(&fvf, &count));
    ASSERT_NE(v, nullptr);
    const int stride = plgfxFvfSize(fvf);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (uint32_t i = 0; i < count; ++i) {
      float xy[2];
      memcpy(xy, v + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof xy);
      x0 = std::min(x0, xy[0]), x1 = std::max(x1, xy[0]);
      y0 = std::min(y0, xy[1]), y1 = std::max(y1, xy[1]);
    }
    EXPECT_NEAR(x0, c.x0, 0.5f);
    EXPECT_NEAR(y0, c.y0, 0.5f);
    EXPECT_NEAR(x1, c.x1, 0.5f);
    EXPECT_NEAR(y1, c.y1, 0.5f);
    EXPECT_EQ(w->x, 100);
    EXPECT_EQ(w->width, 200);
    guiDestroyGadgets(w);
  }
  guiFullScreenBackdrops = 0;
}

TEST_F(gui_core_Frame, HoverHelpWaitsFifteenTicksAndFlipsAtTheEdges) {
  FakeFont font;
  gadget* g = guiAllocGadget(nullptr, GUI_BUTTON);
  g->setHoverHelp(g, "a long hover help");  // 170 pixels
  guiSetHoverHelpOffset(40);
  auto rest = [&](int32_t x, int32_t y, int frames) {
    for (int i = 0; i < frames; ++i) {
      guiBeginFrame(1);
      guiDrawHoverHelp(g, x, y);
    }
  };
  rest(100, 100, 20);
  EXPECT_EQ(guiHoverHelpCountdown(), 15);  // without a font nothing counts or shows
  guiSetHoverHelpFont(&font);
  rest(100, 100, 15);
  EXPECT_EQ(guiHoverHelpCountdown(), 0);
  GUIRECT place{};
  guiGetHoverHelpPlace(&place);
  EXPECT_EQ(place.right, 0);  // not shown yet
  rest(100, 100, 1);
  guiGetHoverHelpPlace(&place);
  EXPECT_EQ(place.left, 140);
  EXPECT_EQ(place.top, 100);
  EXPECT_EQ(place.right, 170);  // width
  EXPECT_EQ(place.bottom, 16);  // line height
  rest(101, 100, 1);  // one unit of movement starts the wait again
  EXPECT_EQ(guiHoverHelpCountdown(), 14);
  rest(700, 590, 17);
  guiGetHoverHelpPlace(&place);
  EXPECT_EQ(place.left, 700 + 40 - (170 + 80));  // left of the cursor
  EXPECT_EQ(place.top, 590 - 16);                // above it
  guiSetHoverHelpFont(nullptr);
  guiDestroyGadgets(g);
}

TEST_F(gui_core_Frame, SoundsAreSilentWithoutAPlayer) {
  EXPECT_EQ(guiGetAudioPlayer(), nullptr);
  EXPECT_EQ(guiFindSound("click1"), 0u);
  EXPECT_EQ(guiPlaySound(0x10001u), 0);
  int channel = 7;
  EXPECT_EQ(guiPlaySoundIfFree(0x10001u, &channel), 0);
  EXPECT_EQ(channel, 0);
}

// Mouse and keys through the window layer on a 640 by 480 screen: the GUI sees them in its
// 800 by 600 units.
class gui_core_Input : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NE(scriptedinput::window(640, 480), nullptr);
    guiShutdown();
    start(640, 480);
    scriptedinput::inputPass();
    g_presses.clear();
  }
  // The frame after the input pass: zones registered while drawing are dispatched at its end.
  void inputFrame(gadget* list) {
    scriptedinput::inputPass();
    frame(list);
  }
};

// A window draw that also registers a hot key for SPACE, as a button with HOTKEY does.
void drawWithHotKey(gadget* w) {
  guiDrawWindow(w);
  guiSetHotKey(w, KB_SPACE, &pressed, &released);
}

TEST_F(gui_core_Input, AModalWindowTakesTheMouseAndHotKeysFromTheWindowsBeforeIt) {
  put("gui/c.cur", "CURSOR hand cursor 0 0 1 1 0 0 16 16\n");
  guiOpenCursors("c");
  for (bool modal : {false, true}) {
    gadget* back = open("WINDOW back\n CURSOR hand\nENDWINDOW\n", "b");
    gadget* front = open(std::string("WINDOW front\n AT 200 200\n SIZE 400 200\n") + (modal ? " MODAL\n" : "") +
                         "ENDWINDOW\n", "f");
    back->draw = &drawWithHotKey;
    guiAttachWindow(back, front);
    guiEnableHotKeys();
    guiSetCursor(nullptr);
    g_presses.clear();
    scriptedinput::moveTo(320, 240);  // virtual (400, 300): inside both windows
    scriptedinput::tap(0x39);         // SPACE, pressed and released before the frame
    inputFrame(back);
    if (modal) {
      EXPECT_EQ(guiGetCursor(), nullptr);
      EXPECT_TRUE(g_presses.empty());
    } else {
      EXPECT_EQ(guiGetCursor(), guiFindCursor("hand"));
      EXPECT_EQ(g_presses, (std::vector<std::string>{"press back", "release back"}));
    }
    int32_t mx = 0, my = 0;
    guiGetMousePos(&mx, &my);
    EXPECT_EQ(mx, 400);
    EXPECT_EQ(my, 300);
    guiDisableHotKeys();
    guiDestroyGadgets(back);
  }
}

TEST_F(gui_core_Input, HotKeysUseTheEngineCodesOfTheNamedKeys) {
  struct Key {
    uint32_t set1;
    int code;
  } keys[] = {{0x1C, 28}, {0x01, 1}, {0x14B, 117}, {0x14D, 120}, {0x148, 121},
              {0x150, 113}, {0x0E, 14}, {0x0F, 15}, {0x39, 57}};
  gadget* w = open("WINDOW keys\nENDWINDOW\n");
  guiEnableHotKeys();
  for (const Key& k : keys) {
    guiBeginFrame(1);
    guiSetHotKey(w, k.code, &pressed, &released);
    g_presses.clear();
    scriptedinput::tap(k.set1);
    guiProcessHotKeys();
    EXPECT_EQ(g_presses, (std::vector<std::string>{"press keys", "release keys"})) << k.code;
  }
  guiDisableHotKeys();
  guiDestroyGadgets(w);
}

TEST_F(gui_core_Input, ADraggableWindowFollowsTheHeldButton) {
  gadget* w = open("WINDOW drag\n AT 100 100\n SIZE 200 100\n DRAGGABLE\nENDWINDOW\n");
  scriptedinput::moveTo(160, 120);  // virtual (200, 150)
  scriptedinput::leftButton(true, 160, 120);
  inputFrame(w);
  EXPECT_EQ(guiGetFocus(), w);
  EXPECT_EQ(w->x, 100);
  scriptedinput::moveTo(240, 200);  // virtual (300, 250)
  inputFrame(w);
  EXPECT_EQ(w->x, 200);
  EXPECT_EQ(w->y, 200);
  scriptedinput::leftButton(false, 240, 200);
  inputFrame(w);
  scriptedinput::moveTo(400, 400);
  inputFrame(w);
  EXPECT_EQ(w->x, 200);  // released: it stays
  guiDestroyGadgets(w);
  EXPECT_EQ(guiGetFocus(), nullptr);
}

}  // namespace
