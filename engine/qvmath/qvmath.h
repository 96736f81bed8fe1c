// Vectors, 16-bit angles with the sine table, 3 by 4 matrices, box corners and pixel rectangles.
#pragma once
#include <cstdint>

// Three floats x, y, z.
struct VEC3 {
  float x, y, z;
};

// Three doubles x, y, z (world positions of cameras, effects and sound emitters).
struct DVEC3 {
  double x, y, z;
};

// An angle in 1/65536 of a turn; only the low 16 bits count where a sine or cosine is taken.
using ANGLE16 = int32_t;

// An affine transform: the X, Y and Z axis rows, then the translation row.
// Points are row vectors: p' = p.x*x + p.y*y + p.z*z + t.
struct MAT34 {
  VEC3 x, y, z, t;
};

// A plane a·x + b·y + c·z + d = 0; a point is outside when the left side is positive.
struct QVPLANE {
  float a, b, c, d;
};

// One corner of a box; w is carried along and never read or written by the corner functions.
struct BOXCORNER {
  float x, y, z, w;
};

// The eight corners of a box: corner i takes the maximum x when bit 0 of i is set,
// the maximum y for bit 1 and the maximum z for bit 2, else the minimum.
struct BOXCORNERS {
  BOXCORNER c[8];
};

// A rectangle in pixels; right and bottom are exclusive (viewports, blits, the virtual screen).
struct QVRECT {
  int32_t left, top, right, bottom;
};

static_assert(sizeof(VEC3) == 12 && sizeof(DVEC3) == 24 && sizeof(MAT34) == 48 && sizeof(BOXCORNERS) == 128);

// ---- Float vectors: out first, then inputs, then scalars; out may be an input. ----
// The small ones are defined here so that the physics' inner loops inline them; each reads all
// of its inputs before it writes the first component, so that the output may be one of them.

// out = a + b.
inline void qvVecAdd(VEC3* out, const VEC3* a, const VEC3* b) {
  const float x = a->x + b->x, y = a->y + b->y, z = a->z + b->z;
  *out = {x, y, z};
}
// out = v * s.
inline void qvVecScale(VEC3* out, const VEC3* v, float s) {
  const float x = v->x * s, y = v->y * s, z = v->z * s;
  *out = {x, y, z};
}
// acc = acc + v * s.
inline void qvVecAddScaled(VEC3* acc, const VEC3* v, float s) {
  const float x = acc->x + v->x * s, y = acc->y + v->y * s, z = acc->z + v->z * s;
  *acc = {x, y, z};
}
// out = a x b.
inline void qvVecCross(VEC3* out, const VEC3* a, const VEC3* b) {
  const float x = a->y * b->z - a->z * b->y;
  const float y = a->z * b->x - a->x * b->z;
  const float z = a->x * b->y - a->y * b->x;
  *out = {x, y, z};
}
// Length through the table square root.
float qvVecLength(const VEC3* v);
// out = v times the reciprocal of its table-root length; returns that length (no zero test).
float qvVecNormalise(VEC3* out, const VEC3* v);
// out = v divided by its exact length, component by component; returns the length (no zero test).
float qvVecNormaliseExact(VEC3* out, const VEC3* v);
// Turns v about the X axis by a (+Y toward +Z).
void qvVecRotateX(VEC3* out, const VEC3* v, ANGLE16 a);
// Turns v about the Y axis by a (+Z toward +X).
void qvVecRotateY(VEC3* out, const VEC3* v, ANGLE16 a);
// Turns v about the Z axis by a (+X toward +Y).
void qvVecRotateZ(VEC3* out, const VEC3* v, ANGLE16 a);
// out = (v.X, v.Y, v.Z): v turned by the transpose of m's axis rows; the translation is unused.
inline void qvVecInvRotate(VEC3* out, const VEC3* v, const MAT34* m) {
  const float x = v->x * m->x.x + v->y * m->x.y + v->z * m->x.z;
  const float y = v->x * m->y.x + v->y * m->y.y + v->z * m->y.z;
  const float z = v->x * m->z.x + v->y * m->z.y + v->z * m->z.z;
  *out = {x, y, z};
}
// The x, y or z of v*R + t.
inline float qvVecTransformX(const VEC3* v, const MAT34* m) {
  return v->x * m->x.x + v->y * m->y.x + v->z * m->z.x + m->t.x;
}
inline float qvVecTransformY(const VEC3* v, const MAT34* m) {
  return v->x * m->x.y + v->y * m->y.y + v->z * m->z.y + m->t.y;
}
inline float qvVecTransformZ(const VEC3* v, const MAT34* m) {
  return v->x * m->x.z + v->y * m->y.z + v->z * m->z.z + m->t.z;
}
// out = v*R + t (a point through the matrix).
inline void qvVecTransform(VEC3* out, const VEC3* v, const MAT34* m) {
  const float x = qvVecTransformX(v, m), y = qvVecTransformY(v, m), z = qvVecTransformZ(v, m);
  *out = {x, y, z};
}
// Widens each component.
inline void qvVecToDVec(DVEC3* out, const VEC3* v) { *out = {v->x, v->y, v->z}; }

