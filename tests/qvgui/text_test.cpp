// Texts and bar graphs: the bar's segments for plain, revealed, right-to-left and whole-block bars,
// the refusals (no bar material, no range), cycling and nested gadgets.
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;

using gui_controls_Text = ControlTest;

TEST_F(gui_controls_Text, BarGraphsCutTheBarToTheValue) {
  struct Case {
    const char* keywords;
    float value;
    std::vector<int32_t> xs;  // each segment's left edge
    std::vector<int32_t> widths;
    float leftU, rightU;  // of the first segment
  } cases[] = {
      {"", 50, {10}, {100}, 0, 1},
      {"", 150, {10}, {200}, 0, 1},  // the value is limited to the range
      {"  RIGHTTOLEFT\n", 50, {110}, {100}, 0, 1},
      {"  REVEAL\n", 25, {10}, {50}, 0, 0.25f},  // the left quarter, at its natural scale
      {"  REVEAL\n  RIGHTTOLEFT\n", 25, {160}, {50}, 0.75f, 1},
      {"  INTEGRAL\n  RANGE 10\n  SIZE 100 20\n", 3, {10, 20, 30}, {10, 10, 10}, 0, 1},
      {"  INTEGRAL\n  RANGE 10\n  SIZE 100 20\n  RIGHTTOLEFT\n", 3, {100, 90, 80}, {10, 10, 10}, 0, 1},
      {"  INTEGRAL\n  RANGE 1000\n  SIZE 100 20\n", 500, {}, {}, 0, 0},  // blocks of no width: none drawn
      {"  RANGE 0\n", 50, {}, {}, 0, 0},   // no range: no bar
      {"  RANGE -5\n", 50, {}, {}, 0, 0},
      {"", -20, {10}, {0}, 0, 1},  // below 0: an empty bar
  };
  for (const Case& c : cases) {
    gadget* w = open(std::string("WINDOW w\n TEXT bar\n  AT 10 20\n  SIZE 200 20\n  BARGRAPH\n") + c.keywords +
                     "  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n ENDTEXT\nENDWINDOW\n");
    GTEXT* t = guiCast<GTEXT>(w->firstChild);
    t->value = c.value;
    frame(w);  // drawn once: the current slot becomes the bar's
    EXPECT_EQ(t->current, 1);
    const int64_t n = guiTextBarCount(t);
    std::vector<int32_t> xs, widths;
    for (int64_t i = 0; i < n; ++i) {
      const GUIBAR bar = guiTextBar(t, t->x, t->y, i);
      xs.push_back(bar.x), widths.push_back(bar.width);
    }
    EXPECT_EQ(xs, c.xs) << c.keywords << c.value;
    EXPECT_EQ(widths, c.widths) << c.keywords << c.value;
    if (n > 0) {
      const GUIBAR first = guiTextBar(t, t->x, t->y, 0);
      EXPECT_FLOAT_EQ(first.leftU, c.leftU) << c.keywords;
      EXPECT_FLOAT_EQ(first.rightU, c.rightU) << c.keywords;
      EXPECT_EQ(first.slot, 1);
    }
    guiDestroyGadgets(w);
  }
}

// Whole blocks have no upper count: 300 units of a 600-wide bar are 300 blocks drawn, 2 wide each.
TEST_F(gui_controls_Text, AnIntegralBarDrawsEveryBlockOfItsValue) {
  gadget* w = open(
      "WINDOW w\n TEXT bar\n  AT 100 20\n  SIZE 600 20\n  BARGRAPH\n  INTEGRAL\n  RANGE 300\n  VAL 300\n"
      "  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n ENDTEXT\nENDWINDOW\n");
  GTEXT* t = guiCast<GTEXT>(w->firstChild);
  frame(w);
  ASSERT_EQ(guiTextBarCount(t), 300);
  const GUIBAR last = guiTextBar(t, t->x, t->y, 299);
  EXPECT_EQ(last.x, 100 + 598);
  EXPECT_EQ(last.width, 2);
  // Drawn: what one block adds, three hundred times over an empty bar.
  auto drawsAt = [&](float value) {
    t->value = value;
    plgfxRecClear();
    frame(w);
    return plgfxRecCountPrefix("DrawIndexedPrimitive");
  };
  const int empty = drawsAt(0), one = drawsAt(1), full = drawsAt(300);
  ASSERT_GT(one, empty);
  EXPECT_EQ(full - empty, 300 * (one - empty));
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Text, ABackgroundAloneOrNoWidthDrawsNoBar) {
  gadget* w = open(
      "WINDOW w\n TEXT bg\n  SIZE 200 20\n  BARGRAPH\n  VAL 50\n  MAT panel 0 0 1 1\n ENDTEXT\n"
      " TEXT thin\n  SIZE 0 20\n  BARGRAPH\n  VAL 50\n  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n  CAPTION x\n ENDTEXT\n"
      "ENDWINDOW\n");
  GTEXT* thin = guiCast<GTEXT>(w->firstChild);
  GTEXT* bg = guiCast<GTEXT>(thin->next);
  EXPECT_FLOAT_EQ(bg->range, 100.0f);
  frame(w);
  EXPECT_EQ(bg->current, 0);
  EXPECT_EQ(guiTextBarCount(bg), 0);
  EXPECT_EQ(thin->current, 0);  // not drawn at all: the bar slot was never chosen
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Text, TextsCycleAndHoldNestedGadgets) {
  gadget* w = open(
      "WINDOW w\n TEXT t\n  SIZE 10 10\n  CYCLE 0.1\n  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n"
      "  BUTTON inner\n  ENDBUTTON\n  INPUT field\n  ENDINPUT\n ENDTEXT\n"
      " TEXT bars\n  SIZE 10 10\n  BARGRAPH\n  CYCLE 0.1\n  MAT panel 0 0 1 1\n  MAT button 0 0 1 1\n  MAT button 0 0 1 1\n ENDTEXT\n"
      "ENDWINDOW\n");
  gadget* bars = w->firstChild;
  gadget* t = bars->next;
  EXPECT_EQ(guiFindGadget(w, "inner")->parent, t);
  EXPECT_EQ(guiFindGadget(w, "field")->parent, t);
  std::vector<int32_t> seen, barSeen;
  for (int i = 0; i < 24; ++i) {
    frame(w, 1);
    if (i % 6 == 5) seen.push_back(t->current), barSeen.push_back(bars->current);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(barSeen, (std::vector<int32_t>{1, 2, 1, 2}));  // a bar graph skips its background slot
  guiDestroyGadgets(w);
}

}  // namespace
