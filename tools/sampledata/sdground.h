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
// "verge" is grass to the wheels (the ground effects list it with the grass) but is drawn with
// the course's picture, whose fade into grass it completes.
enum : uint8_t { SDGROUND_ROAD, SDGROUND_MUD, SDGROUND_GRASS, SDGROUND_ROCK, SDGROUND_VERGE };

// Where the course lies from every heightfield point: the distance to its centre line and the
// distance along it of the nearest centre point (game units), row 0 southmost.
struct SDGROUNDPOINTS {
  int side = 0;       // points per row and per column
  float cell = 0.0f;  // units between points
  float west = 0.0f, south = 0.0f;  // the first point's x and z
  float lap = 0.0f;   // the course's length
  std::vector<float> dist, along;
};

// The material of the quad at (col, row) of the heightfield, its middle distFromCourse from the
// course's centre line: road within roadHalf, mud verges within verge, grass beyond (drawn as
// the course out to where its picture turns to grass), bare rock where grass would be steep.
uint8_t sdGroundMaterial(const TGDESC& d, int col, int row, float distFromCourse, float roadHalf, float verge);
// The ground's light, one colour for each heightfield point (TGDESC::pointColours): the race
// draws the ground unlit, so the builder bakes the track's light into it. The sky's fill (ambient,
// 0..255 a channel) and the sun (its colour and the direction its light travels) shine on each
// point's slope; flat ground takes a little less than full white by day, slopes turned away from
// the sun fall towards the fill alone.
std::vector<uint32_t> sdGroundShade(const TGDESC& d, const int ambient[3], const int sun[3], const float lightDir[3]);
// The mapping of the terrain's quads onto the ground textures (TGDESC::quadUV).
std::function<void(size_t, int, int, int, float*)> sdGroundMapping(SDGROUNDPOINTS points);
