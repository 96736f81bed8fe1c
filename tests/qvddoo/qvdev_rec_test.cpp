// The device manager and the Direct3D driver on the recording device: device and mode choice (by
// the stored device too), the settings that drop devices or the gamma ramp, the step-down through
// modes, the z-buffer rule, loss and restore, the frame clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvtexture/bltmgr.h"
#include "engine/qvcore/qvcpu.h"
#include "platform/gfx/plgfx_rec.h"
#include "platform/regfile/plreg.h"
#include "settings/store/regstore.h"

namespace {
// Keeps the default adapter's identity and devices and replaces only its modes. The order given is
// kept, and it matters: the mode search and the step-down both depend on it.
PLGFXRECADAPTER adapterWithModes(std::vector<PLGFXMODE> modes) {
  PLGFXRECADAPTER a = plgfxRecDefaultAdapter();
  a.modeCount = 0;
  for (const PLGFXMODE& m : modes) a.modes[a.modeCount++] = m;
  return a;
}

// How often the manager called each hook. They are globals because the hooks installed in SetUp
// capture nothing.
int g_restoreVb = 0, g_restoreTex = 0, g_resetStates = 0, g_fogInstall = 0, g_recreate = 0;

// SetUp leaves the device closed, so that a test can first shape the machine, the failure hooks or
// the settings and then call qvdevOpen, which chooses device and mode from them.
class RecDevice : public testing::Test {
 protected:
  void SetUp() override {
    plgfxSetBackend(PLGFX_BACKEND_REC);
    plgfxRecSetMachine(nullptr, 0);
    plgfxRecSetSurfaceHook(nullptr);
    plgfxRecSetZBufferHook(nullptr);
    d3dUseDriver();
    qvdevResetForTest();
    // Cleared after the resets, so that the log starts with the test's own calls.
    plgfxRecClear();
    g_restoreVb = g_restoreTex = g_resetStates = g_fogInstall = g_recreate = 0;
    QVDEVHOOKS* h = qvdevHooks();
    // The comma counts the call and then returns 1, so the manager sees a restore that worked.
    h->d3dvbRestoreAll = [] { return ++g_restoreVb, 1; };
    h->texRestoreAll = [] { return ++g_restoreTex, 1; };
    h->d3dmatResetStates = [] { ++g_resetStates; };
    h->d3dFogInstall = [] { ++g_fogInstall; };
    h->d3dvbRecreateAll = [] { return ++g_recreate, 1; };
  }
  void TearDown() override {
    qvdevResetForTest();
    plgfxRecSetMachine(nullptr, 0);
  }
  void useMachine(std::vector<PLGFXRECADAPTER> adapters) {
    plgfxRecSetMachine(adapters.data(), static_cast<int>(adapters.size()));
  }
  // Element 20 of the pixel format holds the bits per pixel. The refresh rate is left out of the
  // text, so tests that care about it compare it separately.
  static std::string modeText(const VIDMODE* m) {
    return std::to_string(m->width) + "x" + std::to_string(m->height) + "x" + std::to_string(m->pixelFormat[20]) +
           (m->windowed ? " windowed" : " full");
  }
  // Asks with refresh 0, which accepts any rate. The result is null when nothing fits.
  static VIDMODE* find(int w, int h, int bpp, int windowed) {
    VIDMODEREQ r = {w, h, bpp, 0, windowed};
    VIDMODE* m = nullptr;
    qvdevFindMode(&r, &m);
    return m;
  }
};

TEST_F(RecDevice, NoSettingsOpensThePrimaryAt640By480WindowedAtTheDesktopDepth) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_EQ(modeText(m), "640x480x32 windowed");
  EXPECT_STREQ(m->name, "640x480(32bpp @ 60Hz)");
  // The transform-and-lighting device is enumerated after the plain one of the same driver.
  EXPECT_STREQ(qvdevSelected()->name, "Primary Direct3D (Recording adapter)");
  EXPECT_EQ(qvdevSelected()->entry->kind, PLGFX_DEVICE_TNLHAL);
  EXPECT_TRUE(plgfxRecHas("SetCooperativeLevel normal"));
  // A logged surface creation ends with the result the device gave, here 0 for success.
  EXPECT_TRUE(plgfxRecHas("CreateSurfaces 640x480x32 windowed video -> 0"));
  EXPECT_EQ(g_fogInstall, 1);
  EXPECT_EQ(g_resetStates, 1);
  // The back buffer's real format lands in the mode for the blitters.
  EXPECT_EQ(m->pixelFormat[0], 0x00FF0000u);
  // Elements 0, 4, 8 and 12 describe one channel together: the mask 0x00FF0000 is the largest
  // value 255 shifted left by 16, and it is 8 bits wide.
  EXPECT_EQ(m->pixelFormat[4], 16u);
  EXPECT_EQ(m->pixelFormat[8], 255u);
  EXPECT_EQ(m->pixelFormat[12], 8u);
  EXPECT_EQ(m->pixelFormat[16], 0u);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  EXPECT_EQ(screen->width, 640);
  EXPECT_EQ(screen->bpp, 32);
  EXPECT_EQ(qvdevClose(), 0);
  // With nothing open any more, a second close answers 3 instead of 0.
  EXPECT_EQ(qvdevClose(), 3);
}

