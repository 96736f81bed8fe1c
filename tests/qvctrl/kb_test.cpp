// The keyboard through scripted SDL key events: key devices, shift, key codes, the ring,
// handler sets, layout tables, excluded characters; and the scancode table.
#include <gtest/gtest.h>

#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/kb.h"
#include "tests/qvctrl/input_fixture.h"

namespace {
using KbTest = InputTest;

TEST_F(KbTest, TypedKeyWithAndWithoutShift) {
  startInput();
  key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(value("PCKB_42_KEY"), 1);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 1);
  tap(SDL_SCANCODE_A);
  key(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(value("PCKB_42_KEY"), 0);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 0);
  tap(SDL_SCANCODE_A);
  EXPECT_EQ(kbGetChar(), 42);
  EXPECT_EQ(kbGetChar(), 0x1E);
  EXPECT_EQ(kbReadTypedKey(), 0x1E);
  EXPECT_EQ(kbGetChar(), 0);
  EXPECT_EQ(kbScanToChar(0x1E, 1), 0xD4);
  EXPECT_EQ(kbKeyToChar(0x1E, 0), 0xF4);
  // The right shift key drives the same shift device.
  key(SDL_SCANCODE_RSHIFT, true);
  EXPECT_EQ(value("PCKB_54_KEY"), 1);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 1);
  key(SDL_SCANCODE_RSHIFT, false);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 0);
}

TEST_F(KbTest, KeyCodesOfTheBindingTable) {
  startInput();
  // SDL key -> the engine's key code (the navigation keys apart from the keypad).
  struct Case {
    int sdl;
    int code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_RETURN, 28},
               {SDL_SCANCODE_KP_ENTER, 28},  {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_RCTRL, 29},
               {SDL_SCANCODE_SPACE, 57},
               {SDL_SCANCODE_KP_DIVIDE, 53}, {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_KP_MULTIPLY, 55},
               {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F9, 67},       {SDL_SCANCODE_F11, 87},
               {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_KP_8, 0x48},    {SDL_SCANCODE_UP, 0x79},
               {SDL_SCANCODE_DOWN, 113},     {SDL_SCANCODE_END, 114},      {SDL_SCANCODE_HOME, 115},
               {SDL_SCANCODE_INSERT, 116},   {SDL_SCANCODE_LEFT, 117},     {SDL_SCANCODE_PAGEDOWN, 118},
               {SDL_SCANCODE_PAGEUP, 119},   {SDL_SCANCODE_RIGHT, 120},    {SDL_SCANCODE_DELETE, 112},
               {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
               // Extended keys outside the table keep their own codes: the volume key shares
               // its scan code with B (0x30) and must not press it.
               {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_LGUI, 0xDB}};
  for (const Case& c : cases) {
    key(c.sdl, true);
    EXPECT_EQ(kbGetLastScanCode(), c.code) << SDL_GetScancodeName(static_cast<SDL_Scancode>(c.sdl));
    EXPECT_TRUE(kbKeyDown(c.code, nullptr));
    key(c.sdl, false);
    EXPECT_FALSE(kbKeyDown(c.code, nullptr));
  }
  EXPECT_FALSE(kbKeyDown(0x30, nullptr));
}

TEST_F(KbTest, CursorUpDrivesItsControlNotTheKeypad) {
  startInput();
  ALG up{}, pad{};
  algLink(&up, nullptr, ALG_BITS);
  algLink(&pad, nullptr, ALG_BITS);
  ASSERT_NE(algAddNamedDevice(&up, 1, &diiProcess[IPP_OR], "PCKB_%d_KEY", 0x79), nullptr);
  ASSERT_NE(algAddNamedDevice(&pad, 1, &diiProcess[IPP_OR], "PCKB_%d_KEY", 0x48), nullptr);
  key(SDL_SCANCODE_UP, true);
  ProcessInput(0.02f);
  EXPECT_EQ(up.bits, 1u);
  EXPECT_EQ(pad.bits, 0u);
  key(SDL_SCANCODE_UP, false);
  key(SDL_SCANCODE_KP_8, true);
  ProcessInput(0.02f);
  EXPECT_EQ(up.bits, 0u);
  EXPECT_EQ(pad.bits, 1u);
  algUnlink(&up);
  algUnlink(&pad);
}

TEST_F(KbTest, RingHolds255CodesOldestFirst) {
  startInput();
  for (int i = 0; i < 256; ++i) kbPutChar(1 + i % 200);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(kbGetChar(), 1 + i % 200) << i;
  EXPECT_EQ(kbGetChar(), 0);  // the 256th was dropped
  kbPutChar(7);
  kbResetChars();
  EXPECT_EQ(kbGetChar(), 0);
}

int g_downs = 0, g_ups = 0;
void onDown() { ++g_downs; }
void onUp() { ++g_ups; }

