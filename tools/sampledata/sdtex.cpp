// Sample textures: for every texture the sample materials name, "textures\<name>.bmp" and a DXT
// "textures\<name>.dds" with its whole mip chain (the GUI's below "gui\"). Each picture is
// generated, and lopsided on purpose (a bright bar along its top, a notch at its left), so that a
// flipped or mirrored copy shows. (The sky's clouds, seen whole across the sky, are sdworldsky's
// and carry no marks.) Bitmaps store their rows bottom up, DDS files top down: the
// same picture either way.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/plgfx_tex.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

struct Tex {
  const char* name;
  uint32_t base;  // its colour, 0xRRGGBB
  // 0 opaque, 1 blended alpha, 3 alpha test whose clear pixels keep their colour (sdWriteTexture):
  // the fence's slats, filtered at their edges, would otherwise take the black of the gaps.
  int alpha;
  // The folder below the data root: the GUI loads its materials, and so their textures, with
  // "gui\" as the current folder.
  const char* folder = "textures";
};

const Tex kTextures[] = {
    {"tarmac", 0x404048, 0}, {"detail", 0x808080, 0}, {"grass", 0x307030, 0},   {"mud", 0x604020, 0},
    {"water", 0x204080, 0},  {"paint", 0xC02020, 0},   {"chrome", 0xB0B0B8, 0},
    {"gui_AB", 0x2080C0, 1, "gui/textures"}, {"flame_AB", 0xF08020, 1}, {"fence_AT", 0x706050, 3},
    {"gravel", 0x8C7A64, 0, "fxdata/textures"},
};

constexpr int kSide = kSdTextureSide;

