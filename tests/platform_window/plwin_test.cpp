// The window layer: SDL events fed in come out as the Win32 messages the engine reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/plwin.h"
#include "platform/window/plwin_sdl.h"

namespace {
std::vector<PLMSG> g_sent;

intptr_t recordProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  g_sent.push_back(PLMSG{hwnd, message, wParam, lParam, 0});
  return plwinDefWindowProc(hwnd, message, wParam, lParam);
}

class WindowLayer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plwinInit());
    plwinRegisterClass("Test", &recordProc, 0x8 /* double clicks */);
    hwnd = plwinCreateWindow(0, "Test", "t", WS_CAPTION, 320, 240);
    ASSERT_NE(hwnd, nullptr);
    id = SDL_GetWindowID(plwinNativeWindow(hwnd));
    drain();
  }
  void TearDown() override {
    plwinDestroyWindow(hwnd);
    plwinUnregisterClass("Test");
    plwinShutdown();
  }
  std::vector<PLMSG> drain() {
    std::vector<PLMSG> out;
    PLMSG m;
    while (plwinPeekMessage(&m, 1)) {
      // Events of the real offscreen window (shown, exposed) are not what the tests feed.
      if (m.message == WM_PAINT || m.message == WM_SETCURSOR) continue;
      out.push_back(m);
    }
    return out;
  }
  void key(SDL_Scancode sc, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    plwinFeedEvent(&e);
  }
  void button(Uint8 b, bool down, int x, int y, Uint32 time) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = b;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.timestamp = time;
    plwinFeedEvent(&e);
  }
  PLHWND hwnd = nullptr;
  Uint32 id = 0;
};
}  // namespace

TEST_F(WindowLayer, KeysCarrySet1CodesAndExtendedBit) {
  struct Case {
    SDL_Scancode sc;
    bool down;
    Uint16 mod;
    bool repeat;
    uint32_t msg;
    uintptr_t vk;
    uint32_t lParam;
  } cases[] = {
      {SDL_SCANCODE_A, true, KMOD_NONE, false, WM_KEYDOWN, 'A', 0x001E0001u},
      {SDL_SCANCODE_A, true, KMOD_NONE, true, WM_KEYDOWN, 'A', 0x401E0001u},
      {SDL_SCANCODE_A, false, KMOD_NONE, false, WM_KEYUP, 'A', 0xC01E0001u},
      {SDL_SCANCODE_UP, true, KMOD_NONE, false, WM_KEYDOWN, VK_UP, 0x01480001u},
      {SDL_SCANCODE_KP_8, true, KMOD_NONE, false, WM_KEYDOWN, 0x68, 0x00480001u},
      {SDL_SCANCODE_RCTRL, true, KMOD_NONE, false, WM_KEYDOWN, VK_CONTROL, 0x011D0001u},
      {SDL_SCANCODE_LALT, true, KMOD_NONE, false, WM_SYSKEYDOWN, VK_MENU, 0x20380001u},
      {SDL_SCANCODE_F4, true, KMOD_LALT, false, WM_SYSKEYDOWN, VK_F4, 0x203E0001u},
      {SDL_SCANCODE_RETURN, false, KMOD_LALT, false, WM_SYSKEYUP, VK_RETURN, 0xE01C0001u},
  };
  for (const Case& c : cases) {
    key(c.sc, c.down, c.mod, c.repeat);
    auto msgs = drain();
    ASSERT_EQ(msgs.size(), 1u) << c.sc;
    EXPECT_EQ(msgs[0].message, c.msg) << c.sc;
    EXPECT_EQ(msgs[0].wParam, c.vk) << c.sc;
    EXPECT_EQ(static_cast<uint32_t>(msgs[0].lParam), c.lParam) << c.sc;
    EXPECT_EQ(msgs[0].hwnd, hwnd);
  }
}

