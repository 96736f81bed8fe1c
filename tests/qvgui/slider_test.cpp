// Sliders: creation values, the setters and their one change call, knob placement, the track's
// steps, knob drags with capture, AUTOSIZE and KNOBSIZE, and sliders without a range.
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

using gui_controls_Slider = ControlTest;

// A vertical slider at (100, 100), 20 by 100, with the given keywords.
std::string oneSlider(const std::string& keywords) {
  return "WINDOW w\n SLIDER s\n  AT 100 100\n  SIZE 20 100\n  ONCHANGE change\n" + keywords +
         "  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n ENDSLIDER\nENDWINDOW\n";
}

TEST_F(gui_controls_Slider, NewSlidersAndTheSettersCallOnceAChange) {
  gadget* w = open(oneSlider("  VAL 9\n"));
  GSLIDER* s = guiCast<GSLIDER>(w->firstChild);
  EXPECT_EQ(s->minimum, 0.0f);
  EXPECT_EQ(s->maximum, 1.0f);
  EXPECT_EQ(s->value, 9.0f);  // written as it stands until the first setValue
  EXPECT_EQ(s->flags, GS_VERTICAL);
  EXPECT_EQ(s->knobWidth, 20);  // a square knob as wide as the track
  s->maximum = 5;
  guiSliderSetValue(s, 7);
  EXPECT_EQ(s->value, 5.0f);
  EXPECT_EQ(take(), (Log{"change s"}));
  guiSliderSetValue(s, 7);
  EXPECT_TRUE(take().empty());
  guiSliderSetMax(s, 3);
  guiSliderSetMin(s, 4);  // the value follows each limit
  EXPECT_EQ(s->value, 4.0f);
  EXPECT_EQ(take(), (Log{"change s", "change s"}));
  guiDestroyGadgets(w);
  gadget* fresh = open("WINDOW w\n SLIDER s\n ENDSLIDER\nENDWINDOW\n");
  GSLIDER* f = guiCast<GSLIDER>(fresh->firstChild);
  EXPECT_EQ(f->value, 0.0f);
  EXPECT_EQ(f->maximum, 1.0f);
  guiDestroyGadgets(fresh);
}

TEST_F(gui_controls_Slider, TheKnobSitsOnTheValue) {
  struct Case {
    const char* keywords;
    GUIRECT knob;
    int32_t track;
  } cases[] = {
      {"  VAL 0.5\n", {100, 140, 120, 160}, 80},  // knob 40..59 of a 100-high track
      {"  MAX 10\n  VAL 10\n", {100, 180, 120, 200}, 80},
      {"  HORIZONTAL\n  SIZE 100 20\n  VAL 0.5\n", {140, 100, 160, 120}, 80},
      {"  AUTOSIZE\n  SIZE 20 30\n  MAX 10\n", {100, 100, 120, 105}, 25},  // 30 / 10 is below 6: 5
      {"  AUTOSIZE\n  MAX 4\n", {100, 100, 120, 125}, 75},
      {"  KNOBSIZE 10 6\n  VAL 0.5\n", {105, 147, 115, 153}, 100},  // centred on the value
      // No range: the knob is at the start and fills the track.
      {"  MIN 3\n  MAX 3\n  VAL 3\n", {100, 100, 120, 200}, 0},
      {"  MIN 0\n  MAX -1\n", {100, 100, 120, 200}, 0},
      {"  AUTOSIZE\n  MAX 0.4\n", {100, 100, 120, 200}, 0},  // below one step: the whole track
  };
  for (const Case& c : cases) {
    gadget* w = open(oneSlider(c.keywords));
    GSLIDER* s = guiCast<GSLIDER>(w->firstChild);
    frame(w);
    GUISLIDERLAYOUT l;
    guiSliderLayout(s, s->x, s->y, &l);
    EXPECT_EQ(l.knob.left, c.knob.left) << c.keywords;
    EXPECT_EQ(l.knob.top, c.knob.top) << c.keywords;
    EXPECT_EQ(l.knob.right, c.knob.right) << c.keywords;
    EXPECT_EQ(l.knob.bottom, c.knob.bottom) << c.keywords;
    EXPECT_EQ(l.track, c.track) << c.keywords;
    guiDestroyGadgets(w);
  }
}

TEST_F(gui_controls_Slider, TheTrackStepsAndTheKnobDrags) {
  gadget* w = open(oneSlider("  MAX 10\n  VAL 5\n"));
  GSLIDER* s = guiCast<GSLIDER>(w->firstChild);
  frame(w);
  click(w, 110, 105);  // above the knob (140..159): one down
  EXPECT_EQ(s->value, 4.0f);
  EXPECT_EQ(guiGetFocus(), s);
  click(w, 110, 195);  // below it: one up
  EXPECT_EQ(s->value, 5.0f);
  take();
  press(w, 110, 145);  // on the knob, 5 below its top
  scriptedinput::moveTo(300, 169);  // 24 further: 24 / 80 of the range, held outside the slider
  inputFrame(w);
  EXPECT_FLOAT_EQ(s->value, 8.0f);
  scriptedinput::moveTo(300, 0);
  inputFrame(w);
  EXPECT_EQ(s->value, 0.0f);  // limited to the range
  release(w, 300, 0);
  scriptedinput::moveTo(110, 190);
  inputFrame(w);
  EXPECT_EQ(s->value, 0.0f);  // released: the knob stays
  EXPECT_EQ(take(), (Log{"change s", "change s"}));
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Slider, WithoutARangeTheKnobCannotMove) {
  gadget* w = open(oneSlider("  MIN 2\n  MAX 2\n  VAL 2\n"));
  GSLIDER* s = guiCast<GSLIDER>(w->firstChild);
  frame(w);
  press(w, 110, 150);
  scriptedinput::moveTo(110, 190);
  inputFrame(w);
  release(w, 110, 190);
  EXPECT_EQ(s->value, 2.0f);
  EXPECT_TRUE(take().empty());
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Slider, ButtonsInsideStepIt) {
  gadget* w = open(
      "WINDOW w\n SLIDER s\n  AT 100 100\n  SIZE 20 100\n  MAX 3\n  ONCHANGE change\n"
      "  BUTTON __INC\n   AT 100 80\n   SIZE 20 20\n  ENDBUTTON\n"
      "  BUTTON down\n   AT 100 200\n   SIZE 20 20\n  ENDBUTTON\n ENDSLIDER\nENDWINDOW\n");
  GSLIDER* s = guiCast<GSLIDER>(w->firstChild);
  for (int i = 0; i < 4; ++i) click(w, 110, 90);
  EXPECT_EQ(s->value, 3.0f);  // stopped at the maximum
  click(w, 110, 210);
  EXPECT_EQ(s->value, 2.0f);
  EXPECT_EQ(take(), (Log{"change s", "change s", "change s", "change s"}));
  guiDestroyGadgets(w);
}

}  // namespace
