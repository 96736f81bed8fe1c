// Bitmap files: the 14-byte file header, the info header and the pixel rows, each padded to 4 bytes.
#include "engine/qvtexture/texbmp.h"

#include <cstdio>

#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr uint32_t kCoreHeader = 12;          // the OS/2 core header, whose fields are 16-bit
constexpr uint32_t kSmallestInfoHeader = 16;  // the smallest header that holds a 32-bit size and depth

uint32_t u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
}  // namespace

namespace {
enum class Use { kTexture, kPicture };

int parse(const uint8_t* data, size_t size, Use use, TEXBMPINFO* out) {
  // The decisions read only the signature, the info header's size and the bit count, each once the
  // file is long enough to hold it, so a file with a small info header is judged by them too.
  if (size < kFileHeader) return QVBMP_E_SHORT;
  if (u16(data) != 0x4D42) return QVBMP_E_NOTBMP;
  if (size < kFileHeader + 4) return QVBMP_E_SHORT;
  const uint32_t infoSize = u32(data + 14);
  if (infoSize == kCoreHeader) return QVBMP_E_CORE;
  if (size < 30) return QVBMP_E_SHORT;
  const uint32_t bits = u16(data + 28);
  const bool paletted = use == Use::kPicture && (bits == 4 || bits == 8);
  // Pictures take any depth here: the blit copy refuses the ones it cannot convert.
  if (use == Use::kTexture && bits != 24 && bits != 32) return QVBMP_E_DEPTH;
  // What the caller reads after that (the size, the palette, the pixel rows) must lie in the file.
  if (infoSize < kSmallestInfoHeader) return QVBMP_E_SHORT;
  int64_t width = static_cast<int32_t>(u32(data + 18));
  int64_t height = static_cast<int32_t>(u32(data + 22));
  uint32_t bottomUp = height > 0 ? 1 : 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return QVBMP_E_SHORT;
  uint64_t stride = ((static_cast<uint64_t>(width) * bits + 7) / 8 + 3) & ~uint64_t{3};
  uint64_t offset = u32(data + 10);
  if (offset < kFileHeader + static_cast<uint64_t>(infoSize) || offset > size) return QVBMP_E_SHORT;
  if (stride * static_cast<uint64_t>(height) > size - offset) return QVBMP_E_SHORT;
  out->palette = nullptr;
  out->colours = 0;
  if (paletted) {
    // The palette sits between the info header and the pixels: all of it must. Its entry count
    // lies in a 40-byte header; a smaller one has the full palette.
    uint64_t colours = infoSize >= kInfoHeader ? u32(data + 46) : 0;
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (kFileHeader + infoSize + colours * 4 > offset) return QVBMP_E_SHORT;
    out->palette = data + kFileHeader + infoSize;
    out->colours = static_cast<uint32_t>(colours);
  }
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->bottomUp = bottomUp;
  out->bits = bits;
  out->stride = static_cast<uint32_t>(stride);
  out->pixels = data + offset;
  return QVBMP_OK;
}
}  // namespace

int texbmpParse(const uint8_t* data, size_t size, TEXBMPINFO* out) { return parse(data, size, Use::kTexture, out); }
int texbmpParsePicture(const uint8_t* data, size_t size, TEXBMPINFO* out) { return parse(data, size, Use::kPicture, out); }

int qvmatLoadBitmap(const char* name, void** image, TEXBMPINFO* info, int* code) {
  *image = nullptr;
  char file[QVFS_MAXNAME];
  if (snprintf(file, sizeof file, "%s.bmp", name) >= static_cast<int>(sizeof file)) {
    *code = QVBMP_E_NOTFOUND;
    return 0;
  }
  void* block = qvfsLoad(file, 0);
  if (!block) {
    *code = QVBMP_E_NOTFOUND;
    return 0;
  }
  int size = qvfsFileSize(file);
  TEXBMPINFO parsed{};
  int result = size < 0 ? QVBMP_E_SHORT : texbmpParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), &parsed);
  *code = result;
  if (result != QVBMP_OK) {
    qvmatFreeBitmap(block);
    return 0;
  }
  if (info) *info = parsed;
  *image = block;
  return 1;
}

int qvmatFreeBitmap(void* image) {
  if (image && !qvfsUnloadAddr(image)) FreeMem(image);
  return 1;
}