TEST_F(WindowLayer, MousePackingAndDoubleClicks) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 300;
  e.motion.y = 200;
  plwinFeedEvent(&e);
  auto msgs = drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(msgs[0].lParam, 300 | (200 << 16));

  // Second press inside time and box: double click; a third press is a plain press again.
  button(SDL_BUTTON_LEFT, true, 10, 10, 1000);
  button(SDL_BUTTON_LEFT, false, 10, 10, 1050);
  button(SDL_BUTTON_LEFT, true, 11, 11, 1200);
  button(SDL_BUTTON_LEFT, true, 11, 11, 1300);
  // Outside the time, then outside the box.
  button(SDL_BUTTON_RIGHT, true, 50, 50, 5000);
  button(SDL_BUTTON_RIGHT, true, 50, 50, 5600);
  button(SDL_BUTTON_RIGHT, true, 60, 50, 5700);
  msgs = drain();
  std::vector<uint32_t> kinds;
  for (const PLMSG& m : msgs) kinds.push_back(m.message);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN,
                                          WM_RBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONDOWN}));
  EXPECT_EQ(msgs[2].lParam, 11 | (11 << 16));
}

TEST_F(WindowLayer, WheelDeltaInNotchesClampedNeverWrapped) {
  struct Case {
    Sint32 y;
    Uint32 direction;
    int16_t delta;
  } cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, 120},        {-2, SDL_MOUSEWHEEL_NORMAL, -240},
               {1, SDL_MOUSEWHEEL_FLIPPED, -120},      {300, SDL_MOUSEWHEEL_NORMAL, 32767},
               {INT32_MAX, SDL_MOUSEWHEEL_NORMAL, 32767}, {INT32_MIN, SDL_MOUSEWHEEL_FLIPPED, 32767},
               {INT32_MIN, SDL_MOUSEWHEEL_NORMAL, -32768}};
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    plwinFeedEvent(&e);
    auto msgs = drain();
    ASSERT_EQ(msgs.size(), 1u) << c.y;
    EXPECT_EQ(msgs[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(msgs[0].wParam >> 16), c.delta) << c.y << " " << c.direction;
  }
}

TEST_F(WindowLayer, AltF4BecomesCommandEightThroughTheAccelerator) {
  void* accel = plwinLoadAccelerators("AppAccel");
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(plwinLoadAccelerators("Other"), nullptr);
  key(SDL_SCANCODE_F4, true, KMOD_LALT);
  auto msgs = drain();
  ASSERT_EQ(msgs.size(), 1u);
  g_sent.clear();
  EXPECT_EQ(plwinTranslateAccelerator(hwnd, accel, &msgs[0]), 1);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].message, WM_COMMAND);
  EXPECT_EQ(g_sent[0].wParam, PL_MAKEWPARAM(8, 1));
  // F4 alone is no accelerator.
  key(SDL_SCANCODE_F4, true);
  msgs = drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(plwinTranslateAccelerator(hwnd, accel, &msgs[0]), 0);
}

TEST_F(WindowLayer, CloseQuitAndTextInput) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  plwinFeedEvent(&e);
  e = {};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  strcpy(e.text.text, "a\xD1\x8F");  // "a" and the Cyrillic letter ya
  plwinFeedEvent(&e);
  plwinPostQuitMessage(3);
  auto msgs = drain();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].message, WM_CLOSE);
  EXPECT_EQ(msgs[1].message, WM_CHAR);
  EXPECT_EQ(msgs[1].wParam, 'a');
  EXPECT_EQ(msgs[2].wParam, 0xFFu);
  EXPECT_EQ(msgs[3].message, WM_QUIT);
  EXPECT_EQ(msgs[3].wParam, 3u);
  // The default handling of WM_CLOSE destroys the window.
  plwinDefWindowProc(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(plwinIsWindow(hwnd), 0);
}

TEST(WindowHarness, QuitAfterFrames) {
  // The quit message comes once, after the named frame; grabs report their frames.
  setenv("TORVANE_QUIT_AFTER", "3", 1);
  setenv("TORVANE_GRAB", "2, 3", 1);
  EXPECT_EQ(plwinFramePresented(), 0);
  EXPECT_EQ(plwinFramePresented(), 1);
  PLMSG m;
  EXPECT_EQ(plwinPeekMessage(&m, 1), 0);
  EXPECT_EQ(plwinFramePresented(), 1);
  ASSERT_EQ(plwinPeekMessage(&m, 1), 1);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(plwinFramePresented(), 0);
  EXPECT_EQ(plwinPeekMessage(&m, 1), 0);
  unsetenv("TORVANE_QUIT_AFTER");
  unsetenv("TORVANE_GRAB");
}

