// Bit lists: scrolling limits and fractional rows, selection with clicks and double clicks,
// disabled items, items added at run time and from ADDITEM lines, and the scroll-bar slider, also
// for lists of 0 and 1 items.
#include "platform/window/plwin.h"
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

using gui_controls_BitList = ControlTest;

// A vertical list at (100, 100), 200 by 100, rows of 20, with n items "i0".. and the keywords.
std::string list(int n, const std::string& keywords = "") {
  std::string s = "WINDOW w\n BITLIST l\n  AT 100 100\n  SIZE 200 100\n  ITEMSIZE 20\n  ONCHANGE change\n"
                  "  ONCLICK click\n  ONDBLCLK dblclk\n" + keywords;
  for (int i = 0; i < n; ++i) s += "  ADDITEM CAPTION i" + std::to_string(i) + " IVAL " + std::to_string(i) + "\n";
  return s + " ENDBITLIST\nENDWINDOW\n";
}

TEST_F(gui_controls_BitList, ScrollingStopsAtTheLastFullPageAndOffsetsFractions) {
  gadget* w = open(list(12));
  GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
  EXPECT_EQ(l->count, 12);
  EXPECT_EQ(guiBitListItemAt(l, 11)->intValue, 11);
  EXPECT_EQ(guiBitListItemAt(l, 12), nullptr);
  struct Case {
    float to, stored;
  } cases[] = {{10, 7}, {-3, 0}, {7, 7}, {2.4f, 2.4f}};
  for (const Case& c : cases) {
    guiBitListSetScroll(l, c.to);
    EXPECT_FLOAT_EQ(l->scroll, c.stored) << c.to;
  }
  frame(w);  // 2.4: item 2 from 8 above the top (cut to the list), item 3 from 12 below it
  EXPECT_EQ(guiBitListItemAt(l, 2)->rect[1], 100);
  EXPECT_EQ(guiBitListItemAt(l, 2)->rect[3], 111);
  EXPECT_EQ(guiBitListItemAt(l, 3)->rect[1], 112);
  guiBitListSetScroll(l, 2.6f);
  frame(w);  // 2.6: item 3 first, from 8 below the top
  EXPECT_EQ(guiBitListItemAt(l, 3)->rect[1], 108);
  EXPECT_EQ(guiBitListItemAt(l, 3)->rect[3], 127);
  EXPECT_EQ(guiBitListItemAt(l, 7)->rect[3], 199);  // the last row cut at the list's bottom
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_BitList, ClicksSelectAndCallTheGame) {
  gadget* w = open(list(4));
  GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
  frame(w);
  click(w, 150, 125);  // the second row
  EXPECT_EQ(l->selected, guiBitListItemAt(l, 1));
  EXPECT_EQ(guiGetFocus(), l);
  EXPECT_EQ(take(), (Log{"change l", "click l"}));
  click(w, 150, 125);  // the selected item again: the click only
  EXPECT_EQ(take(), (Log{"click l"}));
  // A double click: two presses close together, one a frame.
  scriptedinput::moveTo(150, 165);
  for (uint32_t t : {50000u, 50100u}) {
    ASSERT_EQ(plwinInjectMouseButton(0, 1, 150, 165, t), 1);
    inputFrame(w);
    ASSERT_EQ(plwinInjectMouseButton(0, 0, 150, 165, t + 10), 1);
    inputFrame(w);
  }
  EXPECT_EQ(take(), (Log{"change l", "click l", "dblclk l"}));
  EXPECT_EQ(l->selected, guiBitListItemAt(l, 3));
  guiBitListSelectItem(l, 9);  // out of range: nothing selected, a change
  EXPECT_EQ(l->selected, nullptr);
  EXPECT_EQ(take(), (Log{"change l"}));
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_BitList, ADisabledItemShowsItsHelpButCannotBeClicked) {
  gadget* w = open(list(2));
  GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
  GLISTITEM* item = guiBitListItemAt(l, 0);
  guiItemSetEnabled(item, 0);
  guiItemSetHoverHelp(item, "not now");
  frame(w);
  scriptedinput::moveTo(150, 110);
  inputFrame(w);
  EXPECT_EQ(l->hoverHelp, "not now");
  click(w, 150, 110);
  EXPECT_EQ(l->selected, nullptr);
  EXPECT_TRUE(take().empty());
  guiItemSetEnabled(item, 1);
  click(w, 150, 110);
  EXPECT_EQ(l->selected, item);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_BitList, ItemsReadFromLinesAndAddedLater) {
  gadget* w = open(
      "WINDOW w\n BITLIST l\n  SIZE 100 100\n  HICOL 255 0 0\n  HIMAT button\n  HORIZONTAL\n"
      "  ADDITEM CAPTION first \\\n   SVAL one IVAL 7 XMAT 2 button 0 0 1 1\n"
      "  ADDITEM MAT panel 0.5 1 1 0\n ENDBITLIST\nENDWINDOW\n");
  GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
  EXPECT_EQ(l->hiColour, 0xFFFF0000u);
  EXPECT_TRUE(l->highlight.filled());
  EXPECT_EQ(l->flags, GL_HORIZONTAL);
  ASSERT_EQ(l->count, 2);
  GLISTITEM* a = guiBitListItemAt(l, 0);
  EXPECT_EQ(a->caption, "first");
  EXPECT_EQ(a->stringValue, "one");  // the line after the backslash belongs to the item
  EXPECT_EQ(a->intValue, 7);
  EXPECT_TRUE(a->slots[2].filled());
  GLISTITEM* b = guiBitListItemAt(l, 1);
  EXPECT_FLOAT_EQ(b->slots[0].texRect[1], 0.5f);
  EXPECT_EQ(b->slots[0].colours[0], 0u);
  EXPECT_TRUE(b->flags & 1);
  GLISTITEM* c = guiBitListInsertItem(l, b);
  EXPECT_EQ(guiBitListIndexOf(l, c), 1);
  guiBitListRemoveItem(l, a);
  EXPECT_EQ(l->count, 2);
  EXPECT_EQ(l->first, c);
  guiItemSetCaption(c, "a longer caption");
  guiItemSetCaption(c, "short");
  EXPECT_EQ(c->captionCapacity, 17);  // kept while the text fits
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_BitList, TheSliderInsideIsItsScrollBar) {
  for (int n : {12, 0, 1}) {
    gadget* w = open(list(n, "  SLIDER bar\n   AT 300 100\n   SIZE 20 100\n   MAT panel 0 0 1 1\n"
                             "   MAT button 0 0 1 1\n  ENDSLIDER\n"));
    GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
    GSLIDER* s = guiCast<GSLIDER>(l->firstChild);
    EXPECT_EQ(s->minimum, 0.0f);
    EXPECT_EQ(s->maximum, static_cast<float>(n - 1)) << n;
    frame(w);
    press(w, 310, 105);  // drag the knob down the track
    scriptedinput::moveTo(310, 185);
    inputFrame(w);
    release(w, 310, 185);
    if (n == 12) {
      EXPECT_GT(l->scroll, 0.0f);
      EXPECT_FLOAT_EQ(l->scroll, s->value > 7 ? 7.0f : s->value);
    } else {
      EXPECT_EQ(l->scroll, 0.0f) << n;  // nothing to scroll: no fault, no movement
      EXPECT_EQ(s->value, 0.0f) << n;
    }
    guiBitListAddItem(l);
    EXPECT_EQ(s->maximum, static_cast<float>(n)) << n;  // written directly, no change call
    take();
    guiDestroyGadgets(w);
  }
}

