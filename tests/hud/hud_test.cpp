// The race display, the menu overlay and the replay panel: what they queue as text, their timers
// and their inputs, with fake fonts and a fake race.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/qvaudio/rec/aerec.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/hud/hud.h"
#include "game/hud/hudint.h"
#include "gamelibs/applib/vport.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/qvfonts/fake_font.h"
#include "tests/support/gl_device.h"

namespace {

// Carries the fatal report's text as an exception, so a test can catch it and read the text back
// through what().
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Throwing unwinds out of the engine code that reported the error, so that code does not carry on
// after its fatal call and control lands in the test's catch block.
void throwingHook(const char* text) { throw FatalError(text); }

// One printed text with the font, colour and pen it was queued with.
struct Printed {
  int font;
  uint32_t colour;
  int x, y;
  std::string text;
};

// Walks the font buffer as a stream of words, each code followed by its operands. Font, colour and
// pen stay in force until the stream changes them, so every text is stored with the last values
// seen before it.
std::vector<Printed> printed() {
  int n = 0;
  const uint32_t* w = qvfontBufferWords(&n);
  std::vector<Printed> out;
  int font = 0, x = 0, y = 0;
  uint32_t colour = 0;
  for (int i = 0; i < n;) {
    switch (w[i++]) {
      case 1: font = static_cast<int>(w[i++]); break;
      case 2: colour = w[i++]; break;
      case 3:
        x = static_cast<int>(w[i]);
        y = static_cast<int>(w[i + 1]);
        i += 2;
        break;
      case 4: {
        const uint32_t count = w[i];
        // The characters lie in the buffer as a zero-terminated string. They are copied into a
        // std::string, so the result stays usable after qvfontDiscardText.
        out.push_back({font, colour, x, y, reinterpret_cast<const char*>(&w[i + 1])});
        // This count includes its own word, while the one under code 7 does not: a count of 3
        // moves on by 3 words here but by 4 there. A wrong step would read operands as codes from
        // then on.
        i += static_cast<int>(count);
        break;
      }
      case 0: i += 4; break;
      case 7: i += 1 + static_cast<int>(w[i]); break;
      default: i += 1; break;
    }
  }
  return out;
}

std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (const Printed& p : printed()) out.push_back(p.text);
  return out;
}

// Counts only matching texts, because nth is lowered after the comparison has succeeded: nth 1
// gives the second match. The pointer refers into the given vector, so a temporary one serves only
// within the same expression. Too few matches give null.
const Printed* find(const std::vector<Printed>& all, const std::string& text, size_t nth = 0) {
  for (const Printed& p : all)
    if (p.text == text && nth-- == 0) return &p;
  return nullptr;
}

HUDRACEINFO g_race;
// Copies g_race each time the display asks, so a test can change a field between two draws and the
// next draw sees it.
void fakeRace(HUDRACEINFO* out) { *out = g_race; }

// Menu actions that note they ran.
int g_ran = 0;
void runAction() { ++g_ran; }