// ---- Double vectors. ----

// out = a + b.
inline void qvDVecAdd(DVEC3* out, const DVEC3* a, const DVEC3* b) {
  const double x = a->x + b->x, y = a->y + b->y, z = a->z + b->z;
  *out = {x, y, z};
}
// out = a - b.
inline void qvDVecSub(DVEC3* out, const DVEC3* a, const DVEC3* b) {
  const double x = a->x - b->x, y = a->y - b->y, z = a->z - b->z;
  *out = {x, y, z};
}
// out = v * s.
inline void qvDVecScale(DVEC3* out, const DVEC3* v, double s) {
  const double x = v->x * s, y = v->y * s, z = v->z * s;
  *out = {x, y, z};
}
// Exact length.
double qvDVecLength(const DVEC3* v);
// out = v divided by its exact length; returns the length (no zero test).
double qvDVecNormalise(DVEC3* out, const DVEC3* v);
// The float rotations in double precision with the table's sine and cosine.
void qvDVecRotateX(DVEC3* out, const DVEC3* v, ANGLE16 a);
void qvDVecRotateY(DVEC3* out, const DVEC3* v, ANGLE16 a);
void qvDVecRotateZ(DVEC3* out, const DVEC3* v, ANGLE16 a);
// Narrows each component to float.
inline void qvDVecToVec(VEC3* out, const DVEC3* v) {
  *out = {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)};
}

// ---- Angles and the sine table. ----

// Fills the quarter-wave sine table; runs by itself before any other static initialiser.
void qvSinTableInit();
// Entry i (0 .. 16384) of the sine table; 0 outside it.
float qvSinTableEntry(int i);
// Sine and cosine of the low 16 bits of a, read from the table by quadrant.
float qvSin(ANGLE16 a);
float qvCos(ANGLE16 a);
// Nearest integer to radians * 32768/pi (product rounded to float first), not reduced to 16 bits.
int32_t qvRadianToAngle(double radians);
// The low 16 bits of a as radians in (-pi, pi].
double qvAngleToRadian(ANGLE16 a);
// Wraps r into [-pi, pi] by at most one turn each way (traces when that is not enough).
double qvRadianInRange(double r);

// ---- 3 by 4 matrices: out first; all re-entrant but qvMtxMultiplySafe. ----