TEST_F(RecDevice, WithoutAWindowedModeOfTheDesktopDepthThePreferredDepthRunsFullScreen) {
  // Both modes are 16-bit while the default desktop is 32-bit, so no windowed mode can match.
  useMachine({adapterWithModes({{640, 480, 16, 60}, {800, 600, 16, 60}})});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_EQ(modeText(m), "640x480x16 full");
  EXPECT_TRUE(plgfxRecHas("SetCooperativeLevel fullscreen"));
  EXPECT_TRUE(plgfxRecHas("SetDisplayMode 640x480x16@60"));
}

TEST_F(RecDevice, ModeSearchTable) {
  // The last of equal modes wins; refresh rates match first, then any; a depth of the request's
  // own is taken full screen when the desktop's is missing.
  useMachine({adapterWithModes({{640, 480, 16, 60}, {800, 600, 16, 60}, {800, 600, 32, 60}, {800, 600, 32, 75},
                                {1024, 768, 16, 0}, {1024, 768, 24, 0}})});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  // A request is width, height, depth, refresh and windowed, in that order. A refresh of 0 takes
  // any rate, which is how the first case ends up at 75: of the two 32-bit modes of 800 by 600,
  // the later one wins.
  struct Case {
    VIDMODEREQ request;
    const char* expect;
    uint32_t refresh;
  } cases[] = {
      {{800, 600, 16, 0, 1}, "800x600x32 windowed", 75},    // windowed: the desktop's depth, last wins
      {{800, 600, 32, 60, 1}, "800x600x32 windowed", 60},   // refresh matched first
      {{800, 600, 16, 0, 0}, "800x600x16 full", 60},        // full screen: the request's depth
      {{1024, 768, 16, 0, 1}, "1024x768x16 full", 0},       // no 32-bit one: the preferred depth, full screen
  };
  for (const Case& c : cases) {
    VIDMODE* m = nullptr;
    ASSERT_EQ(qvdevFindMode(&c.request, &m), 0) << c.expect;
    EXPECT_EQ(modeText(m), c.expect);
    // Modes that differ in refresh alone have the same text, so this is what tells 60 from 75.
    EXPECT_EQ(m->refresh, c.refresh) << c.expect;
  }
  VIDMODEREQ none = {1600, 1200, 32, 0, 1};
  // Starts as a pointer that is not null, to show that a failed search clears it.
  VIDMODE* m = reinterpret_cast<VIDMODE*>(1);
  // 46 is the manager's code for a mode that was not found.
  EXPECT_EQ(qvdevFindMode(&none, &m), 46);
  EXPECT_EQ(m, nullptr);
}

TEST_F(RecDevice, ModeFilterDropsOddDepthsDepthsTheDeviceCannotRenderAndOneBoard) {
  PLGFXRECADAPTER a = adapterWithModes({{640, 480, 8, 60}, {640, 480, 15, 60}, {640, 480, 16, 60},
                                        {640, 480, 24, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}});
  // One early board with little memory cannot show 800 by 600.
  a.info.vendorId = 0x121A;
  a.info.deviceId = 1;
  a.info.totalVideoMemory = 4999999;
  useMachine({a});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDDEVICE* d = qvdevSelected();
  // Of the six modes, the 8, 15 and 24-bit ones go for their depth and 800 by 600 goes for the
  // board. The two left keep the order of the machine's list.
  std::vector<std::string> names;
  for (int i = 0; i < d->modeCount; ++i) names.push_back(d->modes[i]->name);
  // The device renders 16 and 32 bits only.
  EXPECT_EQ(names, (std::vector<std::string>{"640x480(16bpp @ 60Hz)", "640x480(32bpp @ 60Hz)"}));
}

