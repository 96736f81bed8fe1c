// The look of the sample tracks' ground: which quads are bare rock, and how every quad's corners
// map onto the ground's textures. The course (road and verges) is one picture laid along the
// course and across it, so that its ruts follow the road and it fades into the grass beside it
// over several metres, whatever the quads under it; grass and rock are laid in world space,
// so that neighbouring quads continue one another's picture instead of repeating it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/trackgen/trackgen.h"

// The ground's materials, in the order of the terrain's material list.
enum : uint8_t { SDGROUND_ROAD, SDGROUND_MUD, SDGROUND_GRASS, SDGROUND_ROCK };

// Where the course lies from every heightfield point: the distance to its centre line and the
// distance along it of the nearest centre point (game units), row 0 southmost.
struct SDGROUNDPOINTS {
  int side = 0;       // points per row and per column
  float cell = 0.0f;  // units between points
  float west = 0.0f, south = 0.0f;  // the first point's x and z
  float lap = 0.0f;   // the course's length
  std::vector<float> dist, along;
};

// Whether the grass quad at (col, row) of the heightfield is steep enough to show bare rock.
bool sdGroundIsRock(const TGDESC& d, int col, int row, float distFromCourse);
// The ground's light, one colour for each heightfield point (TGDESC::pointColours): the race
// draws the ground unlit, so the builder bakes the track's light into it. The sky's fill (ambient,
// 0..255 a channel) and the sun (its colour and the direction its light travels) shine on each
// point's slope; flat ground takes a little less than full white by day, slopes turned away from
// the sun fall towards the fill alone.
std::vector<uint32_t> sdGroundShade(const TGDESC& d, const int ambient[3], const int sun[3], const float lightDir[3]);
// The mapping of the terrain's quads onto the ground textures (TGDESC::quadUV).
std::function<void(size_t, int, int, int, float*)> sdGroundMapping(SDGROUNDPOINTS points);
