// The keyboard through injected keys: key devices, shift, key codes, the ring, handler sets,
// layout tables and excluded characters.
#include <gtest/gtest.h>

#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/kb.h"
#include "tests/qvctrl/input_fixture.h"

namespace {
using KbTest = InputTest;

TEST_F(KbTest, TypedKeyWithAndWithoutShift) {
  startInput();
  key(SC_LSHIFT, true);
  EXPECT_EQ(value("PCKB_42_KEY"), 1);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 1);
  tap(SC_A);
  key(SC_LSHIFT, false);
  EXPECT_EQ(value("PCKB_42_KEY"), 0);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 0);
  tap(SC_A);
  EXPECT_EQ(kbGetChar(), 42);
  EXPECT_EQ(kbGetChar(), 0x1E);
  EXPECT_EQ(kbReadTypedKey(), 0x1E);
  EXPECT_EQ(kbGetChar(), 0);
  EXPECT_EQ(kbScanToChar(0x1E, 1), 0xD4);
  EXPECT_EQ(kbKeyToChar(0x1E, 0), 0xF4);
  // The right shift key drives the same shift device.
  key(SC_RSHIFT, true);
  EXPECT_EQ(value("PCKB_54_KEY"), 1);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 1);
  key(SC_RSHIFT, false);
  EXPECT_EQ(value("PCKB_SHIFT_KEYS"), 0);
}

TEST_F(KbTest, KeyCodesOfTheBindingTable) {
  startInput();
  // Set-1 code (extended keys with 0x100) -> the engine's key code (the navigation keys apart
  // from the keypad).
  struct Case {
    uint32_t set1;
    int code;
  } cases[] = {{0x01, 1},    {0x0E, 14},   {0x1C, 28},  {0x11C, 28}, {0x1D, 29},  {0x11D, 29},
               {0x39, 57},   {0x135, 53},  {0x35, 53},  {0x37, 55},  {0x3B, 59},  {0x43, 67},
               {0x57, 87},   {0x58, 88},   {0x48, 0x48}, {0x148, 0x79}, {0x150, 113}, {0x14F, 114},
               {0x147, 115}, {0x152, 116}, {0x14B, 117}, {0x151, 118}, {0x149, 119}, {0x14D, 120},
               {0x153, 112}, {0x53, 83},   {0x56, 86},
               // Extended keys outside the table keep their own codes: the volume key shares
               // its scan code with B (0x30) and must not press it.
               {0x130, 0xB0}, {0x15B, 0xDB}};
  for (const Case& c : cases) {
    key(c.set1, true);
    EXPECT_EQ(kbGetLastScanCode(), c.code) << c.set1;
    EXPECT_TRUE(kbKeyDown(c.code, nullptr));
    key(c.set1, false);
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
  key(SC_UP, true);
  ProcessInput(0.02f);
  EXPECT_EQ(up.bits, 1u);
  EXPECT_EQ(pad.bits, 0u);
  key(SC_UP, false);
  key(SC_KP8, true);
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
  key(SC_ESCAPE, true);
  EXPECT_TRUE(kbKeyDown(KB_ESCAPE, race));
  EXPECT_FALSE(kbKeyDown(KB_ESCAPE, menu));  // held, but that set is not active
  EXPECT_FALSE(kbKeyDown(999, nullptr));
  key(SC_ESCAPE, false);
  EXPECT_EQ(g_downs, 1);
  EXPECT_EQ(g_ups, 1);
  EXPECT_EQ(kbGetHandlerSet(), race);
  kbSelectHandlerSet(menu);
  tap(SC_ESCAPE);
  EXPECT_EQ(g_downs, 1);
  // Destroying the active set deselects it, so the next key calls nothing freed.
  kbDestroyHandlerSet(menu);
  EXPECT_EQ(kbGetHandlerSet(), nullptr);
  tap(SC_ESCAPE);
  kbSelectHandlerSet(race);
  kbClearHandlerSet(race);
  tap(SC_ESCAPE);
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
  key(SC_Q, true);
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

}  // namespace
