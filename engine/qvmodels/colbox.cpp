// Collision-box files.
#include <cstdint>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvcolbox.h"

// Reads a count and six integers per box into one allocated array, linked through next in file
// order. A file that can't be opened or holds no box gives null. All boxes share a single block,
// so the list is freed as a whole through its first box.
COLLISIONBOX* LoadCollisionBoxes(const char* name) {
  FSHANDLE f = qvfsOpen(name, 1);
  if (!f) return nullptr;
  int32_t n = 0;
  if (qvfsRead(f, &n, 4) != 4) n = 0;
  // The count is outside input: never allocate for more boxes than the file can hold.
  const int size = qvfsFileSize(name);
  const int32_t present = size > 4 ? (size - 4) / 24 : 0;
  // A 100-byte file has room for (100 - 4) / 24 = 4 boxes, so a count of 50 becomes 4.
  if (n > present) n = present;
  if (n <= 0) {
    qvfsClose(f);
    return nullptr;
  }
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(COLLISIONBOX);
  if (bytes > UINT32_MAX) QV_FATAL("LoadCollisionBoxes - Unable to GetMem");
  auto* boxes = static_cast<COLLISIONBOX*>(QV_GETMEM(static_cast<uint32_t>(bytes), "LoadCollisionBoxes - Unable to GetMem"));
  memset(boxes, 0, static_cast<size_t>(bytes));
  for (int32_t i = 0; i < n; ++i) {
    int32_t v[6] = {0, 0, 0, 0, 0, 0};
    qvfsRead(f, v, sizeof v);
    COLLISIONBOX& b = boxes[i];
    for (int k = 0; k < 3; ++k) {
      b.min[k] = static_cast<float>(v[k]);
      b.max[k] = static_cast<float>(v[3 + k]);
      b.origin[k] = b.min[k];
    }
    b.size_x = b.max[0] - b.min[0];
    b.size_y = b.max[1] - b.min[1];
    b.size_z = b.max[2] - b.min[2];
    // From -2 to 4 the size is 6 and the centre 1.
    b.centre[0] = b.origin[0] + b.size_x * 0.5f;
    b.centre[1] = b.origin[1] + b.size_y * 0.5f;
    b.centre[2] = b.origin[2] + b.size_z * 0.5f;
    b.next = i + 1 < n ? &boxes[i + 1] : nullptr;
  }
  qvfsClose(f);
  return boxes;
}
