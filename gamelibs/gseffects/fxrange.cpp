// Ranged script values, the four-lane helpers and small utilities shared by the effect modules.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fx.h"

namespace {

// Reads the sign word after a number; on a sign word fills spread and offset from x (read
// next, multiplied by mul) and returns 1; otherwise puts the word back and returns 0.
int readSpread(PARSER* p, FXRANGE* out, float mul) {
  // The position is kept so that a word that is not a sign can be handed back and read again as
  // the script's next keyword.
  int16_t at = p->tokenPos;
  parNextToken(p);
  const char* w = p->token;
  // A draw adds a random step count times spread to base plus offset, so offset fixes the starting
  // end. For "+" that end is the base itself.
  if (strcmp(w, "+") == 0) {
    float x = parReadFloat(p) * mul;
    out->spread = x * FX_SPREAD_ONE_SIDED;
    out->offset = 0.0f;
  } else if (strcmp(w, "-") == 0) {
    float x = parReadFloat(p) * mul;
    out->spread = x * FX_SPREAD_ONE_SIDED;
    // With "10 - 4" the base stays 10 and the offset is -4, so draws start at 6 and climb from
    // there; the spread itself stays positive.
    out->offset = -x;
  } else if (strcmp(w, "+-") == 0) {
    float x = parReadFloat(p) * mul;
    out->spread = x * FX_SPREAD_TWO_SIDED;
    // "10 +- 2" starts at 8 as well, but the two-sided factor sets how far above it the draw may
    // climb.
    out->offset = -x;
  } else {
    p->tokenPos = at;
    return 0;
  }
  return 1;
}

}  // namespace

// Without a sign word both parts are cleared, which makes fxDrawRange return the base alone.
void fxReadRange(PARSER* p, FXRANGE* out) {
  out->base = parReadFloat(p);
  if (!readSpread(p, out, 1.0f)) {
    out->spread = 0.0f;
    out->offset = 0.0f;
  }
}

// The world scale multiplies the base and the spread alike: at scale 0.5, "10 +- 2" stores base 5
// and offset -1.
void fxReadScaledRange(PARSER* p, FXRANGE* out) {
  float s = fxGetWorldScale();
  out->base = parReadFloat(p) * s;
  readSpread(p, out, s);
}

void fxReadScaledRangeVec(PARSER* p, FXRANGE out[3]) {
  for (int i = 0; i < 3; ++i) fxReadScaledRange(p, &out[i]);
}

// A second value of plain 0 stands for a uniform scale: "2 0" gives 2 on all three axes and no
// third number is read, while "1 2 3" reads one range for each axis. What is copied is the range,
// not a drawn value, so axes with a spread can still draw different scales.
void fxReadScaleRanges(PARSER* p, FXRANGE out[3]) {
  fxReadRange(p, &out[0]);
  fxReadRange(p, &out[1]);
  if (out[1].base == 0.0f && out[1].offset == 0.0f) {
    out[1] = out[0];
    out[2] = out[0];
  } else {
    fxReadRange(p, &out[2]);
  }
}

// Case is ignored. The word is consumed only on a match; otherwise the position goes back and the
// caller can read it as something else.
int fxReadOptKeyword(PARSER* p, const char* keyword) {
  int16_t at = p->tokenPos;
  parNextToken(p);
  if (strcasecmp(p->token, keyword) == 0) return 1;
  p->tokenPos = at;
  return 0;
}

float fxDrawRange(const FXRANGE* r) {
  // A fixed value uses up no random number, so adding a spread to a script shifts the draws that
  // follow it.
  if (r->spread == 0.0f) return r->base;
  // The mask leaves even values from 0 to 32766, so the result runs from base + offset to 32766 *
  // spread above that.
  return static_cast<float>(qvRand() & 0x7FFE) * r->spread + r->offset + r->base;
}

void fxDrawRangeVec(const FXRANGE in[3], VEC3* out) {
  out->x = fxDrawRange(&in[0]);
  out->y = fxDrawRange(&in[1]);
  out->z = fxDrawRange(&in[2]);
}

// --- Four lanes ---------------------------------------------------------------------------------