TEST_F(RecDevice, DeviceNamesAndChoice) {
  PLGFXRECADAPTER primary = plgfxRecDefaultAdapter();
  // Without a description the name ends after "Direct3D", with no brackets.
  primary.info.description[0] = 0;
  PLGFXRECADAPTER secondary = plgfxRecDefaultAdapter();
  secondary.info.primary = 0;
  snprintf(secondary.info.description, sizeof secondary.info.description, "Card B");
  memset(secondary.info.guid, 0x22, 16);
  secondary.deviceCount = 1;  // plain hardware device only
  PLGFXRECADAPTER noDevice = plgfxRecDefaultAdapter();
  noDevice.info.primary = 0;
  // The driver lists one device, and that one fails the texture requirement, so nothing of this
  // driver is left to enumerate.
  noDevice.devices[0].perspectiveTextures = 0;  // no usable device: the driver does not count
  noDevice.deviceCount = 1;
  PLGFXRECADAPTER multi = plgfxRecDefaultAdapter();
  multi.info.primary = 0;
  multi.info.multiMonitor = 1;
  snprintf(multi.info.description, sizeof multi.info.description, "Card C");
  useMachine({primary, secondary, noDevice, multi});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  int count = 0;
  d3dEnumerateDevices(&count);
  // Two devices from the primary, one from Card B, none from the unusable driver and two from Card
  // C.
  ASSERT_EQ(count, 5);
  uint8_t guid[16];
  // Indexes run through the adapters in machine order: 0 and 1 are the primary's devices, 2 is
  // Card B's only one.
  d3dGetDeviceGUID(2, guid);
  EXPECT_EQ(guid[0], 0x22);
  d3dGetDeviceGUID(0, guid);
  EXPECT_EQ(guid[0], 0xFF);
  EXPECT_STREQ(qvdevSelected()->name, "Primary Direct3D");
}

TEST_F(RecDevice, WithoutAPrimaryTheSecondaryIsChosen) {
  PLGFXRECADAPTER secondary = plgfxRecDefaultAdapter();
  secondary.info.primary = 0;
  snprintf(secondary.info.description, sizeof secondary.info.description, "Card B");
  useMachine({secondary});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  EXPECT_STREQ(qvdevSelected()->name, "Secondary Direct3D (Card B)");
}

