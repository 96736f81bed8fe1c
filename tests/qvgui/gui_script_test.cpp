// The GUI's registry, gadget records, cursors and window scripts: what a script builds, in what
// order, and how bad scripts are refused with their file and line.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/qvgui/gui_fixture.h"

using testing::HasSubstr;

namespace {
using guitest::GuiTest;

// Script callbacks are plain function pointers that can capture nothing, so they leave their trace
// in this shared list. It lives across tests in the process, so a test that compares it clears it
// first.
std::vector<std::string> g_calls;
void recordCreate(gadget* g) { g_calls.push_back("create " + g->name); }
void recordDestroy(gadget* g) { g_calls.push_back("destroy " + g->name); }
void first(gadget*) { g_calls.push_back("first"); }
void second(gadget*) { g_calls.push_back("second"); }

// The names of a sibling list in link order.
std::vector<std::string> names(gadget* list) {
  std::vector<std::string> out;
  // Follows next only, so the result starts at the gadget passed in and leaves out both earlier
  // siblings and children; a null list gives an empty result.
  for (gadget* g = list; g; g = g->next) out.push_back(g->name);
  return out;
}

// A 2 by 2 picture of 24-bit pixels.
std::string tinyBmp() {
  // 54 bytes of headers (14 for the file, 40 for the picture), then two rows. A row of two 24-bit
  // pixels takes 6 bytes and is padded to a multiple of four, 8, which makes 16 bytes of pixels.
  std::string b(54 + 16, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    // BMP fields are little-endian, so the lowest byte goes first whatever the byte order of the
    // host.
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  // The file size, 70, followed by the offset of the pixels, the size of the picture header, and
  // the width and height.
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  // One plane, and 24 bits per pixel two bytes later. Both are 16-bit fields whose high byte is
  // already zero from the string's fill.
  b[26] = 1;
  b[28] = 24;
  put32(34, 16);
  for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<char>(0x80);
  return b;
}

using gui_core_Script = GuiTest;

TEST_F(gui_core_Script, RegistryFindsTheNewestWithoutCaseAndRefusesThe201st) {
  g_calls.clear();
  // Both spellings are the same name to the lookup, and each call takes an entry of its own. The
  // later one must win, so calling what "PRESS" finds records "second".
  qvgRegisterFunction("Press", &first);
  qvgRegisterFunction("press", &second);
  ASSERT_NE(qvgFindFunction("PRESS"), nullptr);
  qvgFindFunction("PRESS")(nullptr);
  EXPECT_EQ(g_calls, std::vector<std::string>{"second"});
  // A prefix of a registered name is no match.
  EXPECT_EQ(qvgFindFunction("pres"), nullptr);
  // Starts from the current count because the two entries above already take up room. The repeated
  // name still uses one entry per call, so the loop ends with exactly 200.
  for (int i = qvgRegistryCount(); i < 200; ++i) qvgRegisterFunction("filler", &first);
  try {
    qvgRegisterFunction("one too many", &first);
    ADD_FAILURE() << "the 201st registration was taken";
  } catch (const guitest::FatalError& e) {
    // The hook left the fatal report by throwing, so the engine is told to recover before the test
    // goes on; the other catch blocks here do the same.
    qvFatalRecover();
    EXPECT_EQ(guitest::messageOf(e.what()), "Too many functions for qvg registry");
  }
}

TEST_F(gui_core_Script, GadgetsLinkInReverseAndCreateLastFirstEachBeforeItsChildren) {
  g_calls.clear();
  // Registered before the script is opened, because ONCREATE and ONDESTROY refer to functions by
  // name and an unknown name gives no callback.
  qvgRegisterFunction("made", &recordCreate);
  qvgRegisterFunction("gone", &recordDestroy);
  gadget* w = open(
      "WINDOW main\n"
      " ONCREATE made\n ONDESTROY gone\n"
      " BUTTON one\n  ONCREATE made\n  ONDESTROY gone\n ENDBUTTON\n"
      " TEXT two\n  ONCREATE made\n  ONDESTROY gone\n"
      "  BUTTON inner\n   ONCREATE made\n   ONDESTROY gone\n  ENDBUTTON\n"
      " ENDTEXT\n"
      " BUTTON three\n  ONCREATE made\n  ONCREATE nobody\n ENDBUTTON\n"
      "ENDWINDOW\n");
  ASSERT_NE(w, nullptr);
  // A new child goes in at the head of its parent's list, so the last block of the script comes
  // first. The create calls below walk this list: "one" closes first in the script yet is created
  // last, which shows that they wait until the window has been read.
  EXPECT_EQ(names(w->firstChild), (std::vector<std::string>{"three", "two", "one"}));
  // "three" named a function nobody registered: it does nothing.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"create main", "create two", "create inner", "create one"}));
  // The search ignores case and goes below the direct children: "inner" sits inside "two".
  EXPECT_EQ(guiFindGadget(w, "INNER"), guiFindGadget(w, "inner"));
  EXPECT_EQ(guiFindGadget(w, "INNER")->parent, guiFindGadget(w, "two"));
  EXPECT_EQ(guiGetRoot(guiFindGadget(w, "inner")), w);
  g_calls.clear();
  // Every onDestroy runs before anything is freed (the callbacks read the names).
  guiDestroyGadgets(w);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroy main", "destroy two", "destroy inner", "destroy one"}));
}

TEST_F(gui_core_Script, SharedKeywordsFillTheRecord) {
  // Bitmaps are looked up from the data folder itself, unlike the materials SetUp writes below
  // "gui/mats".
  put("pic.bmp", tinyBmp());
  gadget* w = open(
      "TABSTOP 100\nTABSTOP 250\n"
      "WINDOW main\n"
      " AT 10 20\n SIZE 300 200\n"
      " ALIGN right bottom\n"
      " CAPTION Start|Race\n"
      " ONTRAN FADEIN 0.5 1 nosuchsound 1 2 3\n"
      " OFFTRAN lr 0.02 0.5 nosuchsound\n"
      " MAT DUMMY 0 0 1 1\n"
      " MAT PIC.BMP 0 0 1 1\n"
      " BITMAT pic 0 0 1 1\n"
      " MAT nothere.bmp 0 0 1 1\n"
      " MAT a\\b\\panel 0.25 0.5 0.75 1\n"
      " VERTEXCOL 255 0 0 0 255 0 0 0 255 1 2 3\n"
      " MODAL\n DRAGGABLE\n"
            " DATASTRING some_data\n HOVERHELP help\n"
      " BUTTON b\n  ALIGN CENTRE\n  TCOL 1 2 3\n  MAT+ID 4 button 0 0 1 1\n  ENDBUTTON\n"
      "ENDWINDOW\n");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x, 10);
  EXPECT_EQ(w->height, 200);
  EXPECT_EQ(w->align, 0x42u);
  gadget* b = guiFindGadget(w, "b");
  EXPECT_EQ(b->align, 0x24u);  // CENTRE replaces only the horizontal part of the default
  // A bar in the script's caption becomes a carriage return and line feed. That makes 5 + 2 + 4 =
  // 11 characters, and the capacity counts one more for the terminator.
  EXPECT_EQ(w->caption, "Start\r\nRace");
  EXPECT_EQ(w->captionCapacity, 12);
  EXPECT_EQ(w->on.kind, GT_FADEIN);
  // Script times are in seconds and the record counts 50 ticks to the second: a delay of 0.5 gives
  // 25 and a duration of 1 gives 50. The entry's countdowns are loaded at once, so it plays as
  // soon as the window is drawn.
  EXPECT_EQ(w->on.delayTotal, 25);
  EXPECT_EQ(w->on.delayLeft, 25);
  EXPECT_EQ(w->on.durationTotal, 50);
  EXPECT_EQ(w->on.durationLeft, 50);
  EXPECT_EQ(w->on.sound, 0u);
  EXPECT_EQ(w->on.blue, 3);
  EXPECT_EQ(w->off.kind, GT_LR);
  // 0.02 seconds is exactly one tick. The exit's remaining duration stays 0 after opening, since
  // only the entry is started by then.
  EXPECT_EQ(w->off.delayTotal, 1);
  EXPECT_EQ(w->off.durationTotal, 25);
  EXPECT_EQ(w->off.durationLeft, 0);
  EXPECT_FALSE(w->slots[0].filled());  // "dummy" in any case
  ASSERT_NE(w->slots[1].surface, nullptr);  // a bitmap under its lower-cased name
  EXPECT_EQ(w->slots[1].name, "pic.bmp");
  EXPECT_NE(w->slots[2].surface, nullptr);  // BITMAT appends ".bmp"
  EXPECT_FALSE(w->slots[3].filled());       // a missing bitmap leaves the slot empty, silently,
  EXPECT_EQ(w->slots[3].name, "nothere.bmp");  // but named
  ASSERT_NE(w->slots[4].material, nullptr);  // by its last component, from "gui\"
  EXPECT_EQ(w->slots[4].name, "panel");
  // Each MAT or BITMAT statement uses up the next slot, so the dummy and the missing bitmap count
  // too: five statements, three filled slots.
  EXPECT_EQ(w->matCount, 5);
  // The script gives left, top, right, bottom (0.25 0.5 0.75 1), but the record puts top before
  // left. Code that fills or reads texRect has to keep to the record's order.
  EXPECT_FLOAT_EQ(w->slots[4].texRect[0], 0.5f);  // top v
  EXPECT_FLOAT_EQ(w->slots[4].texRect[1], 0.25f);  // left u
  EXPECT_FLOAT_EQ(w->slots[4].texRect[3], 0.75f);  // right u
  // VERTEXCOL applies to the latest MAT, here slot 4, and packs each triple as red, green, blue
  // with no alpha. The text colour further down does carry a full alpha byte.
  EXPECT_EQ(w->slots[4].colours[0], 0xFF0000u);
  EXPECT_EQ(w->slots[4].colours[3], 0x010203u);
  EXPECT_EQ(w->flags & (GF_MODAL | GF_DRAGGABLE), GF_MODAL | GF_DRAGGABLE);
  EXPECT_EQ(w->textColour, 0u);  // TCOL belongs to the controls' blocks, not WINDOW's
  EXPECT_EQ(b->textColour, 0xFF010203u);
  EXPECT_EQ(w->dataString, "some_data");
  EXPECT_EQ(w->hoverHelp, "help");
  // The TABSTOP lines stand before WINDOW in the script, yet the window that follows receives
  // them.
  EXPECT_EQ(w->tabStopCount, 2);
  EXPECT_EQ(w->tabStops[1], 250);
  EXPECT_NE(b->slots[4].material, nullptr);
  // MAT+ID names its slot itself, so one material in slot 4 still gives a count of 1. The count is
  // therefore no upper bound for the slots in use.
  EXPECT_EQ(b->matCount, 1);
  // FADEIN without a MAT before it registers nothing.
  EXPECT_EQ(guiFadeCount(), 0);
  guiDestroyGadgets(w);
}

TEST_F(gui_core_Script, SettersKeepTheirRules) {
  gadget* w = guiCreateWindow(nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 800);
  EXPECT_NE(w->viewport, nullptr);
  w->setCaption(w, "");
  // An empty caption needs no room, not even for a terminator. "longer" then raises the capacity
  // to 6 + 1 = 7, and the shorter "ab" leaves it there.
  EXPECT_EQ(w->captionCapacity, 0);
  w->setCaption(w, "longer");
  EXPECT_EQ(w->captionCapacity, 7);
  w->setCaption(w, "ab");
  EXPECT_EQ(w->captionCapacity, 7);
  EXPECT_EQ(w->caption, "ab");
  // A lone underscore stands for no name: the stored name becomes empty and a search for the
  // underscore finds nothing.
  w->setName(w, "_");
  EXPECT_TRUE(w->name.empty());
  EXPECT_EQ(guiFindGadget(w, "_"), nullptr);
  const std::string longName(600, 'n');  // no fixed buffer: kept whole
  w->setName(w, longName.c_str());
  EXPECT_EQ(w->name, longName);
  // Three children created in order are linked third, second, first.
  for (const char* n : {"first", "second", "third"}) {
    gadget* c = guiAllocGadget(w, GUI_BUTTON);
    c->setName(c, n);
  }
  EXPECT_EQ(names(w->firstChild), (std::vector<std::string>{"third", "second", "first"}));
  guiDestroyGadgets(w);
}

TEST_F(gui_core_Script, FontsComeFromTheFieldsAndCopiesHoldTheirOwnReference) {
  gadget* w = open(
      "WINDOW main\n"
      " LOGFONT AVeryLongFaceNameThatDoesNotFitInThirtyTwo\n 0\n 0.05\n 700\n 1\n 0\n 0\n 10 20 30\n"
      " FONT_Y_SCALE 1.5\n"
      "ENDWINDOW\n");
  ASSERT_NE(w->font, nullptr);
  LOGFONT lf{};
  w->font->GetLogFont(&lf);
  // The height is given as a fraction of the screen: 0.05 of 600 pixels is 30.
  EXPECT_EQ(lf.height, 30);
  EXPECT_EQ(lf.weight, 700);
  EXPECT_EQ(lf.italic, 1);
  EXPECT_STREQ(w->faceName, "AVeryLongFaceNameThatDoesNotFit");  // cut at 31 characters
  // The last LOGFONT line, 10 20 30, becomes the window's text colour with full alpha in front.
  EXPECT_EQ(w->textColour, 0xFF0A141Eu);
  float scale = 0;
  w->font->GetScale(&scale);
  EXPECT_FLOAT_EQ(scale, 1.5f);
  gadget* c = w->copy(w);
  EXPECT_EQ(c->font, w->font);  // the same font, one more reference
  // Unlike the font, the viewport is not shared: the copy has its own, so destroying the copy
  // leaves the window's in place.
  EXPECT_NE(c->viewport, w->viewport);
  EXPECT_EQ(c->name, "main");
  guiDestroyGadgets(c);
  guiDestroyGadgets(w);  // released once each: no double release under ASan
  gadget* d = open("WINDOW d\n FONT whatever 18\nENDWINDOW\n");
  d->font->GetLogFont(&lf);
  EXPECT_EQ(lf.height, 18);  // 18 / 600 of a 600-pixel screen
  d->fontHeight = 0;
  d->setFont(d);
  ASSERT_NE(d->font, nullptr);  // the engine's default font
  guiDestroyGadgets(d);
}

TEST_F(gui_core_Script, MalformedScriptsFailWithFileAndLine) {
  std::string nine;
  for (int i = 0; i < 10; ++i) nine += " MAT panel 0 0 1 1\n";
  std::string tabs;
  for (int i = 0; i < 33; ++i) tabs += "TABSTOP 10\n";
  // The expected message must match whole, unless it ends in a space: then the part before the
  // space only has to occur in the report. SLIDER counts as an unknown statement because the
  // fixture clears the control types and puts back only BUTTON and TEXT.
  struct Case {
    std::string script, message;
  } cases[] = {
      {"WINDOW w\n MAT+ID 10 panel 0 0 1 1\nENDWINDOW\n", "gui\\t.wnd:MAT+ID slot 10 outside 0-9 at line 2"},
      {"WINDOW w\n MAT+ID -1 panel 0 0 1 1\nENDWINDOW\n", "gui\\t.wnd:MAT+ID slot -1 outside 0-9 at line 2"},
      {"WINDOW w\n" + nine + " BITMAT back 0 0 1 1\nENDWINDOW\n", "gui\\t.wnd:BITMAT slot 10 outside 0-9 at line 12"},
      {"WINDOW w\n" + nine + " MAT panel 0 0 1 1\nENDWINDOW\n", "gui\\t.wnd:MAT slot 10 outside 0-9 at line 12"},
      {tabs + "WINDOW w\nENDWINDOW\n", "gui\\t.wnd:a 33rd TABSTOP at line 33"},
      {"WINDOW w\n VERTEXCOL 1 2 3 1 2 3 1 2 3 1 2 3\nENDWINDOW\n",
       "gui\\t.wnd:VERTEXCOL with no MAT before it in the window at line 2"},
      // The last MAT of an earlier window does not count.
      {"WINDOW a\n MAT panel 0 0 1 1\nENDWINDOW\nWINDOW b\n VERTEXCOL 1 2 3 1 2 3 1 2 3 1 2 3\nENDWINDOW\n",
       "gui\\t.wnd:VERTEXCOL with no MAT before it in the window at line 5"},
      {"WINDOW w\n LOGFONT Arial\n 0\n 0.05\n", "gui\\t.wnd:LOGFONT ends before its eight lines at line 2"},
      {"WINDOW w\n ONTRAN LR 0 200000 none\nENDWINDOW\n", "gui\\t.wnd:transition time past 100000 seconds at line 2"},
      {"WINDOW w\n SLIDER s\n ENDSLIDER\nENDWINDOW\n", "gui\\t.wnd:unknown statement SLIDER at line 2"},
      {"WINDOW w\n MAT missing 0 0 1 1\nENDWINDOW\n", "Cannot load Mat missing. "},
      // The message names no file: the script being read is named after it.
      {"WINDOW w\n BITMAT nothere 0 0 1 1\nENDWINDOW\n", "unable to load material nothere (reading gui\\t.wnd)"},
      // A picture that is there but empty is named as the damaged file.
      {"WINDOW w\n BITMAT gui\\empty 0 0 1 1\nENDWINDOW\n", "unable to load material gui\\empty (after the damaged gui\\empty.bmp) (reading gui\\t.wnd)"},
  };
  put("gui/empty.bmp", "");
  for (const Case& c : cases) {
    std::string got = openFatal(c.script);
    if (c.message.back() == ' ') EXPECT_THAT(got, HasSubstr(c.message.substr(0, c.message.size() - 1))) << c.script;
    else EXPECT_EQ(got, c.message) << c.script;
  }
  // A good script must still open after all those refusals, so an aborted read may leave nothing
  // behind that spoils the next one.
  EXPECT_EQ(openFatal("WINDOW w\nENDWINDOW\n"), "");
  try {
    // Called directly, because the fixture's open would write the file first.
    guiOpenWnd("absent");
    ADD_FAILURE();
  } catch (const guitest::FatalError& e) {
    qvFatalRecover();
    EXPECT_EQ(guitest::messageOf(e.what()), "guiOpenWnd - unable to open file gui\\absent.wnd");
  }
}

TEST_F(gui_core_Script, CursorsOfLaterFilesWinAndGadgetsTakeThemByName) {
  // After the material and its texture rectangle come the hot spot and then the size: "hand" has
  // its hot spot at (4, 2) and measures 24 by 24.
  put("gui/a.cur", "CURSOR default cursor 0 0 1 1 16 16 32 32\nCURSOR hand cursor 0 0 0.5 0.5 4 2 24 24\n");
  put("gui/b.cur", "CURSOR DEFAULT a\\b\\cursor 0 0 1 1 1 1 8 8\n");
  guiOpenCursors("a");
  guiOpenCursors("b");
  GUICURSOR* d = guiFindCursor("Default");
  ASSERT_NE(d, nullptr);
  // The values of the second file (hot spot 1, width 8) replace 16 and 32 although its name is in
  // capitals, while "hand", which only the first file has, stays available.
  EXPECT_EQ(d->hotX, 1);
  EXPECT_EQ(d->width, 8);
  EXPECT_EQ(guiFindCursor("hand")->hotY, 2);
  EXPECT_EQ(guiGetCursor(), nullptr);
  guiSetCursorByName("hand");
  EXPECT_EQ(guiGetCursor(), guiFindCursor("hand"));
  guiSetCursorByName("none");
  EXPECT_EQ(guiGetCursor(), nullptr);
  gadget* w = open("WINDOW w\n CURSOR HAND\n BUTTON b\n  CURSOR nothing\n ENDBUTTON\nENDWINDOW\n");
  EXPECT_EQ(w->cursor, guiFindCursor("hand"));
  // An unknown cursor name leaves the button without one; it does not take over its window's hand.
  EXPECT_EQ(w->firstChild->cursor, nullptr);
  // The window points at the same cursor record the lookup returns, so it goes before
  // guiFreeCursors below releases the cursors.
  guiDestroyGadgets(w);
  try {
    guiOpenCursors("absent");
    ADD_FAILURE();
  } catch (const guitest::FatalError& e) {
    qvFatalRecover();
    EXPECT_EQ(guitest::messageOf(e.what()), "guiOpenCursors - unable to open file gui\\absent.cur");
  }
  guiFreeCursors();
  EXPECT_EQ(guiFindCursor("default"), nullptr);
}

TEST_F(gui_core_Script, IniSetsTheResolutionFactor) {
  EXPECT_EQ(guiRezDependent(), 0);
  put("gui/gui.ini", "REZ_DEPENDENT\n");
  // Set before the file is read and the factor asked for: 1024 over the 800 units of the virtual
  // screen is 1.28.
  qvScreenWidth = 1024;
  guiReadIni();
  EXPECT_EQ(guiRezDependent(), 1);
  EXPECT_FLOAT_EQ(guiResolutionFactor(), 1.28f);
  qvScreenWidth = 800;
}

}  // namespace