// The picture as A8R8G8B8 words, top row first.
std::vector<uint32_t> picture(const Tex& t) {
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint32_t rgb = t.base;
      int shade = ((x / 8 + y / 8) & 1) ? 16 : 0;  // a checker so that filtering has something to show
      uint32_t r = ((rgb >> 16) & 0xFF), g = ((rgb >> 8) & 0xFF), b = rgb & 0xFF;
      r = r + static_cast<uint32_t>(shade) > 255 ? 255 : r + static_cast<uint32_t>(shade);
      if (y < 8) r = g = b = 255;                               // the bar along the top
      if (x < 8 && y >= 24 && y < 40) r = g = b = 0;            // the notch at the left
      uint32_t a = 255;
      if (t.alpha == 1) a = static_cast<uint32_t>(255 - y * 255 / (kSide - 1));  // fades downwards
      if (t.alpha == 3) a = ((x / 4) & 1) ? 0 : 255;                             // slats
      px[static_cast<size_t>(y * kSide + x)] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return px;
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

std::vector<uint8_t> bmp(const std::vector<uint32_t>& px, bool withAlpha, int side) {
  const uint32_t bytes = withAlpha ? 4 : 3;
  std::vector<uint8_t> b = sdBmpBlank(side, side, static_cast<int>(bytes * 8));
  for (int row = 0; row < side; ++row) {
    const uint32_t* src = px.data() + static_cast<size_t>((side - 1 - row) * side);
    uint8_t* dst = sdBmpRow(b, row);
    for (int x = 0; x < side; ++x) {
      uint32_t v = src[x];
      dst[x * bytes + 0] = static_cast<uint8_t>(v);
      dst[x * bytes + 1] = static_cast<uint8_t>(v >> 8);
      dst[x * bytes + 2] = static_cast<uint8_t>(v >> 16);
      if (withAlpha) dst[x * bytes + 3] = static_cast<uint8_t>(v >> 24);
    }
  }
  return b;
}

// Halves a picture by averaging 2 x 2 pixels, channel by channel. For a picture that is alpha
// tested, a pixel's colour counts by its alpha: the clear pixels beside a shape would otherwise
// darken its rim in every smaller level.
std::vector<uint32_t> half(const std::vector<uint32_t>& px, int side, bool byAlpha) {
  int h = side / 2;
  std::vector<uint32_t> out(static_cast<size_t>(h * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x) {
      uint32_t sum[4] = {}, weighted[3] = {}, alpha = 0;
      for (int k = 0; k < 4; ++k) {
        uint32_t v = px[static_cast<size_t>((2 * y + k / 2) * side + 2 * x + k % 2)];
        for (int c = 0; c < 4; ++c) sum[c] += (v >> (8 * c)) & 0xFF;
        for (int c = 0; c < 3; ++c) weighted[c] += ((v >> (8 * c)) & 0xFF) * (v >> 24);
        alpha += v >> 24;
      }
      uint32_t w = 0;
      for (int c = 0; c < 4; ++c) {
        const uint32_t mean = byAlpha && c < 3 && alpha ? (weighted[c] + alpha / 2) / alpha : (sum[c] + 2) / 4;
        w |= mean << (8 * c);
      }
      out[static_cast<size_t>(y * h + x)] = w;
    }
  return out;
}

int dds(const std::vector<uint32_t>& top, int format, const char* fourcc, int full, bool byAlpha,
        std::vector<uint8_t>* out) {
  int levels = 0;
  for (int s = full; s >= 1; s /= 2) ++levels;
  std::vector<uint8_t>& b = *out;
  b.assign(128, 0);
  memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, height, width, format, mips, linear size
  put32(b, 12, full);
  put32(b, 16, full);
  put32(b, 20, static_cast<uint32_t>(full * full / (format == PLGFX_TEXFMT_DXT1 ? 2 : 1)));
  put32(b, 28, static_cast<uint32_t>(levels));
  put32(b, 76, 32);
  put32(b, 80, 0x4);
  memcpy(b.data() + 84, fourcc, 4);
  put32(b, 108, 0x1000 | 0x8 | 0x400000);  // texture, complex, mipmap
  std::vector<uint32_t> level = top;
  for (int side = full; side >= 1; side /= 2) {
    // Levels below 4 x 4 still take one whole block, of the picture repeated into it.
    int enc = side < 4 ? 4 : side;
    std::vector<uint32_t> src(static_cast<size_t>(enc * enc));
    for (int y = 0; y < enc; ++y)
      for (int x = 0; x < enc; ++x) src[static_cast<size_t>(y * enc + x)] = level[static_cast<size_t>((y % side) * side + x % side)];
    size_t blockBytes = format == PLGFX_TEXFMT_DXT1 ? 8 : 16;
    size_t pitch = static_cast<size_t>(enc / 4) * blockBytes;
    size_t at = b.size();
    b.resize(at + pitch * static_cast<size_t>(enc / 4));
    if (plgfxTexEncode(format, src.data(), enc, enc, nullptr, b.data() + at, pitch) != 0) return 1;
    if (side > 1) level = half(level, side, byAlpha);
  }
  return 0;
}

std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int makeTextures(const std::string&, const std::string& outDir) {
  for (const Tex& t : kTextures)
    if (sdWriteTexture(outDir + "/" + t.folder + "/" + lower(t.name), picture(t), t.alpha) != 0) return 1;
  return 0;
}

SdRegister reg("textures", makeTextures);

}  // namespace

int sdWriteTexture(const std::string& base, const std::vector<uint32_t>& px, int alpha, int side) {
  if (side < 4 || (side & (side - 1)) != 0 || px.size() != static_cast<size_t>(side) * static_cast<size_t>(side)) return 1;
  std::vector<uint8_t> file = bmp(px, alpha != 0, side);
  if (sdWriteFile(base + ".bmp", file.data(), file.size()) != 0) return 1;
  const bool dxt3 = alpha == 1 || alpha == 3;
  if (dds(px, dxt3 ? PLGFX_TEXFMT_DXT3 : PLGFX_TEXFMT_DXT1, dxt3 ? "DXT3" : "DXT1", side, alpha >= 2, &file) != 0)
    return 1;
  return sdWriteFile(base + ".dds", file.data(), file.size());
}
