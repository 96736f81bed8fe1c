// The sample tracks' courses as the builder lays them: the course's centre line, the racing lines
// with their heights and speeds, and the terrain's heightfield, for every generator that places
// things along a course (scenery, cameras, signs).
#pragma once
#include <string>
#include <vector>

#include "tools/trackgen/trackgen.h"

// A point of a course's centre line, sampled a few hundred units apart in driving order.
struct SDCOURSEPOINT {
  float x, z;
  float heading;   // radians clockwise from north (+z)
  float distance;  // along the centre line from its first point
  bool bend;
  float radius;    // the bend's radius (0 on a straight)
};

// A point of a racing line as the ".spl" file gives it (game units; speed × 100 is m/s).
struct SDLINEPOINT {
  float x, y, z;
  float speed;
};

// A run of consecutive centre-line segments and the box around them, for the distance search.
struct SDCOURSERUN {
  size_t first, end;  // the segments [first, end): segment i runs from point i to point i + 1
  float minX, minZ, maxX, maxZ;
};

struct SDCOURSE {
  std::string name;                       // "trk2", ...
  std::vector<SDCOURSEPOINT> centre;      // the course's middle, closed (the last point leads to the first)
  std::vector<SDCOURSERUN> runs;          // the centre's segments in boxed runs (sdIndexCourse)
  std::vector<SDLINEPOINT> lines[2];      // racing line 0 (optimum) and 1 (overtaking, outside the turns)
  float hand = 1.0f;                      // +1: the course turns right overall, -1: left
  float length = 0.0f;                    // of the centre line, game units (100 a metre)
  float roadHalfWidth = 0.0f;             // the road's half width; the verge runs beyond it
  TGDESC terrain;                         // the heightfield the tiles are made of (tgHeightAt reads it)
};

// The tracks the builder lays out, in the order it makes them.
int sdCourseCount();
const char* sdCourseName(int i);
// Lays out the named track's course, terrain and racing lines; "" or the reason it failed.
std::string sdMakeCourse(const char* name, SDCOURSE* out);
// The distance from (x, z) to the course's centre line, and the centre point's distance along it.
float sdCourseDistance(const SDCOURSE& c, float x, float z, float* along = nullptr);
// Boxes the centre line's segments in runs, so that the distance search looks only at the runs
// near the point; it gives the same answer to the last bit as the search through every segment.
// sdMakeCourse calls it; call it again after changing the centre line by hand.
void sdIndexCourse(SDCOURSE* c);
