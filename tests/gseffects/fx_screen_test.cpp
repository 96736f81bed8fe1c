// Screen-space triangles on the recording device: formats, index lists and material references.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "gamelibs/gseffects/fx.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;

namespace {

std::vector<std::string> draws() {
  std::vector<std::string> out;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    if (strncmp(plgfxRecLine(i), "DrawIndexedPrimitive ", 21) == 0) out.emplace_back(plgfxRecLine(i));
  }
  return out;
}

using FxScreenTest = FxDeviceTest;

}  // namespace

TEST_F(FxScreenTest, FlatRectIsTwoUntexturedTrianglesAndGivesTheLineMaterialBack) {
  MATERIAL line = nullptr;
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  uint32_t before = line->refs;
  DrawFlatRect(0xFF00FF00u, 10, 20, 30, 0);  // height 0: degenerate, still drawn
  DrawFlatRectAt(1, 2, 3, 4, 0x80FFFFFFu);
  EXPECT_EQ(draws(), (std::vector<std::string>(4, "DrawIndexedPrimitive 4 044 3 3")));
  EXPECT_EQ(line->refs, before) << "each draw releases the reference it took";
  qvmatRelease(line);
}

TEST_F(FxScreenTest, MaterialTriangleFormatFollowsTheMaterial) {
  MATERIAL line = nullptr;
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  uint32_t fvf = 0;
  ASSERT_EQ(qvmatGetFVFFlags(line, &fvf), 1);
  ASSERT_EQ(fvf & 0x100u, 0u) << "the line material has no texture coordinates";
  FXSCREENVERT a{0, 0, 0.5f, 0.5f, 0xFFFFFFFFu}, b{10, 0, 1, 0, 0xFFFFFFFFu}, c{0, 10, 0, 1, 0xFFFFFFFFu};
  DrawMatTriangle(&a, &b, &c, line);
  EXPECT_EQ(draws(), (std::vector<std::string>{"DrawIndexedPrimitive 4 044 3 3"}));
  qvmatRelease(line);
}
