// Moving and turning hierarchies through the rotation-order table, recording node positions, and
// the box blocks of nodes and hierarchies.
#include <cmath>
#include <cstdint>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"

namespace {
// Before any call the table holds order 1.
int g_order = 1;

// Sums in 64 bits, so nothing wraps before the clamp. The second operand is 64-bit because
// MoveHOBJTo passes a difference of two int32 values, which can itself exceed 32 bits.
int32_t addSat(int32_t a, int64_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > INT32_MAX) return INT32_MAX;
  if (s < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(s);
}

// Both radii are measured from the origin of the bounds, not from the middle of the box, so each
// axis gives its larger absolute bound. For x -2..3, y 0..4, z -1..0 that is 3, 4 and 1: radius2
// is 26, and hradius2, which leaves y out, is 10.
void fillFromBounds(HOBJBOX* box, const float* b) {
  for (int i = 0; i < 6; ++i) box->bounds[i] = b[i];
  float r[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = std::fabs(b[axis * 2]), hi = std::fabs(b[axis * 2 + 1]);
    r[axis] = hi > lo ? hi : lo;
  }
  box->radius2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  box->hradius2 = r[0] * r[0] + r[2] * r[2];
  box->radius = qvSqrtFast(box->radius2);
  box->hradius = qvSqrtFast(box->hradius2);
  box->corner[0] = b[0];
  box->corner[1] = b[2];
  box->corner[2] = b[4];
  box->sizes[0] = b[1] - b[0];
  // The z extent comes before the y extent here, while corner stays in x, y, z order.
  box->sizes[1] = b[5] - b[4];
  box->sizes[2] = b[3] - b[2];
}

// Grows acc by b shifted by the offset. With first set, acc is overwritten; otherwise its starting
// zeros would count, and a box at 5..6 would come out as 0..6.
void extend(float* acc, const float* b, const float* by, bool first) {
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = b[axis * 2] + by[axis], hi = b[axis * 2 + 1] + by[axis];
    if (first || lo < acc[axis * 2]) acc[axis * 2] = lo;
    if (first || hi > acc[axis * 2 + 1]) acc[axis * 2 + 1] = hi;
  }
}
}  // namespace

int32_t hobjRoundSat(float v) {
  // NaN fails both range tests below, and converting it to an integer is undefined, so it leaves
  // first.
  if (std::isnan(v)) return 0;
  // The limit is 2^31 because a float cannot hold INT32_MAX exactly.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

void hobjPlaceFrame(CRD* frame, const int32_t* t, const uint16_t* a, int order) {
  if (!frame) return;
  // The frame rotation turns about Y, then X, then Z; each order hands the stored angles over.
  ANGLE16 ay = a[1], ax = a[0], az = a[2];
  // Order 2 keeps the defaults above. Stored angles {10, 20, 30} give ay, ax, az of 10, 20, 30 in
  // order 0, 30, 20, 10 in order 1 and 20, 10, 30 in order 2.
  if (order == 0) {
    ay = a[0];
    ax = a[1];
    az = a[2];
  } else if (order == 1) {
    ay = a[2];
    ax = a[1];
    az = a[0];
  }
  // Translation in the parent frame's space and angles in its axes; for a root the parent is the
  // race's root frame, so both readings agree there.
  qvcrdSetLocalMatrix(frame, nullptr);
  qvcrdRotate(frame, frame->parent, ay, ax, az);
  qvcrdTranslateParent(frame, static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
}

void SetRotationOrder(int order) {
  if (order < 0 || order > 2) QV_FATAL("unknown rotation order");
  // Frames already placed keep their rotation; the new order counts from the next placement.
  g_order = order;
}

int GetRotationOrder() { return g_order; }

// The destination is absolute. Only parentless nodes are shifted, since a child's translation is
// relative to its parent. With the hierarchy at 100 and its root at 130, a move to 250 puts the
// root at 280, still 30 away.
void MoveHOBJTo(HOBJ* h, float x, float y, float z) {
  const int32_t to[3] = {hobjRoundSat(x), hobjRoundSat(y), hobjRoundSat(z)};
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
    if (n->parent) continue;
    for (int i = 0; i < 3; ++i)
      n->translation[i] = addSat(n->translation[i], static_cast<int64_t>(to[i]) - h->position[i]);
  }
  // Stored only after the loop above, which needs the old position for its difference.
  for (int i = 0; i < 3; ++i) h->position[i] = to[i];
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) hobjPlaceFrame(n->frame, n->translation, n->angles, g_order);
  // A separate pass, because a child can precede its parent in the list and its world position
  // depends on the parent's frame.
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) RecordHOBJECTPositions(n);
}

