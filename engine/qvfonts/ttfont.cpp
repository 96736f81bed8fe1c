// The TrueType font object over the platform's font faces.
#include "engine/qvfonts/ttfont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/qvmat.h"
#include "platform/font/plfont.h"
#include "platform/gfx/plgfx.h"

namespace {

// Keyed by the whole description text, so two descriptions never share a font by accident.
std::map<std::string, TTFont*> g_fonts;

constexpr int kPageSize = 256;
constexpr int kMaxPages = 16;
constexpr int kQuadsPerDraw = 200;
constexpr uint32_t kFontFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | 0x100;
// Unlit, unfogged, blended by the texture's alpha; the one stage samples point by point.
constexpr uint32_t kPageType = 0x55, kPageStageFlags = 0x14;
// The page's alpha is the glyphs' coverage: the stage blends by it, or every cell would be a box.
constexpr uint32_t kBlendedAlpha = 1;

// Shared by every font, so that no two pages ever share a material or texture name.
int g_pageCounter = 0;

int32_t nearest(float f) { return static_cast<int32_t>(std::lround(f)); }

bool hasGlyph(int code) { return code >= 32 && !(code >= 127 && code <= 191); }

// A face name is a plain name: anything that could leave the data folder is refused.
bool safeFaceName(const char* name) {
  if (!name[0]) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  return strstr(name, "..") == nullptr;
}

// A face for names no Debian font carries.
const char* systemFace(const char* name) {
  // A seven-segment readout face is not packaged; a bold monospaced face keeps the digits even.
  if (strcmp(name, "Digital Readout Thick Upright") == 0) return "DejaVu Sans Mono:bold";
  return name;
}

PLFONT* openFace(const LOGFONT& d) {
  char face[sizeof d.faceName + 1];
  snprintf(face, sizeof face, "%.*s", static_cast<int>(sizeof d.faceName), d.faceName);
  if (!safeFaceName(face)) {
    QV_TRACE(2, "TTFont: face name '%s' refused", face);
    return nullptr;
  }
  // A positive height is the cell, a negative one the em; none at all is a 16-pixel em.
  const int height = d.height == 0 ? -16 : d.height;
  char file[64];
  snprintf(file, sizeof file, "%s.ttf", face);
  PLFONT* f = nullptr;
  const int size = qvfsFileSize(file);
  if (size > 0) {
    void* bytes = qvfsLoad(file, 0);
    if (bytes) {
      f = plfontOpen(bytes, static_cast<size_t>(size), face, height, d.weight, d.italic);
      qvfsUnloadAddr(bytes);
    }
  }
  // A face file that is there but gives no font is damaged data: the text still shows, in the
  // system's face, and the trace says which file was passed over.
  if (!f && size >= 0) QV_TRACE(0, "TTFont: %s holds no font it can read; the system's %s is used", file, systemFace(face));
  if (!f) f = plfontOpen(nullptr, 0, systemFace(face), height, d.weight, d.italic);
  return f;
}

}  // namespace

BitmapTexSource::BitmapTexSource(const std::vector<uint32_t>& p, int32_t w, int32_t h, const char* n)
    : pixels(p), width(w), height(h) {
  snprintf(name, sizeof name, "%s", n);
}

int32_t BitmapTexSource::GetImage(TEXIMAGEDESC* out) {
  if (pixels.empty() || width <= 0 || height <= 0) return QVTEX_E_FAIL;
  *out = TEXIMAGEDESC{};
  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(height);
  out->format = PLGFX_TEXFMT_A8R8G8B8;
  out->levels = 1;
  out->stage = 0;
  out->pixels[0] = reinterpret_cast<const uint8_t*>(pixels.data());
  out->pitch[0] = static_cast<size_t>(width) * 4u;
  return QVTEX_OK;
}

// The pixels stay for a later restore.
int32_t BitmapTexSource::FreeImage() { return QVTEX_OK; }

std::string TTFont::MakeKey(const LOGFONT* d) {
  char style[4] = {};
  int n = 0;
  if (d->italic) style[n++] = 'I';
  if (d->underline) style[n++] = 'U';
  if (d->strikeOut) style[n++] = 'S';
  char text[128];
  snprintf(text, sizeof text, "%.*s_%s_%d_%d", static_cast<int>(sizeof d->faceName), d->faceName, style,
           static_cast<int>(d->height), static_cast<int>(d->weight));
  return text;
}

