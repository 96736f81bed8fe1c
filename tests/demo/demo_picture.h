// What the demonstration tests read in a grab: mean colours of row bands, and the share of a
// region drawn in flat colour, which is how the cars show: their faces are lit evenly and carry no
// texture, so whole runs of pixels have one exact colour, where the textured ground never does.
#pragma once

#include <cstdint>

#include "tests/support/game_run.h"

namespace demopic {

struct Band {
  double r = 0, g = 0, b = 0;
  double brightness() const { return (r + g + b) / 3; }
};

// The mean colour of rows [y0, y1).
inline Band mean(const gamerun::Picture& p, int y0, int y1) {
  Band m;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.at(x, y);
      m.r += c >> 16 & 0xFF;
      m.g += c >> 8 & 0xFF;
      m.b += c & 0xFF;
      ++n;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

// The share of pixels in [x0, x1) x [y0, y1) whose 5 x 5 neighbourhood is all one exact colour.
inline double flatShare(const gamerun::Picture& p, int x0, int y0, int x1, int y1) {
  constexpr int r = 2;
  double flat = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      ++n;
      if (x < r || y < r || x >= p.width - r || y >= p.height - r) continue;
      const uint32_t c = p.at(x, y);
      bool same = true;
      for (int dy = -r; dy <= r && same; ++dy)
        for (int dx = -r; dx <= r && same; ++dx) same = p.at(x + dx, y + dy) == c;
      flat += same ? 1 : 0;
    }
  return n > 0 ? flat / n : 0;
}

// How many pixels in [x0, x1) x [y0, y1) are the deep red of a car's red livery: a colour
// that the sky, the haze, the ground and the grass never take, so that cars far from the camera,
// lit and textured, still show.
inline int liveryRed(const gamerun::Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = p.at(x, y);
      const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      n += r > 140 && g < 70 && b < 70 ? 1 : 0;
    }
  return n;
}

}  // namespace demopic