// The same, with a settings file of the test's own under the game's key.
class RecDeviceSettings : public RecDevice {
 protected:
  // The folder has to be in the environment before the cached settings are dropped and the key is
  // opened, or the key would be read from somewhere else. The process id in its name keeps test
  // processes running side by side apart.
  void SetUp() override {
    dir = testing::TempDir() + "qvdev_settings_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    plregFlushCache();
    regResetForTests();
    ASSERT_EQ(regOpenAppKey("Torvane"), 1);
    RecDevice::SetUp();
  }
  void TearDown() override {
    // The device is shut down first, while the settings it was opened with still exist.
    RecDevice::TearDown();
    plregFlushCache();
    regResetForTests();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

// The stored device identifier chooses its device over the primary one; a value of another size
// matches nothing. A multimonitor driver's device, chosen so, is named for it.
TEST_F(RecDeviceSettings, ThePreferredVideoDeviceIsChosenByItsIdentifier) {
  PLGFXRECADAPTER primary = plgfxRecDefaultAdapter();
  snprintf(primary.info.description, sizeof primary.info.description, "Card A");
  PLGFXRECADAPTER secondary = plgfxRecDefaultAdapter();
  secondary.info.primary = 0;
  snprintf(secondary.info.description, sizeof secondary.info.description, "Card B");
  memset(secondary.info.guid, 0x22, 16);
  PLGFXRECADAPTER multi = plgfxRecDefaultAdapter();
  multi.info.primary = 0;
  multi.info.multiMonitor = 1;
  snprintf(multi.info.description, sizeof multi.info.description, "Card C");
  memset(multi.info.guid, 0x33, 16);
  // The case without a value has to stay first: later cases overwrite the stored identifier but
  // none deletes it. The 15-byte case holds the right bytes of Card B and still falls back to the
  // primary, as does 0x44, which no adapter carries.
  struct Case {
    uint8_t fill;
    uint32_t size;  // 0: no value
    const char* chosen;
  } cases[] = {
      {0, 0, "Primary Direct3D (Card A)"},
      {0x22, 16, "Secondary Direct3D (Card B)"},
      {0x33, 16, "MultiMon Direct3D (Card C)"},
      {0x22, 15, "Primary Direct3D (Card A)"},
      {0x44, 16, "Primary Direct3D (Card A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // A device is still open from the case before, and the choice is made only while opening.
    qvdevResetForTest();
    useMachine({primary, secondary, multi});
    uint8_t id[16];
    memset(id, c.fill, sizeof id);
    if (c.size) {
      ASSERT_EQ(regWriteBinary("Preferred Video Device", id, c.size), 1);
    }
    ASSERT_EQ(qvdevOpen(nullptr), 0);
    EXPECT_STREQ(qvdevSelected()->name, c.chosen);
  }
}

// "ForceSWTnL" set leaves the plain hardware devices only; a driver without one does not count.
TEST_F(RecDeviceSettings, ForcingSoftwareTransformsListsOnlyTheHardwareDevices) {
  PLGFXRECADAPTER tnlOnly = plgfxRecDefaultAdapter();
  tnlOnly.info.primary = 0;
  snprintf(tnlOnly.info.description, sizeof tnlOnly.info.description, "Card T");
  // Moves the last device, checked below to be the transform-and-lighting one, into the only slot
  // that stays listed.
  tnlOnly.devices[0] = tnlOnly.devices[tnlOnly.deviceCount - 1];
  tnlOnly.deviceCount = 1;
  ASSERT_EQ(tnlOnly.devices[0].kind, PLGFX_DEVICE_TNLHAL);
  // A stored 0 counts as not forced, unlike "NoGamma", where the value does not matter.
  for (uint32_t force : {0u, 1u}) {
    SCOPED_TRACE(force);
    qvdevResetForTest();
    useMachine({plgfxRecDefaultAdapter(), tnlOnly});
    ASSERT_EQ(regWriteNumber("ForceSWTnL", &force), 1);
    ASSERT_EQ(qvdevOpen(nullptr), 0);
    int count = 0;
    d3dEnumerateDevices(&count);
    // Unforced, the default adapter gives two devices and Card T one. Forced, the default
    // adapter's plain device is the only one left, since Card T has none.
    EXPECT_EQ(count, force ? 1 : 3);
    EXPECT_EQ(qvdevSelected()->entry->kind, force ? PLGFX_DEVICE_HAL : PLGFX_DEVICE_TNLHAL);
  }
}

// "NoGamma" present with any value, even 0, sets no ramp.
TEST_F(RecDeviceSettings, NoGammaInTheSettingsSetsNoRamp) {
  const uint32_t zero = 0;
  // The first letter of the text picks what is stored: n writes a number, e an empty text, and
  // "absent" writes nothing.
  struct Case {
    const char* what;
    bool ramp;
  } cases[] = {{"absent", true}, {"number 0", false}, {"empty text", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvdevResetForTest();
    // Removes the value left by the case before; the key then has to be opened again before
    // anything can be written under it.
    regDeleteKey("Torvane");
    regResetForTests();
    ASSERT_EQ(regOpenAppKey("Torvane"), 1);
    if (c.what[0] == 'n') {
      ASSERT_EQ(regWriteNumber("NoGamma", &zero), 1);
    } else if (c.what[0] == 'e') {
      ASSERT_EQ(regWriteString("NoGamma", ""), 1);
    }
    plgfxRecClear();
    ASSERT_EQ(qvdevOpen(nullptr), 0);
    EXPECT_EQ(plgfxRecCountPrefix("SetGammaRamp"), c.ramp ? 1 : 0);
    // With the setting present the gamma control is not even asked for.
    EXPECT_EQ(plgfxRecCountPrefix("GetGammaControl"), c.ramp ? 1 : 0);
  }
}

TEST_F(RecDevice, NextLowerModeFollowsTheListOrder) {
  useMachine({adapterWithModes({{640, 480, 16, 60}, {800, 600, 16, 60}, {800, 600, 32, 60}})});
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDMODE* start = find(800, 600, 32, 0);
  ASSERT_NE(start, nullptr);
  // The step-down starts from the current mode, so the one found is made current first.
  qvdevMakeCurrent(start);
  ASSERT_EQ(d3dNextLowerMode(), 1);
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  // The 640 by 480 mode is taken although 800 by 600 at 16 bits is nearer in size: the choice goes
  // by list position and depth, not by resolution.
  EXPECT_EQ(modeText(m), "640x480x16 full");
  // The mode stepped away from is marked unusable, which keeps later steps from coming back to it.
  EXPECT_EQ(start->usable, 0);
}

// Stands in for the device's answer to a surface creation: every windowed attempt fails, whatever
// its size, and full screen works.
int32_t failWindowed(int, int, int, int windowed, int) { return windowed ? PLGFX_ERR_WRONGMEMORY : PLGFX_OK; }

TEST_F(RecDevice, WindowedFailuresStepDownThenFallBackToThePreferredModeFullScreen) {
  useMachine({adapterWithModes({{640, 480, 32, 60}, {800, 600, 32, 60}})});
  // Installed before the open, since the attempts under test are made by the open itself.
  plgfxRecSetSurfaceHook(&failWindowed);
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_EQ(modeText(m), "640x480x32 full");
  std::vector<std::string> creates;
  // Only the two kinds of call that show the order of attempts are kept, so other logged calls
  // cannot disturb the comparison.
  for (int i = 0; i < plgfxRecCount(); ++i) {
    std::string l = plgfxRecLine(i);
    if (l.rfind("CreateSurfaces", 0) == 0 || l.rfind("SetCooperativeLevel", 0) == 0) creates.push_back(l);
  }
  // The step-down takes any usable mode of a depth not above the current one, even a larger one.
  EXPECT_EQ(creates, (std::vector<std::string>{"SetCooperativeLevel normal",
                                                "CreateSurfaces 640x480x32 windowed video -> -9",
                                                "CreateSurfaces 800x600x32 windowed video -> -9",
                                                "SetCooperativeLevel fullscreen",
                                                "CreateSurfaces 640x480x32 fullscreen video -> 0"}));
  // Every mode is usable again after the fall-back.
  VIDDEVICE* d = qvdevSelected();
  for (int i = 0; i < d->modeCount; ++i) EXPECT_EQ(d->modes[i]->usable, 1);
}

// Refuses every size from 800 wide up, so among the usual sizes only 640 by 480 can succeed.
int32_t failLarge(int w, int, int, int, int) { return w >= 800 ? PLGFX_ERR_OUTOFVIDEOMEMORY : PLGFX_OK; }

TEST_F(RecDevice, FullScreenStepsDownThroughModes) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  // Set after the open, which must succeed with the default mode before the change to a larger one
  // is tried.
  plgfxRecSetSurfaceHook(&failLarge);
  VIDMODE* big = find(1024, 768, 32, 0);
  ASSERT_NE(big, nullptr);
  plgfxRecClear();
  // Returns 0 even though the requested mode was not reached, so a caller has to ask qvdevGetMode
  // what it got.
  ASSERT_EQ(qvdevSetMode(big), 0);
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_EQ(modeText(m), "640x480x32 full");
  // One for each attempt: 1024 by 768 and 800 by 600 fail at their surfaces, 640 by 480 holds.
  EXPECT_EQ(plgfxRecCountPrefix("SetDisplayMode"), 3);
  EXPECT_TRUE(plgfxRecHas("SetDisplayMode 800x600x32@60"));
  // Vertex buffers are made anew once for the whole change, not once for each mode tried.
  EXPECT_EQ(g_recreate, 1);
}

int32_t failAll(int, int, int, int, int) { return PLGFX_ERR_OUTOFVIDEOMEMORY; }

TEST_F(RecDevice, NoUsableFullScreenModeIsFatal) {
  // The block runs in a child process, so the hook it sets does not reach later tests.
  EXPECT_EXIT(
      {
        plgfxRecSetSurfaceHook(&failAll);
        qvdevOpen(nullptr);
      },
      testing::ExitedWithCode(255), "Couldn't find a suitable display mode");
}

// The depths the driver asked for, in order. Both the array and the count stop at 8.
int g_zTried[8], g_zCount = 0;
// Refuses 32 bits and accepts anything else, so a case that starts at 32 also shows which depth is
// tried next.
int32_t recordZ(int bits) {
  if (g_zCount < 8) g_zTried[g_zCount++] = bits;
  return bits == 32 ? PLGFX_ERR_OUTOFVIDEOMEMORY : PLGFX_OK;
}

TEST_F(RecDevice, ZBufferDepthFollowsTheBackBufferOnTwoVendors) {
  // In the first case 32 is refused and 24 accepted, giving {32, 24}. In the second 24 is not
  // offered, so 16 follows at once. The third offers 32 too, but a 16-bit back buffer asks for 16
  // alone.
  struct Case {
    uint32_t vendor;
    int bpp;
    uint32_t zFormats;
    std::vector<int> tried;
  } cases[] = {
      {0x10DE, 32, PLGFX_DEPTH16 | PLGFX_DEPTH24 | PLGFX_DEPTH32, {32, 24}},  // out of memory steps down
      {0x12D2, 32, PLGFX_DEPTH16 | PLGFX_DEPTH32, {32, 16}},                  // no 24-bit format: skipped
      {0x10DE, 16, PLGFX_DEPTH16 | PLGFX_DEPTH32, {16}},
      {0x1002, 32, PLGFX_DEPTH16 | PLGFX_DEPTH32, {16}},  // other vendors: "Z Mode", missing here: 16 bits
  };
  for (const Case& c : cases) {
    qvdevResetForTest();
    PLGFXRECADAPTER a = adapterWithModes({{640, 480, c.bpp, 60}});
    a.info.vendorId = c.vendor;
    // The desktop takes the depth of the only mode, so the windowed default finds it and the back
    // buffer has the depth under test.
    a.info.desktopBpp = c.bpp;
    // Set on every device of the adapter, so the case holds whichever of them is chosen.
    for (int i = 0; i < a.deviceCount; ++i) a.devices[i].zFormats = c.zFormats;
    useMachine({a});
    g_zCount = 0;
    plgfxRecSetZBufferHook(&recordZ);
    ASSERT_EQ(qvdevOpen(nullptr), 0);
    EXPECT_EQ(std::vector<int>(g_zTried, g_zTried + g_zCount), c.tried) << std::hex << c.vendor << " " << c.bpp;
  }
}

TEST_F(RecDevice, NoZFormatIsFatal) {
  EXPECT_EXIT(
      {
        PLGFXRECADAPTER a = plgfxRecDefaultAdapter();
        for (int i = 0; i < a.deviceCount; ++i) a.devices[i].zFormats = 0;
        plgfxRecSetMachine(&a, 1);
        qvdevOpen(nullptr);
      },
      testing::ExitedWithCode(255), "no z-buffer support detected");
}

TEST_F(RecDevice, InjectedLossSkipsFramesThenRestoresOnce) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  EXPECT_EQ(qvdevCheck(), 1);
  // Two checks report the loss; the third finds the display back and restores.
  plgfxInjectDeviceLoss(2);
  plgfxRecClear();
  EXPECT_EQ(qvdevCheck(), 0);  // the loss is seen
  EXPECT_EQ(qvdevCheck(), 0);  // still lost: the frame is skipped
  EXPECT_EQ(plgfxRecCountPrefix("RestoreSurfaces"), 0);
  EXPECT_EQ(qvdevCheck(), 1);  // back: surfaces, vertex buffers and textures restored
  EXPECT_EQ(qvdevCheck(), 1);
  // The fourth check finds nothing lost and must not restore again, so each count stays at one.
  EXPECT_EQ(plgfxRecCountPrefix("RestoreSurfaces"), 1);
  EXPECT_EQ(g_restoreVb, 1);
  EXPECT_EQ(g_restoreTex, 1);
  EXPECT_EQ(plgfxLostSurfaces(), 0);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  // After the restore a scene begins normally, with no further recovery asked of the caller.
  d3dvpSetRenderInfo(screen);
  EXPECT_EQ(d3dBeginScene(), 1);
  d3dEndScene();
}

TEST_F(RecDevice, SceneBeginRestoresLostSurfacesAndResendsStates) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  plgfxInjectDeviceLoss(0);  // surfaces lost, the display already back
  // Opening the device has already sent the states once, so the count is compared with its value
  // from before the scene.
  int before = g_resetStates;
  EXPECT_EQ(d3dBeginScene(), 1);
  EXPECT_EQ(g_resetStates, before + 1);
  // The log was not cleared after the open, so this counts from SetUp on.
  EXPECT_EQ(plgfxRecCountPrefix("RestoreSurfaces"), 3);
  d3dEndScene();
  plgfxInjectDeviceLoss(1);  // the display is still taken: no scene
  // The failed begin opened no scene, so no d3dEndScene follows it.
  EXPECT_EQ(d3dBeginScene(), 0);
}

TEST_F(RecDevice, ClearRules) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  plgfxRecClear();
  d3dClear(1, 1, 0xFF112233);  // 2-D: any flags clear the colour only
  d3dClear(1, 0, 0xFF112233);
  d3dClear(2, 1, 0xFF112233);
  d3dClear(2, 2, 0xFF112233);
  d3dClear(2, 3, 0xFF112233);
  d3dClear(2, 4, 0xFF112233);
  // Six calls leave four lines: flags 0 in 2-D and flags 4 in 3-D send nothing. For 3-D, flag 1
  // clears the depth and flag 2 the colour, while the device's own bits are the other way round,
  // so flags 1 are logged as "Clear 2" and flags 2 as "Clear 1".
  std::vector<std::string> lines;
  for (int i = 0; i < plgfxRecCount(); ++i) lines.push_back(plgfxRecLine(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"Clear 1 FF112233 0 0", "Clear 2 00000000 1 0", "Clear 1 FF112233 0 0",
                                              "Clear 3 FF112233 1 0"}));
}

