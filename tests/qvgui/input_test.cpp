// Input fields: typed keys one a frame, editing keys, the game's excluded characters, the case
// rules, the numeric mode, the length limit and the focus taken by a click.
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

// The characters the game refuses in text entry.
const char kExcluded[] = ",.~\"<>_/?;:[]{}-!@#$%^&*()+=|";

class gui_controls_Input : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    kbSetExcludedChars(kExcluded, static_cast<int>(sizeof kExcluded - 1));
  }
  void TearDown() override {
    kbSetExcludedChars("", 0);
    ControlTest::TearDown();
  }
  // A focused field at (100, 100), 200 by 30, with the given keywords.
  GINPUT* field(const std::string& keywords) {
    w = open("WINDOW w\n INPUT in\n  AT 100 100\n  SIZE 200 30\n  ONCHANGE change\n  ONENTER enter\n" + keywords +
             " ENDINPUT\nENDWINDOW\n");
    GINPUT* in = guiCast<GINPUT>(w->firstChild);
    guiInputTakeFocus(in);
    return in;
  }
  // Types the keys (set-1 scan codes), then runs a frame for each and two more (a held Shift
  // is a typed key too).
  void type(std::initializer_list<uint32_t> keys) {
    for (uint32_t k : keys) scriptedinput::tap(k);
    for (size_t i = 0; i < keys.size() + 2; ++i) frame(w);
  }
  gadget* w = nullptr;
};

TEST_F(gui_controls_Input, TypedCharactersPassTheFieldsRules) {
  struct Case {
    const char* keywords;
    bool shift;
    std::initializer_list<uint32_t> keys;
    const char* text;
  } cases[] = {
      // The keyboard's layout is Cyrillic: the A key types 0xF4, the B key 0xE8.
      {"", false, {0x33, 0x34, 0x0C, 0x02, 0x1E, 0x0B}, "1\xF4" "0"},  // comma, full stop, hyphen refused
      {"  NOLOWER\n", false, {0x1E, 0x30, 0x02}, "\xD4\xC8" "1"},
      {"  NOUPPER\n", true, {0x1E, 0x30}, "\xF4\xE8"},
      {"", true, {0x1E}, "\xD4"},
      // The numeric field: a leading minus, digits and the decimal point, nothing else.
      {"  NOALPHA\n", false, {0x0C, 0x02, 0x03, 0x34, 0x06, 0x1E, 0x0C}, "-12.5"},
      {"  NOALPHA\n  TEXT 5\n", false, {0x0C, 0x03}, "52"},  // the minus only as the first character
      {"  BUFFSIZE 0\n", false, {0x1E, 0x02}, ""},
  };
  for (const Case& c : cases) {
    GINPUT* in = field(c.keywords);
    if (c.shift) scriptedinput::key(0x2A, true);
    type(c.keys);
    if (c.shift) scriptedinput::key(0x2A, false);
    EXPECT_EQ(in->buffer, c.text) << c.keywords;
    guiDestroyGadgets(w);
    guitest::g_log.clear();
  }
}

TEST_F(gui_controls_Input, EditingKeysChangeOnlyWhatIsThere) {
  GINPUT* in = field("  BUFFSIZE 3\n  TEXT abc\n");
  EXPECT_EQ(in->cursor, 3);
  type({0x1F});  // a fourth character: refused, nothing called
  EXPECT_EQ(in->buffer, "abc");
  type({0x153});  // Delete at the end
  EXPECT_TRUE(take().empty());
  type({0x14B, 0x14B, 0x153});  // two left, delete "b"
  EXPECT_EQ(in->buffer, "ac");
  EXPECT_EQ(take(), (Log{"change in"}));
  type({0x0E, 0x0E, 0x14D, 0x14D, 0x14D});  // backspace "a", once more at 0, right past the end
  EXPECT_EQ(in->buffer, "c");
  EXPECT_EQ(in->cursor, 1);
  EXPECT_EQ(take(), (Log{"change in"}));
  type({0x1C});
  EXPECT_EQ(take(), (Log{"enter in"}));
  guiInputSetBufferSize(in, 0);
  EXPECT_EQ(in->buffer, "");
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Input, KeysComeOneAFrameAndAClickDropsThoseTypedBefore) {
  GINPUT* in = field("  TEXT xy\n");
  guiSetFocus(nullptr);
  scriptedinput::tap(0x02);
  scriptedinput::tap(0x03);
  frame(w);  // not focused: the keys wait
  EXPECT_EQ(in->buffer, "xy");
  in->cursor = 0;
  click(w, 150, 115);
  EXPECT_EQ(guiGetFocus(), in);
  EXPECT_EQ(in->cursor, 2);  // at the end
  frame(w);
  EXPECT_EQ(in->buffer, "xy");  // the keys typed before the click are gone
  scriptedinput::tap(0x02);
  scriptedinput::tap(0x03);
  frame(w);
  EXPECT_EQ(in->buffer, "xy1");
  frame(w);
  EXPECT_EQ(in->buffer, "xy12");
  // Hidden fields are still drawn, and so still edited.
  in->flags |= GF_HIDDEN;
  type({0x04});
  EXPECT_EQ(in->buffer, "xy123");
  guiDestroyGadgets(w);
}

// Keys that act are never letters: Escape and Tab type nothing, a key that is a button's hot key
// acts without being typed as well, and Tab leaves the field.
TEST_F(gui_controls_Input, KeysThatActAreNotTyped) {
  w = open("WINDOW w\n INPUT in\n  AT 100 100\n  SIZE 200 30\n  ONCHANGE change\n ENDINPUT\n"
           " BUTTON quit\n  AT 0 0\n  SIZE 0 0\n  HOTKEY SPACE\n  ONPRESS press\n ENDBUTTON\nENDWINDOW\n");
  gadget* field = guiFindGadget(w, "in");
  GINPUT* in = guiCast<GINPUT>(field);
  guiInputTakeFocus(in);
  guiEnableHotKeys();
  type({0x02, 0x01, 0x01, 0x03});  // 1, Escape, Escape, 2
  EXPECT_EQ(in->buffer, "12");
  take();
  type({0x39, 0x04});  // Space presses the button and types nothing; 3 is typed
  EXPECT_EQ(in->buffer, "123");
  EXPECT_EQ(take(), (Log{"press quit", "change in"}));
  type({0x0F, 0x05});  // Tab leaves the field: the 4 after it goes nowhere
  EXPECT_EQ(guiGetFocus(), nullptr);
  EXPECT_EQ(in->buffer, "123");
  guiDisableHotKeys();
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_Input, KeywordsSetTheField) {
  GINPUT* in = field("  ALIGN centre\n  BORDER 6 3\n  BUFFSIZE 4\n  TEXT abcdefg\n");
  EXPECT_EQ(in->align, GA_CENTRE);
  EXPECT_EQ(in->borderX, 6);
  EXPECT_EQ(in->buffer, "abcd");
  EXPECT_EQ(in->cursor, 4);
  guiDestroyGadgets(w);
  w = open("WINDOW w\n INPUT plain\n  ALIGN left\n ENDINPUT\nENDWINDOW\n");
  EXPECT_EQ(w->firstChild->align, GA_CURSORTRACK | GA_MIDDLE);
  EXPECT_EQ(guiCast<GINPUT>(w->firstChild)->bufferSize, 20);
  guiDestroyGadgets(w);
}

}  // namespace