int32_t TTFontCreate(IFont** out, const LOGFONT* description) {
  if (!out) return QVFONT_FAIL;
  *out = nullptr;
  LOGFONT d{};
  if (description) d = *description;
  else snprintf(d.faceName, sizeof d.faceName, "%s", "Arial");
  const std::string key = TTFont::MakeKey(&d);
  auto it = g_fonts.find(key);
  if (it != g_fonts.end()) {
    ++it->second->refs;
    *out = it->second;
    return QVFONT_OK;
  }
  *out = new TTFont(&d, key);
  return QVFONT_OK;
}

int ttfontMapSize() { return static_cast<int>(g_fonts.size()); }

TTFont::TTFont(const LOGFONT* d, const std::string& k) : description(*d), key(k) {
  description.quality = 4;
  description.charSet = 204;
  g_fonts[key] = this;
  // A failure leaves a font that draws and measures nothing.
  if (BuildGlyphs() != QVFONT_OK) QV_TRACE(2, "TTFont: glyphs of '%s' could not be built", key.c_str());
}

uint32_t TTFont::Release() {
  if (--refs) return refs;
  g_fonts.erase(key);
  FreePages();
  delete this;
  return 0;
}

void TTFont::FreePages() {
  for (GLYPHPAGE& p : pages) {
    if (p.material) qvmatRelease(p.material);
    if (p.source) p.source->Release();
    if (p.vb) qvvbRelease(&p.vb);
  }
  pages.clear();
  built = 0;
}

int32_t TTFont::CreatePageMaterials() {
  TexCache* cache = qvmatGetTexCache();
  if (!cache) return QVFONT_OK;
  for (GLYPHPAGE& p : pages) {
    // The key is cut so that "#" and the counter always fit the material name: the counter alone
    // keeps the names apart.
    char name[QVMAT_NAMELEN];
    const int number = g_pageCounter++;
    char suffix[16];
    snprintf(suffix, sizeof suffix, "#%d", number);
    const int room = static_cast<int>(sizeof name) - 1 - static_cast<int>(strlen(suffix));
    snprintf(name, sizeof name, "%.*s%s", room, key.c_str(), suffix);
    p.source = new BitmapTexSource(p.pixels, p.width, p.height, name);
    if (cache->AddTexture(p.source, 0, 0, 0) < 0) return QVFONT_FAIL;
    const MATDESCRIPTION d{name, kPageType, 1, 0};
    MATERIAL m = nullptr;
    if (!qvmatCreate(&d, &m) || !qvmatSetStageTexture(m, 1, p.source, kBlendedAlpha)) {
      // The stage never took the texture, so releasing the material would not remove it.
      if (m) qvmatRelease(m);
      cache->RemoveTexture(p.source);
      return QVFONT_FAIL;
    }
    p.material = m;
    if (!qvmatSetStageFlags(m, 1, kPageStageFlags)) return QVFONT_FAIL;
    if (!qvvbCreate(kFontFvf, kQuadsPerDraw * 4, 0, &p.vb, nullptr, 0)) return QVFONT_FAIL;
  }
  return QVFONT_OK;
}