// The read-only identity.
const MAT34* qvMtxGetIdentity();
// m = identity.
void qvMtxIdentity(MAT34* m);
// m = identity axes with translation (x, y, z).
void qvMtxMakeTranslation(MAT34* m, float x, float y, float z);
// m = rotation by a about the unit axis, zero translation.
void qvMtxFromAxisAngle(MAT34* m, ANGLE16 a, const VEC3* axis);
// t += (x, y, z): a move in parent space.
void qvMtxTranslate(MAT34* m, float x, float y, float z);
// Adds d to one component of the translation.
void qvMtxTranslateX(MAT34* m, float d);
void qvMtxTranslateY(MAT34* m, float d);
void qvMtxTranslateZ(MAT34* m, float d);
// t += x*X + y*Y + z*Z: a move along the matrix's own axes.
void qvMtxTranslateLocal(MAT34* m, float x, float y, float z);
// Scales one component of all four rows (translation included): a scale along a parent axis.
void qvMtxScaleX(MAT34* m, float s);
void qvMtxScaleY(MAT34* m, float s);
void qvMtxScaleZ(MAT34* m, float s);
// X *= sx, Y *= sy, Z *= sz; the translation is kept.
void qvMtxScaleLocal(MAT34* m, float sx, float sy, float sz);
// Turns all four rows about the parent X or Y axis.
void qvMtxRotateX(MAT34* m, ANGLE16 a);
void qvMtxRotateY(MAT34* m, ANGLE16 a);
// Turns the axis rows about the matrix's own X, Y or Z axis; the translation is kept.
void qvMtxRotateLocalX(MAT34* m, ANGLE16 a);
void qvMtxRotateLocalY(MAT34* m, ANGLE16 a);
void qvMtxRotateLocalZ(MAT34* m, ANGLE16 a);
// out = a*b (a applied first); out must be neither a nor b.
void qvMtxMultiply(MAT34* out, const MAT34* a, const MAT34* b);
// out = a*b through one static scratch matrix, so out may be a or b; not re-entrant.
void qvMtxMultiplySafe(MAT34* out, const MAT34* a, const MAT34* b);
// out = inverse of the affine m (adjugate over determinant, no zero test); out may be m.
void qvMtxInvert(MAT34* out, const MAT34* m);
// out's axis rows = a.R * b.R; out's translation kept; out may be a or b.
void qvMtxMultiply3x3(MAT34* out, const MAT34* a, const MAT34* b);
// Copies the axis rows / the translation row.
void qvMtxCopy3x3(MAT34* dst, const MAT34* src);
void qvMtxCopyTranslation(MAT34* dst, const MAT34* src);
// Turns the X, Y or Z axis onto dir, rebuilding the other two; every axis keeps its length.
void qvMtxAlignX(MAT34* m, const VEC3* dir);
void qvMtxAlignY(MAT34* m, const VEC3* dir);
void qvMtxAlignZ(MAT34* m, const VEC3* dir);
// Angles z, x, y such that the identity turned about parent Z by z, X by x, then Y by y has m's rotation.
void qvMtxToAngles(const MAT34* m, int32_t* z, int32_t* x, int32_t* y);

// ---- Box corners. ----

// Fills the eight corners of the axis-aligned box min .. max (w untouched).
void qvBoxCorners(BOXCORNERS* corners, const VEC3* min, const VEC3* max);
// Transforms every corner in place as a point.
void qvBoxCornersTransform(BOXCORNERS* corners, const MAT34* m);
// Extremes of one coordinate over the eight corners.
float qvBoxCornersMinX(const BOXCORNERS* corners);
float qvBoxCornersMinY(const BOXCORNERS* corners);
float qvBoxCornersMinZ(const BOXCORNERS* corners);
float qvBoxCornersMaxX(const BOXCORNERS* corners);
float qvBoxCornersMaxY(const BOXCORNERS* corners);
float qvBoxCornersMaxZ(const BOXCORNERS* corners);
// Index of the corner with the smallest x (corner 1 wins a tie with corner 0; later ties keep the earlier).
int qvBoxCornersMinXIndex(const BOXCORNERS* corners);
// The diagonally opposite corner: index xor 7.
int qvBoxOppositeCorner(int index);