namespace {
// Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer cast
// would.
uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
float floatOf(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}
// As a float this pattern is a NaN, so a mask lane is meant for fxVec4And and not for arithmetic.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
}  // namespace

// Each lane is read before it is written, so o may be the same array as a or b, here and in the
// functions below.
void fxVec4Add(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] + b[i];
}
void fxVec4Sub(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] - b[i];
}
void fxVec4Mul(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] * b[i];
}
void fxVec4Div(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] / b[i];
}
void fxVec4AddScalar(float o[4], const float a[4], float s) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] + s;
}
void fxVec4MulScalar(float o[4], const float a[4], float s) {
  for (int i = 0; i < 4; ++i) o[i] = a[i] * s;
}
// Takes a float's bit pattern, not a number to convert: 0x3F800000 fills the lanes with 1.0.
void fxVec4Splat(float o[4], uint32_t bits) {
  for (int i = 0; i < 4; ++i) o[i] = floatOf(bits);
}
void fxVec4Sqrt(float o[4], const float a[4]) {
  for (int i = 0; i < 4; ++i) o[i] = qvSqrtFast(a[i]);
}
// With a lane from one of the mask functions, all ones keeps the other value unchanged and zero
// bits turn it into 0.0.
void fxVec4And(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = floatOf(bitsOf(a[i]) & bitsOf(b[i]));
}
// A NaN lane compares false and gives a zero mask.
void fxVec4GEScalarMask(float o[4], const float a[4], float s) {
  for (int i = 0; i < 4; ++i) o[i] = floatOf(a[i] >= s ? kAllOnes : 0u);
}
void fxVec4GTMask(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = floatOf(a[i] > b[i] ? kAllOnes : 0u);
}
void fxVec4SinAngle(float o[4], const float a[4]) {
  for (int i = 0; i < 4; ++i) {
    // Out-of-range lanes would make the conversion undefined; only the low 16 bits count anyway.
    double r = std::nearbyint(static_cast<double>(a[i]));
    ANGLE16 angle = 0;
    // The remainder keeps the value inside the integer's range, and the last cast wraps it to one
    // turn: 65540 becomes 4. A lane that is infinite or NaN keeps angle 0.
    if (std::isfinite(r)) angle = static_cast<ANGLE16>(static_cast<int64_t>(std::fmod(r, 65536.0)));
    o[i] = qvSin(angle);
  }
}
// b sets how far a counts: 0 gives 1, 1 gives a, and a = 0.25 with b = 0.5 gives 1 - 0.75 * 0.5 =
// 0.625.
void fxVec4Blend(float o[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) o[i] = 1.0f - (1.0f - a[i]) * b[i];
}
float fxGetGridConstant() { return -0.3f; }

void fxTraceDataPath() {
  const char* value = getenv(qvfsGetAppDataVar());
  if (value) {
    QV_TRACE(4, "Looking in %s", value);
  } else {
    QV_TRACE(4, "QENAPPDATA is undefined");
  }
}

void fxCopyDVec3(DVEC3* out, const DVEC3* in) { *out = *in; }

void fxRotateZXY(CRD* crd, ANGLE16 z, ANGLE16 x, ANGLE16 y) {
  // The frame call turns y, x, z in one go; separate calls give the order the effects want.
  if (z) qvcrdRotateLocal(crd, 0, 0, z);
  if (x) qvcrdRotateLocal(crd, 0, x, 0);
  if (y) qvcrdRotateLocal(crd, y, 0, 0);
}

DMF* fxLoadDmf(const char* name) { return LoadDmf(name); }

int fxRenderDmf(DMF* dmf) {
  if (!dmf) return -1;
  VIEWPORT* vp = qvvpGetCurrent();
  float depth = 0.0f;
  if (vp) {
    const MAT34* model = rndrGetModelMatrix();
    // The depth is the view-space z of the model's origin, one value for the whole model; without
    // a viewport it stays 0.
    depth = qvVecTransformZ(&model->t, qvvpGetViewMatrix(vp));
  }
  return dmfRenderAtDepth(dmf, depth);
}
