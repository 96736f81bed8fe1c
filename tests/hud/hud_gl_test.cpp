// The race display in a real frame on the OpenGL device, headless: the panel's text, the
// speedometer's pictures and the menu over the dimmed screen reach the pixels where the 800 by
// 600 virtual screen puts them, through the game's fonts and the 2-D viewport's text playback;
// the start lights and logos with the sample set's own pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/hud/hud.h"
#include "game/hud/hudint.h"
#include "gamelibs/applib/vport.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"
#include "tools/sampledata/sampledata.h"

// The sample builder's registry and writer, so that the race display's picture generator runs
// here on its own.
namespace {
std::map<std::string, SDGENERATOR>& generators() {
  static std::map<std::string, SDGENERATOR> g;
  return g;
}
}  // namespace
SdRegister::SdRegister(const char* name, SDGENERATOR fn) { generators()[name] = fn; }
int sdWriteFile(const std::string& path, const void* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out ? 0 : 1;
}

namespace {
namespace fs = std::filesystem;

HUDRACEINFO g_race;
void fakeRace(HUDRACEINFO* out) { *out = g_race; }
void noAction() {}

struct Box {
  int x0, y0, x1, y1;
};

// Pixels brighter than the given level in any channel, in a box given in virtual units.
int bright(const TestPixels& px, const Box& v, uint32_t level = 96) {
  const Box b{vportToScreenX(v.x0), vportToScreenY(v.y0), vportToScreenX(v.x1), vportToScreenY(v.y1)};
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const uint32_t v = px.at(x, y);
      if (((v >> 16) & 0xFF) > level || ((v >> 8) & 0xFF) > level || (v & 0xFF) > level) ++n;
    }
  return n;
}

class HudGl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = testing::TempDir() + "hudgl_" + std::to_string(getpid());
    fs::remove_all(base_);
    fs::create_directories(base_ + "/data");
    ASSERT_EQ(generators().at("hud")("", base_ + "/data"), 0);
    setenv("QENAPPDATA", (base_ + "/data").c_str(), 1);
    qvfsShutdown();
    qvfsInit("");
    window_ = gltest::openDevice("HudGlTest", &qvmatInstallDeviceHooks, 800, 600);
    ASSERT_NE(window_, nullptr);
    qvtexStubReset();
    ASSERT_EQ(qvmatInit(64), 1);
    qvvpResetForTest();
    qvvpSceneResetForTest();
    qvfontResetForTest();
    qvfontInitQuadIndices();
    // The display keeps the window's size: the virtual screen maps onto whatever it is.
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    ASSERT_NE(screen, nullptr);
    qvScreenWidth = screen->width;
    qvScreenHeight = screen->height;
  }
  static void TearDownTestSuite() {
    qvfontResetForTest();
    qvmatShutdown();
    gltest::closeDevice(window_, "HudGlTest");
    qvfsShutdown();
    fs::remove_all(base_);
  }
  void SetUp() override {
    screen_ = vportCreate(800, 600, 0, 0, qvScreenWidth, qvScreenHeight, 0, 0, 0, 0);
    vportSetCurrent(screen_);
    InitGameTexts("");
    // The game's own fonts, made on first use as the race makes them.
    SetGameFonts(nullptr);
    const uint32_t palette[HUDC_COUNT] = {0xFFFFFFFF, 0xFF289B28, 0xFFFF0000, 0xFF7FD2D6,
                                          0xFF07123A, 0xFF000000, 0xFFBEBEBE, 0xFF787878};
    memcpy(g_hud.colours, palette, sizeof palette);
    keys_ = kbCreateHandlerSet();
    kbSelectHandlerSet(keys_);
    kbReset();
    for (int i = 0; i < HUDMAT_COUNT; ++i) {
      const std::string name = "hudgl" + std::to_string(i);
      MATDESCRIPTION d{name.c_str(), QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 0, 0};
      ASSERT_EQ(qvmatCreate(&d, &g_hud.mats[i]), 1);
    }
    g_race = HUDRACEINFO{};
    g_race.dt = 0.02f;
    g_race.displayWidth = qvScreenWidth;
    g_race.displayHeight = qvScreenHeight;
    g_race.gameMode = GM_TIMETRIAL;
    g_race.cameraOnPlayer = 1;
    g_race.hasCar = 1;
    g_race.hasDriver = 1;
    g_race.view = 0;
    g_race.lapTime = 75.5f;
    hudSetRaceInfoSource(fakeRace);
    hudClearMessage();
    hudOpenMenu(0);
    scene_ = qvscnCreate();
    const QVRECT full{0, 0, qvScreenWidth, qvScreenHeight};
    vp_ = qvvpCreate(QVVP_2D, &full, scene_);
    ASSERT_NE(vp_, nullptr);
    qvvpSetFog(vp_, 0);
    qvvpEnableClear(vp_, 3);
    qvvpSetClearColour(vp_, 0xFF000000u);
  }
  void TearDown() override {
    hudOpenMenu(0);
    hudSetRaceInfoSource(nullptr);
    releaseMaterials();
    // The next test makes the fonts anew for its own screen: these go with this one.
    const GAMEFONTS* fonts = GetGameFonts();
    qvfontRelease(fonts->digit);
    qvfontRelease(fonts->label);
    qvfontRelease(fonts->list);
    SetGameFonts(nullptr);
    Game.vendorLogo = 0;
    kbSelectHandlerSet(nullptr);
    kbDestroyHandlerSet(keys_);
    qvvpDestroy(vp_);
    qvscnDestroy(scene_);
    vportSetCurrent(nullptr);
    FreeMem(screen_);
  }
  static void releaseMaterials() {
    for (MATREC*& m : g_hud.mats) {
      if (m) qvmatRelease(m);
      m = nullptr;
    }
    if (g_hud.vendorLogo) qvmatRelease(g_hud.vendorLogo);
    g_hud.vendorLogo = nullptr;
  }
  // The display's materials as the race loads them, from the sample pictures.
  static void loadSampleMaterials() {
    releaseMaterials();
    hudLoadMaterials();
  }
  // One frame of the display in the 2-D viewport, read back before it is presented.
  TestPixels frame(void (*draw)()) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp_), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    draw();
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    return px;
  }
  static std::string base_;
  static PLHWND window_;
  vport* screen_ = nullptr;
  SCENE* scene_ = nullptr;
  VIEWPORT* vp_ = nullptr;
  KEYHANDLERSET* keys_ = nullptr;
};
std::string HudGl::base_;
PLHWND HudGl::window_ = nullptr;

