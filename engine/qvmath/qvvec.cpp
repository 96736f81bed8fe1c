// Float and double 3-vectors: sums, products, lengths, rotations by 16-bit angles, transforms.
#include <cmath>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmath/qvmath.h"

// Every function reads all of its inputs before it writes the first component, so that the
// output may be one of the inputs.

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