TEST_F(RecDevice, RenderTargets) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  // The second field is the surface's kind, and d3dvpSetRenderInfo goes by it: 1 is the back
  // buffer, 2 no target, 4 a texture.
  BLTMGRSURFACE screen = {PLGFX_TARGET_BACKBUFFER, 1, 0, 640, 480, 32, 0, nullptr};
  BLTMGRSURFACE none = {0, 2, 0, 0, 0, 0, 0, nullptr};
  BLTMGRSURFACE tex = {plgfxCreateRenderTexture(64, 64), 4, 0, 64, 64, 32, 0, nullptr};
  ASSERT_NE(tex.surface, 0u);
  plgfxRecClear();
  d3dvpSetRenderInfo(&screen);  // already the target: nothing sent
  d3dvpSetRenderInfo(&tex);
  d3dPresent();                 // not the back buffer: nothing shown
  d3dvpSetRenderInfo(&none);
  d3dvpSetRenderInfo(&screen);
  d3dPresent();
  std::vector<std::string> lines;
  for (int i = 0; i < plgfxRecCount(); ++i) lines.push_back(plgfxRecLine(i));
  // Five target and present calls before the return to the screen and after it shrink to four
  // lines: setting the current target again and presenting with a texture as target are both
  // dropped.
  EXPECT_EQ(lines, (std::vector<std::string>{"SetRenderTarget " + std::to_string(tex.surface), "SetRenderTarget 0",
                                              "SetRenderTarget 1", "Present"}));
  BLTMGRSURFACE bad = {0, 3, 0, 0, 0, 0, 0, nullptr};
  // Kind 3 is none of the kinds that can be drawn to, and it ends the program rather than being
  // ignored.
  EXPECT_EXIT(d3dvpSetRenderInfo(&bad), testing::ExitedWithCode(255), "neither back buffer nor texture");
}

