// Vehicle physics models: instances, the substepped integration with its contact-plane
// constraints, the rigid-body state and the operations through which the game drives a model.
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// Velocities and angular velocities are clamped after every constraint pass.
constexpr float kMaxSpeed = 70.0f;
// The clamp works on each component alone, so a vector with all three at the limit is still
// sqrt(3) times as long as this.
constexpr float kMaxOmega = 9.424778f;
// The longest substep, and the most substeps one update runs.
constexpr float kMaxSubstep = 0.05f;
// At the longest substep this bounds one update to 1000 * 0.05 = 50 seconds of simulated time.
constexpr int32_t kMaxSubsteps = 1000;

// Scratch arrays of the integrators, shared by every model (updates never interleave).
float g_k2[GS_STATE_SIZE];
float g_k3[GS_STATE_SIZE];
float g_k4[GS_STATE_SIZE];
float g_trial[GS_STATE_SIZE];
// The model being advanced; its planes are read by the constraint routine.
GSMODEL* g_current = nullptr;

// The zero fill matters: a new model starts with null list heads and links, no queued planes and
// unbound attachment slots, and gsCreateModel sets only what differs from that.
void* allocZeroed(uint32_t size) {
  void* p = GetMem(size);
  memset(p, 0, size);
  return p;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A control value that is not a number, or infinite, counts as 0: the clamps let NaN through and
// one NaN would stay in the state for good.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// Hamilton product of two quaternions given as (w, x, y, z).
void quatMul(const float* a, const float* b, float* out) {
  // Each element is written while a and b are still being read, so out must be neither of them.
  out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

// Exact comparison is enough here, because a plane without a surface velocity gets its zeros
// stored by gsAddContactPlane.
bool isZero3(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// The constraint pass: removes motion into each queued plane, clamps the speeds, and leaves only
// the caller's planes queued (they hold for the whole update, under every integrator).
void constrain(float h, const float* before, float* trial) {
  // The pass works on the displacement since the start of the substep, not on the absolute
  // position. Planes are taken in queue order, each seeing the displacement and velocity left by
  // the one before.
  GSMODEL* m = g_current;
  VEC3 delta = gsSub(gsLoad3(trial + GS_POS), gsLoad3(before + GS_POS));
  VEC3 v = gsLoad3(trial + GS_VEL);
  for (int i = 0; i < m->planeCount; ++i) {
    VEC3 n = gsLoad3(m->planeNormal[i]);
    // Stationary plane: with n = (0, 1, 0) and a displacement y of -0.3, d is -0.3 and adding 0.3
    // * n brings y to 0. The velocity loses its inward part the same way, and motion along or away
    // from the plane is untouched.
    if (isZero3(m->planeVel[i])) {
      float d = gsDot(delta, n);
      if (d < 0.0f) delta = gsAdd(delta, gsScale(n, -d));
      float dv = gsDot(v, n);
      if (dv < 0.0f) v = gsAdd(v, gsScale(n, -dv));
    } else {
      float d = gsDot(delta, n);
      if (d < 0.0f) {
        // Moving plane: the push out is reduced by what the plane itself retreats. With n = (0, 1,
        // 0), d = -0.3, h = 0.05 and a surface velocity y of -2, the push 0.3 meets a plane motion
        // of -0.1 and becomes 0.2, so the body may follow by 0.1. At -10 the plane retreats 0.5,
        // more than the push, which becomes 0. A plane coming towards the body leaves the push at
        // 0.3. This branch does not change the velocity.
        VEC3 u = gsLoad3(m->planeVel[i]);
        VEC3 a = gsScale(n, -d);
        VEC3 mv = gsScale(n, gsDot(gsScale(u, h), n));
        float* av = &a.x;
        const float* mm = &mv.x;
        for (int j = 0; j < 3; ++j) {
          bool aPos = av[j] >= 0.0f, mPos = mm[j] >= 0.0f;
          if (aPos != mPos) av[j] = std::fabs(mm[j]) <= std::fabs(av[j]) ? av[j] + mm[j] : 0.0f;
        }
        delta = gsAdd(delta, a);
      }
    }
  }
  gsStore3(trial + GS_POS, gsAdd(gsLoad3(before + GS_POS), delta));
  trial[GS_VEL + 0] = clampf(v.x, -kMaxSpeed, kMaxSpeed);
  trial[GS_VEL + 1] = clampf(v.y, -kMaxSpeed, kMaxSpeed);
  trial[GS_VEL + 2] = clampf(v.z, -kMaxSpeed, kMaxSpeed);
  for (int j = 0; j < 3; ++j) trial[GS_OMEGA + j] = clampf(trial[GS_OMEGA + j], -kMaxOmega, kMaxOmega);
  // Planes added after the caller's have higher indices, so lowering the count drops just those.
  m->planeCount = m->callerPlanes;
}

// The derivative must already hold the slope at the state. The step is built in trial because the
// constraint pass compares it with the unchanged start, and out is the same array as state, so the
// copy comes last.
void euler(GSINTEGRATION* b) {
  float* y = b->state;
  const float* d = b->derivative;
  float* t = b->trial;
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + b->h * d[i];
  b->constrain(b->h, y, t);
  memcpy(b->out, t, sizeof(float) * static_cast<size_t>(b->count));
}

// A full Euler step gives a second slope, and the real step uses the mean of both. For y' = -y, y
// = 1 and h = 0.1, the trial is 0.9, its slope -0.9, and the result 1 + 0.05 * (-1.9) = 0.905.
void rungeKutta2(GSINTEGRATION* b) {
  float* y = b->state;
  const float* d = b->derivative;
  float* t = b->trial;
  float* k = b->k2;
  float h = b->h, h2 = h / 2.0f;
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + h * d[i];
  b->constrain(h, y, t);
  b->derive(b->time, t, k);
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + h2 * (d[i] + k[i]);
  b->constrain(h, y, t);
  memcpy(b->out, t, sizeof(float) * static_cast<size_t>(b->count));
}

// The derivative computed by gsUpdateModel serves as the first of the four slopes. Every stage
// starts again from y, and each trial is constrained before its slope is taken, so forces are
// evaluated on a state the planes have already corrected.
void rungeKutta4(GSINTEGRATION* b) {
  float* y = b->state;
  const float* d = b->derivative;
  float* t = b->trial;
  float h = b->h, h2 = h / 2.0f, h6 = h / 6.0f;
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + h2 * d[i];
  b->constrain(h, y, t);
  b->derive(b->time, t, b->k2);
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + h2 * b->k2[i];
  b->constrain(h, y, t);
  b->derive(b->time, t, b->k3);
  for (int i = 0; i < b->count; ++i) t[i] = y[i] + h * b->k3[i];
  b->constrain(h, y, t);
  b->derive(b->time, t, b->k4);
  for (int i = 0; i < b->count; ++i)
    t[i] = y[i] + h6 * (d[i] + 2.0f * b->k2[i] + 2.0f * b->k3[i] + b->k4[i]);
  b->constrain(h, y, t);
  memcpy(b->out, t, sizeof(float) * static_cast<size_t>(b->count));
}
}  // namespace

// The input is in the state's order (w, z, x, y), unlike quatMul's. It must have unit length,
// since the matrix scales with the squared length. A quarter turn about z, (0.7071, 0.7071, 0, 0),
// gives r[1] = -1 and r[3] = 1.
void gsQuatToRot(const float* q, float* r) {
  float w = q[0], z = q[1], x = q[2], y = q[3];
  r[0] = w * w + x * x - y * y - z * z;
  r[1] = 2.0f * (x * y - w * z);
  r[2] = 2.0f * (w * y + x * z);
  r[3] = 2.0f * (x * y + w * z);
  r[4] = w * w - x * x + y * y - z * z;
  r[5] = 2.0f * (y * z - w * x);
  r[6] = 2.0f * (x * z - w * y);
  r[7] = 2.0f * (w * x + y * z);
  r[8] = w * w - x * x - y * y + z * z;
}

// Reads back the angles from the matrix layout built in gsSetAngles, where r[5] is -sin(x): r[5] =
// -0.5 gives x = 0.5236. Near x = +-pi/2 the arguments of both atan2 calls approach zero, so the
// split between y and z is poorly determined there.
VEC3 gsRotToAngles(const float* r) {
  // A rotation rebuilt from a rounded quaternion may hold r5 just past +-1.
  return VEC3{-std::asin(clampf(r[5], -1.0f, 1.0f)), std::atan2(r[2], r[8]), std::atan2(r[3], r[4])};
}

// Returns null for a null or unknown name. The instance keeps pointers into the definitions and
// does not own them, so they must outlive it. Struts are appended at the tail to keep the
// definition's order, which gsSetSteering relies on when it takes the first one.
GSMODEL* gsCreateModel(const char* name) {
  GSMODELDEF* def = name ? gsFindModelDef(name) : nullptr;
  if (!def) return nullptr;
  QV_ALLOC_TEXT("gsCreateModel() : Out of Memory");
  auto* m = static_cast<GSMODEL*>(allocZeroed(sizeof(GSMODEL)));
  GSSTRUT** tail = &m->struts;
  for (GSSTRUTDEF* sd = def->phys.struts; sd; sd = sd->next) {
    auto* s = static_cast<GSSTRUT*>(allocZeroed(sizeof(GSSTRUT)));
    s->def = sd;
    if (sd->wheel) s->wheel = static_cast<GSWHEEL*>(allocZeroed(sizeof(GSWHEEL)));
    *tail = s;
    tail = &s->next;
  }
  // An engine type that is not found leaves the list empty; the engine getters then return 0 and
  // the setters do nothing.
  if (GSENGINEDEF* ed = gsFindEngine(def->engineType)) {
    m->engines = static_cast<GSENGINE*>(allocZeroed(sizeof(GSENGINE)));
    m->engines->def = ed;
  }
  m->def = &def->phys;
  if (def->phys.labelCount > 0)
    m->attachments = static_cast<GSATTACHMENT*>(
        allocZeroed(static_cast<uint32_t>(sizeof(GSATTACHMENT)) * static_cast<uint32_t>(def->phys.labelCount)));
  GSINTEGRATION& b = m->integ;
  b.count = GS_STATE_SIZE;
  b.time = 0.0f;
  b.state = m->state;
  // Output and state are one array, so each substep continues from the result of the last.
  b.out = m->state;
  b.derivative = m->derivative;
  b.k2 = g_k2;
  b.k3 = g_k3;
  b.k4 = g_k4;
  b.trial = g_trial;
  b.derive = &gsDerivative;
  b.constrain = &constrain;
  // Selects the fourth-order integrator, see gsUpdateModel.
  m->integrator = 2;
  return m;
}

void gsDestroyModel(GSMODEL* model) {
  if (!model) return;
  for (GSSTRUT* s = model->struts; s;) {
    // The link is read before the node that holds it is freed.
    GSSTRUT* next = s->next;
    if (s->wheel) FreeMem(s->wheel);
    FreeMem(s);
    s = next;
  }
  for (GSENGINE* e = model->engines; e;) {
    GSENGINE* next = e->next;
    FreeMem(e);
    e = next;
  }
  if (model->attachments) FreeMem(model->attachments);
  // Keeps the shared pointer from referring to freed memory.
  if (g_current == model) g_current = nullptr;
  FreeMem(model);
}

void gsUpdateModel(GSMODEL* model, float dt) {
  // The caller's step is not trusted: a non-finite one makes no substep, and one longer than
  // kMaxSubsteps substeps of the longest substep is cut to that (with a trace) rather than run
  // for billions of substeps or with a substep too long for the forces.
  if (!std::isfinite(dt)) dt = 0.0f;
  // dt * 20 rounded up; anything not positive makes no substep.
  float nf = std::ceil(dt * 20.0f);
  int32_t n = 0;
  float h = 0.0f;
  // Compared as a float, before the conversion, because converting a float too large for the
  // integer is undefined. A dt of 60 gives 1200, so it runs 1000 substeps.
  if (nf > static_cast<float>(kMaxSubsteps)) {
    QV_TRACE(1, "gsUpdateModel : step of %g s cut to %d substeps of %g s", static_cast<double>(dt), kMaxSubsteps,
             static_cast<double>(kMaxSubstep));
    n = kMaxSubsteps;
    h = kMaxSubstep;
  } else if (nf >= 1.0f) {
    // A dt of 0.12 gives ceil(2.4) = 3 substeps of 0.04, which together cover dt without exceeding
    // the longest substep.
    n = static_cast<int32_t>(nf);
    h = dt / static_cast<float>(n);
  }
  GSINTEGRATION* b = &model->integ;
  b->h = h;
  // The constraint routine receives only arrays and finds the planes through this pointer, so it
  // must be set before the first substep.
  g_current = model;
  gsPrepareForces(model);
  // The caller's planes hold in every constraint pass of this update.
  model->callerPlanes = model->planeCount;
  VEC3 kept = gsLoad3(model->state + GS_VEL);
  for (int32_t i = 0; i < n; ++i) {
    b->derive(b->time, b->state, b->derivative);
    if (model->integrator == 0)
      euler(b);
    else if (model->integrator == 1)
      rungeKutta2(b);
    else
      rungeKutta4(b);
    // Adding slopes to a quaternion changes its length, and gsQuatToRot needs a unit one. A
    // quaternion of length 0 is left alone to avoid dividing by zero.
    float* q = model->state + GS_QW;
    float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0.0f)
      for (int j = 0; j < 4; ++j) q[j] /= len;
  }
  // Contact planes last for one update, even one that makes no substep; the caller must add them
  // again before the next.
  model->callerPlanes = 0;
  model->planeCount = 0;
  if (h > 0.0f)
    model->acceleration = gsScale(gsSub(gsLoad3(model->state + GS_VEL), kept), 1.0f / h);
  else
    model->acceleration = gsV(0.0f, 0.0f, 0.0f);
  // The matrix and angles are refreshed only here, after the last substep, and the getters read
  // these copies.
  gsQuatToRot(model->state + GS_QW, model->rot);
  model->angles = gsRotToAngles(model->rot);
  // External force and torque are also spent by one update and must be set again each time.
  model->extForce = gsV(0.0f, 0.0f, 0.0f);
  model->extTorque = gsV(0.0f, 0.0f, 0.0f);
}

// 0 is Euler, 1 the second-order method, and any other value the fourth-order one.
void gsSetIntegrator(GSMODEL* model, int32_t kind) { model->integrator = kind; }

void gsSetSteering(GSMODEL* model, float value, int32_t index) {
  // The divisor is the first strut's wheel's; a model without one uses each wheel's own (the
  // reader refuses steering wheels that would divide by zero).
  const GSWHEELDEF* first = model->struts && model->struts->def->wheel ? model->struts->def->wheel : nullptr;
  for (GSSTRUT* s = model->struts; s; s = s->next) {
    if (!s->wheel || s->def->wheel->steeringIndex != index) continue;
    float f = first ? first->steerFactor : s->def->wheel->steerFactor;
    if (f == 0.0f) continue;
    // A value of 0.5 with a factor of 6 gives 0.5 * pi / 6 = 0.2618.
    s->wheel->steer = finiteOr0(value * kPi / f);
  }
}

void gsSetBrake(GSMODEL* model, float value, int32_t index) {
  for (GSSTRUT* s = model->struts; s; s = s->next)
    if (s->wheel && s->def->wheel->brakeIndex == index) s->wheel->brake = clampf(finiteOr0(value), -1.0f, 1.0f);
}

void gsSetThrottle(GSMODEL* model, float value, int32_t index) {
  for (GSENGINE* e = model->engines; e; e = e->next)
    if (e->def->throttleIndex == index) e->throttle = clampf(finiteOr0(value), -1.0f, 1.0f);
}

void gsSetClutch(GSMODEL* model, float value) {
  for (GSENGINE* e = model->engines; e; e = e->next) e->clutch = clampf(finiteOr0(value), 0.0f, 1.0f);
}

// Only the first engine shifts. A gear outside the table is ignored and the current one stays:
// with a gearCount of 5, gears 0 to 4 are accepted.
void gsSetGear(GSMODEL* model, int32_t gear) {
  GSENGINE* e = model->engines;
  if (e && gear >= 0 && gear < e->def->gearCount) e->gear = gear;
}

// A result of 0 can mean gear 0 or a model without an engine.
int32_t gsGetGear(GSMODEL* model) { return model->engines ? model->engines->gear : 0; }

int32_t gsGetIdleRevs(GSMODEL* model) { return model->engines ? model->engines->def->idleRevs : 0; }

void gsSetRevs(GSMODEL* model, int32_t revs) { model->state[GS_REVS] = static_cast<float>(revs); }

int32_t gsGetRevs(GSMODEL* model) {
  // Saturates where a float does not fit the integer.
  float r = clampf(model->state[GS_REVS], -2.0e9f, 2.0e9f);
  // Halves round away from zero, so 2.5 becomes 3. The limits of 2.0e9 lie inside the 32-bit
  // range.
  return static_cast<int32_t>(std::lround(r));
}

void gsSetWheelSpin(GSMODEL* model, int32_t slot, float spin) {
  if (slot >= 0 && slot < GS_WHEEL_SLOTS) model->state[GS_SPIN + slot] = finiteOr0(spin);
}

float gsGetWheelSpin(GSMODEL* model, int32_t slot) {
  return slot >= 0 && slot < GS_WHEEL_SLOTS ? model->state[GS_SPIN + slot] : 0.0f;
}

// Replaces the earlier force rather than adding to it.
void gsSetExternalForce(GSMODEL* model, const VEC3* force) { model->extForce = *force; }

void gsSetExternalTorque(GSMODEL* model, const VEC3* torque) { model->extTorque = *torque; }

void gsSetExtraMass(GSMODEL* model, float mass) { model->extraMass = mass; }

// A plane beyond GS_MAX_PLANES is dropped silently. The normal must have unit length, because the
// constraint pass uses its dot products directly as distances. A null surface velocity is stored
// as zeros and means a stationary plane.
void gsAddContactPlane(GSMODEL* model, const float normal[4], const float surfaceVelocity[4]) {
  if (model->planeCount >= GS_MAX_PLANES) return;
  int i = model->planeCount++;
  memcpy(model->planeNormal[i], normal, sizeof(float) * 4);
  if (surfaceVelocity)
    memcpy(model->planeVel[i], surfaceVelocity, sizeof(float) * 4);
  else
    memset(model->planeVel[i], 0, sizeof(float) * 4);
}

// The state holds the centre of gravity in model units, while callers see the model's origin in
// game units. Unrotated, with cofg (0, 0.5, 0), a state y of 2 gives 1.5 before scaling.
void gsGetPosition(GSMODEL* model, VEC3* out) {
  VEC3 off = gsRot(model->rot, gsScale(model->def->cofg, -1.0f));
  *out = gsScale(gsAdd(gsLoad3(model->state + GS_POS), off), g_gsInvScale);
}

// Uses the current rotation, so set the angles first: gsSetAngles keeps the centre of gravity in
// place, and with an offset one the reported origin moves.
void gsSetPosition(GSMODEL* model, const VEC3* p) {
  gsStore3(model->state + GS_POS, gsAdd(gsScale(*p, g_gsScale), gsRot(model->rot, model->def->cofg)));
}

// Velocities pass through unscaled, unlike positions.
void gsGetVelocity(GSMODEL* model, VEC3* out) { *out = gsLoad3(model->state + GS_VEL); }

void gsGetLocalVelocity(GSMODEL* model, VEC3* out) { *out = gsRotT(model->rot, gsLoad3(model->state + GS_VEL)); }

void gsSetLocalVelocity(GSMODEL* model, const VEC3* v) { gsStore3(model->state + GS_VEL, gsRot(model->rot, *v)); }

void gsGetAngles(GSMODEL* model, VEC3* out) { *out = model->angles; }

// Writes the angles, the matrix and the quaternion together, since getters read the first two
// while the integrator advances the last. A y angle of pi/2 alone gives r[2] = 1, r[6] = -1 and a
// quaternion with w and y of 0.7071.
void gsSetAngles(GSMODEL* model, const VEC3* a) {
  model->angles = *a;
  float c0 = std::cos(a->x), s0 = std::sin(a->x);
  float c1 = std::cos(a->y), s1 = std::sin(a->y);
  float c2 = std::cos(a->z), s2 = std::sin(a->z);
  // R = Ry(e1) * Rx(e0) * Rz(e2).
  float* r = model->rot;
  r[0] = c1 * c2 + s1 * s0 * s2;
  r[1] = -c1 * s2 + s1 * s0 * c2;
  r[2] = s1 * c0;
  r[3] = c0 * s2;
  r[4] = c0 * c2;
  r[5] = -s0;
  r[6] = -s1 * c2 + c1 * s0 * s2;
  r[7] = s1 * s2 + c1 * s0 * c2;
  r[8] = c1 * c0;
  // q = qY(e1) * qX(e0) * qZ(e2), each (w, x, y, z).
  float h0 = a->x * 0.5f, h1 = a->y * 0.5f, h2 = a->z * 0.5f;
  float qy[4] = {std::cos(h1), 0.0f, std::sin(h1), 0.0f};
  float qx[4] = {std::cos(h0), std::sin(h0), 0.0f, 0.0f};
  float qz[4] = {std::cos(h2), 0.0f, 0.0f, std::sin(h2)};
  float t[4], q[4];
  quatMul(qy, qx, t);
  quatMul(t, qz, q);
  // The product is in (w, x, y, z) order, so each element goes to its named slot instead of being
  // copied as a block.
  model->state[GS_QW] = q[0];
  model->state[GS_QZ] = q[3];
  model->state[GS_QX] = q[1];
  model->state[GS_QY] = q[2];
}

void gsGetAngularVelocity(GSMODEL* model, VEC3* out) { *out = gsLoad3(model->state + GS_OMEGA); }

void gsSetAngularVelocity(GSMODEL* model, const VEC3* w) { gsStore3(model->state + GS_OMEGA, *w); }

void gsGetAcceleration(GSMODEL* model, VEC3* out) { *out = model->acceleration; }

namespace {
// 1 when a wheel of that slot has the flag set, else 0.
int wheelFlag(const GSMODEL* model, int32_t slot, int32_t GSWHEEL::*flag) {
  // The search goes past a matching wheel whose flag is clear, so one flagged wheel is enough when
  // several share a slot.
  for (const GSSTRUT* s = model->struts; s; s = s->next)
    if (s->wheel && s->def->wheel->modelIndex == slot && s->wheel->*flag) return 1;
  return 0;
}
}  // namespace

int gsWheelSkidding(GSMODEL* model, int32_t slot) { return wheelFlag(model, slot, &GSWHEEL::skid); }

int gsWheelSlipping(GSMODEL* model, int32_t slot) { return wheelFlag(model, slot, &GSWHEEL::slip); }

int gsWheelSliding(GSMODEL* model, int32_t slot) { return wheelFlag(model, slot, &GSWHEEL::slide); }

uint32_t gsGetWheelSurface(GSMODEL* model, int32_t slot) {
  // The first wheel with that slot decides here; 0 is returned when there is none.
  for (GSSTRUT* s = model->struts; s; s = s->next)
    if (s->wheel && s->def->wheel->modelIndex == slot) return s->user[3];
  return 0;
}

GSSTRUT* gsGetModelStruts(GSMODEL* model) { return model->struts; }

// Returns the slot to pass to gsGetAttachmentValue, or -1 for an unknown label, no free slot or no
// matching strut. Nothing is written until all three searches succeed. Binding the same label
// twice takes two slots.
int32_t gsBindAttachment(GSMODEL* model, const char* label) {
  const GSATTLABEL* l = model->def->labels;
  while (l && strcmp(l->name, label) != 0) l = l->next;
  if (!l) return -1;
  int32_t slot = -1;
  for (int32_t i = 0; i < model->def->labelCount; ++i)
    if (!model->attachments[i].strut) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  // A label names a strut definition; comparing definition pointers finds this model's own
  // instance of it.
  GSSTRUT* node = model->struts;
  while (node && node->def != l->strut) node = node->next;
  if (!node) return -1;
  model->attachments[slot].kind = l->kind;
  model->attachments[slot].strut = node;
  return slot;
}

void gsGetAttachmentValue(GSMODEL* model, int32_t slot, int32_t query, float* out) {
  *out = 0.0f;
  // An unbound slot still has kind 0 from the zeroed allocation, so this test also keeps its null
  // strut from being read.
  if (slot < 0 || slot >= model->def->labelCount || model->attachments[slot].kind != 1) return;
  const GSSTRUT* s = model->attachments[slot].strut;
  const VEC3& d = s->def->direction;
  switch (query) {
    // Queries 1 to 3 give the contact in game units, 13 to 15 the same values in model units.
    case 1: *out = s->contact.x * g_gsInvScale; break;
    case 2: *out = s->contact.y * g_gsInvScale; break;
    case 3: *out = s->contact.z * g_gsInvScale; break;
    // The displacement runs against the strut's direction: pointing down, (0, -1, 0), with a
    // compression of 0.2, query 5 gives +0.2 times the scale.
    case 4: *out = -d.x * s->compression * g_gsInvScale; break;
    case 5: *out = -d.y * s->compression * g_gsInvScale; break;
    case 6: *out = -d.z * s->compression * g_gsInvScale; break;
    case 13: *out = s->contact.x; break;
    case 14: *out = s->contact.y; break;
    case 15: *out = s->contact.z; break;
    // Both limits are strict: a compression of 0.6 with a rate of -4 gives 1, but with a rate of
    // exactly -3 it gives 0.
    case 19: *out = (s->compression > 0.5f && s->extensionRate < -3.0f) ? 1.0f : 0.0f; break;
    default: break;
  }
}