void SetHOBJAngles(HOBJ* h, const int32_t* angles) {
  // The cast keeps the low 16 bits, so -1 becomes 65535.
  const uint16_t a[3] = {static_cast<uint16_t>(angles[0]), static_cast<uint16_t>(angles[1]),
                         static_cast<uint16_t>(angles[2])};
  for (int i = 0; i < 3; ++i) h->angles[i] = a[i];
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
    if (n->parent) continue;
    // The unturned offset is kept from the first call, so that each call turns it from rest.
    if (!n->hasBaseOffset) {
      for (int i = 0; i < 3; ++i)
        n->baseOffset[i] = static_cast<float>(static_cast<int64_t>(n->translation[i]) - h->position[i]);
      n->hasBaseOffset = 1;
    }
    // With position 100 and offset 30, a turn taking 30 to -30 gives 70, and repeating the call
    // gives 70 again.
    VEC3 v{n->baseOffset[0], n->baseOffset[1], n->baseOffset[2]};
    qvVecRotateX(&v, &v, a[0]);
    qvVecRotateY(&v, &v, a[1]);
    qvVecRotateZ(&v, &v, a[2]);
    n->translation[0] = addSat(h->position[0], hobjRoundSat(v.x));
    n->translation[1] = addSat(h->position[1], hobjRoundSat(v.y));
    n->translation[2] = addSat(h->position[2], hobjRoundSat(v.z));
    for (int i = 0; i < 3; ++i) n->angles[i] = a[i];
    hobjPlaceFrame(n->frame, n->translation, n->angles, g_order);
  }
}

void RecordHOBJECTPositions(HOBJECT* n) {
  // A node without a frame keeps the positions it had.
  if (!n->frame) return;
  qvcrdGetPosition(n->frame, n->frame->parent, n->relPos);
  qvcrdGetPosition(n->frame, nullptr, n->worldPos);
}

// A null or empty mesh gives a box of zeros.
void SetupHOBJECTBox(HOBJBOX* box, const BMF* mesh) {
  *box = HOBJBOX{};
  float b[6] = {0, 0, 0, 0, 0, 0};
  if (mesh && !mesh->vertices.empty()) {
    const size_t last = mesh->vertices.size() - 1;
    for (size_t k = 0; k <= last; ++k) {
      const BMFVEC4& v = mesh->vertices[last - k];
      const float p[3] = {v.x, v.y, v.z};
      for (int axis = 0; axis < 3; ++axis) {
        // The first vertex visited seeds both limits, so the initial zeros never widen the box.
        if (k == 0 || p[axis] < b[axis * 2]) b[axis * 2] = p[axis];
        if (k == 0 || p[axis] > b[axis * 2 + 1]) b[axis * 2 + 1] = p[axis];
      }
    }
  }
  fillFromBounds(box, b);
}

// Relies on the positions last stored by RecordHOBJECTPositions. A hierarchy without nodes leaves
// the box untouched.
void SetupHOBJBox(HOBJBOX* box, HOBJ* h) {
  if (!h->nodes) return;
  float b[6] = {0, 0, 0, 0, 0, 0};
  if (!(h->nodes->flags & HOBJECT_HASPARENT)) {
    bool first = true;
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
      const float by[3] = {n->relPos[0] - static_cast<float>(h->position[0]),
                           n->relPos[1] - static_cast<float>(h->position[1]),
                           n->relPos[2] - static_cast<float>(h->position[2])};
      extend(b, n->box.bounds, by, first);
      first = false;
    }
  } else {
    HOBJECT* top = nullptr;
    // There is no early exit, so the last parentless node in the list is taken.
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling)
      if (!(n->flags & HOBJECT_HASPARENT)) top = n;
    if (!top) QV_FATAL("No top level hobject found!");
    // The top node seeds the bounds, which is why the loop after it skips that node.
    extend(b, top->box.bounds, top->worldPos, true);
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling)
      if (n != top) extend(b, n->box.bounds, n->worldPos, false);
  }
  fillFromBounds(box, b);
}
