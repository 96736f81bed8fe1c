// The eight corners of a box: building, transforming and their extremes.
#include "engine/qvmath/qvmath.h"

// Builds a box's eight corners from its minimum and maximum, moves them through a matrix and finds
// their extremes. Bits 0, 1 and 2 of a corner's index choose the maximum x, y and z, so corner 5
// has maximum x, minimum y and maximum z. A transform can turn the box, so the extreme functions
// scan all eight corners instead of relying on the index.
void qvBoxCorners(BOXCORNERS* corners, const VEC3* min, const VEC3* max) {
  for (int i = 0; i < 8; ++i) {
    BOXCORNER& c = corners->c[i];
    c.x = (i & 1) ? max->x : min->x;
    c.y = (i & 2) ? max->y : min->y;
    c.z = (i & 4) ? max->z : min->z;
  }
}

void qvBoxCornersTransform(BOXCORNERS* corners, const MAT34* m) {
  for (BOXCORNER& c : corners->c) {
    VEC3 p = {c.x, c.y, c.z};
    // Input and output may be the same vector because qvVecTransform computes all three components
    // before writing.
    qvVecTransform(&p, &p, m);
    c.x = p.x;
    c.y = p.y;
    c.z = p.z;
  }
}

namespace {
// Pick selects the coordinate and better the direction, so one scan serves all six functions.
template <typename Pick, typename Better>
float extreme(const BOXCORNERS* corners, Pick pick, Better better) {
  float r = pick(corners->c[0]);
  for (int i = 1; i < 8; ++i) {
    const float v = pick(corners->c[i]);
    if (better(v, r)) r = v;
  }
  return r;
}
constexpr auto kX = [](const BOXCORNER& c) { return c.x; };
constexpr auto kY = [](const BOXCORNER& c) { return c.y; };
constexpr auto kZ = [](const BOXCORNER& c) { return c.z; };
constexpr auto kLess = [](float a, float b) { return a < b; };
constexpr auto kMore = [](float a, float b) { return a > b; };
}  // namespace

float qvBoxCornersMinX(const BOXCORNERS* corners) { return extreme(corners, kX, kLess); }
float qvBoxCornersMinY(const BOXCORNERS* corners) { return extreme(corners, kY, kLess); }
float qvBoxCornersMinZ(const BOXCORNERS* corners) { return extreme(corners, kZ, kLess); }
float qvBoxCornersMaxX(const BOXCORNERS* corners) { return extreme(corners, kX, kMore); }
float qvBoxCornersMaxY(const BOXCORNERS* corners) { return extreme(corners, kY, kMore); }
float qvBoxCornersMaxZ(const BOXCORNERS* corners) { return extreme(corners, kZ, kMore); }

// When all x are equal the result is 1.
int qvBoxCornersMinXIndex(const BOXCORNERS* corners) {
  // Corner 0 keeps the answer against corner 1 only when strictly smaller.
  int best = corners->c[0].x < corners->c[1].x ? 0 : 1;
  for (int i = 2; i < 8; ++i)
    if (corners->c[i].x < corners->c[best].x) best = i;
  return best;
}

// Flipping all three bits swaps minimum and maximum on every axis: 5 gives 2.
int qvBoxOppositeCorner(int index) { return index ^ 7; }
