// The TrueType font object: glyphs of the Windows-1251 range rasterised once into glyph pages,
// strings measured from the glyph widths and drawn as screen-space quads.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"
#include "engine/qvtexture/qvtex.h"

struct PLFONT;
struct VERTEXBUFFER;
struct MATREC;
struct BitmapTexSource;

struct GLYPH {
  int32_t leftOverhang, rightOverhang;
  uint32_t width;  // abcA + abcB + abcC plus both overhangs
  uint32_t page;
  float left, top, right, bottom;  // texture coordinates of the glyph's cell
  uint32_t present;
  uint8_t code;
};

// A glyph page: 32-bit pixels, white with the grey level as alpha, top row first.
struct GLYPHPAGE {
  int32_t width, height;
  std::vector<uint32_t> pixels;
  MATREC* material;         // null while no texture cache runs (the font measures, draws nothing)
  BitmapTexSource* source;  // the image the texture cache makes the page's texture from
  VERTEXBUFFER* vb;         // the page's quads of one draw
};

// A quad vertex of the pages: x, y, z, rhw, colour, u, v.
struct FONTVERTEX {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

class TTFont final : public IFont {
 public:
  TTFont(const LOGFONT* description, const std::string& key);
  uint32_t Release() override;
  int32_t SetLogFont(const LOGFONT* description) override;
  int32_t GetLogFont(LOGFONT* out) override;
  int32_t SetScale(float scale) override;
  int32_t GetScale(float* out) override;
  int32_t SetColour(uint32_t argb) override;
  int32_t GetColour(uint32_t* out) override;
  int32_t SetSpacing(int32_t spacing) override;
  int32_t GetSpacing(int32_t* out) override;
  int32_t GetLineHeight(int32_t* out) override;
  int32_t GetBaseline(int32_t* out) override;
  int32_t GetAscent(int32_t* out) override;
  int32_t DrawText(int32_t x, int32_t y, const char* text) override;
  int32_t ChooseFont(void* owner) override;
  int32_t GetTextRect(const char* text, FONTRECT* out) override;
  int32_t SetTabStops(const uint32_t* positions, uint32_t count) override;
  int32_t SetVerticalOffset(int32_t offset) override;

  // The key of a description: face, style letters, height and weight as text.
  static std::string MakeKey(const LOGFONT* description);

  uint32_t refs = 1;
  LOGFONT description{};
  int32_t ascent = 0, descent = 0, metricsHeight = 0;
  float scale = 1.0f;
  int32_t spacing = 0;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t cellHeight = 0;
  GLYPH glyphs[256]{};
  std::vector<GLYPHPAGE> pages;
  std::string key;
  std::map<uint32_t, int32_t> kerning;  // first + second × 65536
  std::vector<uint32_t> tabStops;
  int32_t verticalOffset = 0;
  int built = 0;  // the glyphs were built
  // The quads of the last DrawText, per page (what the pages' vertex buffers receive).
  std::vector<std::vector<FONTVERTEX>> lastQuads;

 private:
  ~TTFont() = default;
  int32_t BuildGlyphs();
  int32_t CreatePageMaterials();
  void FreePages();
};

// Pages of glyphs handed to the texture cache: the pixels are the source's own copy, kept for the
// font's life so that the cache can make the texture again after the device was lost.
struct BitmapTexSource final : TexSource {
  BitmapTexSource(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const char* name);
  int32_t GetImage(TEXIMAGEDESC* out) override;
  int32_t FreeImage() override;

  std::vector<uint32_t> pixels;
  int32_t width, height;
};

// The number of fonts in the font map (tests).
int ttfontMapSize();