// The scripted input of a harness run: taps, held keys and clicks after chosen frames.
class ScriptedInputTest : public WindowLayer {
 protected:
  // The messages of each of the next n presented frames, as "down 148" (key and set-1 code),
  // "up 1e", "move X Y", "click" and "release".
  std::vector<std::string> present(int n) {
    std::vector<std::string> frames;
    for (int i = 0; i < n; ++i) {
      plwinFramePresented();
      std::string line;
      for (const PLMSG& m : drain()) {
        char word[32] = "";
        const unsigned code = static_cast<unsigned>(m.lParam >> 16) & 0x1FFu;
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
          snprintf(word, sizeof word, "%s %x", m.message == WM_KEYDOWN ? "down" : "up", code);
        } else if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
          snprintf(word, sizeof word, "%s", m.message == WM_LBUTTONDOWN ? "click" : "release");
        } else if (m.message == WM_MOUSEMOVE) {
          snprintf(word, sizeof word, "move %d %d", static_cast<int>(m.lParam & 0xFFFF), static_cast<int>(m.lParam >> 16 & 0xFFFF));
        }
        if (*word) line += (line.empty() ? "" : ",") + std::string(word);
      }
      frames.push_back(line);
    }
    return frames;
  }
  void TearDown() override {
    plwinSetScriptedInput("");
    WindowLayer::TearDown();
  }
};

TEST_F(ScriptedInputTest, TapsLastOneFrameHeldKeysUntilTheirUp) {
  const int f = plwinFramesPresented();
  const std::string script = std::to_string(f + 1) + ":key30," + std::to_string(f + 1) + ":down328," + std::to_string(f + 2) +
                             ":click5x6," + std::to_string(f + 4) + ":up328";
  ASSERT_EQ(plwinSetScriptedInput(script.c_str()), 1);
  EXPECT_EQ(present(5), (std::vector<std::string>{"down 1e,down 148", "up 1e,move 5 6,click", "release", "up 148", ""}));
}

// A key held for a count of frames, a pointer moved without a click, and a text typed key by
// key every second frame ('_' the space bar).
TEST_F(ScriptedInputTest, HoldsMovesAndTypedTexts) {
  const int f = plwinFramesPresented();
  const std::string script = std::to_string(f + 1) + ":hold57x2," + std::to_string(f + 1) + ":move40x30," +
                             std::to_string(f + 2) + ":typeA1_.";
  ASSERT_EQ(plwinSetScriptedInput(script.c_str()), 1);
  EXPECT_EQ(present(10), (std::vector<std::string>{"down 39,move 40 30", "down 1e", "up 39,up 1e", "down 2", "up 2",
                                                   "down 39", "up 39", "down 34", "up 34", ""}));
}