TEST_F(RecDevice, TheScreenLocksIntoItsRecordAndUnlocksClearingIt) {
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  bltLockScreen(screen);
  ASSERT_NE(screen->pixels, nullptr);
  // A 32-bit row of 640 pixels takes 640 * 4 = 2560 bytes.
  EXPECT_EQ(screen->pitch, 640 * 4);
  static_cast<uint32_t*>(screen->pixels)[5] = 0x00ABCDEF;
  bltUnlockScreen(screen);
  EXPECT_EQ(screen->pixels, nullptr);
  EXPECT_EQ(screen->pitch, 0);
  // Locked a second time to show that the value written before the unlock reached the surface and
  // not only the mapped memory.
  bltLockScreen(screen);
  EXPECT_EQ(static_cast<uint32_t*>(screen->pixels)[5], 0x00ABCDEFu);
  bltUnlockScreen(screen);
  // A lock and an unlock have to pair up; one unlock too many is fatal.
  EXPECT_EXIT(bltUnlockScreen(screen), testing::ExitedWithCode(255), "Back buffer surface UnLock failed");
}

TEST(GammaRamp, AnchorsAndShape) {
  uint16_t r[256], g[256], b[256];
  d3dGammaRamp(r, g, b);
  EXPECT_EQ(r[47], 0);
  EXPECT_GT(r[48], 0);
  EXPECT_EQ(g[31], 0);
  EXPECT_EQ(b[47], 0);
  EXPECT_EQ((std::vector<int>{r[128], g[128], b[128]}), (std::vector<int>{11264, 11520, 11264}));
  // In steps of 256 these are 127, 127 and 128. At 128 they were 44, 45 and 44, far below a
  // straight line, and the last entries reach 238, 249 and 240 rather than the full 255.
  EXPECT_EQ((std::vector<int>{r[192], g[192], b[192]}), (std::vector<int>{32512, 32512, 32768}));
  EXPECT_EQ((std::vector<int>{r[255], g[255], b[255]}), (std::vector<int>{60928, 63744, 61440}));
  for (int i = 0; i < 256; ++i) {
    // The low byte stays zero, so every entry is a whole multiple of 256.
    EXPECT_EQ(r[i] % 256, 0);
    EXPECT_EQ(g[i] % 256, 0);
    EXPECT_EQ(b[i] % 256, 0);
    // The first entry has none before it to compare with. From there on no channel may fall.
    if (i) {
      EXPECT_TRUE(r[i] >= r[i - 1] && g[i] >= g[i - 1] && b[i] >= b[i - 1]) << i;
    }
  }
}