// Gives each test a scene, an 800 x 600 viewport, fake fonts, plain materials and its own key
// handlers. The display keeps its state in the global g_hud, so SetUp also clears what an earlier
// test may have left there.
class Hud : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::openMaterials(32));
    ASSERT_EQ(d3dBeginScene(), 1);
    qvScreenWidth = 800;
    qvScreenHeight = 600;
    screen_ = vportCreate(800, 600, 0, 0, 800, 600, 0, 0, 0, 0);
    vportSetCurrent(screen_);
    qvfontResetForTest();
    fonts_ = {&label_, &digit_, &list_};
    SetGameFonts(&fonts_);
    InitGameTexts("");
    qvSetFatalHook(throwingHook);
    // The size comes from the destination, so palette() must supply at least as many colours as
    // g_hud holds.
    memcpy(g_hud.colours, palette(), sizeof g_hud.colours);
    // Fills every material slot directly, so the tests can draw without hudInit and its files. The
    // description only points at the name, which lives until the end of the loop pass.
    for (int i = 0; i < HUDMAT_COUNT; ++i) {
      const std::string name = "hudmat" + std::to_string(i);
      MATDESCRIPTION d{name.c_str(), QVMAT_TYPE_NOLIGHT, 0, 0};
      ASSERT_EQ(qvmatCreate(&d, &g_hud.mats[i]), 1);
    }
    // Starts from an all-zero race so that no field carries over from another test. A frame then
    // lasts 0.1 s, which the timer tests count on.
    g_race = HUDRACEINFO{};
    g_race.dt = 0.1f;
    g_race.displayWidth = 800;
    g_race.displayHeight = 600;
    g_race.gameMode = GM_RACE;
    g_race.cameraOnPlayer = 1;
    hudSetRaceInfoSource(fakeRace);
    hudClearMessage();
    hudOpenMenu(0);
    g_hud.splitTimer = 0;
    g_hud.lightsTimer = 0;
    g_ran = 0;
    keys_ = kbCreateHandlerSet();
    kbSelectHandlerSet(keys_);
    kbReset();
  }
  // Undoes SetUp while the fixture's members still exist: key handlers, fonts and viewport are
  // global settings that refer to them, so each is unset before its object goes.
  void TearDown() override {
    kbSelectHandlerSet(nullptr);
    kbDestroyHandlerSet(keys_);
    hudOpenMenu(0);
    hudSetRaceInfoSource(nullptr);
    SetGameFonts(nullptr);
    for (MATREC*& m : g_hud.mats) {
      // A slot is still null if SetUp stopped part way through creating the materials, since
      // TearDown runs even then.
      if (m) qvmatRelease(m);
      m = nullptr;
    }
    qvSetFatalHook(nullptr);
    qvfontResetForTest();
    // The viewport is dropped as the current one before its memory is freed on the next line.
    vportResetForTest();
    FreeMem(screen_);
    d3dEndScene();
    gltest::closeMaterials();
  }
  // Opaque colours with alpha in the top byte, in the order of the HUDC indices. The tests repeat
  // these values as literals, such as 0xFFBEBEBE for panel labels, so a change here must be made
  // there too.
  static const uint32_t* palette() {
    static uint32_t p[HUDC_COUNT];
    static bool made = false;
    if (!made) {
      const uint32_t v[HUDC_COUNT] = {0xFFFFFFFF, 0xFF289B28, 0xFFFF0000, 0xFF7FD2D6, 0xFF07123A, 0xFF000000, 0xFFBEBEBE, 0xFF787878};
      memcpy(p, v, sizeof p);
      made = true;
    }
    return p;
  }
  // Holds a key down (1) or lets it go (0) as the window layer would.
  static void key(int code, int down) {
    // Builds a Windows key message: 0x100 is key down and 0x101 key up, the scan code sits in bits
    // 16 to 23 and bit 24 marks an extended key. Code 28 gives 0x1C0000; a code with 0x80 set
    // would also set bit 24.
    const uint32_t message = down ? 0x100 : 0x101;
    kbMessage(message, 0, static_cast<intptr_t>((code & 0x7F) << 16) | ((code & 0x80) ? (1 << 24) : 0));
  }
  FakeFont label_, digit_, list_;
  // Holds the addresses of the three fakes above, so it must not outlive them or stay selected
  // after TearDown.
  GAMEFONTS fonts_{};
  vport* screen_ = nullptr;
  KEYHANDLERSET* keys_ = nullptr;
};

// Each part is cut, not rounded: 125.3 s gives 2 minutes, 5 seconds and 30 hundredths, and 59.99 s
// stays at 59 : 99 instead of becoming a full minute.
TEST(HudSplitTime, FloorsEachPart) {
  struct {
    float t;
    int m, s, h;
  } cases[] = {
      {75.5f, 1, 15, 50}, {60.0f, 1, 0, 0}, {15.0f, 0, 15, 0}, {0.0f, 0, 0, 0},
      {59.99f, 0, 59, 99}, {125.3f, 2, 5, 30}, {3599.5f, 59, 59, 50},
  };
  for (const auto& c : cases) {
    // Starting at -1, which no case expects, makes an output that was not written show up as a
    // failure.
    int m = -1, s = -1, h = -1;
    hudSplitTime(c.t, &m, &s, &h);
    EXPECT_EQ(m, c.m) << c.t;
    EXPECT_EQ(s, c.s) << c.t;
    EXPECT_EQ(h, c.h) << c.t;
  }
}