TEST_F(KbTest, HandlerSets) {
  startInput();
  g_downs = g_ups = 0;
  KEYHANDLERSET* race = kbCreateHandlerSet();
  KEYHANDLERSET* menu = kbCreateHandlerSet();
  kbSelectHandlerSet(race);
  kbSetKeyHandler(KB_ESCAPE, &onDown, &onUp);
  kbSetKeyHandler(300, &onDown, &onUp);  // out of range: ignored
  key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_TRUE(kbKeyDown(KB_ESCAPE, race));
  EXPECT_FALSE(kbKeyDown(KB_ESCAPE, menu));  // held, but that set is not active
  EXPECT_FALSE(kbKeyDown(999, nullptr));
  key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_EQ(g_downs, 1);
  EXPECT_EQ(g_ups, 1);
  EXPECT_EQ(kbGetHandlerSet(), race);
  kbSelectHandlerSet(menu);
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(g_downs, 1);
  // Destroying the active set deselects it, so the next key calls nothing freed.
  kbDestroyHandlerSet(menu);
  EXPECT_EQ(kbGetHandlerSet(), nullptr);
  tap(SDL_SCANCODE_ESCAPE);
  kbSelectHandlerSet(race);
  kbClearHandlerSet(race);
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(g_downs, 1);
  kbSelectHandlerSet(nullptr);
  kbDestroyHandlerSet(race);
}

TEST_F(KbTest, LayoutTables) {
  struct Case {
    int code, shifted, ch;
  } cases[] = {{0x10, 0, 0xE9}, {0x10, 1, 0xC9}, {0x02, 0, '1'},  {0x02, 1, '!'},  {0x03, 1, '"'},
               {0x04, 1, 0},    {0x0D, 1, '+'},  {0x0C, 0, '-'},  {0x1B, 0, 0xFA}, {0x28, 1, 0xDD},
               {0x2C, 0, 0xFF}, {0x2C, 1, 0xDF}, {0x32, 1, 0xDC}, {0x33, 1, 0xC1}, {0x34, 1, 0xDE},
               {0x35, 1, '?'},  {0x2B, 1, '~'},  {0x56, 0, '\\'}, {0x56, 1, '|'},  {0x3B, 0, '1'},
               {0x47, 0, '7'},  {0x53, 1, '.'},  {0x39, 1, ' '},  {0x01, 1, 0x1B}, {0x80, 0, 0xFF},
               {0x79, 0, 0},    {0x2A, 0, 0},    {255, 0, 0},     {256, 0, 0},     {-1, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(kbScanToChar(c.code, c.shifted), c.ch) << c.code << " " << c.shifted;
}

TEST_F(KbTest, ExcludedCharactersInBothArgumentOrders) {
  static const char kGame[] = ",.~\"<>_/?;:[]{}-!@#$%^&*()+=|";
  ASSERT_EQ(sizeof kGame - 1, 29u);
  EXPECT_EQ(kbIsCharAllowed('@'), 1);  // nothing excluded yet
  kbSetExcludedChars(kGame, 29);
  EXPECT_EQ(kbIsCharAllowed('@'), 0);
  EXPECT_EQ(kbIsCharAllowed('a'), 1);
  EXPECT_EQ(kbIsCharAllowed(0xE9), 1);
  kbSetExcludedChars(1, "a");
  EXPECT_EQ(kbIsCharAllowed('@'), 1);
  EXPECT_EQ(kbIsCharAllowed('a'), 0);
}

TEST_F(KbTest, PressedNameOnceAndActivationReleasesKeys) {
  startInput();
  key(SDL_SCANCODE_Q, true);
  const char* name = ctrlGetPressedName();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "PCKB_16_KEY");
  EXPECT_EQ(ctrlGetPressedName(), nullptr);
  EXPECT_EQ(value("PCKB_16_KEY"), 1);
  // Losing the focus releases every key, so nothing stays held.
  focus(false);
  EXPECT_EQ(value("PCKB_16_KEY"), 0);
  EXPECT_EQ(kbGetChar(), 0);
}

TEST(KeyTable, TotalOverSdlScancodes) {
  int listed = 0;
  for (int sc = 0; sc < plkeyScancodeCount(); ++sc) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    if (name && *name) {
      EXPECT_EQ(plkeyScancodeListed(sc), 1) << sc << " " << name;
    }
    listed += plkeyScancodeListed(sc);
    uint32_t set1 = plkeySet1FromScancode(sc);
    // A set-1 code is one byte below 0x80 with at most the extended flag.
    EXPECT_EQ(set1 & ~0x17Fu, 0u) << sc;
    if (!plkeyScancodeListed(sc)) {
      EXPECT_EQ(set1 | plkeyVirtualKeyFromScancode(sc), 0u) << sc;
    }
  }
  EXPECT_GT(listed, 200);
  EXPECT_EQ(plkeySet1FromScancode(-1), 0u);
  EXPECT_EQ(plkeySet1FromScancode(plkeyScancodeCount()), 0u);
  EXPECT_EQ(plkeyScancodeListed(100000), 0);
}
}  // namespace