TEST_F(gui_controls_BitList, ButtonsInsideScrollByOneItem) {
  gadget* w = open(list(12, "  BUTTON __inc\n   AT 300 100\n   SIZE 20 20\n  ENDBUTTON\n"
                            "  BUTTON up\n   AT 300 180\n   SIZE 20 20\n  ENDBUTTON\n"));
  GBITLIST* l = guiCast<GBITLIST>(w->firstChild);
  for (int i = 0; i < 9; ++i) click(w, 310, 110);
  EXPECT_EQ(l->scroll, 7.0f);
  click(w, 310, 190);
  EXPECT_EQ(l->scroll, 6.0f);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_BitList, MalformedScriptsFailWithFileAndLine) {
  struct Case {
    const char* script;
    const char* fatal;
  } cases[] = {
      {"WINDOW w\n BITLIST l\n  ITEMSIZE 0\n ENDBITLIST\nENDWINDOW\n", "gui\\t.wnd:ITEMSIZE 0 below 1 at line 3"},
      {"WINDOW w\n BITLIST l\n  ITEMSIZE -4\n ENDBITLIST\nENDWINDOW\n", "gui\\t.wnd:ITEMSIZE -4 below 1 at line 3"},
      {"WINDOW w\n BITLIST l\n  ADDITEM XMAT 4 panel 0 0 1 1\n ENDBITLIST\nENDWINDOW\n",
       "gui\\t.wnd:XMAT slot 4 outside 0-3 at line 3"},
      {"WINDOW w\n BITLIST l\n\n  ADDITEM CAPTION x BOGUS\n ENDBITLIST\nENDWINDOW\n",
       "gui\\t.wnd:unknown statement BOGUS at line 4"},
      {"WINDOW w\n INPUT in\n  BUFFSIZE -1\n ENDINPUT\nENDWINDOW\n", "gui\\t.wnd:BUFFSIZE below 0 at line 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(openFatal(c.script), c.fatal) << c.script;
}

}  // namespace