TEST_F(Hud, SpeedometerShowsSpeedAndGear) {
  g_race.hasCar = 1;
  // The gear letter takes the needle's opacity.
  qvmatSetAlpha(g_hud.mats[HUDMAT_NEEDLE], 0.5f);
  // The race is still zeroed here, so the drive is not engaged and the letter is N even though the
  // gear is 0. An opacity of 0.5 appears as 0x80 in the top byte of its colour.
  hudDraw();
  EXPECT_EQ(find(printed(), "N")->colour, 0x80FF0000u);
  qvmatSetAlpha(g_hud.mats[HUDMAT_NEEDLE], 1.0f);
  // Speed is given in metres per second and shown in km/h with three digits: 10 x 3.6 gives 036,
  // and 0.4 x 3.6 = 1.44 gives 001. A negative speed shows 000. Gears outside the known range, or
  // a drive that is not engaged, show N.
  struct {
    float speed;
    int engaged, gear;
    const char* speedText;
    const char* gearText;
  } cases[] = {
      {-3.0f, 1, 0, "000", "R"}, {10.0f, 1, 3, "036", "3"}, {50.0f, 1, 6, "180", "N"},
      {50.0f, 0, 2, "180", "N"}, {0.4f, 1, 5, "001", "5"},   {20.0f, 1, -1, "072", "N"},
  };
  g_race.view = 0;
  for (const auto& c : cases) {
    g_race.speed = c.speed;
    g_race.driveEngaged = c.engaged;
    g_race.gear = c.gear;
    // Texts pile up in the buffer from draw to draw, so without this find could return a text from
    // an earlier case.
    qvfontDiscardText();
    hudDraw();
    const std::vector<Printed> all = printed();
    const Printed* speed = find(all, c.speedText);
    ASSERT_NE(speed, nullptr) << c.speed;
    EXPECT_EQ(speed->colour, 0xFF000000u);
    EXPECT_EQ(speed->x, 731);
    EXPECT_EQ(speed->y, 575);
    const Printed* gear = find(all, c.gearText);
    ASSERT_NE(gear, nullptr) << c.gear;
    EXPECT_EQ(gear->colour, 0xFFFF0000u);
    EXPECT_EQ(gear->x, 765);
  }
}

// The whole panel is queued twice, first in black one pixel right and down, then in its colours.
// With twelve texts per pass, index 12 is the first coloured label and index 13 its value.
TEST_F(Hud, RacePanelRowsInShadowAndColour) {
  g_race.hasDriver = 1;
  g_race.lapTime = 75.5f;
  g_race.lastLap = 60.0f;
  g_race.bestLap = 15.0f;
  g_race.lapRecord = 0.0f;
  g_race.lap = 1;
  g_race.laps = 3;
  g_race.racers = 4;
  g_race.position = -1;
  hudDraw();
  // The lap is counted from zero, so lap 1 of 3 reads 2 / 3, and a position of -1 is shown as a
  // dash.
  const std::vector<std::string> want = {"LAP TIME", " 01 : 15 : 50", "LAST LAP", " 01 : 00 : 00", "BEST LAP",
                                         " 00 : 15 : 00", "LAP RECORD", " 00 : 00 : 00", "LAPS", " 2 / 3",
                                         "POS", " - / 4"};
  std::vector<std::string> twice = want;
  twice.insert(twice.end(), want.begin(), want.end());
  EXPECT_EQ(texts(), twice);
  const std::vector<Printed> all = printed();
  EXPECT_EQ(all[0].x, 11);
  EXPECT_EQ(all[0].y, 31);
  EXPECT_EQ(all[0].colour, 0xFF000000u);
  EXPECT_EQ(all[12].x, 10);
  EXPECT_EQ(all[12].y, 30);
  EXPECT_EQ(all[12].colour, 0xFFBEBEBEu);
  EXPECT_EQ(all[13].colour, 0xFFFFFFFFu);
  // Label line height 16 + 4, then value 16 + 5.
  EXPECT_EQ(all[13].y, 30 + 20);
  EXPECT_EQ(all[14].y, 30 + 41);
  // A time trial has no laps and positions.
  g_race.gameMode = GM_TIMETRIAL;
  qvfontDiscardText();
  hudDraw();
  // Four time labels with their values remain, queued in two passes: 4 x 2 x 2 = 16.
  EXPECT_EQ(texts().size(), 16u);
}

