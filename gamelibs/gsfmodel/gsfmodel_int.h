// What the vehicle physics library's own files share: small vector helpers, the loaded
// definitions, the tyre table and the force routines.
#pragma once
#include "gamelibs/gsfmodel/gsfmodel.h"

// ---- Vector helpers. Each writes its operations in the order the physics was tuned with. ----

inline GSVEC3 gsV(float x, float y, float z) { return GSVEC3{x, y, z}; }
inline GSVEC3 gsAdd(const GSVEC3& a, const GSVEC3& b) { return GSVEC3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GSVEC3 gsSub(const GSVEC3& a, const GSVEC3& b) { return GSVEC3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GSVEC3 gsScale(const GSVEC3& a, float s) { return GSVEC3{a.x * s, a.y * s, a.z * s}; }
inline float gsDot(const GSVEC3& a, const GSVEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline GSVEC3 gsCross(const GSVEC3& a, const GSVEC3& b) {
  return GSVEC3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// R * b: body to world.
inline GSVEC3 gsRot(const float* r, const GSVEC3& b) {
  return GSVEC3{r[0] * b.x + r[1] * b.y + r[2] * b.z, r[3] * b.x + r[4] * b.y + r[5] * b.z,
              r[6] * b.x + r[7] * b.y + r[8] * b.z};
}
// R^T * w: world to body.
inline GSVEC3 gsRotT(const float* r, const GSVEC3& w) {
  return GSVEC3{r[0] * w.x + r[3] * w.y + r[6] * w.z, r[1] * w.x + r[4] * w.y + r[7] * w.z,
              r[2] * w.x + r[5] * w.y + r[8] * w.z};
}
inline GSVEC3 gsLoad3(const float* p) { return GSVEC3{p[0], p[1], p[2]}; }
inline void gsStore3(float* p, const GSVEC3& v) {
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
GSVEC3 gsRotToAngles(const float* r);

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
