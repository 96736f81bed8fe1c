// Text on the OpenGL device, headless: glyph pages become textures of the material system and the
// drawn strings land where the font's metrics put them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvfonts/ttfont.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace {
PLHWND g_window = nullptr;
std::string g_base;

class GlFont : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_base = testing::TempDir() + "qvfontgl_" + std::to_string(getpid());
    datafolder::open(g_base);
    g_window = gltest::openDevice("FontGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(g_window, nullptr);
    ASSERT_EQ(qvmatInit(16), 1);
    qvfontInitQuadIndices();
  }
  static void TearDownTestSuite() {
    qvmatShutdown();
    gltest::closeDevice(g_window, "FontGlTest");
    qvfsShutdown();
    std::filesystem::remove_all(g_base);
  }
  void SetUp() override {
    LOGFONT d{};
    d.height = -24;
    d.weight = 400;
    snprintf(d.faceName, sizeof d.faceName, "%s", "Arial");
    IFont* f = nullptr;
    ASSERT_EQ(TTFontCreate(&f, &d), QVFONT_OK);
    font = static_cast<TTFont*>(f);
    ASSERT_TRUE(font->built);
  }
  void TearDown() override { font->Release(); }

  // Draws the string at (x, y) in the font's colour over black and reads the frame back.
  TestPixels draw(int32_t x, int32_t y, const char* text, int32_t* result = nullptr) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    d3dvpSetRenderInfo(screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    const int32_t r = font->DrawText(x, y, text);
    if (result) *result = r;
    d3dEndScene();
    return testReadBackBuffer(screen);
  }
  static int lit(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 96 || ((rgb >> 8) & 0xFF) > 96 || (rgb & 0xFF) > 96; }
  TTFont* font = nullptr;
};

TEST_F(GlFont, LatinAndCyrillicGlyphsLandInTheirCells) {
  // "Ab", then capital Zhe and small ya in Windows-1251.
  const char* text = "Ab\xC6\xFF";
  TestPixels px = draw(100, 100, text);
  ASSERT_EQ(font->pages.size(), font->lastQuads.size());
  ASSERT_NE(font->pages[0].material, nullptr);
  const std::vector<FONTVERTEX>& q = font->lastQuads[0];
  ASSERT_EQ(q.size(), 16u);
  // Each glyph has ink inside its own quad, and nothing is drawn outside the string's cells.
  for (size_t g = 0; g < 4; ++g) {
    const int x0 = static_cast<int>(q[g * 4].x + 0.5f), x1 = static_cast<int>(q[g * 4 + 1].x + 0.5f);
    const int y0 = static_cast<int>(q[g * 4].y + 0.5f), y1 = static_cast<int>(q[g * 4 + 2].y + 0.5f);
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ink += lit(px.at(x, y));
    EXPECT_GT(ink, 10) << "glyph " << g;
  }
  const int left = static_cast<int>(q[0].x + 0.5f), right = static_cast<int>(q[13].x + 0.5f);
  const int top = 100, bottom = 100 + static_cast<int>(font->cellHeight);
  int stray = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (lit(px.at(x, y)) && (x < left || x >= right || y < top || y >= bottom)) ++stray;
  EXPECT_EQ(stray, 0);
  // The ink follows the page: a blank draws nothing at all.
  TestPixels blank = draw(100, 100, "   ");
  int any = 0;
  for (uint32_t v : blank.px) any += lit(v);
  EXPECT_EQ(any, 0);
}

TEST_F(GlFont, TheColourTintsTheGlyphsAndLongStringsDrawInChunks) {
  font->SetColour(0xFFFF0000u);
  TestPixels red = draw(20, 40, "HHHH");
  int reds = 0, others = 0;
  for (uint32_t v : red.px) {
    if (((v >> 16) & 0xFF) > 96) ++reds;
    if (((v >> 8) & 0xFF) > 8 || (v & 0xFF) > 8) ++others;
  }
  EXPECT_GT(reds, 40);
  EXPECT_EQ(others, 0);
  font->SetColour(0xFFFFFFFFu);
  // 300 characters: more than one draw of the shared index list, all of it reaching the screen.
  font->SetScale(0.25f);
  std::string line(300, 'l');
  int32_t result = -1;
  TestPixels px = draw(0, 200, line.c_str(), &result);
  EXPECT_EQ(result, QVFONT_OK);
  ASSERT_EQ(font->lastQuads[font->glyphs[static_cast<unsigned char>('l')].page].size(), 1200u);
  // The last glyph's quad, beyond the first 200 quads, has ink.
  const FONTVERTEX& last = font->lastQuads[font->glyphs[static_cast<unsigned char>('l')].page][1196];
  ASSERT_LT(last.x + 4, 640.0f);
  int ink = 0;
  for (int y = 200; y < 200 + static_cast<int>(font->cellHeight); ++y)
    for (int x = static_cast<int>(last.x); x < static_cast<int>(last.x) + 4; ++x) ink += lit(px.at(x, y));
  EXPECT_GT(ink, 0);
}

// A page keeps its top row first, as it was rasterised: a "T" is wide at the top, narrow below.
TEST_F(GlFont, GlyphsStayUpright) {
  TestPixels px = draw(200, 100, "T");
  const FONTVERTEX* q = &font->lastQuads[font->glyphs[static_cast<unsigned char>('T')].page][0];
  const int x0 = static_cast<int>(q[0].x + 0.5f), x1 = static_cast<int>(q[1].x + 0.5f);
  int rowInk[64] = {};
  int first = -1, last = -1;
  for (int r = 0; r < static_cast<int>(font->cellHeight) && r < 64; ++r) {
    for (int x = x0; x < x1; ++x) rowInk[r] += lit(px.at(x, 100 + r));
    if (rowInk[r]) {
      if (first < 0) first = r;
      last = r;
    }
  }
  ASSERT_GT(last, first + 4);
  // The bar is the first inked row; the stem's last row is much narrower.
  EXPECT_GT(rowInk[first], 2 * rowInk[last]);
}

// Pages are named apart from every other page and material, and leave the texture cache with
// their font.
TEST_F(GlFont, PagesAreCachedTexturesThatLeaveWithTheirFont) {
  TexCache* cache = qvmatGetTexCache();
  ASSERT_NE(cache, nullptr);
  const uint32_t before = cache->Count();
  LOGFONT d{};
  d.height = -13;
  d.weight = 700;
  snprintf(d.faceName, sizeof d.faceName, "%s", "Arial");
  IFont* f = nullptr;
  ASSERT_EQ(TTFontCreate(&f, &d), QVFONT_OK);
  auto* other = static_cast<TTFont*>(f);
  ASSERT_GE(other->pages.size(), 1u);
  EXPECT_EQ(cache->Count(), before + other->pages.size());
  char a[QVMAT_NAMELEN], b[QVMAT_NAMELEN];
  qvmatGetName(font->pages[0].material, a, sizeof a);
  qvmatGetName(other->pages[0].material, b, sizeof b);
  EXPECT_STRNE(a, b);
  other->Release();
  EXPECT_EQ(cache->Count(), before);
}

}  // namespace
