// FreeType faces, fontconfig matching and the Windows-1251 map.
#include "platform/font/plfont.h"
#include "platform/font/plcp1251.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

FT_Library g_lib = nullptr;

FT_Library library() {
  if (!g_lib && FT_Init_FreeType(&g_lib) != 0) g_lib = nullptr;
  return g_lib;
}

// The file fontconfig chooses for a family name; "" when none.
std::string matchFile(const char* name, int weight, int italic) {
  std::string out;
  if (!FcInit()) return out;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcPatternAddInteger(pat, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The faces must carry Cyrillic.
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, 0x0416);
  FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    out = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return out;
}

int32_t px(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

// The face's ascender and descender in font units, and their sum (the cell in font units).
void cellUnits(FT_Face face, long* ascender, long* descender) {
  *ascender = face->ascender;
  *descender = -face->descender;
  if (*ascender + *descender <= 0) {
    *ascender = face->units_per_EM;
    *descender = 0;
  }
}

// Sizes the face for a Windows height: the em itself, or the em whose cell is the height.
bool setHeight(FT_Face face, int height) {
  if (height < 0) return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height)) == 0;
  long asc = 0, desc = 0;
  cellUnits(face, &asc, &desc);
  const long long em26 = (static_cast<long long>(height) * 64 * face->units_per_EM + (asc + desc) / 2) / (asc + desc);
  // At 72 dots per inch a point is a pixel.
  return em26 > 0 && FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em26), 72, 72) == 0;
}

int32_t atLeastOne(int32_t v) { return v < 1 ? 1 : v; }

}  // namespace

struct PLFONT {
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  std::string file;
  bool emboldenSynth = false, slantSynth = false;
  int cellHeight = 0;  // the cell asked for; 0 when the em was
  std::vector<uint8_t> grey;
  // Glyph indices by character, looked up once: a font's kerning is read for every pair of its
  // characters, some fifty thousand pairs.
  std::unordered_map<uint32_t, FT_UInt> glyphIndex;
};

uint32_t plfontCp1251ToUnicode(uint8_t b) { return plCp1251ToUnicode(b); }

PLFONT* plfontOpen(const void* data, size_t size, const char* faceName, int height, int weight, int italic) {
  FT_Library lib = library();
  if (!lib || height == 0 || height > 4096 || height < -4096) return nullptr;
  auto* f = new PLFONT;
  FT_Error err;
  if (data) {
    const auto* p = static_cast<const uint8_t*>(data);
    f->bytes.assign(p, p + size);
    err = FT_New_Memory_Face(lib, f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0, &f->face);
  } else {
    f->file = matchFile(faceName ? faceName : "", weight, italic);
    err = f->file.empty() ? 1 : FT_New_Face(lib, f->file.c_str(), 0, &f->face);
  }
  if (err || !f->face || !FT_IS_SCALABLE(f->face) || !setHeight(f->face, height)) {
    if (f->face) FT_Done_Face(f->face);
    delete f;
    return nullptr;
  }
  FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
  f->cellHeight = height > 0 ? height : 0;
  f->emboldenSynth = weight >= 700 && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
  f->slantSynth = italic && !(f->face->style_flags & FT_STYLE_FLAG_ITALIC);
  return f;
}

void plfontClose(PLFONT* f) {
  if (!f) return;
  FT_Done_Face(f->face);
  delete f;
}

void plfontGetMetrics(const PLFONT* f, PLFONTMETRICS* out) {
  FT_Face face = f->face;
  const FT_Size_Metrics& m = face->size->metrics;
  if (f->cellHeight > 0) {
    // The cell asked for, shared between ascent and descent as the face shares its own.
    long asc = 0, desc = 0;
    cellUnits(face, &asc, &desc);
    out->ascent = static_cast<int32_t>((static_cast<long long>(f->cellHeight) * asc + (asc + desc) / 2) / (asc + desc));
    out->descent = f->cellHeight - out->ascent;
  } else {
    out->ascent = px(m.ascender);
    out->descent = px(-m.descender);
  }
  out->height = out->ascent + out->descent;
  const FT_Fixed ys = m.y_scale;
  // FreeType gives the underline's centre, below the baseline when negative.
  out->underlineThickness = atLeastOne(px(FT_MulFix(face->underline_thickness, ys)));
  const FT_Pos centre = -FT_MulFix(face->underline_position, ys);
  out->underlineTop = atLeastOne(px(centre) - out->underlineThickness / 2);
  // The strike-out where the face puts it; a face without that table strikes through the middle
  // of its lower-case letters.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFFu && os2->yStrikeoutSize > 0 && os2->yStrikeoutPosition > 0) {
    out->strikeThickness = atLeastOne(px(FT_MulFix(os2->yStrikeoutSize, ys)));
    out->strikeTop = px(FT_MulFix(os2->yStrikeoutPosition, ys));
  } else {
    const FT_Pos xHeight = os2 && os2->version != 0xFFFFu && os2->version >= 2 && os2->sxHeight > 0
                               ? FT_MulFix(os2->sxHeight, ys)
                               : m.ascender / 2;
    out->strikeThickness = out->underlineThickness;
    out->strikeTop = px(xHeight / 2) + out->strikeThickness / 2;
  }
  out->strikeTop = atLeastOne(out->strikeTop);
}

int plfontRenderGlyph(PLFONT* f, uint32_t cp, PLGLYPH* out) {
  *out = PLGLYPH{};
  const FT_UInt index = cp ? FT_Get_Char_Index(f->face, cp) : 0;
  if (index == 0) return 0;
  if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) return 0;
  FT_GlyphSlot slot = f->face->glyph;
  if (f->slantSynth) FT_GlyphSlot_Oblique(slot);
  if (f->emboldenSynth) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return 0;
  const FT_Bitmap& bm = slot->bitmap;
  out->width = static_cast<int32_t>(bm.width);
  out->height = static_cast<int32_t>(bm.rows);
  out->pitch = out->width;
  f->grey.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
  for (int32_t y = 0; y < out->height; ++y) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    if (bm.pitch < 0) src = bm.buffer + static_cast<ptrdiff_t>(out->height - 1 - y) * (-bm.pitch);
    memcpy(&f->grey[static_cast<size_t>(y) * static_cast<size_t>(out->width)], src, static_cast<size_t>(out->width));
  }
  out->grey = f->grey.data();
  out->top = slot->bitmap_top;
  const int32_t advance = px(slot->advance.x);
  out->a = slot->bitmap_left;
  out->b = out->width;
  out->c = advance - out->a - out->b;
  return 1;
}

int32_t plfontKerning(PLFONT* f, uint32_t left, uint32_t right) {
  if (!FT_HAS_KERNING(f->face)) return 0;
  FT_Vector k = {};
  const auto index = [f](uint32_t c) {
    auto [it, added] = f->glyphIndex.try_emplace(c, 0);
    if (added) it->second = FT_Get_Char_Index(f->face, c);
    return it->second;
  };
  const FT_UInt l = index(left), r = index(right);
  if (!l || !r || FT_Get_Kerning(f->face, l, r, FT_KERNING_DEFAULT, &k)) return 0;
  return px(k.x);
}

const char* plfontFileName(const PLFONT* f) { return f->file.c_str(); }
