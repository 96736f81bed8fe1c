// Reading the device's back buffer in pixel tests: colour bits only, top row first.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"

// Copies the locked back buffer into a packed vector of its own, so that a test can keep a frame
// after the unlock and compare it whole with ==.
struct TestPixels {
  int width = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  bool operator==(const TestPixels&) const = default;
};

inline TestPixels testReadBackBuffer(BLTMGRSURFACE* screen) {
  d3dLockBackBuffer(screen);
  TestPixels out;
  out.width = screen->width;
  out.px.resize(static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height));
  for (int y = 0; y < screen->height; ++y) {
    // Rows start pitch bytes apart, which may be more than width * 4.
    const auto* row = static_cast<const uint8_t*>(screen->pixels) + static_cast<size_t>(y) * static_cast<size_t>(screen->pitch);
    for (int x = 0; x < screen->width; ++x) {
      uint32_t v;
      memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      // 0xFF102030 becomes 0x102030, so the top byte cannot make equal colours differ.
      out.px[static_cast<size_t>(y) * static_cast<size_t>(screen->width) + static_cast<size_t>(x)] = v & 0xFFFFFF;
    }
  }
  d3dUnlockBackBuffer(screen);
  return out;
}