int32_t TTFont::BuildGlyphs() {
  memset(glyphs, 0, sizeof glyphs);
  cellHeight = 0;
  kerning.clear();
  FreePages();
  PLFONT* face = openFace(description);
  if (!face) return QVFONT_FAIL;
  PLFONTMETRICS m{};
  plfontGetMetrics(face, &m);
  ascent = m.ascent;
  descent = m.descent;
  metricsHeight = m.height;
  cellHeight = static_cast<uint32_t>(m.height);
  // Rasterise every glyph into the pages as they fill, row by row of cell height.
  int x = 0, y = 0;
  pages.push_back({kPageSize, kPageSize, std::vector<uint32_t>(kPageSize * kPageSize, 0x00FFFFFFu), nullptr, nullptr, nullptr});
  int32_t result = QVFONT_OK;
  for (int code = 32; code < 256 && result == QVFONT_OK; ++code) {
    if (!hasGlyph(code)) continue;
    const uint32_t cp = plfontCp1251ToUnicode(static_cast<uint8_t>(code));
    PLGLYPH pg{};
    if (!plfontRenderGlyph(face, cp, &pg)) continue;
    GLYPH& g = glyphs[code];
    g.leftOverhang = pg.a < 0 ? -pg.a : 0;
    g.rightOverhang = pg.c < 0 ? -pg.c : 0;
    const int32_t w = pg.a + pg.b + pg.c + g.leftOverhang + g.rightOverhang;
    g.width = w > 0 ? static_cast<uint32_t>(w) : 0;
    g.code = static_cast<uint8_t>(code);
    g.present = 1;
    const int cw = static_cast<int>(g.width), ch = static_cast<int>(cellHeight);
    if (cw > kPageSize || ch > kPageSize) { result = QVFONT_FAIL; break; }
    if (x + cw > kPageSize) {
      x = 0;
      y += ch;
    }
    if (y + ch > kPageSize) {
      if (static_cast<int>(pages.size()) == kMaxPages) { result = QVFONT_FAIL; break; }
      pages.push_back({kPageSize, kPageSize, std::vector<uint32_t>(kPageSize * kPageSize, 0x00FFFFFFu), nullptr, nullptr, nullptr});
      x = y = 0;
    }
    GLYPHPAGE& page = pages.back();
    g.page = static_cast<uint32_t>(pages.size() - 1);
    // The ink goes where the pen would draw it: left bearing plus the left overhang, from the top
    // of the cell by the ascent.
    const int ox = x + g.leftOverhang + pg.a, oy = y + ascent - pg.top;
    for (int r = 0; r < pg.height; ++r) {
      const int py = oy + r;
      if (py < y || py >= y + ch || py >= kPageSize) continue;
      for (int c = 0; c < pg.width; ++c) {
        const int pxl = ox + c;
        if (pxl < x || pxl >= kPageSize) continue;
        const uint8_t grey = pg.grey[r * pg.pitch + c];
        page.pixels[static_cast<size_t>(py) * kPageSize + static_cast<size_t>(pxl)] = (uint32_t{grey} << 24) | 0x00FFFFFFu;
      }
    }
    // Underline and strike-out run through the whole cell, as the pen draws them under a string.
    auto rule = [&](int top, int thickness) {
      for (int r = top; r < top + thickness; ++r) {
        if (r < 0 || r >= ch || y + r >= kPageSize) continue;
        for (int c = x; c < x + cw && c < kPageSize; ++c)
          page.pixels[static_cast<size_t>(y + r) * kPageSize + static_cast<size_t>(c)] = 0xFFFFFFFFu;
      }
    };
    if (description.underline) rule(ascent + m.underlineTop, m.underlineThickness);
    if (description.strikeOut) rule(ascent - m.strikeTop, m.strikeThickness);
    g.left = static_cast<float>(x) / kPageSize;
    g.top = static_cast<float>(y) / kPageSize;
    g.right = static_cast<float>(x + cw) / kPageSize;
    g.bottom = static_cast<float>(y + ch) / kPageSize;
    x += cw;
  }
  if (result == QVFONT_OK) {
    for (int a = 32; a < 256; ++a) {
      if (!glyphs[a].present) continue;
      for (int b = 32; b < 256; ++b) {
        if (!glyphs[b].present) continue;
        const int32_t k = plfontKerning(face, plfontCp1251ToUnicode(static_cast<uint8_t>(a)),
                                        plfontCp1251ToUnicode(static_cast<uint8_t>(b)));
        if (k) kerning[static_cast<uint32_t>(a) + static_cast<uint32_t>(b) * 65536u] = k;
      }
    }
  }
  plfontClose(face);
  if (result == QVFONT_OK) result = CreatePageMaterials();
  if (result != QVFONT_OK) {
    memset(glyphs, 0, sizeof glyphs);
    FreePages();
    return result;
  }
  built = 1;
  return QVFONT_OK;
}

int32_t TTFont::SetLogFont(const LOGFONT* d) {
  description = d ? *d : LOGFONT{};
  description.quality = 4;
  description.charSet = 204;
  return BuildGlyphs();
}
int32_t TTFont::GetLogFont(LOGFONT* out) { return *out = description, QVFONT_OK; }
int32_t TTFont::SetScale(float s) { return scale = s, QVFONT_OK; }
int32_t TTFont::GetScale(float* out) { return *out = scale, QVFONT_OK; }
int32_t TTFont::SetColour(uint32_t c) { return colour = c, QVFONT_OK; }
int32_t TTFont::GetColour(uint32_t* out) { return *out = colour, QVFONT_OK; }
int32_t TTFont::SetSpacing(int32_t s) { return spacing = s, QVFONT_OK; }
int32_t TTFont::GetSpacing(int32_t* out) { return *out = spacing, QVFONT_OK; }
int32_t TTFont::GetLineHeight(int32_t* out) {
  const int32_t h = description.height < 0 ? -description.height : description.height;
  return *out = nearest(static_cast<float>(h) * scale), QVFONT_OK;
}
int32_t TTFont::GetBaseline(int32_t* out) {
  return *out = nearest(static_cast<float>(metricsHeight - descent) * scale), QVFONT_OK;
}
int32_t TTFont::GetAscent(int32_t* out) { return *out = nearest(static_cast<float>(ascent) * scale), QVFONT_OK; }
// There is no system font dialog: the choice always fails.
int32_t TTFont::ChooseFont(void*) { return QVFONT_FAIL; }

