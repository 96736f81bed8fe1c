// The face layer against the Debian faces scripts/install-deps installs.
#include <gtest/gtest.h>

#include <string>

#include "platform/font/plfont.h"

namespace {

// A byte the table gives no character maps to 0, as 0x98 does, so callers can tell it from a
// mapped byte.
TEST(PlFont, Cp1251MapsCyrillicAndPunctuation) {
  struct {
    uint8_t byte;
    uint32_t cp;
  } cases[] = {{'A', 'A'}, {0xC0, 0x0410}, {0xFF, 0x044F}, {0xA8, 0x0401}, {0xB8, 0x0451},
               {0x80, 0x0402}, {0x88, 0x20AC}, {0x98, 0}, {0xB9, 0x2116}, {0xA0, 0x00A0}};
  // The cast makes a failure print the byte as a number, since a uint8_t streams as a character.
  for (const auto& c : cases) EXPECT_EQ(plfontCp1251ToUnicode(c.byte), c.cp) << int(c.byte);
}

TEST(PlFont, ArialResolvesToAFaceWithCyrillicAndKerning) {
  PLFONT* f = plfontOpen(nullptr, 0, "Arial", 20, 400, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(std::string(plfontFileName(f)), "");
  PLFONTMETRICS m = {};
  plfontGetMetrics(f, &m);
  EXPECT_GT(m.ascent, 10);
  EXPECT_GT(m.descent, 0);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  PLGLYPH g = {};
  ASSERT_EQ(plfontRenderGlyph(f, 0x0416, &g), 1);  // Cyrillic Zhe
  EXPECT_GT(g.width, 0);
  EXPECT_GT(g.height, 0);
  int ink = 0;
  // Reads the glyph as width * height bytes with no padding between rows, and counts those over
  // half coverage.
  for (int i = 0; i < g.width * g.height; ++i) ink += g.grey[i] > 128;
  EXPECT_GT(ink, 10);
  // Neither code point has a glyph in the face, and the call reports that with 0.
  EXPECT_EQ(plfontRenderGlyph(f, 0, &g), 0);
  EXPECT_EQ(plfontRenderGlyph(f, 0x10FFFD, &g), 0);
  // The slants of A and V let the pair close up, hence a negative adjustment.
  EXPECT_LT(plfontKerning(f, 'A', 'V'), 0);
  EXPECT_EQ(plfontKerning(f, 'A', 'A'), 0);
  plfontClose(f);
}

TEST(PlFont, BadInputMakesNoFace) {
  const unsigned char junk[64] = {1, 2, 3};
  EXPECT_EQ(plfontOpen(junk, sizeof junk, "x", 20, 400, 0), nullptr);
  EXPECT_EQ(plfontOpen(junk, 0, "x", 20, 400, 0), nullptr);
  EXPECT_EQ(plfontOpen(nullptr, 0, "Arial", 0, 400, 0), nullptr);
}

}  // namespace
