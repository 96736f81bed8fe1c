// The TrueType font object: sharing by key, metrics, measuring, kerning and the drawn quads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"
#include "engine/qvfonts/ttfont.h"
#include "engine/qvio/qvfs.h"
#include "platform/font/plfont.h"

namespace fs = std::filesystem;

namespace {

// Every test gets a data folder of its own for faces shipped with the game.
class DataFolder : public testing::Environment {
 public:
  void SetUp() override {
    base = testing::TempDir() + "qvfonts_ttf_" + std::to_string(getpid());
    fs::remove_all(base);
    fs::create_directories(base + "/data");
    setenv("QENAPPDATA", (base + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    qvfsInit("");
    // Names below the data folder are looked up in lower case on disk.
    qvfsSetDataDir((base + "/data").c_str(), "");
  }
  void TearDown() override {
    qvfsShutdown();
    fs::remove_all(base);
  }
  std::string base;
};
DataFolder* g_data = static_cast<DataFolder*>(testing::AddGlobalTestEnvironment(new DataFolder));

LOGFONT desc(const char* face, int32_t height, int32_t weight = 400) {
  LOGFONT d{};
  d.height = height;
  d.weight = weight;
  snprintf(d.faceName, sizeof d.faceName, "%s", face);
  return d;
}

TTFont* make(const LOGFONT& d) {
  IFont* f = nullptr;
  EXPECT_EQ(TTFontCreate(&f, &d), QVFONT_OK);
  return static_cast<TTFont*>(f);
}

TEST(TTFontKey, StyleLettersAndSharing) {
  LOGFONT d = desc("Arial", -20);
  EXPECT_EQ(TTFont::MakeKey(&d), "Arial__-20_400");
  d.italic = d.strikeOut = 1;
  EXPECT_EQ(TTFont::MakeKey(&d), "Arial_IS_-20_400");
  d.underline = 1;
  EXPECT_EQ(TTFont::MakeKey(&d), "Arial_IUS_-20_400");
  const int before = ttfontMapSize();
  TTFont* a = make(desc("Arial", -20));
  TTFont* b = make(desc("Arial", -20));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refs, 2u);
  TTFont* c = make(desc("Arial", -21));
  EXPECT_NE(a, c);
  EXPECT_EQ(ttfontMapSize(), before + 2);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(a->Release(), 1u);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(ttfontMapSize(), before);
}

class TTFontArial : public testing::Test {
 protected:
  void SetUp() override { font = make(desc("Arial", -20)); }
  void TearDown() override { font->Release(); }
  int32_t width(const char* s) {
    FONTRECT r{};
    EXPECT_EQ(font->GetTextRect(s, &r), QVFONT_OK);
    EXPECT_EQ(r.bottom, static_cast<int32_t>(font->cellHeight));
    return r.right;
  }
  TTFont* font = nullptr;
};

TEST_F(TTFontArial, MetricsAndMeasures) {
  ASSERT_TRUE(font->built);
  int32_t line = 0, asc = 0;
  font->GetLineHeight(&line);
  font->GetAscent(&asc);
  EXPECT_EQ(line, 20);
  EXPECT_GT(asc, 12);
  EXPECT_EQ(width(""), 0);
  EXPECT_GT(width("A"), 5);
  // Cyrillic in Windows-1251: the capital Zhe and small ya.
  EXPECT_GT(width("\xC6\xFF"), width("A"));
  // Codes without glyphs measure nothing.
  EXPECT_EQ(width("\x7F\x80\x9F\xBF\x01"), 0);
  EXPECT_EQ(width("A\x85" "A"), 2 * width("A"));
  font->SetScale(2.0f);
  font->GetLineHeight(&line);
  EXPECT_EQ(line, 40);
  font->SetScale(1.0f);
}

TEST_F(TTFontArial, KerningTabsAndLongStrings) {
  // The face has an "AV" pair: the second glyph starts earlier than the sum of widths.
  ASSERT_NE(font->kerning.count('A' + 'V' * 65536u), 0u);
  font->DrawText(0, 0, "AV");
  ASSERT_EQ(font->lastQuads[0].size(), 8u);
  const float kernedV = font->lastQuads[0][4].x;
  font->DrawText(0, 0, "A\x7FV");  // a byte without a glyph breaks the pair
  EXPECT_LT(kernedV, font->lastQuads[0][4].x);
  // Half-pixel rule and the tab stop.
  const uint32_t tabs[2] = {100, 200};
  font->SetTabStops(tabs, 2);
  font->DrawText(10, 5, "\tA");
  EXPECT_EQ(font->lastQuads[0][0].x, 99.5f);
  EXPECT_EQ(font->lastQuads[0][0].y, 4.5f);
  font->DrawText(300, 0, "\tA");  // no stop beyond x
  EXPECT_EQ(font->lastQuads[0][0].x, 299.5f);
  // 300 characters lay out 300 quads without overflowing anything.
  const std::string many(300, 'e');
  EXPECT_EQ(font->DrawText(0, 0, many.c_str()), QVFONT_OK);
  EXPECT_EQ(font->lastQuads[font->glyphs[static_cast<unsigned char>('e')].page].size(), 1200u);
}

// The alpha of a glyph's cell pixel, from the top-left of the cell.
uint32_t cellAlpha(const TTFont* f, int code, int col, int row) {
  const GLYPH& g = f->glyphs[code];
  const GLYPHPAGE& page = f->pages[g.page];
  const int x = static_cast<int>(g.left * static_cast<float>(page.width) + 0.5f) + col;
  const int y = static_cast<int>(g.top * static_cast<float>(page.height) + 0.5f) + row;
  return page.pixels[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] >> 24;
}
// The rows of a glyph's cell with ink.
std::vector<int> inkRows(const TTFont* f, int code) {
  std::vector<int> rows;
  for (int r = 0; r < static_cast<int>(f->cellHeight); ++r) {
    for (int c = 0; c < static_cast<int>(f->glyphs[code].width); ++c) {
      if (cellAlpha(f, code, c, r) > 128) {
        rows.push_back(r);
        break;
      }
    }
  }
  return rows;
}
// The rows inked across the whole width of a glyph's cell.
std::vector<int> ruledRows(const TTFont* f, int code) {
  std::vector<int> rows;
  for (int r = 0; r < static_cast<int>(f->cellHeight); ++r) {
    bool all = f->glyphs[code].width > 0;
    for (int c = 0; c < static_cast<int>(f->glyphs[code].width) && all; ++c) all = cellAlpha(f, code, c, r) > 128;
    if (all) rows.push_back(r);
  }
  return rows;
}

TEST(TTFontHeights, APositiveHeightIsTheCellANegativeOneTheEm) {
  for (int h : {16, 20, 22}) {
    SCOPED_TRACE(h);
    TTFont* cell = make(desc("Arial", h));
    TTFont* em = make(desc("Arial", -h));
    ASSERT_TRUE(cell->built && em->built);
    // The cell is the height asked for, so rows of that height hold their text.
    EXPECT_EQ(cell->cellHeight, static_cast<uint32_t>(h));
    EXPECT_EQ(cell->ascent + cell->descent, h);
    int32_t line = 0;
    cell->GetLineHeight(&line);
    EXPECT_EQ(line, h);
    FONTRECT r{};
    cell->GetTextRect("Hg", &r);
    EXPECT_EQ(r.bottom, h);
    // The em of the same number is larger: its cell is taller and its capitals too.
    EXPECT_GT(em->cellHeight, static_cast<uint32_t>(h));
    EXPECT_LT(inkRows(cell, 'H').size(), inkRows(em, 'H').size());
    EXPECT_LT(cell->glyphs[static_cast<unsigned char>('H')].width, em->glyphs[static_cast<unsigned char>('H')].width);
    cell->Release();
    em->Release();
  }
}

TEST(TTFontStyles, UnderlineAndStrikeOutAreDrawnThroughEveryCell) {
  LOGFONT d = desc("Arial", -24);
  TTFont* plain = make(d);
  d.underline = 1;
  TTFont* under = make(d);
  d.underline = 0;
  d.strikeOut = 1;
  TTFont* struck = make(d);
  d.underline = 1;
  TTFont* both = make(d);
  ASSERT_TRUE(plain->built && under->built && struck->built && both->built);
  const int baseline = plain->ascent;
  // A blank has no ink of its own: what it shows is the rule.
  EXPECT_TRUE(inkRows(plain, ' ').empty());
  EXPECT_TRUE(ruledRows(plain, 'H').empty());
  const std::vector<int> u = ruledRows(under, ' '), s = ruledRows(struck, ' ');
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(inkRows(under, ' '), u);
  EXPECT_EQ(inkRows(struck, ' '), s);
  // The underline lies below the baseline inside the cell, the strike-out above it, through the
  // lower half of the capitals.
  EXPECT_GE(u.front(), baseline);
  EXPECT_LT(u.back(), static_cast<int>(under->cellHeight));
  EXPECT_LT(s.back(), baseline);
  EXPECT_GT(s.front(), baseline / 2);
  // Letters carry the rules across their whole cell, and both styles draw both.
  EXPECT_EQ(ruledRows(under, 'H'), u);
  std::vector<int> expected = s;
  expected.insert(expected.end(), u.begin(), u.end());
  EXPECT_EQ(ruledRows(both, ' '), expected);
  for (TTFont* f : {plain, under, struck, both}) f->Release();
}

TEST(TTFontFaces, NamesThatLeaveTheDataFolderAreRefused) {
  for (const char* face : {"../etc/x", "a/b", "c:\\x", ""}) {
    TTFont* f = make(desc(face, -20));
    EXPECT_FALSE(f->built) << face;
    FONTRECT r{};
    f->GetTextRect("abc", &r);
    EXPECT_EQ(r.right, 0) << face;
    f->DrawText(0, 0, "abc");
    EXPECT_TRUE(f->lastQuads.empty());
    f->Release();
  }
  // A face file in the data folder wins over the system's faces.
  PLFONT* sys = plfontOpen(nullptr, 0, "DejaVu Sans", 20, 400, 0);
  ASSERT_NE(sys, nullptr);
  fs::copy_file(plfontFileName(sys), g_data->base + "/data/shipped face.ttf");
  plfontClose(sys);
  ASSERT_GT(qvfsFileSize("Shipped Face.ttf"), 0) << "the data folder's face is seen";
  TTFont* shipped = make(desc("Shipped Face", -20));
  EXPECT_TRUE(shipped->built);
  shipped->Release();
  TTFont* digital = make(desc("Digital Readout Thick Upright", -24));
  EXPECT_TRUE(digital->built);
  digital->Release();
  // An emptied or damaged face file: the system's face draws, and the trace names the file.
  for (const std::string bytes : {"", "not a font at all"}) {
    std::ofstream(g_data->base + "/data/broken face.ttf", std::ios::binary | std::ios::trunc) << bytes;
    testing::internal::CaptureStderr();
    TTFont* broken = make(desc("Broken Face", -20));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(broken->built) << bytes;
    EXPECT_NE(trace.find("Broken Face.ttf holds no font"), std::string::npos) << trace;
    broken->Release();
  }
}

}  // namespace
