// Ranged values through the real parser, their draws, and the four-lane helpers.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvscene/qvscene.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;

namespace {

struct Read {
  FXRANGE range;
  std::string rest;  // the next word after the range
};

// Reads one range from a one-line script, with the scaled reader when scaled is set.
Read readOne(FxTest* /*unused*/, const std::string& dataDir, const std::string& text, int scaled) {
  {
    // The inner block closes the stream, so the script is flushed to disk before qvfsOpen reads it
    // back.
    std::ofstream out(dataDir + "/scripts/range.txt", std::ios::binary);
    out << text << "\n";
  }
  FSHANDLE f = qvfsOpen("scripts\\range.txt", 1);
  EXPECT_NE(f, 0u);
  PARSER* p = parOpen(f);
  // The readers take their words from the current line, so a line must be read in before either is
  // called.
  parReadLine(p);
  Read r{{0, 0, 0}, ""};
  if (scaled) {
    fxReadScaledRange(p, &r.range);
  } else {
    fxReadRange(p, &r.range);
  }
  // Taken straight after the range, this word shows where the reader stopped. "10 + 4 NEXT" must
  // leave NEXT unread, and a line that ends with the range gives an empty word.
  parNextToken(p);
  r.rest = p->token;
  parClose(p);
  qvfsClose(f);
  return r;
}

// The smallest and largest of many draws.
void drawSpan(const FXRANGE& r, float* lo, float* hi) {
  *lo = 1e30f;
  *hi = -1e30f;
  // A draw masks the generator with 0x7FFE, so it has 16384 possible values. Over a span of 4, as
  // in "10 +- 2", they lie about 0.00024 apart, and 40000 draws come well within the 1e-3 the test
  // allows at both ends.
  for (int i = 0; i < 40000; ++i) {
    float v = fxDrawRange(&r);
    if (v < *lo) *lo = v;
    if (v > *hi) *hi = v;
  }
}

}  // namespace

TEST_F(FxTest, RangeSyntaxAndTheSpanOfItsDraws) {
  struct Case {
    const char* text;
    int scaled;
    float worldScale;
    float lo, hi;
    const char* rest;
  } cases[] = {
      {"10 +- 2", 0, 1, 8, 12, ""},
      {"10 + 0", 0, 1, 10, 10, ""},
      {"10 - 4", 0, 1, 6, 10, ""},
      {"10 + 4 NEXT", 0, 1, 10, 14, "NEXT"},
      {"7 WORD", 0, 1, 7, 7, "WORD"},
      {"7", 0, 1, 7, 7, ""},
      {"5 +-", 0, 1, 5, 5, ""},  // sign without a number: spread 0
      {"3 +- 1", 0, 2, 2, 4, ""},
      {"3 +- 1", 1, 2, 4, 8, ""},
      {"3 NEXT", 1, 2, 6, 6, "NEXT"},
  };
  for (const auto& c : cases) {
    // Both readers run under the same scale, and only the scaled one may apply it: at scale 2, "3
    // +- 1" spans 2 to 4 when read plain and 4 to 8 when read scaled.
    fxSetWorldScale(c.worldScale);
    Read r = readOne(this, data, c.text, c.scaled);
    float lo, hi;
    drawSpan(r.range, &lo, &hi);
    EXPECT_NEAR(lo, c.lo, 1e-3) << c.text << " scaled " << c.scaled;
    EXPECT_NEAR(hi, c.hi, 1e-3) << c.text << " scaled " << c.scaled;
    EXPECT_EQ(r.rest, c.rest) << c.text;
  }
  // The world scale outlives the test body, so it goes back to 1 for whatever runs next.
  fxSetWorldScale(1.0f);
}

TEST_F(FxTest, DrawsFollowTheMaskedGeneratorExactly) {
  // The fields are base, spread and offset. The offset of -2 moves the start of the span below the
  // base, so the draws run from 8 to 12.
  FXRANGE r{10.0f, 2.0f * FX_SPREAD_TWO_SIDED, -2.0f};
  qvSrand(77);
  float first = fxDrawRange(&r);
  qvSrand(77);
  int raw = qvRand();
  // The mask drops the lowest bit of the raw number, so an odd number and the even one below it
  // give the same draw. The comparison is exact, so the order of the additions counts too.
  EXPECT_EQ(first, static_cast<float>(raw & 0x7FFE) * r.spread + r.offset + r.base);
  // With spread 0 the base comes back alone. The offset of 99 is there to show up if it were
  // added.
  FXRANGE fixed{3.0f, 0.0f, 99.0f};
  qvSrand(77);
  EXPECT_EQ(fxDrawRange(&fixed), 3.0f);
  EXPECT_EQ(qvRand(), raw) << "a fixed value draws no number";
}

