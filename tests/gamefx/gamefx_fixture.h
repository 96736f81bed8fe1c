// Test support of the track effects: the effects library's device fixture with a 2-D viewport
// made current over a given rectangle, and helpers for fatal texts.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/qvgrph/qvvp.h"
#include "game/gamefx/gamefx.h"
#include "tests/gseffects/fx_fixture.h"

namespace gfxtest {

class GameFxTest : public fxtest::FxDeviceTest {
 protected:
  VIEWPORT* vp = nullptr;
  void TearDown() override {
    endViewport();
    fadevbForgetSharedMaterial();
    fxtest::FxDeviceTest::TearDown();
  }
  // Opens a viewport of the type over the rectangle as the current one.
  void beginViewport(int type, const QVRECT& r) {
    d3dEndScene();
    vp = qvvpCreate(type, &r, nullptr);
    ASSERT_NE(vp, nullptr);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
    plgfxRecClear();
  }
  void endViewport() {
    if (!vp) return;
    qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(vp);
    vp = nullptr;
    ASSERT_EQ(d3dBeginScene(), 1);
  }
  MATERIAL makeMaterial(const char* name) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    EXPECT_EQ(qvmatCreate(&d, &m), 1);
    return m;
  }
};

}  // namespace gfxtest