// A split is shown in seconds and hundredths without minutes, so 61.5 reads 61 : 50, and 125.3 is
// held at 99 : 99. Time lost is red with a plus, time gained white with a minus. Match 0 is the
// shadow and match 1 the coloured text.
TEST_F(Hud, SplitShowsCheckpointAndCapsAtNinetyNine) {
  struct {
    float t;
    const char* text;
    uint32_t colour;
  } cases[] = {
      {125.3f, " + 99 : 99", 0xFFFF0000u},
      {-12.25f, " - 12 : 25", 0xFFFFFFFFu},
      {61.5f, " + 61 : 50", 0xFFFF0000u},
  };
  for (const auto& c : cases) {
    hudShowSplit(c.t);
    qvfontDiscardText();
    hudDraw();
    const std::vector<Printed> all = printed();
    ASSERT_NE(find(all, "CHECKPOINT", 1), nullptr);
    EXPECT_EQ(find(all, "CHECKPOINT", 1)->colour, 0xFFBEBEBEu);
    const Printed* split = find(all, c.text, 1);
    ASSERT_NE(split, nullptr) << c.t;
    EXPECT_EQ(split->colour, c.colour);
    EXPECT_EQ(find(all, c.text, 0)->colour, 0xFF000000u);
    EXPECT_EQ(split->y, 16 + 160);
  }
  // The split goes after 2.5 s of frames.
  hudShowSplit(1.0f);
  // 26 frames of 0.1 s make 2.6 s, one frame more than needed, so small rounding errors in the
  // timer do not matter.
  for (int i = 0; i < 26; ++i) hudDraw();
  qvfontDiscardText();
  hudDraw();
  EXPECT_EQ(find(printed(), "CHECKPOINT"), nullptr);
}

// On the recording audio double: every message the display takes plays "message" at the effects
// volume, the long one too; a repeat is ignored, whatever its case.
TEST_F(Hud, MessagesAreCopiedAndLongOnesKeptUnshown) {
  // The process id keeps test programs running at the same time out of each other's directory.
  const std::string dir = testing::TempDir() + "hud_sound_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/audio");
  { std::ofstream(dir + "/audio/bank.cfg") << "\n"; }
  setenv("QENAPPDATA", dir.c_str(), 1);
  qvfsShutdown();
  aerecReset();
  InitSound();
  Options.sfxVolume = 100.0f;
  // Cleared after InitSound, so the counts below cover only what the messages cause. The log is
  // not cleared again, so they add up through the test.
  aerecClearLog();
  // Gives the number of sounds played so far, or -1 if lookups and plays do not match in number,
  // which fails any comparison with an expected count.
  auto plays = [] {
    const std::vector<AERECCALL> found = aerecCallsOf("aeFindSSByName");
    for (const AERECCALL& f : found) EXPECT_EQ(f.args, "2d message");
    return static_cast<int>(found.size()) == aerecCount("aePlayChannel") ? aerecCount("aePlayChannel") : -1;
  };
  char text[80] = "LAP COMPLETE";
  hudShowMessage(text, 2.0f);
  EXPECT_EQ(plays(), 1);
  const std::vector<AERECCALL> volume = aerecCallsOf("aeSetChannelVolume");
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_TRUE(volume[0].args.ends_with(" -850")) << volume[0].args;  // 100 x 31.496 - 4000
  // Changing the caller's buffer before the draw shows that the display kept its own copy.
  strcpy(text, "overwritten");
  hudDrawMessage();
  const std::vector<Printed> all = printed();
  ASSERT_EQ(texts(), (std::vector<std::string>{"LAP COMPLETE", "LAP COMPLETE"}));
  EXPECT_EQ(all[0].colour, 0xFF000000u);
  EXPECT_EQ(all[1].colour, 0xFFC8C8C8u);
  // Twelve characters of 10 pixels are 120 wide, so the text starts 60 left of the centre, at 340.
  EXPECT_EQ(all[1].x, 400 - 12 * 10 / 2);
  EXPECT_EQ(all[1].y, 120);
  // The same text in another case changes nothing; a 70-character text plays the sound and is
  // kept but not shown; asking again for it does nothing.
  hudShowMessage("lap complete", 9.0f);
  // One draw has taken 0.1 s off the 2 s. Had the repeat been accepted, the time would now be 9.
  EXPECT_FLOAT_EQ(g_hud.messageTime, 2.0f - 0.1f);
  EXPECT_EQ(plays(), 1);
  const std::string longText(70, 'x');
  hudShowMessage(longText.c_str(), 5.0f);
  EXPECT_EQ(plays(), 2);
  EXPECT_EQ(std::string(hudGetMessage()), longText);
  qvfontDiscardText();
  hudDrawMessage();
  EXPECT_TRUE(texts().empty());
  hudShowMessage(longText.c_str(), 5.0f);
  EXPECT_EQ(plays(), 2);
  EXPECT_EQ(std::string(hudGetMessage()), longText);
  // A shown message ends when its time runs out.
  hudShowMessage("GO", 0.15f);
  EXPECT_EQ(plays(), 3);
  hudDrawMessage();
  hudDrawMessage();
  EXPECT_STREQ(hudGetMessage(), "");
  ShutdownSound();
  aerecReset();
  qvfsShutdown();
  std::filesystem::remove_all(dir);
}

