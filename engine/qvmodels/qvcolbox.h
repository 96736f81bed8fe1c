// Collision boxes: a model's axis-aligned boxes, read from a file of whole-unit corners.
#pragma once

struct COLLISIONBOX {
  float min[3];
  float max[3];
  COLLISIONBOX* next;  // the following box of the file, null after the last
  float origin[3];     // a copy of min
  float centre[3];     // origin + size / 2
  float size_x, size_z, size_y;
};

// Reads the boxes into one zero-filled block chained in file order; the owner frees the list by
// FreeMem of the head. Null when the file cannot be opened or holds no boxes. A count beyond what
// the file holds is cut to the whole boxes present.
COLLISIONBOX* LoadCollisionBoxes(const char* name);