double g_now = 0;
// Time moves only when the test changes g_now, so frame times are exact and do not depend on the
// machine's speed.
double fakeClock() { return g_now; }

TEST(FrameClock, FirstFrameIsZeroNoClampAndTheRateWindow) {
  qvSetPerfClock(&fakeClock);
  qvResetFrameClockForTest();
  g_now = 100.0;
  Video_EndFrame();
  EXPECT_EQ(qvGetFrameTime(), 0.0f);
  g_now += 30.0;  // a long pause is one long frame
  // Second frame end: the 30 seconds come through whole, with no upper limit on a frame's time.
  Video_EndFrame();
  EXPECT_FLOAT_EQ(qvGetFrameTime(), 30.0f);
  EXPECT_EQ(qvGetFrameRate(), 0.0f);
  // Frame ends 3 to 10 at 50 per second: the rate is first set at the 11th frame end.
  for (int i = 3; i <= 10; ++i) {
    g_now += 0.02;
    Video_EndFrame();
  }
  EXPECT_EQ(qvGetFrameRate(), 0.0f);
  g_now += 0.02;
  Video_EndFrame();
  // From the 1st to the 11th end lie ten frames, one of 30 seconds and nine of 0.02, so the rate
  // is 10 / 30.18, about 0.33.
  EXPECT_NEAR(qvGetFrameRate(), 10.0 / (30.0 + 9 * 0.02), 1e-3);
  // Refreshed every eleven frame ends from then on.
  for (int i = 12; i <= 21; ++i) {
    g_now += 0.1;
    Video_EndFrame();
  }
  // Taken at the 21st end, when the old rate must still stand although ten frames have passed at
  // the new speed. The 22nd brings the refresh, and 0.1 seconds a frame gives 10.
  float before = qvGetFrameRate();
  g_now += 0.1;
  Video_EndFrame();
  EXPECT_NEAR(before, 10.0 / (30.0 + 9 * 0.02), 1e-3);
  EXPECT_NEAR(qvGetFrameRate(), 10.0, 1e-3);
  // Takes the test's clock out again, so that later tests in this process do not run on a time
  // that stands still.
  qvSetPerfClock(nullptr);
}