// The expected heights follow from a start at -64 and 35 pixels per frame of 0.1 s: -29, 6, 41,
// then 73, where the board stops instead of reaching 76.
TEST_F(Hud, StartLightBoardSlidesInAndOut) {
  hudResetStartLights();
  hudSetStartLights(3);
  g_hud.lightsTimer = 10.0f;
  g_race.view = 1;
  g_race.dt = 0.1f;
  hudDraw();
  EXPECT_NEAR(hudGetStartLightsHeight(), -64.0f + 35.0f, 1e-3f);
  for (int i = 0; i < 10; ++i) hudDraw();
  EXPECT_NEAR(hudGetStartLightsHeight(), 73.0f, 1e-3f);
  EXPECT_EQ(hudGetStartLightsState(), 3);
  // In the last second the lights go out and the board leaves towards -128.
  for (int i = 0; i < 81; ++i) hudDraw();
  EXPECT_EQ(hudGetStartLightsState(), -1);
  EXPECT_LT(hudGetStartLightsHeight(), 73.0f);
  for (int i = 0; i < 20; ++i) hudDraw();
  EXPECT_GE(hudGetStartLightsHeight(), -128.0f);
  struct {
    int asked, state;
  } states[] = {{0, 0}, {3, 3}, {4, -1}, {-2, -1}};
  for (const auto& s : states) {
    hudSetStartLights(s.asked);
    EXPECT_EQ(hudGetStartLightsState(), s.state) << s.asked;
  }
}