int32_t TTFont::GetTextRect(const char* text, FONTRECT* out) {
  int32_t right = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (glyphs[*p].present) right += nearest(static_cast<float>(glyphs[*p].width) * scale);
  *out = {0, 0, right, static_cast<int32_t>(cellHeight)};
  return QVFONT_OK;
}

int32_t TTFont::SetTabStops(const uint32_t* positions, uint32_t count) {
  tabStops.assign(positions, positions + (positions ? count : 0));
  return QVFONT_OK;
}
int32_t TTFont::SetVerticalOffset(int32_t offset) { return verticalOffset = offset, QVFONT_OK; }

int32_t TTFont::DrawText(int32_t ix, int32_t iy, const char* text) {
  // The per-page quad lists keep their room from draw to draw.
  if (lastQuads.size() != pages.size()) lastQuads.resize(pages.size());
  for (std::vector<FONTVERTEX>& q : lastQuads) q.clear();
  if (!built) return QVFONT_OK;
  float x = static_cast<float>(ix);
  const float y = static_cast<float>(iy + verticalOffset);
  const float h = static_cast<float>(cellHeight) * scale;
  unsigned prev = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned c = *p;
    const GLYPH& g = glyphs[c];
    if (!g.present) {
      if (c == 9) {
        for (uint32_t t : tabStops)
          if (static_cast<float>(t) > x) {
            x = static_cast<float>(t);
            break;
          }
      }
      prev = 0;
      continue;
    }
    int32_t kern = 0;
    if (prev) {
      auto it = kerning.find(prev + c * 65536u);
      if (it != kerning.end()) kern = it->second;
    }
    const float x0 = x + static_cast<float>(kern), w = static_cast<float>(g.width) * scale;
    std::vector<FONTVERTEX>& q = lastQuads[g.page];
    // Pre-transformed vertices sit half a pixel up and left so texels land on pixel centres.
    q.push_back({x0 - 0.5f, y - 0.5f, 0, 0.5f, colour, g.left, g.top});
    q.push_back({x0 + w - 0.5f, y - 0.5f, 0, 0.5f, colour, g.right, g.top});
    q.push_back({x0 + w - 0.5f, y + h - 0.5f, 0, 0.5f, colour, g.right, g.bottom});
    q.push_back({x0 - 0.5f, y + h - 0.5f, 0, 0.5f, colour, g.left, g.bottom});
    x = static_cast<float>(nearest(x0 + static_cast<float>(spacing) + w - static_cast<float>(g.rightOverhang) * scale));
    prev = c;
  }
  // The first page with quads is loaded before anything is drawn, each next one while the one
  // before it draws.
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].material && !lastQuads[i].empty()) {
      qvmatPreLoad(pages[i].material);
      break;
    }
  // Each page's quads go through its buffer in chunks of the shared index list's 200 quads, so no
  // string overflows it.
  for (size_t i = 0; i < pages.size(); ++i) {
    GLYPHPAGE& page = pages[i];
    const std::vector<FONTVERTEX>& q = lastQuads[i];
    if (!page.material || !page.vb || q.empty()) continue;
    for (size_t next = i + 1; next < pages.size(); ++next)
      if (pages[next].material && !lastQuads[next].empty()) {
        qvmatPreLoad(pages[next].material);
        break;
      }
    if (!qvmatSelect(page.material, nullptr)) return QVFONT_FAIL;
    for (size_t at = 0; at < q.size(); at += kQuadsPerDraw * 4) {
      const size_t n = q.size() - at < kQuadsPerDraw * 4u ? q.size() - at : kQuadsPerDraw * 4u;
      void* data = nullptr;
      if (!qvvbInsert(page.vb, &data, 0, 0, static_cast<uint32_t>(n)) || !data) return QVFONT_FAIL;
      memcpy(data, &q[at], n * sizeof(FONTVERTEX));
      qvvbCommit(page.vb);
      d3dEnableAlphaSort(0);
      const int drawn =
          d3dDrawIndexedVB(page.vb, 0, static_cast<uint32_t>(n), qvfontQuadIndices(), static_cast<uint32_t>(n / 4 * 6), nullptr);
      d3dEnableAlphaSort(1);
      if (!drawn) return QVFONT_FAIL;
    }
  }
  return QVFONT_OK;
}