TEST_F(HudGl, PanelTextAndSpeedometerReachTheirPlaces) {
  const TestPixels px = frame(hudDraw);
  // The panel's four label and time rows from (10, 30); the speedometer's dial around (700, 500)
  // with its reading at (731, 575); nothing in the middle of the screen.
  EXPECT_GT(bright(px, {10, 30, 140, 60}), 40) << "LAP TIME and its value";
  EXPECT_GT(bright(px, {10, 150, 140, 200}), 40) << "LAP RECORD and its value";
  EXPECT_GT(bright(px, {620, 420, 780, 580}), 2000) << "the dial";
  EXPECT_EQ(bright(px, {250, 220, 550, 380}, 8), 0);
  // The digits are printed in black over the dial: the dial is not lit where they stand.
  EXPECT_LT(bright(px, {731, 578, 770, 596}, 200), bright(px, {640, 440, 680, 470}, 200));
}

TEST_F(HudGl, MenuShowsOverTheDimmedScreen) {
  hudOpenMenu(1);
  hudSetMenuTitle("RACE OPTIONS");
  hudAddMenuItem("START RACE", noAction);
  hudAddMenuItem("QUIT", noAction);
  g_race.paused = 1;
  // Over a white field standing for the race, the shade's alpha 140 leaves about 115.
  const TestPixels dimmed = frame([] {
    vportRotatedQuad(400, 300, 400, 300, 0, g_hud.mats[HUDMAT_SPEEDO], 0xFFFFFFFFu);
    hudDraw();
  });
  const uint32_t corner = dimmed.at(5, qvScreenHeight - 8);
  EXPECT_NEAR(static_cast<int>((corner >> 8) & 0xFF), 255 - 140, 12);
  // Over black: the title in light cyan with its pen at 230, the items in grey (the selected one
  // blinking white) from 280, one line and 10 apart; the glyphs stand on the pen's line.
  const TestPixels px = frame(hudDraw);
  EXPECT_GT(bright(px, {250, 205, 550, 235}, 170), 40) << "the title";
  EXPECT_EQ(bright(px, {250, 237, 550, 250}, 64), 0) << "between the title and the items";
  EXPECT_GT(bright(px, {250, 255, 550, 285}, 64), 40) << "the first item";
  EXPECT_GT(bright(px, {250, 285, 550, 315}, 64), 40) << "the second item";
  EXPECT_EQ(bright(px, {250, 320, 550, 400}, 64), 0) << "no third item";
  // The shade is a dark blue; nothing of the panel shows through it.
  EXPECT_EQ(bright(px, {10, 30, 140, 200}, 64), 0);
}

