// The blit manager's plain-memory copies and stretches between records of exactly sized blocks,
// so that a read or write past a surface shows under ASan.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "engine/qvtexture/bltmgr.h"

namespace {

// A 32-bit surface whose pixel (x, y) is y * 256 + x + 1.
BLTMGRSURFACE* make(int w, int h, bool fill) {
  auto* px = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(w * h * 4)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = fill ? static_cast<uint32_t>(y * 256 + x + 1) : 0;
      memcpy(px + (y * w + x) * 4, &v, 4);
    }
  BLTDESC d{w, h, 0, 32, px};
  BLTMGRSURFACE* s = nullptr;
  EXPECT_EQ(bltCreateSurface(&d, &s), BLT_OK);
  return s;
}

uint32_t at(const BLTMGRSURFACE* s, int x, int y) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  return v;
}

TEST(Blt, CopyAndStretchPickNearestPixelsInsideTheSource) {
  BLTMGRSURFACE* src = make(2, 1, true);
  BLTMGRSURFACE* big = make(7, 3, false);
  // Enlarging more than twice: the last columns and rows round to the source's last ones.
  BLTRECT s{0, 0, 2, 1}, d{0, 0, 7, 3};
  EXPECT_EQ(bltStretchSysSys(big, &d, src, &s), BLT_OK);
  EXPECT_EQ(at(big, 0, 0), 1u);
  EXPECT_EQ(at(big, 6, 2), 2u);
  // Same sizes copy the rectangle where it is asked to go.
  BLTMGRSURFACE* small = make(3, 3, true);
  BLTRECT s1{1, 1, 2, 2}, d1{4, 0, 2, 2};
  EXPECT_EQ(bltStretchSysSys(big, &d1, small, &s1), BLT_OK);
  EXPECT_EQ(at(big, 4, 0), 256u + 2);
  EXPECT_EQ(at(big, 5, 1), 512u + 3);
  EXPECT_EQ(at(big, 3, 0), 2u) << "left of the copy keeps the stretch";
  bltDestroySurface(src);
  bltDestroySurface(big);
  bltDestroySurface(small);
}

TEST(Blt, EmptyOrOutsideRectanglesDrawNothing) {
  BLTMGRSURFACE* src = make(4, 4, true);
  BLTMGRSURFACE* dst = make(4, 4, false);
  struct Case {
    const char* what;
    BLTRECT d, s;
    int result;
  };
  const Case cases[] = {
      {"empty destination", {0, 0, 0, 0}, {0, 0, 4, 4}, BLT_OK},
      {"zero-high destination", {0, 0, 3, 0}, {0, 0, 4, 4}, BLT_OK},
      {"destination past the right edge", {2, 0, 4, 4}, {0, 0, 2, 2}, BLT_E_BADRECT},
      {"source past the bottom", {0, 0, 2, 2}, {0, 3, 2, 2}, BLT_E_BADRECT},
      {"negative source", {0, 0, 2, 2}, {-1, 0, 2, 2}, BLT_E_BADRECT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bltStretchSysSys(dst, &c.d, src, &c.s), c.result) << c.what;
    EXPECT_EQ(at(dst, 0, 0), 0u) << c.what;
  }
  bltDestroySurface(src);
  bltDestroySurface(dst);
}

int g_blits = 0;
int countBlit(BLTMGRSURFACE*, const BLTRECT*, BLTMGRSURFACE*, const BLTRECT*) { return ++g_blits, 0; }

TEST(Blt, OnePixelWideOrHighSourcesAreNotBlitted) {
  bltSetHooks(countBlit, nullptr, nullptr);
  BLTRECT d{0, 0, 8, 8};
  const BLTRECT sources[] = {{0, 0, 1, 8}, {0, 0, 8, 1}, {0, 0, 2, 2}};
  for (const BLTRECT& s : sources) bltBlit(nullptr, &d, nullptr, &s);
  EXPECT_EQ(g_blits, 1);
  bltSetNullHooks();
  BLTDESC desc{3, 1, 0, 16, static_cast<uint8_t*>(GetMem(6))};
  EXPECT_EQ(bltCreateSurface(&desc, nullptr), BLT_E_NULLOUT);
  FreeMem(desc.pixels);
}

}  // namespace
