// 3 by 4 matrices: identity, translations, scales, turns, products, inverse, axis alignment, angles.
#include <cmath>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmath/qvmath.h"

namespace {
constexpr MAT34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
// The product of qvMtxMultiplySafe is built here before it is copied out.
MAT34 g_scratch;
// 32768/pi at float precision as the float the angle extraction multiplies by.
constexpr float kRadianToAngleF = 10430.3779296875f;

float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VEC3 scaled(const VEC3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
VEC3 sum(const VEC3& a, const VEC3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 diff(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The row vector r times the axis rows of m.
VEC3 rowTimes(const VEC3& r, const MAT34& m) {
  return {r.x * m.x.x + r.y * m.y.x + r.z * m.z.x, r.x * m.x.y + r.y * m.y.y + r.z * m.z.y,
          r.x * m.x.z + r.y * m.y.z + r.z * m.z.z};
}

int32_t angleOf(double radians) {
  const float product = static_cast<float>(radians * static_cast<double>(kRadianToAngleF));
  return static_cast<int32_t>(std::lrint(product));
}

// Cross product into axis c from a x b, then back to c's old squared length.
void rebuild(VEC3* c, const VEC3* a, const VEC3* b, float oldSq) {
  qvVecCross(c, a, b);
  qvVecScale(c, c, qvfSqrt(oldSq / dot(*c, *c)));
}

// The shared steps of the three alignments: axis takes dir at its old length; neighbour is
// the row whose closeness to the new axis decides which of the others is rebuilt first.
void align(MAT34* m, const VEC3* dir, VEC3* axis, VEC3* neighbour, VEC3* first, const VEC3* firstA,
           const VEC3* firstB, VEC3* second, const VEC3* secondA, const VEC3* secondB) {
  const float sqX = dot(m->x, m->x), sqY = dot(m->y, m->y), sqZ = dot(m->z, m->z);
  auto oldSq = [&](const VEC3* row) { return row == &m->x ? sqX : row == &m->y ? sqY : sqZ; };
  qvVecScale(axis, dir, qvfSqrt(oldSq(axis) / dot(*dir, *dir)));
  if (qvfAbs(dot(*axis, *neighbour)) > 0.8660254f) {
    rebuild(first, firstA, firstB, oldSq(first));
    rebuild(second, secondA, secondB, oldSq(second));
  } else {
    rebuild(second, secondA, secondB, oldSq(second));
    rebuild(first, firstA, firstB, oldSq(first));
  }
}
}  // namespace

const MAT34* qvMtxGetIdentity() { return &kIdentity; }

void qvMtxIdentity(MAT34* m) { *m = kIdentity; }

void qvMtxMakeTranslation(MAT34* m, float x, float y, float z) {
  *m = kIdentity;
  m->t = {x, y, z};
}

void qvMtxFromAxisAngle(MAT34* m, ANGLE16 a, const VEC3* axis) {
  const ANGLE16 h = a >> 1;
  const float s = qvSin(h), w = qvCos(h);
  const float qx = axis->x * s, qy = axis->y * s, qz = axis->z * s;
  const float xx = 2 * qx * qx, yy = 2 * qy * qy, zz = 2 * qz * qz;
  const float xy = 2 * qx * qy, xz = 2 * qx * qz, yz = 2 * qy * qz;
  const float wx = 2 * qx * w, wy = 2 * qy * w, wz = 2 * qz * w;
  m->x = {1 - (yy + zz), xy + wz, xz - wy};
  m->y = {xy - wz, 1 - (xx + zz), yz + wx};
  m->z = {xz + wy, yz - wx, 1 - (xx + yy)};
  m->t = {0, 0, 0};
}

void qvMtxTranslate(MAT34* m, float x, float y, float z) {
  m->t.x += x;
  m->t.y += y;
  m->t.z += z;
}

void qvMtxTranslateX(MAT34* m, float d) { m->t.x += d; }
void qvMtxTranslateY(MAT34* m, float d) { m->t.y += d; }
void qvMtxTranslateZ(MAT34* m, float d) { m->t.z += d; }

void qvMtxTranslateLocal(MAT34* m, float x, float y, float z) {
  m->t.x += x * m->x.x + y * m->y.x + z * m->z.x;
  m->t.y += x * m->x.y + y * m->y.y + z * m->z.y;
  m->t.z += x * m->x.z + y * m->y.z + z * m->z.z;
}

void qvMtxScaleX(MAT34* m, float s) {
  m->x.x *= s;
  m->y.x *= s;
  m->z.x *= s;
  m->t.x *= s;
}

void qvMtxScaleY(MAT34* m, float s) {
  m->x.y *= s;
  m->y.y *= s;
  m->z.y *= s;
  m->t.y *= s;
}

void qvMtxScaleZ(MAT34* m, float s) {
  m->x.z *= s;
  m->y.z *= s;
  m->z.z *= s;
  m->t.z *= s;
}

void qvMtxScaleLocal(MAT34* m, float sx, float sy, float sz) {
  qvVecScale(&m->x, &m->x, sx);
  qvVecScale(&m->y, &m->y, sy);
  qvVecScale(&m->z, &m->z, sz);
}

void qvMtxRotateX(MAT34* m, ANGLE16 a) {
  qvVecRotateX(&m->x, &m->x, a);
  qvVecRotateX(&m->y, &m->y, a);
  qvVecRotateX(&m->z, &m->z, a);
  qvVecRotateX(&m->t, &m->t, a);
}

void qvMtxRotateY(MAT34* m, ANGLE16 a) {
  qvVecRotateY(&m->x, &m->x, a);
  qvVecRotateY(&m->y, &m->y, a);
  qvVecRotateY(&m->z, &m->z, a);
  qvVecRotateY(&m->t, &m->t, a);
}

void qvMtxRotateLocalX(MAT34* m, ANGLE16 a) {
  const float c = qvCos(a), s = qvSin(a);
  const VEC3 y = m->y, z = m->z;
  m->y = sum(scaled(y, c), scaled(z, s));
  m->z = diff(scaled(z, c), scaled(y, s));
}

void qvMtxRotateLocalY(MAT34* m, ANGLE16 a) {
  const float c = qvCos(a), s = qvSin(a);
  const VEC3 x = m->x, z = m->z;
  m->x = diff(scaled(x, c), scaled(z, s));
  m->z = sum(scaled(z, c), scaled(x, s));
}

void qvMtxRotateLocalZ(MAT34* m, ANGLE16 a) {
  const float c = qvCos(a), s = qvSin(a);
  const VEC3 x = m->x, y = m->y;
  m->x = sum(scaled(x, c), scaled(y, s));
  m->y = diff(scaled(y, c), scaled(x, s));
}

void qvMtxMultiply(MAT34* out, const MAT34* a, const MAT34* b) {
  // Written row by row while a and b are still read: out must be a third matrix.
  out->x = rowTimes(a->x, *b);
  out->y = rowTimes(a->y, *b);
  out->z = rowTimes(a->z, *b);
  out->t = sum(rowTimes(a->t, *b), b->t);
}

void qvMtxMultiplySafe(MAT34* out, const MAT34* a, const MAT34* b) {
  qvMtxMultiply(&g_scratch, a, b);
  *out = g_scratch;
}

void qvMtxInvert(MAT34* out, const MAT34* m) {
  const float m0 = m->x.x, m1 = m->x.y, m2 = m->x.z;
  const float m3 = m->y.x, m4 = m->y.y, m5 = m->y.z;
  const float m6 = m->z.x, m7 = m->z.y, m8 = m->z.z;
  const float c0 = m4 * m8 - m7 * m5;
  const float c1 = m3 * m8 - m6 * m5;
  const float c2 = m7 * m3 - m6 * m4;
  const float det = c0 * m0 - c1 * m1 + c2 * m2;
  const float k = 1.0f / det;
  MAT34 r;
  r.x = {c0 * k, -(m1 * m8 - m7 * m2) * k, (m1 * m5 - m2 * m4) * k};
  r.y = {-c1 * k, (m0 * m8 - m6 * m2) * k, -(m0 * m5 - m3 * m2) * k};
  r.z = {c2 * k, -(m7 * m0 - m6 * m1) * k, (m4 * m0 - m3 * m1) * k};
  const VEC3 t = m->t;
  r.t = {-(t.x * r.x.x + t.y * r.y.x + t.z * r.z.x), -(t.x * r.x.y + t.y * r.y.y + t.z * r.z.y),
         -(t.x * r.x.z + t.y * r.y.z + t.z * r.z.z)};
  *out = r;
}

void qvMtxMultiply3x3(MAT34* out, const MAT34* a, const MAT34* b) {
  const VEC3 x = rowTimes(a->x, *b), y = rowTimes(a->y, *b), z = rowTimes(a->z, *b);
  out->x = x;
  out->y = y;
  out->z = z;
}

void qvMtxCopy3x3(MAT34* dst, const MAT34* src) {
  dst->x = src->x;
  dst->y = src->y;
  dst->z = src->z;
}

void qvMtxCopyTranslation(MAT34* dst, const MAT34* src) { dst->t = src->t; }

// When the new axis lies close to its neighbour, the cross product that would use the
// neighbour is built second, from an axis that is already regular.
void qvMtxAlignX(MAT34* m, const VEC3* dir) {
  align(m, dir, &m->x, &m->y, &m->y, &m->z, &m->x, &m->z, &m->x, &m->y);
}

void qvMtxAlignY(MAT34* m, const VEC3* dir) {
  align(m, dir, &m->y, &m->z, &m->z, &m->x, &m->y, &m->x, &m->y, &m->z);
}

void qvMtxAlignZ(MAT34* m, const VEC3* dir) {
  align(m, dir, &m->z, &m->y, &m->y, &m->z, &m->x, &m->x, &m->y, &m->z);
}

void qvMtxToAngles(const MAT34* m, int32_t* z, int32_t* x, int32_t* y) {
  MAT34 c = *m;
  const int32_t ay = angleOf(std::atan2(static_cast<double>(c.z.x), static_cast<double>(c.z.z)));
  *y = ay;
  qvMtxRotateY(&c, -ay);
  const int32_t v = angleOf(std::atan2(static_cast<double>(c.z.y), static_cast<double>(c.z.z)));
  *x = -v;
  qvMtxRotateX(&c, v);
  *z = angleOf(std::atan2(static_cast<double>(c.x.y), static_cast<double>(c.x.x)));
}