TEST(DeviceManager, ErrorTextsAndTheDummyDriver) {
  plgfxSetBackend(PLGFX_BACKEND_REC);
  qvdevResetForTest();
  EXPECT_STREQ(qvInterpretErrorCode(46), "ERROR 46 (error interpretation is only available in debug builds).\n");
  // Codes from 256 up are reported with 256 taken off: 259 reads as 3, and 348 below becomes 92,
  // which is no known error and therefore fatal.
  EXPECT_STREQ(qvInterpretErrorCode(256 + 3), "ERROR 3 (error interpretation is only available in debug builds).\n");
  EXPECT_EXIT(qvInterpretErrorCode(348), testing::ExitedWithCode(255), "Invalid/unknown error code : 92");
  // Before a device exists every slot can be called; the check refuses frames.
  EXPECT_EQ(qvdevCheck(), 0);
  EXPECT_EQ(qvdevSetWireFrame(1), 0);
  // Even with no device the mode pointer is filled in, with a placeholder mode, so callers can
  // read through it.
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_STREQ(m->name, "Dummy mode");
  EXPECT_EQ(qvdevClose(), 3);
}

TEST(IndexPool, AllocReleaseGrow) {
  D3DPOOL* pool = nullptr;
  ASSERT_EQ(d3dPoolCreate(2, &pool), 0);
  // Preset to 9, an index this pool cannot hand out, so a call that leaves its result untouched is
  // noticed.
  uint32_t a = 9, b = 9, c = 9;
  EXPECT_EQ(d3dPoolAlloc(pool, &a), 1);
  EXPECT_EQ(d3dPoolAlloc(pool, &b), 1);
  EXPECT_EQ((std::vector<uint32_t>{a, b}), (std::vector<uint32_t>{0, 1}));
  // Both slots are taken, and a full pool refuses rather than growing by itself. Alloc and release
  // answer 1 for success, while create and grow answer 0 for success and an error code otherwise.
  EXPECT_EQ(d3dPoolAlloc(pool, &c), 0);
  EXPECT_EQ(d3dPoolRelease(pool, 0), 1);
  EXPECT_EQ(d3dPoolRelease(pool, 0), 0);  // twice: refused
  // Index 7 lies beyond the capacity of 2.
  EXPECT_EQ(d3dPoolRelease(pool, 7), 0);
  // The number is the new total capacity, not the amount to add. Index 1 stays allocated through
  // it.
  EXPECT_EQ(d3dPoolGrow(4, pool), 0);
  EXPECT_EQ(d3dPoolCapacity(pool), 4u);
  // The freed node went to the end of the free list, the new ones after it in index order.
  EXPECT_EQ(d3dPoolAlloc(pool, &c), 1);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(d3dPoolAlloc(pool, &c), 1);
  // The free list was 0, 2, 3 after growing, so 2 follows 0; 1 is still in use.
  EXPECT_EQ(c, 2u);
  // Without a pool, growing reports error 35 and the capacity reads as 0.
  EXPECT_EQ(d3dPoolGrow(8, nullptr), 35);
  EXPECT_EQ(d3dPoolCapacity(nullptr), 0u);
  d3dPoolFree(pool);
  EXPECT_EQ(d3dAlloc(0), nullptr);
}
}  // namespace
