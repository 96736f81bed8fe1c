// The screen grab: the presented back buffer written as a 24-bit BMP, "grab%03d.bmp" in the
// per-user state folder, at the frames the harness names.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "platform/sys/plfile.h"
#include "platform/sys/plsys.h"

namespace {
int g_grabCounter = 0;  // grows by one for every name tried, over the whole run

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// One 8-bit channel of a pixel under a mask: the field shifted down, then up to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask), bits = std::popcount(mask);
  uint32_t v = (pixel & mask) >> shift;
  return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}
}  // namespace

int d3dGrabEncode(const uint8_t* pixels, int pitch, int width, int height, const PLGFXPIXELFORMAT& format,
                  std::vector<uint8_t>* out) {
  if (format.bpp != 16 && format.bpp != 32) return 0;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  // The picture's sides are rounded up to a multiple of 4; what lies beyond the screen is black.
  const uint32_t w = (static_cast<uint32_t>(width) + 3u) & ~3u, h = (static_cast<uint32_t>(height) + 3u) & ~3u;
  const uint32_t picture = w * h * 3u;
  out->assign(58u + picture, 0);
  uint8_t* f = out->data();
  f[0] = 'B';
  f[1] = 'M';
  put32(f + 2, picture + 58u);
  put32(f + 10, 58u);
  put32(f + 14, 40u);
  put32(f + 18, w);
  put32(f + 22, h);
  put16(f + 26, 1u);
  put16(f + 28, 24u);
  put32(f + 34, picture);
  put32(f + 38, 1u);
  put32(f + 42, 1u);
  const int bytes = format.bpp / 8;
  // Rows go bottom up: the first row of the file is the screen's last.
  for (int k = 0; k < height; ++k) {
    const uint8_t* src = pixels + static_cast<size_t>(height - 1 - k) * static_cast<size_t>(pitch);
    uint8_t* dst = f + 58u + static_cast<size_t>(k) * w * 3u;
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      memcpy(&v, src + x * bytes, static_cast<size_t>(bytes));
      dst[x * 3 + 0] = channel(v, format.blueMask);
      dst[x * 3 + 1] = channel(v, format.greenMask);
      dst[x * 3 + 2] = channel(v, format.redMask);
    }
  }
  return 1;
}

void qvScreenGrab(BLTMGRSURFACE* surface) {
  if (!d3dTakeGrabRequest()) return;
  BLTMGRSURFACE* screen = nullptr;
  if (qvdevGetScreenSurface(&screen) != 0 || !screen) QV_FATAL("qvScreenGrab: Failed to get surface handle.");
  // Only the screen is grabbed; a texture target's frame is nobody's picture.
  if (surface != screen) return;
  PLGFXPIXELFORMAT format{};
  int width = 0, height = 0;
  if (plgfxGetBackBufferFormat(&format, &width, &height) != PLGFX_OK) QV_FATAL("qvScreenGrab: Failed to obtain lfb info.");
  // Locked through the driver, which ends the process when the device refuses.
  d3dLockBackBuffer(screen);
  if (!screen->pixels) QV_FATAL("qvScreenGrab: Failed to lock surface.");
  std::vector<uint8_t> file;
  if (!d3dGrabEncode(static_cast<const uint8_t*>(screen->pixels), screen->pitch, width, height, format, &file))
    QV_FATAL("Bit depth not supported yet.");
  d3dUnlockBackBuffer(screen);
  // The first name not taken yet; the fixed Windows folder is the per-user state folder.
  std::string dir = plsysStateDir();
  plsysMakeDirs(dir);
  char name[32];
  std::string path;
  do {
    snprintf(name, sizeof name, "grab%03d.bmp", g_grabCounter++);
    path = dir + "/" + name;
  } while (plfileExists(path.c_str()));
  if (!plsysWriteFileAtomic(path, file.data(), file.size())) {
    QV_TRACE(0, "qvScreenGrab: could not write '%s'.", path.c_str());
    return;
  }
  QV_TRACE(4, "Grabbed screen - saved as 'c:\\%s'.", name);
}