// Pixels of the selected item's band: a saturated mid blue that neither the shade, a white
// scene behind it nor the texts give.
int bandPixels(const TestPixels& px, const Box& v) {
  int n = 0;
  for (int y = vportToScreenY(v.y0); y < vportToScreenY(v.y1); ++y)
    for (int x = vportToScreenX(v.x0); x < vportToScreenX(v.x1); ++x) {
      const uint32_t p = px.at(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      n += b > r + 70 && b > g + 30 && b > 120;
    }
  return n;
}

// The selected item is marked in every single frame, whatever the blink shows and over a pale
// scene: a band behind it that no other item has; moving the selection moves the band.
TEST_F(HudGl, SelectedItemIsMarkedInEveryFrameOverAPaleScene) {
  hudOpenMenu(1);
  hudSetMenuTitle("PAUSED");
  hudAddMenuItem("RESUME RACE", noAction);
  hudAddMenuItem("OPTIONS", noAction);
  hudAddMenuItem("ABORT RACE", noAction);
  g_race.paused = 1;
  g_race.dt = 0.07f;  // frames land on both halves of the blink
  auto pale = [] {
    vportRotatedQuad(400, 300, 400, 300, 0, g_hud.mats[HUDMAT_SPEEDO], 0xFFFFFFFFu);
    hudDraw();
  };
  qvfontSetFont(GetGameFonts()->label);
  int32_t h = 0;
  qvfontGetLineHeight(&h);
  // A strip of each item's cell above the pen's line.
  auto row = [&](int i) { return Box{250, 280 + (h + 10) * i - 8, 550, 280 + (h + 10) * i}; };
  for (int f = 0; f < 8; ++f) {
    const TestPixels px = frame(pale);
    EXPECT_GT(bandPixels(px, row(0)), 300) << "frame " << f;
    EXPECT_EQ(bandPixels(px, row(1)), 0) << "frame " << f;
    EXPECT_EQ(bandPixels(px, row(2)), 0) << "frame " << f;
  }
  // The down arrow: scan code 0x50 behind the extended prefix.
  kbMessage(WM_KEYDOWN, 0, (0x50 << 16) | (1 << 24) | 1);
  frame(pale);
  kbMessage(WM_KEYUP, 0, (0x50 << 16) | (1 << 24) | (3u << 30) | 1);
  const TestPixels px = frame(pale);
  EXPECT_EQ(hudGetMenuSelected(), 1);
  EXPECT_EQ(bandPixels(px, row(0)), 0);
  EXPECT_GT(bandPixels(px, row(1)), 300);
}

// The pixel of a point of the virtual screen.
uint32_t pixelAt(const TestPixels& px, float x, float y) {
  return px.at(vportToScreenX(static_cast<int32_t>(std::lround(x))), vportToScreenY(static_cast<int32_t>(std::lround(y))));
}
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
bool isRed(uint32_t p) { return channel(p, 16) > 150 && channel(p, 8) < 90; }
bool isGreen(uint32_t p) { return channel(p, 8) > 150 && channel(p, 16) < 100; }
bool isSocket(uint32_t p) { return channel(p, 16) < 50 && channel(p, 8) < 50 && channel(p, 0) < 50 && channel(p, 0) > 8; }
// The board's grey at white's alpha 220 over black.
bool isBoard(uint32_t p) {
  return std::abs(channel(p, 16) - 69) < 16 && std::abs(channel(p, 8) - 76) < 16 && std::abs(channel(p, 0) - 83) < 16;
}

// Each lamp of the countdown lights in a socket of the board at rest: the red columns fill from
// the left (state 3 one, state 1 three), then the green one alone; the board stands all round
// every lamp, and it has no socket where no lamp can shine.
TEST_F(HudGl, StartLightsShineFromTheBoardsSockets) {
  loadSampleMaterials();
  g_race.hasCar = 0;
  g_race.hasDriver = 0;
  const float lampX[4] = {315, 372, 429, 486}, lampY[2] = {113, 162};
  struct {
    int state, red;
    bool green;
  } cases[] = {{3, 1, false}, {2, 2, false}, {1, 3, false}, {0, 0, true}};
  for (const auto& c : cases) {
    hudResetStartLights();
    g_hud.boardHeight = 73.0f;
    hudSetStartLights(c.state);
    const TestPixels px = frame(hudDraw);
    for (int col = 0; col < 4; ++col)
      for (float y : lampY) {
        const float x = lampX[col];
        const uint32_t centre = pixelAt(px, x, y);
        if (col < c.red) EXPECT_TRUE(isRed(centre)) << c.state << " column " << col << " y " << y << std::hex << " " << centre;
        else if (col == 3 && c.green) EXPECT_TRUE(isGreen(centre)) << c.state << " y " << y << std::hex << " " << centre;
        else EXPECT_TRUE(isSocket(centre)) << c.state << " column " << col << " y " << y << std::hex << " " << centre;
        int offBoard = 0;
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.785398f;
          offBoard += !isBoard(pixelAt(px, x + 24.0f * std::cos(a), y + 24.0f * std::sin(a)));
        }
        EXPECT_EQ(offBoard, 0) << c.state << " around " << x << "," << y;
      }
    // Away from the lamps the board is plain.
    int stray = 0;
    for (float y = 8; y <= 182; y += 6)
      for (float x = 290; x <= 510; x += 6) {
        bool nearLamp = false;
        for (float lx : lampX)
          for (float ly : lampY) nearLamp = nearLamp || std::hypot(x - lx, y - ly) < 26.0f;
        if (!nearLamp && !isBoard(pixelAt(px, x, y))) ++stray;
      }
    EXPECT_EQ(stray, 0) << c.state;
  }
}

