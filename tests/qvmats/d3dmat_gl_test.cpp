// Materials on the OpenGL device, headless: what the state words of a selection do to real pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"

namespace {
intptr_t proc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

struct Vtx {
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;

class GlMaterial : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(plwinInit());
    plgfxSetBackend(PLGFX_BACKEND_GL);
    plwinRegisterClass("MatGlTest", &proc, 0);
    window = plwinCreateWindow(0, "MatGlTest", "mat", WS_CAPTION, 640, 480);
    ASSERT_NE(window, nullptr);
    d3dUseDriver();
    qvdevResetForTest();
    qvmatInstallDeviceHooks();
    ASSERT_EQ(qvdevOpen(window), 0);
    ASSERT_EQ(qvmatInit(16), 1);
  }
  static void TearDownTestSuite() {
    qvmatShutdown();
    qvdevResetForTest();
    plwinDestroyWindow(window);
    plwinUnregisterClass("MatGlTest");
    plwinShutdown();
  }
  // A quad over the left half of the screen in one colour, drawn with the material over a clear.
  TestPixels draw(MATERIAL m, uint32_t clear, uint32_t colour) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, clear, 1.0f, 0);
    MATERIAL none = nullptr;
    qvmatGetDefault(&none);
    qvmatSelect(none, nullptr);  // so that the material under test is applied afresh
    qvmatRelease(none);
    EXPECT_EQ(qvmatSelect(m, nullptr), 1);
    const Vtx v[4] = {{0, 0, 0.5f, 1, colour}, {320, 0, 0.5f, 1, colour}, {320, 480, 0.5f, 1, colour},
                      {0, 480, 0.5f, 1, colour}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(d3dDrawIndexedTriList(kFvf, v, 4, idx, 6));
    d3dEndScene();
    return testReadBackBuffer(screen);
  }
  static PLHWND window;
};
PLHWND GlMaterial::window = nullptr;

int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// Blending by vertex alpha over a blue clear: source × a + destination × (1 − a), or added.
TEST_F(GlMaterial, BlendedMaterialsMixWithWhatIsBehind) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t colour;
    int red, blue;  // expected at the quad, ±3
  } cases[] = {
      {"half", QVMAT_TYPE_SEMITRANS, 0x80FF0000u, 128, 127},
      {"quarter", QVMAT_TYPE_SEMITRANS, 0x40FF0000u, 64, 191},
      {"additive", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_ADDITIVE, 0x80FF0000u, 128, 255},
      {"opaque", 0, 0x80FF0000u, 255, 0},  // not drawn blended: alpha is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MATDESCRIPTION d{c.name, c.type | QVMAT_TYPE_NOLIGHT, 0, 0};
    MATERIAL m = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &m), 1);
    TestPixels px = draw(m, 0xFF0000FFu, c.colour);
    uint32_t in = px.at(100, 240), out = px.at(500, 240);
    EXPECT_NEAR(channel(in, 16), c.red, 3);
    EXPECT_NEAR(channel(in, 0), c.blue, 3);
    EXPECT_EQ(out, 0x0000FFu);
    qvmatRelease(m);
  }
}

// Blended materials also test alpha (greater than 1): fully transparent fragments are dropped.
TEST_F(GlMaterial, BlendedMaterialsTestAlphaAgainstOne) {
  MATDESCRIPTION d{"glass", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOLIGHT, 0, 0};
  MATERIAL m = nullptr;
  ASSERT_EQ(qvmatCreate(&d, &m), 1);
  TestPixels px = draw(m, 0xFF0000FFu, 0x00FF0000u);
  EXPECT_EQ(px.at(100, 240), 0x0000FFu);
  uint32_t test = 0, func = 0, ref = 9;
  plgfxGetRenderState(PLGFX_RS_ALPHATESTENABLE, &test);
  plgfxGetRenderState(PLGFX_RS_ALPHAFUNC, &func);
  plgfxGetRenderState(PLGFX_RS_ALPHAREF, &ref);
  EXPECT_EQ(test, 1u);
  EXPECT_EQ(func, static_cast<uint32_t>(PLGFX_CMP_GREATER));
  EXPECT_EQ(ref, 1u);
  qvmatRelease(m);
}
}  // namespace
