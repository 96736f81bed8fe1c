// Vehicle forces: struts on the ground, the engine with clutch and gears, gravity and the tyres,
// summed in body axes about the centre of gravity for one derivative evaluation.
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvrand.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"
#include "gamelibs/gsfmodel/gsmath.h"

float g_gsScale = 1.0f;
float g_gsInvScale = 1.0f;

namespace {
// The flat ground used without a ground query.
constexpr float kGroundY = 30.48f;
constexpr float kGravity = 15.0f;
constexpr float kRpmPerRadian = 9.549296f;

GSGROUNDQUERY g_groundQuery = nullptr;
GSSTRUTCALLBACK g_before = nullptr;
GSSTRUTCALLBACK g_after = nullptr;
GSFRICTIONQUERY g_frictionQuery = nullptr;
GSBUMPQUERY g_bumpQuery = nullptr;

// Working values of one evaluation, shared by the steps below.
GSMODEL* g_model = nullptr;
float g_mass = 0.0f;
int g_driven[GS_WHEEL_SLOTS];
VEC3 g_X, g_V, g_W;
float g_R[9];
VEC3 g_F, g_T, g_gravity;
float g_wheelTorque[GS_WHEEL_SLOTS];
float g_revRate = 0.0f;
float g_spin[GS_WHEEL_SLOTS];
float g_revs = 0.0f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The library's fmin(v, 1) and fmax(a, b) for a that is never NaN, inline: they are library calls
// for the sake of NaN operands, and give the same results here.
float atMostOne(float v) { return v < 1.0f ? v : 1.0f; }
float larger(float a, float b) { return b > a ? b : a; }

// Truncates towards zero, saturating where the value does not fit.
int32_t truncSat(float v) {
  if (!(v > -2.0e9f)) return v > 0.0f ? 2000000000 : -2000000000;
  if (v > 2.0e9f) return 2000000000;
  return static_cast<int32_t>(v);
}

// v / |v|, or the zero vector for a zero v.
VEC3 unitOrZero(const VEC3& v, float len) { return len > 0.0f ? gsScale(v, 1.0f / len) : gsV(0.0f, 0.0f, 0.0f); }

int flatGround(const float end[4], const float top[4], float contact[3], float normal[4], float surfaceVelocity[4],
               float* compression) {
  if (!(end[1] < kGroundY)) return 0;
  float u = end[1] < top[1] ? -(top[1] - kGroundY) / (end[1] - top[1]) : 0.0f;
  VEC3 e = gsLoad3(end), t = gsLoad3(top);
  VEC3 k = gsAdd(t, gsScale(gsSub(e, t), u));
  k.y = kGroundY;
  gsStore3(contact, k);
  normal[0] = 0.0f;
  normal[1] = 1.0f;
  normal[2] = 0.0f;
  normal[3] = 0.0f;
  surfaceVelocity[0] = surfaceVelocity[1] = surfaceVelocity[2] = surfaceVelocity[3] = 0.0f;
  VEC3 d = gsSub(k, e);
  *compression = std::sqrt(gsDot(d, d));
  return 1;
}

void struts() {
  const VEC3& G = g_model->def->cofg;
  for (GSSTRUT* s = g_model->struts; s; s = s->next) {
    const GSSTRUTDEF* sd = s->def;
    const VEC3& D = sd->direction;
    VEC3 r = gsSub(sd->position, G);
    VEC3 M = gsAdd(gsRot(g_R, r), g_X);
    VEC3 E = gsAdd(gsRot(g_R, gsScale(D, sd->length)), M);
    float end[4] = {E.x, E.y, E.z, 0.0f};
    float top[4] = {M.x, M.y, M.z, 0.0f};
    float contact[3] = {0.0f, 0.0f, 0.0f};
    float normal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float surface[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float q = 0.0f;
    if (auto* before = qvHookEntry(g_before, "gsSetStrutCallbacks", "before")) before(s->user);
    int hit = g_groundQuery ? g_groundQuery(end, top, contact, normal, surface, &q)
                            : flatGround(end, top, contact, normal, surface, &q);
    s->touching = hit ? 1 : 0;
    if (!hit) {
      s->compression = 0.0f;
      s->extensionRate = 0.0f;
      s->force = 0.0f;
      q = 0.0f;
    } else {
      float full = sd->length - sd->minLength;
      if (q <= full) {
        s->contact = gsRotT(g_R, gsSub(gsLoad3(contact), g_X));
      } else {
        q = full;
        s->contact = gsAdd(gsScale(D, sd->minLength), r);
      }
      s->compression = q;
      VEC3 vc = gsAdd(gsCross(g_W, s->contact), g_V);
      s->normal = gsRotT(g_R, gsLoad3(normal));
      s->surfaceVel = gsRotT(g_R, gsLoad3(surface));
      float vm = gsDot(gsAdd(gsCross(g_W, r), g_V), D);
      float kd = gsDot(D, s->normal);
      if (std::fabs(kd) < 0.01f) kd = kd >= 0.0f ? 0.1f : -0.1f;
      // The contact point slides along the strut so that it follows the ground.
      vc = gsAdd(gsSub(vc, gsScale(D, gsDot(vc, s->normal) / kd)), s->surfaceVel);
      s->contactVel = vc;
      float e = gsDot(vc, D) - vm;
      s->extensionRate = e;
      float f = sd->stiffness * q - sd->damping * e;
      if (sd->maxForce > 0.0f && f > sd->maxForce) f = sd->maxForce;
      if (f < 0.0f) f = 0.0f;
      s->force = f;
    }
    if (auto* after = qvHookEntry(g_after, "gsSetStrutCallbacks", "after")) after(s->user);
    s->wheelPos = gsAdd(sd->position, gsScale(D, sd->length - q));
  }
}

// The clutch's bite: 0 below the bite range, 1 at or above it.
float clutchBite(const GSENGINE* e) {
  const GSENGINEDEF* d = e->def;
  if (e->clutch < d->clutchBiteMin) return 0.0f;
  if (e->clutch >= d->clutchBiteMax) return 1.0f;
  return (e->clutch - d->clutchBiteMin) / (d->clutchBiteMax - d->clutchBiteMin);
}

float gearing(const GSENGINE* e) { return e->def->gearRatios[e->gear] * e->def->finalDrive; }

void engineCoupling(float* state) {
  GSENGINE* e = g_model->engines;
  g_revRate = 0.0f;
  if (!e) return;
  const GSENGINEDEF* d = e->def;
  int n = 0;
  float sum = 0.0f;
  for (int i = 0; i < GS_WHEEL_SLOTS; ++i)
    if (g_driven[i]) {
      sum += g_spin[i];
      ++n;
    }
  if (n > 0 && !(e->clutch < d->clutchBiteMin)) {
    float wheelRevs = sum / static_cast<float>(n) * gearing(e) * kRpmPerRadian;
    // A fully engaged clutch bites 1, which leaves the product exact.
    g_revRate = (wheelRevs - g_revs) * 12.0f * clutchBite(e);
  }
  float idle = static_cast<float>(d->idleRevs), max = static_cast<float>(d->maxRevs);
  if (g_revs < idle) g_revs = idle;
  if (g_revs > max) g_revs = max;
  state[GS_REVS] = g_revs;
}

void engineTorque() {
  GSENGINE* e = g_model->engines;
  if (!e) return;
  const GSENGINEDEF* d = e->def;
  int32_t ri = truncSat(g_revs);
  if (ri > d->maxRevs - 1) ri = d->maxRevs - 1;
  float x = static_cast<float>(static_cast<int64_t>(ri) - d->idleRevs) * d->curveScale;
  int32_t i = truncSat(x - 0.5f);
  float f = x - static_cast<float>(i);
  // The end segments are extended rather than clamped.
  if (i > d->curvePoints - 2) i = d->curvePoints - 2;
  if (i < 0) i = 0;
  float curve = d->torqueCurve[i] + (d->torqueCurve[i + 1] - d->torqueCurve[i]) * f;
  float friction = (1.0f - e->throttle) * (g_revs - static_cast<float>(d->idleRevs)) * d->friction;
  if (friction < 0.0f) friction = 0.0f;
  float Q = curve * static_cast<float>(d->maxTorque) * e->throttle - friction;
  e->torque = Q;
  float drive;
  if (e->clutch < d->clutchBiteMin) {
    g_revRate += Q * 1000.0f;
    drive = 0.0f;
  } else if (e->clutch >= d->clutchBiteMax) {
    drive = Q;
  } else {
    float b = clutchBite(e);
    g_revRate += (1.0f - b) * Q * 1000.0f;
    drive = b * Q;
  }
  float G = gearing(e);
  for (int k = 0; k < GS_WHEEL_SLOTS; ++k) g_wheelTorque[k] = g_driven[k] ? G * drive : 0.0f;
}

void compressedStrutPlanes() {
  for (GSSTRUT* s = g_model->struts; s; s = s->next) {
    if (!s->touching || s->compression != s->def->length - s->def->minLength) continue;
    VEC3 n = gsRot(g_R, s->normal), u = gsRot(g_R, s->surfaceVel);
    float nn[4] = {n.x, n.y, n.z, 0.0f};
    float uu[4] = {u.x, u.y, u.z, 0.0f};
    gsAddContactPlane(g_model, nn, uu);
  }
}

// Applies a force at a contact point.
inline void push(VEC3& FS, VEC3& TS, const VEC3& at, const VEC3& force) {
  FS = gsAdd(FS, force);
  TS = gsAdd(TS, gsCross(at, force));
}

// The force of one wheel in motion (slip model, side table, drag, bump) and its spin torque.
void wheelForces(GSSTRUT* s, float N, VEC3& FS, VEC3& TS) {
  const GSWHEELDEF* wd = s->def->wheel;
  GSWHEEL* wh = s->wheel;
  float pos[4] = {g_X.x, g_X.y, g_X.z, 0.0f};
  float mu = 1.0f, rho = 0.0f, bumpRate = 0.0f, bumpSize = 0.0f;
  if (g_frictionQuery) g_frictionQuery(pos, &mu, &rho, s);
  if (g_bumpQuery) g_bumpQuery(pos, &bumpRate, &bumpSize, s);

  const VEC3 vc = s->contactVel;
  if (!wh->turnKnown || !(wh->turnOf == wh->steer)) {
    const float cs = std::cos(wh->steer), sn = std::sin(wh->steer);
    const float bz = cs == 0.0f ? 0.000001f : cs;
    wh->turnOf = wh->steer;
    wh->turnCos = cs;
    wh->turnSin = sn;
    wh->turnTan = -sn / bz;
    wh->turnAngle = gsAtan(wh->turnTan);
    wh->turnKnown = 1;
  }
  float cd = wh->turnCos, sd = wh->turnSin;
  VEC3 a = gsV(cd, 0.0f, sd), b = gsV(-sd, 0.0f, cd);
  float speed = std::sqrt(gsDot(vc, vc));
  // A contact standing still has no direction.
  VEC3 u = unitOrZero(vc, speed);
  float g = clampf(mu * wd->friction, 0.0f, 10.0f);

  float uz = u.z == 0.0f ? 0.000001f : u.z;
  const float heading = u.x / uz;
  float alpha = gsAtan(heading) - wh->turnAngle;
  // Taken from the contact's heading, the angle of a contact that runs backwards is that of its
  // reverse, mirrored: turned back, it is the angle between the contact's way and the wheel's way
  // back, so that the side force opposes the contact's sideways slide whichever way the wheel
  // spins. A tyre rolling backwards under a wheel still spinning forwards (a car stalled on a
  // bank, sliding back) would otherwise be pushed further sideways, gaining energy from nothing.
  // Where the contact runs square to the wheel the angle is beyond the tyre's grip either way.
  const bool runsBack = u.z < 0.0f;
  if (runsBack) alpha = -alpha;
  // tan(atan(h) - atan(t)) as the difference of the two tangents, which needs no tangent of its
  // own. Where the angle nears a right angle the divisor is held off zero, so that the tangent
  // stays as large and finite as a float angle's would be.
  float turned = 1.0f + heading * wh->turnTan;
  if (std::fabs(turned) < 1e-7f) turned = turned < 0.0f ? -1e-7f : 1e-7f;
  float tau = (heading - wh->turnTan) / turned;
  if (runsBack) tau = -tau;

  const VEC3& n = s->normal;
  VEC3 ap = gsSub(a, gsScale(n, gsDot(a, n)));
  VEC3 bp = gsSub(b, gsScale(n, gsDot(b, n)));
  // Against a face parallel to a wheel axis the projection vanishes: that direction gets no force.
  ap = unitOrZero(ap, std::sqrt(gsDot(ap, ap)));
  bp = unitOrZero(bp, std::sqrt(gsDot(bp, bp)));
  float vlat = gsDot(vc, ap), vlong = gsDot(vc, bp);

  int slot = wd->modelIndex;
  float ws = wd->radius * g_spin[slot];
  bool reversed = ws < 0.0f;
  if (reversed) {
    vlong = -vlong;
    vlat = -vlat;
    ws = -ws;
  }

  float ds = ws - vlong;
  // A wheel either locks (skids) or spins (slips), never both: a skid flag left standing once the
  // wheel spins up would keep its grip at a skid's fifth, and a car that skidded backwards and
  // then spins its wheels forwards would crawl at walking pace however hard the engine drives it.
  if (ds < mu * wd->skidThreshold) {
    wh->skid = 1;
    wh->slip = 0;
    g *= wd->skidFriction;
  } else if (ds > mu * wd->slipThreshold) {
    wh->slip = 1;
    wh->skid = 0;
    g *= wd->slipFriction;
  } else {
    wh->skid = 0;
    wh->slip = 0;
  }
  if (std::fabs(vlat) > mu * wd->slideThreshold) {
    wh->slide = 1;
    g *= wd->slideFriction;
  } else {
    wh->slide = 0;
  }

  // cos(alpha) from its tangent: positive while the angle is within a right angle either way.
  const float cosAlpha = 1.0f / std::sqrt(1.0f + tau * tau);
  float ca = (std::fabs(alpha) < 1.5707963f ? cosAlpha : -cosAlpha) * speed;
  float kappa = std::fabs(ca) > 0.001f ? 1.0f - ws / ca : 0.0f;
  if (kappa < -0.9f) kappa = -0.9f;

  float w = wh->skid ? 0.2f : (wh->slip ? 0.9f : 1.0f);
  float aa = std::fabs(alpha);
  if (aa > 1.4f)
    w = 0.0f;
  else if (aa > 1.0f)
    w = (aa - 1.0f) * w * 2.5f;
  float aws = std::fabs(ws);
  if (aws < 0.1f)
    w = 0.0f;
  else if (aws < 0.2f)
    w = (aws - 0.1f) * w * 10.0f;

  if (w != 1.0f && speed > 0.0001f) {
    float mag = (1.0f - w) * g * N * 0.8f;
    if (speed < 1.0f) mag *= speed;
    push(FS, TS, s->contact, gsScale(u, -mag));
  }
  if (rho > 0.0f && speed > 0.0001f) push(FS, TS, s->contact, gsScale(u, -(rho * N * speed)));

  float kp1 = kappa + 1.0f;
  float sigma = std::sqrt((tau * tau + kappa * kappa) / (kp1 * kp1));
  float Fl = 1.1f * N * gsSinNear(1.65f * gsAtan(sigma / (sigma + 1.0f)));
  float Ty = gsTyreLookup(N, gsAtan(sigma), 0.0f);
  if (std::fabs(vlat) < 1.0f) Ty *= std::fabs(vlat);
  float dd = (sigma + 0.00001f) * kp1;
  float Fx = Fl * kappa / dd;
  float Fy = Ty * tau * g / dd;
  Fx = ws > vlong ? std::fabs(Fx) : -std::fabs(Fx);
  // A wheel runs ahead of the ground either because the engine drives it or because its spin lags
  // behind the body's own slowing (a car coasting up a slope, or stopped by a bank). Only the first
  // may push the body: pushed by its own lag, a wheel that nothing drives would give the car energy
  // that no engine supplies, and throw it up the slope it meets.
  const float engineTorque = reversed ? -g_wheelTorque[slot] : g_wheelTorque[slot];
  if (ws > vlong && !(engineTorque > 0.0f)) Fx = 0.0f;
  // The side force already has the sign of the contact's own slide; only the drive follows the spin.
  if (reversed) Fx = -Fx;
  push(FS, TS, s->contact, gsScale(ap, w * Fy));
  push(FS, TS, s->contact, gsScale(bp, w * Fx));

  float t = 60.0f * ds;
  t = clampf(t, -240.0f, 240.0f);
  t = (1.0f - wh->brake * wh->brake) * t;
  t += wh->brake * 100.0f * atMostOne(aws);
  if (reversed)
    g_wheelTorque[slot] += t;
  else
    g_wheelTorque[slot] -= t;

  int r = qvRand();
  if (r > QV_RAND_MAX - truncSat(speed * bumpRate))
    push(FS, TS, s->contact, gsScale(n, bumpSize * atMostOne(speed) * N));
}

void tyres() {
  VEC3 FS = gsV(0.0f, 0.0f, 0.0f), TS = gsV(0.0f, 0.0f, 0.0f);
  int wheeled = 0;
  float maxBrake = 0.0f;
  for (GSSTRUT* s = g_model->struts; s; s = s->next) {
    if (!(s->force > 0.0f)) continue;
    VEC3 f = gsScale(s->def->direction, -s->force);
    VEC3 fn = gsScale(s->normal, gsDot(f, s->normal));
    push(FS, TS, s->contact, fn);
    if (s->wheel) {
      ++wheeled;
      maxBrake = larger(maxBrake, std::fabs(s->wheel->brake));
    }
  }
  float fsLen = std::sqrt(gsDot(FS, FS));
  if (fsLen == 0.0f) return;
  const float m = g_mass;
  const float Iy = g_model->def->inertia.y;
  float v2 = gsDot(g_V, g_V);
  if (v2 <= 0.1f && std::fabs(g_W.y) <= 0.01f) {
    // At rest: static friction cancels the in-plane force up to five times the contact force.
    VEC3 nh = gsScale(FS, 1.0f / fsLen);
    VEC3 t = gsSub(g_F, gsScale(nh, gsDot(g_F, nh)));
    VEC3 c = gsV(0.0f, 0.0f, 0.0f);
    float t2 = gsDot(t, t);
    if (t2 > 0.0001f) {
      VEC3 dh = gsScale(t, 1.0f / std::sqrt(t2));
      const float* tv = &t.x;
      const float* dv = &dh.x;
      float* cv = &c.x;
      for (int j = 0; j < 3; ++j) {
        float limit = dv[j] * fsLen * 5.0f;
        cv[j] = std::fabs(tv[j]) <= std::fabs(limit) ? tv[j] : limit;
      }
      FS = gsSub(FS, c);
    }
    if (wheeled) {
      // The wheels roll freely forward under the drive; braked wheels keep the held force.
      float drive = g_wheelTorque[0] + g_wheelTorque[1] + g_wheelTorque[2] + g_wheelTorque[3];
      FS.z = 250.0f * drive + maxBrake * FS.z;
    }
    TS.y = 0.0f;
    g_F = gsAdd(g_F, FS);
    g_T = gsAdd(g_T, TS);
    g_F = gsAdd(g_F, gsScale(g_V, -4.0f * m));
    g_T.y -= 5.0f * Iy * g_W.y;
  } else {
    for (GSSTRUT* s = g_model->struts; s; s = s->next) {
      if (!(s->force > 0.0f)) continue;
      VEC3 f = gsScale(s->def->direction, -s->force);
      float N = 1.7f * gsDot(f, s->normal);
      if (N < 0.0f) N = 0.0f;
      if (!s->wheel) {
        float speed = std::sqrt(gsDot(s->contactVel, s->contactVel));
        if (speed > 0.0001f) {
          float mag = 0.1f * N;
          if (speed < 1.0f) mag *= speed;
          push(FS, TS, s->contact, gsScale(s->contactVel, -mag / speed));
        }
      } else {
        wheelForces(s, N, FS, TS);
      }
    }
    g_F = gsAdd(g_F, FS);
    g_T = gsAdd(g_T, TS);
  }
  if (v2 < 0.1f && std::fabs(g_W.y) < 0.01f) {
    g_F = gsAdd(g_F, gsScale(g_V, -4.0f * m));
    g_T.y -= 5.0f * Iy * g_W.y;
  }
}
}  // namespace

void gsSetGroundQuery(GSGROUNDQUERY query) { g_groundQuery = query; }

void gsSetStrutCallbacks(GSSTRUTCALLBACK before, GSSTRUTCALLBACK after) {
  g_before = before;
  g_after = after;
}

void gsSetSurfaceFrictionQuery(GSFRICTIONQUERY query) { g_frictionQuery = query; }

void gsSetSurfaceBumpQuery(GSBUMPQUERY query) { g_bumpQuery = query; }

void gsSetWorldScale(float s) {
  g_gsScale = s;
  g_gsInvScale = 1.0f / s;
}

void gsPrepareForces(GSMODEL* model) {
  g_model = model;
  g_mass = model->def->mass + model->extraMass;
  for (int i = 0; i < GS_WHEEL_SLOTS; ++i) g_driven[i] = 0;
  for (GSSTRUT* s = model->struts; s; s = s->next) {
    const GSWHEELDEF* wd = s->def->wheel;
    if (wd && wd->engineIndex != 0 && wd->modelIndex >= 0 && wd->modelIndex < GS_WHEEL_SLOTS)
      g_driven[wd->modelIndex] = 1;
  }
}

void gsDerivative(float, float* state, float* out) {
  GSMODEL* m = g_model;
  gsQuatToRot(state + GS_QW, g_R);
  g_X = gsLoad3(state + GS_POS);
  VEC3 vWorld = gsLoad3(state + GS_VEL);
  g_V = gsRotT(g_R, vWorld);
  g_W = gsLoad3(state + GS_OMEGA);
  for (int i = 0; i < GS_WHEEL_SLOTS; ++i) {
    g_spin[i] = state[GS_SPIN + i];
    g_wheelTorque[i] = 0.0f;
  }
  g_revs = state[GS_REVS];
  g_F = g_T = g_gravity = gsV(0.0f, 0.0f, 0.0f);
  g_revRate = 0.0f;

  struts();
  engineCoupling(state);
  engineTorque();
  g_gravity = gsRotT(g_R, gsV(0.0f, -kGravity * g_mass, 0.0f));
  compressedStrutPlanes();
  g_F = gsAdd(g_F, gsAdd(g_gravity, m->extForce));
  g_T = gsAdd(g_T, m->extTorque);
  tyres();

  gsStore3(out + GS_POS, vWorld);
  VEC3 rf = gsRot(g_R, g_F);
  out[GS_VEL + 0] = rf.x / g_mass;
  out[GS_VEL + 1] = rf.y / g_mass;
  out[GS_VEL + 2] = rf.z / g_mass;
  const VEC3& I = m->def->inertia;
  const VEC3 w = g_W;
  out[GS_OMEGA + 0] = ((I.y - I.z) * w.y * w.z + g_T.x) / I.x;
  out[GS_OMEGA + 1] = ((I.z - I.x) * w.z * w.x + g_T.y) / I.y;
  out[GS_OMEGA + 2] = ((I.x - I.y) * w.x * w.y + g_T.z) / I.z;
  float qw = state[GS_QW], qz = state[GS_QZ], qx = state[GS_QX], qy = state[GS_QY];
  out[GS_QW] = -0.5f * (qx * w.x + qy * w.y + qz * w.z);
  out[GS_QZ] = 0.5f * (qw * w.z + qx * w.y - qy * w.x);
  out[GS_QX] = 0.5f * (qw * w.x + qy * w.z - qz * w.y);
  out[GS_QY] = 0.5f * (qw * w.y + qz * w.x - qx * w.z);
  for (int i = 0; i < GS_WHEEL_SLOTS; ++i) out[GS_SPIN + i] = g_wheelTorque[i];
  out[GS_REVS] = g_revRate;
}