TEST_F(ScriptedInputTest, BadEntriesAreRefusedWithAWarningEarlierOnesKept) {
  for (const char* bad : {"5:down0", "5:up512", "5:down", "5:hold3", "5:hold3x0", "5:move3", "5:type", "5:typea-b",
                          "5:downx", "-1:down3", "5:down3;6:up3"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(plwinSetScriptedInput(bad), 0) << bad;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("TORVANE_INPUT='") + bad + "' ignored from"), std::string::npos) << err;
  }
  const int f = plwinFramesPresented();
  const std::string script = std::to_string(f + 1) + ":down57,oops";
  testing::internal::CaptureStderr();
  EXPECT_EQ(plwinSetScriptedInput(script.c_str()), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(present(2), (std::vector<std::string>{"down 39", ""}));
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
  // Every set-1 code leads back to a scancode of that code, which is what injected keys use.
  for (int sc = 0; sc < plkeyScancodeCount(); ++sc) {
    uint32_t set1 = plkeySet1FromScancode(sc);
    if (set1) {
      EXPECT_EQ(plkeySet1FromScancode(plkeyScancodeFromSet1(set1)), set1) << sc;
    }
  }
  EXPECT_EQ(plkeyScancodeFromSet1(0), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(plkeyScancodeFromSet1(0x7F), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(plkeyScancodeFromSet1(0x10000), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(plwinInjectKey(0x7F, 1), 0);
  EXPECT_EQ(plkeySet1FromScancode(-1), 0u);
  EXPECT_EQ(plkeySet1FromScancode(plkeyScancodeCount()), 0u);
  EXPECT_EQ(plkeyScancodeListed(100000), 0);
}

TEST(Cp1251, Conversion) {
  char out[16];
  EXPECT_EQ(plwinUtf8ToCp1251("\xD0\x81\xE2\x82\xAC\xF0\x9F\x98\x80z", out, sizeof out), 3);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xA8);  // Yo
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x88);  // euro sign
  EXPECT_EQ(out[2], 'z');
  // Overlong forms are broken bytes, not a NUL or a letter; a cut sequence is skipped.
  EXPECT_EQ(plwinUtf8ToCp1251("\xC0\x80" "a\xC1\x81" "b\xE0\x81\x81" "c\xD1", out, sizeof out), 3);
  EXPECT_EQ(std::string(out), "abc");
}

// A message box's text broken to the screen's columns: at blanks, after a path separator where a
// blank would leave a short line, else where the columns end; given lines are kept.
// The game's texts are Windows-1251, the system's box reads UTF-8: a Russian notice must not reach
// it as broken bytes, while a path the system gave in UTF-8 is left alone.
TEST(MessageBoxText, WindowsTextReachesTheBoxAsUtf8) {
  const struct {
    const char* text;
    const char* box;
  } cases[] = {
      {"plain ASCII (trk3)", "plain ASCII (trk3)"},
      {"\xcd\xc5\xd2 \xc3\xce\xcd\xca\xc8", "\xD0\x9D\xD0\x95\xD0\xA2 \xD0\x93\xD0\x9E\xD0\x9D\xD0\x9A\xD0\x98"},  // НЕТ ГОНКИ
      {"\xa8\xb8 \xb9 \x96", "\xD0\x81\xD1\x91 \xE2\x84\x96 \xE2\x80\x93"},  // Ё ё № and a dash
      {"a\x98" "b", "ab"},  // the one byte without a character
      {"/home/\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0/data", "/home/\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0/data"},  // UTF-8 kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plwinBoxText(c.text), c.box) << c.text;
  EXPECT_EQ(plwinBoxText(nullptr), "");
}

TEST(MessageBoxText, LongLinesBreakToTheColumns) {
  const struct {
    const char* text;
    int columns;
    const char* lines;
  } cases[] = {
      {"short enough", 20, "short enough"},
      {"the session is full: 8 players", 12, "the session\nis full: 8\nplayers"},
      {"one  two", 4, "one\ntwo"},
      {"first line\nsecond", 6, "first\nline\nsecond"},
      {"a\n\nb\n", 6, "a\n\nb\n"},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      {"at game/multplay/netlayer.cpp(130)", 16, "at game/\nmultplay/\nnetlayer.cpp(130\n)"},
      {"\xD0\x90\xD0\x91\xD0\x92\xD0\x93 x", 4, "\xD0\x90\xD0\x91\xD0\x92\xD0\x93\nx"},  // UTF-8 letters count once
      {"", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plwinWrapText(c.text, c.columns), c.lines) << c.text;
  // No line of a fatal report of the network's length is longer than its columns.
  const std::string report =
      "/home/player/src/torvane/game/multplay/netlayer.cpp(130) : Fatal Error : JoinSession - Error: "
      "DPERR_CANTADDPLAYER (the session is full: 8 players) (after reading gui\\netconn.wnd)";
  const std::string wrapped = plwinWrapText(report.c_str(), 40);
  size_t start = 0;
  std::string joined;
  while (start <= wrapped.size()) {
    size_t end = wrapped.find('\n', start);
    if (end == std::string::npos) end = wrapped.size();
    EXPECT_LE(end - start, 40u) << wrapped;
    joined += (joined.empty() ? "" : " ") + wrapped.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_NE(joined.find("DPERR_CANTADDPLAYER (the session is full: 8 players)"), std::string::npos) << joined;
}