namespace {
TEST_F(gui_core_Script, ACursorIsDrawnWithItsHotSpotAtTheMouse) {
  // A hot spot of (16, 16) in a 32 by 32 picture is its middle, so the mouse at (400, 300) gives
  // edges 16 units away on each side.
  put("gui/h.cur", "CURSOR centre cursor 0 0 1 1 16 16 32 32\n");
  guiOpenCursors("h");
  guiSetCursorByName("centre");
  gadget* w = guiCreateWindow(nullptr);
  // The cursor is drawn directly, without guiRunFrame, so the test opens the scene, begins the GUI
  // frame and makes the window's viewport current itself.
  qvvpBeginScene(nullptr);
  guiBeginFrame(1);
  ASSERT_EQ(qvvpBegin(w->viewport), 1);
  guiDrawCursor(400, 300);
  uint32_t fvf = 0, count = 0;
  // The recorder hands back the latest draw only, so nothing else may be drawn between the cursor
  // and this call.
  const auto* v = static_cast<const uint8_t*>(plgfxRecLastVertices(&fvf, &count));
  ASSERT_NE(v, nullptr);
  ASSERT_GE(count, 3u);
  const int stride = plgfxFvfSize(fvf);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (uint32_t i = 0; i < count; ++i) {
    float xy[2];
    // The position comes first in each vertex. The stride follows from the vertex format, and
    // copying the bytes out avoids reading floats through a byte pointer.
    memcpy(xy, v + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof xy);
    x0 = std::min(x0, xy[0]), x1 = std::max(x1, xy[0]);
    y0 = std::min(y0, xy[1]), y1 = std::max(y1, xy[1]);
  }
  // Centred on the mouse: (384, 284) to (416, 316), allowing the half-pixel rule.
  EXPECT_NEAR(x0, 384, 0.5f);
  EXPECT_NEAR(x1, 416, 0.5f);
  EXPECT_NEAR(y0, 284, 0.5f);
  EXPECT_NEAR(y1, 316, 0.5f);
  // The viewport ends before the scene that contains it. If an ASSERT above returns early,
  // TearDown ends a viewport that is still current.
  qvvpEnd();
  qvvpEndScene();
  guiDestroyGadgets(w);
}
}  // namespace