TEST_F(FxTest, FourLaneMasksSinesAndBlend) {
  float a[4] = {1, 2, 3, 4}, b[4] = {1, 3, 2, 4}, o[4];
  // A lane that passes has all its bits set, which read as a float is a NaN and equals nothing,
  // not even itself. The masks are therefore compared as integers.
  uint32_t bits[4];
  fxVec4GTMask(o, a, b);
  memcpy(bits, o, sizeof bits);
  EXPECT_EQ(bits[0], 0u) << "equal lanes are not greater";
  EXPECT_EQ(bits[2], 0xFFFFFFFFu);
  fxVec4GEScalarMask(o, a, 2.0f);
  memcpy(bits, o, sizeof bits);
  EXPECT_EQ(bits[0], 0u);
  EXPECT_EQ(bits[1], 0xFFFFFFFFu) << "equal lanes pass";
  // The mask is both an input and the output here. An all-ones lane keeps the bits of a, so 4
  // stays 4, and a zero lane clears them to 0.
  fxVec4And(o, a, o);
  EXPECT_EQ(o[0], 0.0f);
  EXPECT_EQ(o[3], 4.0f);
  // Angles go to the nearest whole unit before the sine is taken: 16384.4 rounds down and 16383.6
  // rounds up, both to 16384.
  float angles[4] = {16384.4f, 16383.6f, -16384.0f, 1e30f};
  fxVec4SinAngle(o, angles);
  EXPECT_EQ(o[0], qvSin(16384));
  EXPECT_EQ(o[1], qvSin(16384));
  EXPECT_EQ(o[2], qvSin(-16384));
  // Each checked lane equals 1 + k * (half - 1), so k fades from 1 to the given value: 0.5 at k
  // 0.5 gives 0.75, k 0 gives 1 whatever the value, and k 1 gives the value itself.
  float half[4] = {0.5f, 0.5f, 0, 1}, k[4] = {0.5f, 0, 1, 1};
  fxVec4Blend(o, half, k);
  EXPECT_FLOAT_EQ(o[0], 0.75f);
  EXPECT_FLOAT_EQ(o[1], 1.0f);
  EXPECT_FLOAT_EQ(o[2], 0.0f);
  EXPECT_FLOAT_EQ(fxGetGridConstant(), -0.3f);
}

TEST_F(FxTest, LoadedMeshesTakeTheWorldScaleWhileTheLibraryStarts) {
  struct Case {
    float scale;
    float vertexX, boxMax, planeD;
  } cases[] = {{2.0f, 6.0f, 8.0f, 10.0f}, {1.0f, 3.0f, 4.0f, 5.0f}};
  for (const auto& c : cases) {
    BMF mesh{};
    mesh.vertices = {{3, -1, 0.5f, 1}};
    mesh.boxMax[0] = 4;
    mesh.boxMin[1] = -1;
    mesh.tris.resize(1);
    mesh.tris[0].d = 5;
    mesh.triCount = 1;
    mesh.groups.resize(1);
    mesh.groups[0].triCount = 1;
    fxSetWorldScale(c.scale);
    fxScaleLoadedBMF(&mesh);
    EXPECT_EQ(mesh.vertices[0].x, c.vertexX) << c.scale;
    EXPECT_EQ(mesh.vertices[0].w, 1.0f) << "only the position";
    EXPECT_EQ(mesh.boxMax[0], c.boxMax) << c.scale;
    EXPECT_EQ(mesh.boxMin[1], -c.scale);
    // A plane's distance is a length, so it grows with the vertices, from 5 to 10 at scale 2.
    EXPECT_EQ(mesh.tris[0].d, c.planeD) << c.scale;
  }
  fxSetWorldScale(1.0f);
  // The hook is in place only while the scripts load.
  BMFLOADHOOK before = bmfSetLoadHook(nullptr);
  init("");
  // Setting a hook returns the one it replaces. This call therefore puts the earlier hook back and
  // also shows that the start left none behind.
  EXPECT_EQ(bmfSetLoadHook(before), nullptr) << "put back after the start";
}

TEST_F(FxTest, TurnsGoAboutZThenXThenY) {
  SCENE* scene = qvscnCreate();
  CRD* crd = crdCreate(qvscnGetRootCrd(scene));
  // A full turn is 65536 units, so these are 22.5, 11.25 and about -4.2 degrees. Three different
  // angles make a swapped axis or order show in the matrix.
  fxRotateZXY(crd, 0x1000, 0x0800, -0x0300);
  MAT34 expect;
  qvMtxIdentity(&expect);
  qvMtxRotateLocalZ(&expect, 0x1000);
  qvMtxRotateLocalX(&expect, 0x0800);
  qvMtxRotateLocalY(&expect, -0x0300);
  const MAT34* got = qvcrdGetLocalMatrix(crd);
  const float* g = &got->x.x;
  const float* e = &expect.x.x;
  // The matrix is walked as twelve floats in a row, three axes and then the position.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(g[i], e[i], 1e-5) << i;
  qvscnDestroy(scene);
}
