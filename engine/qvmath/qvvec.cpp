// Float and double 3-vectors: sums, products, lengths, rotations by 16-bit angles, transforms.
#include <cmath>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmath/qvmath.h"

// Every function reads all of its inputs before it writes the first component, so that the
// output may be one of the inputs.

void qvVecAdd(VEC3* out, const VEC3* a, const VEC3* b) {
  const float x = a->x + b->x, y = a->y + b->y, z = a->z + b->z;
  *out = {x, y, z};
}

void qvVecScale(VEC3* out, const VEC3* v, float s) {
  const float x = v->x * s, y = v->y * s, z = v->z * s;
  *out = {x, y, z};
}

void qvVecAddScaled(VEC3* acc, const VEC3* v, float s) {
  const float x = acc->x + v->x * s, y = acc->y + v->y * s, z = acc->z + v->z * s;
  *acc = {x, y, z};
}

void qvVecCross(VEC3* out, const VEC3* a, const VEC3* b) {
  const float x = a->y * b->z - a->z * b->y;
  const float y = a->z * b->x - a->x * b->z;
  const float z = a->x * b->y - a->y * b->x;
  *out = {x, y, z};
}

float qvVecLength(const VEC3* v) { return qvfSqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float qvVecNormalise(VEC3* out, const VEC3* v) {
  const float len = qvfSqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  const float k = 1.0f / len;
  const float x = v->x * k, y = v->y * k, z = v->z * k;
  *out = {x, y, z};
  return len;
}

float qvVecNormaliseExact(VEC3* out, const VEC3* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  const float x = v->x / len, y = v->y / len, z = v->z / len;
  *out = {x, y, z};
  return len;
}

namespace {
// The turns of both vector kinds: the same products, in the precision of the vector's components.
template <typename V>
void rotateX(V* out, const V* v, ANGLE16 a) {
  using T = decltype(v->x);
  const T c = qvCos(a), s = qvSin(a);
  const T x = v->x, y = v->y * c - v->z * s, z = v->y * s + v->z * c;
  *out = {x, y, z};
}

template <typename V>
void rotateY(V* out, const V* v, ANGLE16 a) {
  using T = decltype(v->x);
  const T c = qvCos(a), s = qvSin(a);
  const T x = v->x * c + v->z * s, y = v->y, z = v->z * c - v->x * s;
  *out = {x, y, z};
}

template <typename V>
void rotateZ(V* out, const V* v, ANGLE16 a) {
  using T = decltype(v->x);
  const T c = qvCos(a), s = qvSin(a);
  const T x = v->x * c - v->y * s, y = v->x * s + v->y * c, z = v->z;
  *out = {x, y, z};
}
}  // namespace

void qvVecRotateX(VEC3* out, const VEC3* v, ANGLE16 a) { rotateX(out, v, a); }
void qvVecRotateY(VEC3* out, const VEC3* v, ANGLE16 a) { rotateY(out, v, a); }
void qvVecRotateZ(VEC3* out, const VEC3* v, ANGLE16 a) { rotateZ(out, v, a); }

void qvVecInvRotate(VEC3* out, const VEC3* v, const MAT34* m) {
  const float x = v->x * m->x.x + v->y * m->x.y + v->z * m->x.z;
  const float y = v->x * m->y.x + v->y * m->y.y + v->z * m->y.z;
  const float z = v->x * m->z.x + v->y * m->z.y + v->z * m->z.z;
  *out = {x, y, z};
}

float qvVecTransformX(const VEC3* v, const MAT34* m) { return v->x * m->x.x + v->y * m->y.x + v->z * m->z.x + m->t.x; }
float qvVecTransformY(const VEC3* v, const MAT34* m) { return v->x * m->x.y + v->y * m->y.y + v->z * m->z.y + m->t.y; }
float qvVecTransformZ(const VEC3* v, const MAT34* m) { return v->x * m->x.z + v->y * m->y.z + v->z * m->z.z + m->t.z; }

void qvVecTransform(VEC3* out, const VEC3* v, const MAT34* m) {
  const float x = qvVecTransformX(v, m), y = qvVecTransformY(v, m), z = qvVecTransformZ(v, m);
  *out = {x, y, z};
}

void qvVecToDVec(DVEC3* out, const VEC3* v) { *out = {v->x, v->y, v->z}; }

void qvDVecAdd(DVEC3* out, const DVEC3* a, const DVEC3* b) {
  const double x = a->x + b->x, y = a->y + b->y, z = a->z + b->z;
  *out = {x, y, z};
}

void qvDVecSub(DVEC3* out, const DVEC3* a, const DVEC3* b) {
  const double x = a->x - b->x, y = a->y - b->y, z = a->z - b->z;
  *out = {x, y, z};
}

void qvDVecScale(DVEC3* out, const DVEC3* v, double s) {
  const double x = v->x * s, y = v->y * s, z = v->z * s;
  *out = {x, y, z};
}

double qvDVecLength(const DVEC3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

double qvDVecNormalise(DVEC3* out, const DVEC3* v) {
  const double len = qvDVecLength(v);
  const double x = v->x / len, y = v->y / len, z = v->z / len;
  *out = {x, y, z};
  return len;
}

void qvDVecRotateX(DVEC3* out, const DVEC3* v, ANGLE16 a) { rotateX(out, v, a); }
void qvDVecRotateY(DVEC3* out, const DVEC3* v, ANGLE16 a) { rotateY(out, v, a); }
void qvDVecRotateZ(DVEC3* out, const DVEC3* v, ANGLE16 a) { rotateZ(out, v, a); }

void qvDVecToVec(VEC3* out, const DVEC3* v) {
  *out = {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)};
}
