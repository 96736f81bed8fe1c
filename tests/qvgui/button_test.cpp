// Buttons: the four behaviours with capture, Shift on tristate buttons, sticky pairs, hot keys,
// highlight, cycling pictures and the disabled flag, fed through the window layer.
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

using gui_controls_Button = ControlTest;

// A window with one button at (100, 100), 50 by 50, and the given keywords.
std::string oneButton(const std::string& keywords) {
  return "WINDOW w\n BUTTON b\n  AT 100 100\n  ONPRESS press\n  ONRELEASE release\n" + keywords +
         " ENDBUTTON\nENDWINDOW\n";
}

TEST_F(gui_controls_Button, APushButtonReleasedOutsideStillReleases) {
  gadget* w = open(oneButton(""));
  gadget* b = w->firstChild;
  EXPECT_EQ(b->width, 50);
  EXPECT_EQ(b->flags, GB_PUSH);
  press(w, 120, 120);
  EXPECT_EQ(take(), (Log{"press b"}));
  EXPECT_EQ(b->current, 1);
  EXPECT_EQ(guiGetFocus(), b);
  scriptedinput::moveTo(500, 500);
  inputFrame(w);  // held far away: the capture keeps it pressed
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(b->current, 1);
  release(w, 500, 500);
  EXPECT_EQ(take(), (Log{"release b"}));
  EXPECT_EQ(b->current, 0);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Button, ToggleAndTristateStepTheirStates) {
  struct Case {
    const char* keyword;
    bool shift;
    int32_t states[4];
  } cases[] = {
      {"TOGGLE", false, {1, 0, 1, 0}},
      {"TRISTATE", false, {1, 2, 0, 1}},
      {"TRISTATE", true, {2, 1, 0, 2}},
      {"TOGGLE\n TRISTATE\n STICKY\n TOGGLE", false, {1, 0, 1, 0}},  // the last one decides
      {"TRISTATE\n STICKY", false, {1, 1, 1, 1}},  // sticky, though the tristate bit stays
  };
  for (const Case& c : cases) {
    gadget* w = open(oneButton(std::string(" ") + c.keyword + "\n"));
    gadget* b = w->firstChild;
    const bool sticky = (b->flags & GB_STICKY) != 0;
    if (sticky) {
      EXPECT_EQ(b->flags, GB_TRISTATE | GB_STICKY);
    }
    if (c.shift) scriptedinput::key(0x2A, true);
    for (int32_t want : c.states) {
      click(w, 110, 140);
      EXPECT_EQ(b->current, want) << c.keyword << (c.shift ? " shift" : "");
      // The state stays after the release; a sticky button pressed again while down does nothing.
      if (!sticky) {
        EXPECT_EQ(take(), (Log{"press b", "release b"}));
      }
    }
    if (sticky) {
      EXPECT_EQ(take(), (Log{"press b"}));
    }
    if (c.shift) scriptedinput::key(0x2A, false);
    guiDestroyGadgets(w);
  }
}

TEST_F(gui_controls_Button, StickyButtonsReleaseTheOnesTheyExclude) {
  gadget* w = open(
      "WINDOW w\n"
      " BUTTON a\n  STICKY\n  ONPRESS press\n  EXCLUDE B c\n ENDBUTTON\n"
      " BUTTON b\n  AT 100 0\n  STICKY\n  ONPRESS press\n  ONRELEASE release\n  EXCLUDE a\n ENDBUTTON\n"
      "ENDWINDOW\n");
  GBUTTON* b = guiCast<GBUTTON>(w->firstChild);
  GBUTTON* a = guiCast<GBUTTON>(b->next);
  EXPECT_EQ(a->flags, GB_STICKY);
  EXPECT_EQ(a->exclude, (std::vector<std::string>{"c", "b"}));  // lower case, newest first
  EXPECT_EQ(guiButtonFindExclude(a, "C"), 1);
  click(w, 10, 10);
  EXPECT_EQ(a->current, 1);
  EXPECT_EQ(take(), (Log{"press a"}));
  click(w, 10, 10);  // pressed again while down: nothing
  EXPECT_TRUE(take().empty());
  click(w, 110, 10);
  EXPECT_EQ(b->current, 1);
  EXPECT_EQ(a->current, 0);
  EXPECT_EQ(take(), (Log{"press b"}));  // a sticky button's release does nothing
  guiButtonRemoveExclude(a, "b");
  EXPECT_EQ(guiButtonFindExclude(a, "b"), 0);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Button, AHiddenZeroSizeButtonAnswersOnlyItsHotKey) {
  gadget* w = open(oneButton("  SIZE 0 0\n  HOTKEY esc\n"));
  gadget* b = w->firstChild;
  b->flags |= GF_HIDDEN;
  EXPECT_EQ(guiCast<GBUTTON>(b)->hotKey, KB_ESCAPE);
  guiEnableHotKeys();
  click(w, 100, 100);
  EXPECT_TRUE(take().empty());
  scriptedinput::tap(0x01);
  inputFrame(w);
  EXPECT_EQ(take(), (Log{"press b", "release b"}));
  // Disabled: drawn, but neither the mouse nor the key reaches it.
  b->flags = (b->flags & ~GF_HIDDEN) | GF_DISABLED;
  b->setSize(b, 50, 50);
  scriptedinput::tap(0x01);
  inputFrame(w);
  click(w, 110, 110);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(b->current, 0);
  guiDisableHotKeys();
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Button, UnknownHotKeyNamesAndCallbacksChangeNothing) {
  gadget* w = open(oneButton("  HOTKEY f1\n  ONPRESS nobody\n  ONPRESSAFX nosound\n  UPBUTTON " +
                             std::string(300, 'u') + "\n"));
  GBUTTON* b = guiCast<GBUTTON>(w->firstChild);
  EXPECT_EQ(b->hotKey, 0);
  EXPECT_EQ(b->press, &guiDoNothing);
  EXPECT_EQ(b->pressSound, 0u);
  EXPECT_EQ(b->upName, std::string(300, 'u'));  // kept whole
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Button, HighlightAddsThreeWhileTheMouseIsOver) {
  gadget* w = open(oneButton("  HIGHLIGHT\n  MAT button 0 0 1 1\n  MAT+ID 3 panel 0 0 1 1\n"));
  gadget* b = w->firstChild;
  scriptedinput::moveTo(120, 120);
  inputFrame(w);
  EXPECT_EQ(b->highlightOffset, 3);  // drawn as slot 3 next frame, then cleared
  scriptedinput::moveTo(400, 400);
  inputFrame(w);
  EXPECT_EQ(b->highlightOffset, 0);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Button, CycleShowsEachPictureForItsPeriod) {
  gadget* w = open(oneButton("  CYCLE 0.5\n  MAT button 0 0 1 1\n  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n"));
  gadget* b = w->firstChild;
  EXPECT_EQ(guiCast<GBUTTON>(b)->cyclePeriod, 25);
  std::vector<int32_t> changes, pictures;
  int32_t last = b->current;
  for (int tick = 1; tick <= 100; ++tick) {
    frame(w);
    if (b->current != last) changes.push_back(tick), pictures.push_back(b->current);
    last = b->current;
  }
  EXPECT_EQ(changes, (std::vector<int32_t>{26, 51, 76}));
  EXPECT_EQ(pictures, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_NE(openFatal(oneButton("  CYCLE -1\n")).find("CYCLE time below 0"), std::string::npos);
  guiDestroyGadgets(w);
}

}  // namespace
