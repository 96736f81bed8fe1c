// Screen-space triangles on the recording device: the corners, colours and texture coordinates
// each call sends, its format and index list, and the material references.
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
    // The 21 characters include the space after the name, so a call whose name merely begins the
    // same way isn't counted.
    if (strncmp(plgfxRecLine(i), "DrawIndexedPrimitive ", 21) == 0) out.emplace_back(plgfxRecLine(i));
  }
  return out;
}

// What a draw sent, as text a failure shows whole: "x,y z rhw colour [u,v]" per vertex.
std::string sent(int back) {
  // Draws are counted backwards: 0 is the latest and 1 the one before it.
  uint32_t fvf = 0, count = 0;
  const auto* v = static_cast<const uint8_t*>(plgfxRecDrawVertices(back, &fvf, &count));
  if (!v) return "no draw";
  const bool textured = (fvf & 0x100u) != 0;
  // A vertex is four floats and a colour, 20 bytes, and a pair of texture coordinates adds 8. The
  // flag 0x100 in the vertex format tells which of the two layouts was sent.
  const size_t size = textured ? 28 : 20;
  std::string out;
  char text[128];
  for (uint32_t i = 0; i < count; ++i) {
    float f[4], uv[2] = {0, 0};
    uint32_t colour = 0;
    memcpy(f, v + i * size, sizeof f);
    memcpy(&colour, v + i * size + 16, sizeof colour);
    if (textured) memcpy(uv, v + i * size + 20, sizeof uv);
    // %g drops trailing zeros, so 1.0 prints as 1 and 700.25 stays whole, which keeps the expected
    // strings short and exact. The separator goes before every vertex but the first.
    snprintf(text, sizeof text, "%s%g,%g %g %g %08X", i ? " | " : "", static_cast<double>(f[0]),
             static_cast<double>(f[1]), static_cast<double>(f[2]), static_cast<double>(f[3]), colour);
    out += text;
    if (textured) {
      snprintf(text, sizeof text, " %g,%g", static_cast<double>(uv[0]), static_cast<double>(uv[1]));
      out += text;
    }
  }
  return out;
}

std::vector<uint16_t> lastIndices() {
  uint32_t n = 0;
  const uint16_t* i = plgfxRecLastIndices(&n);
  return std::vector<uint16_t>(i, i + n);
}

using FxScreenTest = FxDeviceTest;

}  // namespace

TEST_F(FxScreenTest, FlatRectIsTwoUntexturedTrianglesAndGivesTheLineMaterialBack) {
  MATERIAL line = nullptr;
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  // The count is read after this test has taken its own reference, so the draws must bring it back
  // to exactly this value.
  uint32_t before = line->refs;
  DrawFlatRect(0xFF00FF00u, 10, 20, 30, 0);  // height 0: degenerate, still drawn
  // Here the colour comes last, while DrawFlatRect takes it first. Both are integers, so the
  // compiler doesn't catch a mix-up.
  DrawFlatRectAt(1, 2, 3, 4, 0x80FFFFFFu);
  // Two rectangles of two triangles give four equal calls. In each, 4 is Direct3D's triangle list
  // and 044 the vertex format: a transformed position with a colour.
  EXPECT_EQ(draws(), (std::vector<std::string>(4, "DrawIndexedPrimitive 4 044 3 3")));
  EXPECT_EQ(line->refs, before) << "each draw releases the reference it took";
  qvmatRelease(line);
}