TEST_F(Hud, ViewsChooseWhatIsDrawn) {
  g_race.hasCar = 1;
  struct {
    int view, lineView, paused, complete, onPlayer;
    bool speedo;
  } cases[] = {
      {0, 0, 0, 0, 1, true}, {5, 0, 0, 0, 1, true}, {2, 0, 0, 0, 1, false}, {0, 1, 0, 0, 1, false},
      {0, 0, 1, 0, 1, false}, {0, 0, 0, 1, 1, false}, {0, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    g_race.view = c.view;
    g_race.lineView = c.lineView;
    g_race.paused = c.paused;
    g_race.raceComplete = c.complete;
    g_race.cameraOnPlayer = c.onPlayer;
    qvfontDiscardText();
    hudDraw();
    EXPECT_EQ(find(printed(), "000") != nullptr, c.speedo) << c.view << c.lineView << c.paused << c.complete;
  }
}

TEST_F(Hud, MenuCopiesBoundedTextsAndKeepsFive) {
  hudAddMenuItem("closed", runAction);
  hudOpenMenu(1);
  const std::string longText(100, 'y');
  hudSetMenuTitle(longText.c_str());
  // Each string is a temporary that is gone before hudDrawMenu runs, so the menu has to copy it.
  // The sixth item, 5, finds no room and is dropped.
  for (int i = 0; i < 6; ++i) hudAddMenuItem(std::to_string(i).c_str(), runAction);
  hudDrawMenu();
  // Each text four times in black around it, then in its colour: the title and five items.
  const std::vector<std::string> all = texts();
  ASSERT_EQ(all.size(), 5u + 5u * 5u);
  // Five entries belong to each text and the last is the coloured one: index 4 for the title, 9
  // and 14 for the first two items. The title of 100 characters is cut to 63.
  EXPECT_EQ(all[4], std::string(63, 'y'));
  EXPECT_EQ(all.back(), "4");
  const std::vector<Printed> p = printed();
  EXPECT_EQ(p[4].colour, 0xFF7FD2D6u);
  EXPECT_EQ(p[9].y, 280);
  EXPECT_EQ(p[14].y, 280 + 26);
  // The finish layout puts the first item two lines above the bottom.
  hudSetMenuLayout(1);
  qvfontDiscardText();
  hudDrawMenu();
  EXPECT_EQ(printed()[9].y, 600 - 32);
}

// Keys are looked at during hudDrawMenu, so each press or release needs a draw to take effect. A
// release that no draw sees would leave the next press ignored.
TEST_F(Hud, MenuNavigationWrapsAndWaitsForRelease) {
  constexpr int kDown = 113, kUp = 121, kReturn = 28;
  hudOpenMenu(1);
  hudAddMenuItem("A", runAction);
  hudAddMenuItem("B", nullptr);
  hudAddMenuItem("C", runAction);
  // Starts on the last of three items, so that one step down has to wrap to 0.
  g_hud.selected = 2;
  key(kDown, 1);
  hudDrawMenu();
  EXPECT_EQ(hudGetMenuSelected(), 0);
  // Held: no further moves.
  hudDrawMenu();
  hudDrawMenu();
  EXPECT_EQ(hudGetMenuSelected(), 0);
  key(kDown, 0);
  hudDrawMenu();
  key(kUp, 1);
  hudDrawMenu();
  EXPECT_EQ(hudGetMenuSelected(), 2);
  key(kUp, 0);
  hudDrawMenu();
  // Return runs the selected action once until released.
  key(kReturn, 1);
  hudDrawMenu();
  EXPECT_EQ(g_ran, 1);
  // A second key-down without a release is what key repeat sends, and it must not run the action
  // again.
  key(kReturn, 1);
  hudDrawMenu();
  EXPECT_EQ(g_ran, 1);
  key(kReturn, 0);
  hudDrawMenu();
  // An item without an action ignores the return key.
  key(kUp, 1);
  hudDrawMenu();
  key(kUp, 0);
  hudDrawMenu();
  EXPECT_EQ(hudGetMenuSelected(), 1);
  key(kReturn, 1);
  hudDrawMenu();
  EXPECT_EQ(g_ran, 1);
  key(kReturn, 0);
}

// With no items there is nothing to wrap to or run, so the selection has to stay at 0.
TEST_F(Hud, AnEmptyMenuIgnoresNavigationAndConfirm) {
  hudOpenMenu(1);
  key(113, 1);
  key(28, 1);
  hudDrawMenu();
  EXPECT_EQ(hudGetMenuSelected(), 0);
  key(113, 0);
  key(28, 0);
}

// With the watched car on lap 3 of 3 the row must not go past 3 / 3. Name, position and lap are
// queued in black first, so the coloured ones start at index 3.
TEST_F(Hud, ReplayPanelCapsTheLapAtTheRaceLaps) {
  g_race.replayState = 4;
  g_race.hasWatched = 1;
  snprintf(g_race.watchedName, sizeof g_race.watchedName, "%s", "Driver");
  g_race.watchedPos = 2;
  g_race.watchedLap = 3;
  g_race.laps = 3;
  g_race.racers = 4;
  g_race.raceComplete = 1;
  hudDraw();
  const std::vector<std::string> want = {"Driver", "POS 2 / 4", "LAPS 3 / 3", "Driver", "POS 2 / 4", "LAPS 3 / 3"};
  EXPECT_EQ(texts(), want);
  const std::vector<Printed> p = printed();
  EXPECT_EQ(p[0].colour, 0xFF000000u);
  EXPECT_EQ(p[3].colour, 0xFFFFFFFFu);
  EXPECT_EQ(p[4].colour, 0xFFBEBEBEu);
  // Unknown position and lap leave their rows out.
  g_race.watchedPos = -1;
  g_race.watchedLap = -1;
  qvfontDiscardText();
  hudDraw();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Driver", "Driver"}));
}

TEST_F(Hud, AMissingMaterialIsFatal) {
  const std::string data = testing::TempDir() + "hud_empty_" + std::to_string(getpid());
  // The directory exists but holds no materials, so the load fails on the first one, and the error
  // must name it.
  std::filesystem::create_directories(data + "/hudata");
  setenv("QENAPPDATA", data.c_str(), 1);
  qvfsShutdown();
  qvfsInit("");
  try {
    hudInit();
    FAIL() << "no fatal report";
  } catch (const FatalError& e) {
    // The exception left the fatal report part way through, so its state is recovered before a
    // later test can report again.
    qvFatalRecover();
    EXPECT_NE(std::string(e.what()).find("Error loading HUD mat A_SPEEDO."), std::string::npos) << e.what();
  }
  // hudInit did not run to its end, so these global material settings are put back here by hand
  // for the tests that follow.
  qvmatClearPriorityOverride();
  qvmatSetTexturesFullDetail(0);
  qvfsShutdown();
  std::filesystem::remove_all(data);
}

}  // namespace
