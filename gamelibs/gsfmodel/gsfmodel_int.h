// What the vehicle physics library's own files share: small vector helpers, the loaded
// definitions, the tyre table and the force routines.
#pragma once
#include "gamelibs/gsfmodel/gsfmodel.h"

// ---- Vector helpers: value forms of the maths module's operations, and the few it lacks
// (difference, dot product, a row-major 3x3 rotation and its transpose). Each keeps the order of
// operations the physics was tuned with. ----

inline VEC3 gsV(float x, float y, float z) { return VEC3{x, y, z}; }
inline VEC3 gsAdd(const VEC3& a, const VEC3& b) {
  VEC3 out;
  qvVecAdd(&out, &a, &b);
  return out;
}
inline VEC3 gsScale(const VEC3& a, float s) {
  VEC3 out;
  qvVecScale(&out, &a, s);
  return out;
}
inline VEC3 gsCross(const VEC3& a, const VEC3& b) {
  VEC3 out;
  qvVecCross(&out, &a, &b);
  return out;
}
inline VEC3 gsSub(const VEC3& a, const VEC3& b) { return VEC3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float gsDot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// R * b: body to world.
inline VEC3 gsRot(const float* r, const VEC3& b) {
  return VEC3{r[0] * b.x + r[1] * b.y + r[2] * b.z, r[3] * b.x + r[4] * b.y + r[5] * b.z,
              r[6] * b.x + r[7] * b.y + r[8] * b.z};
}
// R^T * w: world to body.
inline VEC3 gsRotT(const float* r, const VEC3& w) {
  return VEC3{r[0] * w.x + r[3] * w.y + r[6] * w.z, r[1] * w.x + r[4] * w.y + r[7] * w.z,
              r[2] * w.x + r[5] * w.y + r[8] * w.z};
}
inline VEC3 gsLoad3(const float* p) { return VEC3{p[0], p[1], p[2]}; }
inline void gsStore3(float* p, const VEC3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// State vector layout.
enum {
  GS_POS = 0,
  GS_VEL = 3,
  GS_OMEGA = 6,
  GS_QW = 9,
  GS_QZ = 10,
  GS_QX = 11,
  GS_QY = 12,
  GS_SPIN = 13,
  GS_REVS = 17,
};

// The rotation of a quaternion stored w, z, x, y at q[0..3] (not normalised first).
void gsQuatToRot(const float* q, float* r);
// The Euler angles of a rotation.
VEC3 gsRotToAngles(const float* r);

// ---- Definitions (loader.cpp). ----

// The tyre table: loads (the first 0), slip angles (radians), a third axis and T[k][s][l].
struct GSTYRETABLE {
  float load[7];
  float angle[17];
  float third[5];
  float value[5][17][7];
};
extern GSTYRETABLE g_gsTyres;
// Set once the definitions and the tyre table are read.
extern int g_gsLoaded;

// Every definition record lives in one of these blocks, freed together.
struct GSDEFBLOCK {
  GSDEFBLOCK* next;
  uint64_t pad;  // keeps the record after the header 16-byte aligned
};
// The loaded definitions.
struct GSDEFS {
  GSMODELDEF* models;        // in file order
  GSENGINEDEF* engines;      // MAX_ENGINES records
  int32_t engineCount;
  GSDEFBLOCK* blocks;
};
extern GSDEFS g_gsDefs;
// A zeroed definition record that lives until the definitions are forgotten.
void* gsDefAlloc(uint32_t size);
// Forgets every definition read before (the memory is freed).
void gsFreeDefinitions();

// ---- Forces (forces.cpp). ----

// The world scale and its reciprocal.
extern float g_gsScale;
extern float g_gsInvScale;
// Makes the model current for the evaluations of one update: total mass and driven wheel slots.
void gsPrepareForces(GSMODEL* model);
// The derivative of a state of the current model (may queue contact planes on it).
void gsDerivative(float time, float* state, float* derivative);
