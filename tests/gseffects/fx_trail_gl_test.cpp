// The sample set's exhaust smoke on the OpenGL device, headless and unlit as the race draws its
// effects: the trail laid behind a frame that crosses the view is soft grey-brown smoke through
// which the ground shows, wider and fainter the older it is, and its puffs show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxtrail.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {
namespace fs = std::filesystem;

int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// What covers a pixel, from the same drawing over black and over white: over black it shows
// a * smoke, over white a * smoke + (1 - a) * 255.
struct Cover {
  float alpha = 0;
  float rgb[3] = {};
};
Cover coverAt(uint32_t overBlack, uint32_t overWhite) {
  Cover c;
  float a = 0;
  for (int k = 0; k < 3; ++k)
    a += 1.0f - static_cast<float>(channel(overWhite, 16 - 8 * k) - channel(overBlack, 16 - 8 * k)) / 255.0f;
  c.alpha = std::clamp(a / 3.0f, 0.0f, 1.0f);
  for (int k = 0; k < 3; ++k)
    c.rgb[k] = c.alpha > 0.0f ? static_cast<float>(channel(overBlack, 16 - 8 * k)) / c.alpha : 0.0f;
  return c;
}

class FxTrailGl : public testing::Test {
 protected:
  std::string base;
  PLHWND window = nullptr;
  SCENE* scene = nullptr;
  VIEWPORT* vp = nullptr;
  BLTMGRSURFACE* screen = nullptr;
  void SetUp() override {
    base = testing::TempDir() + "fxtrail_gl_" + std::to_string(getpid());
    fs::remove_all(base);
    const std::string cmd =
        std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_DATA_SOURCE + " " + base + " >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    setenv("QENAPPDATA", base.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
    qvfsShutdown();
    qvfsInit("Torvane.xfs");
    window = gltest::openDevice("FxTrailGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(qvmatInit(64), 1);
    scene = qvscnCreate();
    fxSetScene(scene);
    // The effects read their scripts, materials and pictures below "fxdata\", as the race loads them.
    qvfsSetDataDir(base.c_str(), "fxdata\\");
    ASSERT_EQ(fxInitEffects(256000), 1);
    qvfsSetDataDir(base.c_str(), "");
    const QVRECT full{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &full, scene);
    qvvpEnableClear(vp, 3);
    qvvpSetLightMode(vp, 0);
    qvdevGetScreenSurface(&screen);
  }
  void TearDown() override {
    if (vp) qvvpDestroy(vp);
    fxShutdownEffects();
    fxSetScene(nullptr);
    if (scene) qvscnDestroy(scene);
    qvmatShutdown();
    gltest::closeDevice(window, "FxTrailGlTest");
    qvfsShutdown();
    fs::remove_all(base);
  }
  TestPixels draw(uint32_t clear, void (*render)()) {
    qvvpSetClearColour(vp, clear);
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp), 1);
    render();
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    return px;
  }
};

// The exhaust's effect on a frame 700 units ahead of the camera, crossing the view to the right at
// 600 units a second for a second, seen from the trail's side as a chase camera above it would.
TEST_F(FxTrailGl, TheExhaustLaysSoftGreyBrownSmokeThatWidensAndFades) {
  CRD* exhaust = crdCreate(qvscnGetRootCrd(scene));
  VEC3 at{-300, 0, 700};
  qvcrdSetPosition(exhaust, nullptr, &at);
  ASSERT_NE(fxStartNamedEffectOnObject(exhaust, nullptr, "EXHAUST"), nullptr);
  for (int f = 0; f < 50; ++f) {
    at.x += 12.0f;
    qvcrdSetPosition(exhaust, nullptr, &at);
    fxUpdateEffects(0.02f);
  }
  ASSERT_NE(fxFirstTrailSeg(), nullptr);
  ASSERT_NE(fxFirstTrailParticle(), nullptr);

  const TestPixels black = draw(0xFF000000u, fxRenderEffects), white = draw(0xFFFFFFFFu, fxRenderEffects);
  constexpr float kCovered = 0.03f;
  int left = 640, right = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (coverAt(black.at(x, y), white.at(x, y)).alpha > kCovered)
        left = std::min(left, x), right = std::max(right, x);
  ASSERT_GT(right - left, 200) << "the trail along the frame's path";

  // A column through the young smoke near the pipe and one through the old smoke near the tail:
  // its rows covered, and the densest cover.
  struct Column {
    int rows = 0;
    float densest = 0;
  };
  auto column = [&](int x) {
    Column c;
    for (int y = 0; y < 480; ++y) {
      const float a = coverAt(black.at(x, y), white.at(x, y)).alpha;
      c.rows += a > kCovered;
      c.densest = std::max(c.densest, a);
    }
    return c;
  };
  const int span = right - left;
  const Column young = column(right - span / 6), old = column(left + span / 6);
  EXPECT_GT(old.rows, young.rows * 3 / 2)
      << "it widens: " << young.rows << " rows near the pipe, " << old.rows << " at the tail";
  EXPECT_LT(old.densest, young.densest) << "it fades";
  EXPECT_GT(young.densest, 0.25f) << "it shows";
  EXPECT_LT(young.densest, 0.85f) << "the ground shows through it";

  // Its colour, where it is dense enough to tell: a light grey-brown, neither white nor coloured.
  int told = 0, greyBrown = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = left; x <= right; ++x) {
      const Cover c = coverAt(black.at(x, y), white.at(x, y));
      if (c.alpha < 0.2f) continue;
      ++told;
      const float r = c.rgb[0], g = c.rgb[1], b = c.rgb[2], level = (r + g + b) / 3.0f;
      greyBrown += r >= g - 4.0f && g >= b - 4.0f && r - b > 12.0f && r - b < 60.0f && level > 110.0f && level < 205.0f;
    }
  ASSERT_GT(told, 100);
  EXPECT_GT(greyBrown, told * 9 / 10) << greyBrown << " of " << told;

  // The puffs alone.
  const TestPixels puffs = draw(0xFF000000u, [] { DrawTrailParts(); });
  int lit = 0;
  for (uint32_t v : puffs.px) lit += (v & 0xFFFFFFu) != 0;
  EXPECT_GT(lit, 500) << "the puffs show";
}

}  // namespace