// The vendor logo of the command line's switch is the material "a_logo<n>" of the display's
// folder, drawn in the lower left corner of the virtual screen in the views without the panel,
// whatever the display's size (here 480 rows); a vendor without a picture is traced and left out,
// never fatal.
TEST_F(HudGl, VendorLogoShowsWhenItsPictureExists) {
  // A vendor's picture: the big logo's material under the third vendor's name.
  fs::copy_file(base_ + "/data/hudata/mats/tavologo", base_ + "/data/hudata/mats/a_logo3", fs::copy_options::overwrite_existing);
  g_race.view = 2;
  struct {
    int vendor;
    bool shown;
    const char* trace;
  } cases[] = {{3, true, nullptr}, {5, false, "HUD logo a_logo5 not loaded"}, {0, false, nullptr}};
  for (const auto& c : cases) {
    Game.vendorLogo = static_cast<uint8_t>(c.vendor);
    testing::internal::CaptureStderr();
    loadSampleMaterials();
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(traced.find("HUD logo") != std::string::npos, c.trace != nullptr) << c.vendor << ": " << traced;
    if (c.trace) {
      EXPECT_NE(traced.find(c.trace), std::string::npos) << traced;
    }
    EXPECT_EQ(g_hud.vendorLogo != nullptr, c.shown) << c.vendor;
    const TestPixels px = frame(hudDraw);
    EXPECT_GT(bright(px, {680, 20, 720, 60}), 500) << "the game's own logo, " << c.vendor;
    const int vendor = bright(px, {55, 600 - 95, 95, 600 - 55});
    EXPECT_EQ(vendor > 500, c.shown) << c.vendor << ": " << vendor;
    if (!c.shown) {
      EXPECT_EQ(vendor, 0) << c.vendor;
    }
  }
  fs::remove(base_ + "/data/hudata/mats/a_logo3");
}

}  // namespace