// Screen pixels as given: no projection, no 800 by 600 scaling, depth 0 and reciprocal w 1.
TEST_F(FxScreenTest, FlatCallsSendTheirCornersWithTheColour) {
  // The corners lie partly beyond 800 by 600 and have fractions, so any scaling, clipping or
  // rounding would change the text.
  const FXSCREENPOINT a{1.5f, 2.5f}, b{1000.0f, 2.0f}, c{3.0f, 700.25f};
  DrawFlatTriangle(&a, &b, &c, 0x80FF2040u);
  EXPECT_EQ(sent(0), "1.5,2.5 0 1 80FF2040 | 1000,2 0 1 80FF2040 | 3,700.25 0 1 80FF2040");
  EXPECT_EQ(lastIndices(), (std::vector<uint16_t>{0, 1, 2}));

  // The cases cover both argument orders, a rectangle of width 0 whose left and right corners
  // coincide, and one that starts left of the screen and reaches past 600. The corners must come
  // out unclipped.
  struct Case {
    bool at;  // DrawFlatRectAt's order of arguments
    int x, y, width, height;
    uint32_t colour;
    const char* first;
    const char* second;
  } cases[] = {
      {false, 10, 20, 30, 40, 0xFF00FF00u, "10,20 0 1 FF00FF00 | 40,20 0 1 FF00FF00 | 40,60 0 1 FF00FF00",
       "10,20 0 1 FF00FF00 | 40,60 0 1 FF00FF00 | 10,60 0 1 FF00FF00"},
      {true, 10, 20, 30, 40, 0x40102030u, "10,20 0 1 40102030 | 40,20 0 1 40102030 | 40,60 0 1 40102030",
       "10,20 0 1 40102030 | 40,60 0 1 40102030 | 10,60 0 1 40102030"},
      {false, 5, 6, 0, 7, 0xFFFFFFFFu, "5,6 0 1 FFFFFFFF | 5,6 0 1 FFFFFFFF | 5,13 0 1 FFFFFFFF",
       "5,6 0 1 FFFFFFFF | 5,13 0 1 FFFFFFFF | 5,13 0 1 FFFFFFFF"},
      {true, -4, 590, 8, 20, 0x01000000u, "-4,590 0 1 01000000 | 4,590 0 1 01000000 | 4,610 0 1 01000000",
       "-4,590 0 1 01000000 | 4,610 0 1 01000000 | -4,610 0 1 01000000"},
  };
  for (const Case& k : cases) {
    // The recorder is cleared for each case, so that the count of two draws belongs to this
    // rectangle alone.
    plgfxRecClear();
    if (k.at) DrawFlatRectAt(k.x, k.y, k.width, k.height, k.colour);
    else DrawFlatRect(k.colour, k.x, k.y, k.width, k.height);
    ASSERT_EQ(draws().size(), 2u);
    // The first triangle is top left, top right, bottom right, and the second is top left, bottom
    // right, bottom left. For 10,20 with size 30 by 40 they share the edge from 10,20 to 40,60.
    // The first was drawn earlier, so it is one step back.
    EXPECT_EQ(sent(1), k.first) << k.x << "," << k.y;
    EXPECT_EQ(sent(0), k.second) << k.x << "," << k.y;
    EXPECT_EQ(lastIndices(), (std::vector<uint16_t>{0, 1, 2}));
  }
}

TEST_F(FxScreenTest, MaterialTriangleFormatFollowsTheMaterial) {
  MATERIAL line = nullptr;
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  uint32_t fvf = 0;
  // This checks the ground the test stands on: if the line material had texture coordinates, the
  // format 044 expected below would prove nothing.
  ASSERT_EQ(qvmatGetFVFFlags(line, &fvf), 1);
  ASSERT_EQ(fvf & 0x100u, 0u) << "the line material has no texture coordinates";
  FXSCREENVERT a{0, 0, 0.5f, 0.5f, 0xFFFFFFFFu}, b{10, 0, 1, 0, 0xFFFFFFFFu}, c{0, 10, 0, 1, 0xFFFFFFFFu};
  DrawMatTriangle(&a, &b, &c, line);
  EXPECT_EQ(draws(), (std::vector<std::string>{"DrawIndexedPrimitive 4 044 3 3"}));
  qvmatRelease(line);
}

// Each vertex keeps its own colour; u and v go with a material that has a texture stage and are
// dropped without one, whatever was given.
TEST_F(FxScreenTest, MaterialTrianglesSendColoursAndTextureCoordinatesOnlyWhenTextured) {
  // The description asks for one stage, and the texture name set next fills it. The format check
  // that follows makes sure the pair has turned on texture coordinates before anything is drawn.
  MATDESCRIPTION d{"screenpic", 0, 1, 0};
  MATERIAL textured = nullptr;
  ASSERT_EQ(qvmatCreate(&d, &textured), 1);
  ASSERT_EQ(qvmatSetStageTexName(textured, 1, "screenpic"), 1);
  uint32_t fvf = 0;
  ASSERT_EQ(qvmatSelect(textured, &fvf), 1);
  ASSERT_NE(fvf & 0x100u, 0u) << "one stage with its texture: one pair of texture coordinates";
  MATERIAL line = nullptr;
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  const FXSCREENVERT a{12.5f, 30, 0.25f, 0.75f, 0xFF102030u}, b{640, 30, 1, 0, 0x80405060u},
      c{12.5f, 480, 0, 1, 0x00708090u};
  DrawMatTriangle(&a, &b, &c, textured);
  // 144 is the flat format 044 with the texture coordinate flag 100 added.
  EXPECT_EQ(draws(), (std::vector<std::string>{"DrawIndexedPrimitive 4 144 3 3"}));
  EXPECT_EQ(sent(0), "12.5,30 0 1 FF102030 0.25,0.75 | 640,30 0 1 80405060 1,0 | 12.5,480 0 1 00708090 0,1");
  EXPECT_EQ(lastIndices(), (std::vector<uint16_t>{0, 1, 2}));
  // The same three vertices go out again with the untextured material, so only the material can
  // account for the missing u and v.
  DrawMatTriangle(&a, &b, &c, line);
  EXPECT_EQ(sent(0), "12.5,30 0 1 FF102030 | 640,30 0 1 80405060 | 12.5,480 0 1 00708090");
  // Both materials were obtained by this test, so it gives back both references.
  qvmatRelease(line);
  qvmatRelease(textured);
}
