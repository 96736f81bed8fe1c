// The camera pool and the cameras' lagged motion.
#include "gamelibs/gscam/cam.h"

#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
// Radians to 16-bit angle units, as the orientation composition rounds them.
constexpr double kToAngle16 = 10430.378;

// Plain blocks from the engine's allocator: the pool stays reachable until it is destroyed, also
// while a fatal report ends the process.
struct Pool {
  CAMERA* cams = nullptr;
  CAMERA** free = nullptr;  // the stack of free cameras
  int top = -1;             // index of its top, -1 when empty
  int n = 0;
};
Pool g_pool;
float (*g_frameTimeFn)() = nullptr;
// The 3-D viewport's near clip distance, read once: the zoom scales it from there.
float g_nearClip = 0.0f;
bool g_nearClipRead = false;

double frameTime() { return g_frameTimeFn ? g_frameTimeFn() : qvGetFrameTime(); }

// The change for a difference d under lag L. Without a limit a frame longer than twice the lag
// would pass the target by more than it started from and the camera would swing ever wider; the
// factor stops at 1, so a long frame reaches the target and never passes it.
double lagStep(double d, double lag) {
  if (lag == 0.0) return d;
  double f = frameTime() / lag;
  if (f > 1.0) f = 1.0;
  if (f < 0.0) f = 0.0;
  return d * f;
}

void turnAngle(double* current, double target, double lag) {
  double d = qvRadianInRange(target - *current);
  *current = qvRadianInRange(*current + lagStep(d, lag));
}

ANGLE16 toAngle(double radians) { return qvRadianToAngle(radians); }

// The vector turned about Z by a[2], then X by a[0], then Y by a[1], in 16-bit steps.
DVEC3 rotateByAngles(const DVEC3& v, const double a[3]) {
  DVEC3 r = v;
  qvDVecRotateZ(&r, &r, toAngle(a[2]));
  qvDVecRotateX(&r, &r, toAngle(a[0]));
  qvDVecRotateY(&r, &r, toAngle(a[1]));
  return r;
}

// The rotation matrix of the composition: rows X, Y, Z and a fourth row, each turned whole.
struct RotM {
  double m[4][3];
};
RotM rotIdentity() { return RotM{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }
void rotX(RotM* r, ANGLE16 a) {
  double c = qvCos(a), s = qvSin(a);
  for (auto& row : r->m) {
    double y = row[1], z = row[2];
    row[1] = y * c - z * s;
    row[2] = z * c + y * s;
  }
}
void rotY(RotM* r, ANGLE16 a) {
  double c = qvCos(a), s = qvSin(a);
  for (auto& row : r->m) {
    double x = row[0], z = row[2];
    row[0] = x * c + z * s;
    row[2] = z * c - x * s;
  }
}
void rotZ(RotM* r, ANGLE16 a) {
  double c = qvCos(a), s = qvSin(a);
  for (auto& row : r->m) {
    double x = row[0], y = row[1];
    row[0] = x * c - y * s;
    row[1] = x * s + y * c;
  }
}
ANGLE16 atanAngle(double y, double x) { return static_cast<ANGLE16>(std::lround(std::atan2(y, x) * kToAngle16)); }

// The pitch, yaw and roll (radians) of the orientation made of b and then a.
void composeAngles(const double a[3], const double b[3], double out[3]) {
  RotM m = rotIdentity();
  rotZ(&m, toAngle(b[2]));
  rotX(&m, toAngle(b[0]));
  rotY(&m, toAngle(b[1]));
  rotZ(&m, toAngle(a[2]));
  rotX(&m, toAngle(a[0]));
  rotY(&m, toAngle(a[1]));
  RotM c = m;
  ANGLE16 yaw = atanAngle(c.m[2][0], c.m[2][2]);
  rotY(&c, -yaw);
  ANGLE16 p = atanAngle(c.m[2][1], c.m[2][2]);
  rotX(&c, p);
  ANGLE16 roll = atanAngle(c.m[0][1], c.m[0][0]);
  out[0] = qvAngleToRadian(-p);
  out[1] = qvAngleToRadian(yaw);
  out[2] = qvAngleToRadian(roll);
}

void moveTowards(CAMERA* camera, const DVEC3& target, double lag) {
  camera->position.x += lagStep(target.x - camera->position.x, lag);
  camera->position.y += lagStep(target.y - camera->position.y, lag);
  camera->position.z += lagStep(target.z - camera->position.z, lag);
}

DVEC3 orbitTarget(const DVEC3* base, const double orbit[3], const DVEC3* offset, const double angles[3]) {
  DVEC3 r = rotateByAngles(*offset, angles);
  qvDVecRotateX(&r, &r, toAngle(-orbit[0]));
  qvDVecRotateY(&r, &r, toAngle(orbit[1] + kPi));
  return DVEC3{base->x + r.x, base->y + r.y, base->z + r.z};
}

bool inPool(const CAMERA* camera) {
  for (int i = 0; i < g_pool.n; ++i)
    if (&g_pool.cams[i] == camera) return true;
  return false;
}
}  // namespace

void CamInit(int n) {
  if (g_pool.cams) {
    QV_TRACE(0, "CamInit - Camera has already been initialised");
    QV_TRACE(0, "CamInit - Destroying old Camera Structure");
    CamDestroyAll();
  }
  if (n <= 0) return;
  g_pool.cams = static_cast<CAMERA*>(GetMem(static_cast<uint32_t>(sizeof(CAMERA) * static_cast<size_t>(n))));
  g_pool.free = static_cast<CAMERA**>(GetMem(static_cast<uint32_t>(sizeof(CAMERA*) * static_cast<size_t>(n))));
  for (int i = 0; i < n; ++i) g_pool.cams[i] = CAMERA{};
  // The top of the stack is the first camera of the array.
  for (int i = 0; i < n; ++i) g_pool.free[i] = &g_pool.cams[n - 1 - i];
  g_pool.top = n - 1;
  g_pool.n = n;
}

CAMERA* CamCreate(SCENE* scene, int x, int y, int width, int height) {
  if (g_pool.top < 0) return nullptr;
  CAMERA* c = g_pool.free[g_pool.top--];
  c->position = DVEC3{0, 0, 0};
  c->zoom = 1.0f;
  c->inUse = 1;
  c->frame = crdCreate(qvscnGetRootCrd(scene));
  QVRECT r{x, y, x + width, y + height};
  c->viewport = qvvpCreate(QVVP_3D, &r, scene);
  if (!c->viewport) QV_FATAL("CamCreate - Failed to create 3D viewport, invalid arguments");
  c->cockpitViewport = qvvpCreate(QVVP_3D, &r, scene);
  if (!c->cockpitViewport) QV_FATAL("CamCreate - Failed to create 3D Cockpit viewport, invalid arguments");
  float start = 0, end = 0;
  qvvpGetFogRange(c->viewport, &start, &end);
  c->fogEnd = static_cast<int>(std::lround(end));
  c->fogStart = static_cast<int>(std::lround(start));
  return c;
}

void CamDelete(CAMERA* camera) {
  if (!camera) return;
  // A camera deleted twice (or never made) would have its frame and viewports destroyed again
  // and sit twice on the free stack: refused before anything is touched.
  if (!inPool(camera) || !camera->inUse || g_pool.top + 1 >= g_pool.n)
    QV_FATAL("CamDelete - More cameras are being deleted then where created");
  if (camera->frame) qvcrdDestroy(camera->frame);
  if (camera->viewport) qvvpDestroy(camera->viewport);
  if (camera->cockpitViewport) qvvpDestroy(camera->cockpitViewport);
  camera->frame = nullptr;
  camera->viewport = nullptr;
  camera->cockpitViewport = nullptr;
  camera->inUse = 0;
  g_pool.free[++g_pool.top] = camera;
}

void CamDestroyAll() {
  for (int i = 0; i < g_pool.n; ++i)
    if (g_pool.cams[i].inUse) CamDelete(&g_pool.cams[i]);
  if (g_pool.cams) FreeMem(g_pool.cams);
  if (g_pool.free) FreeMem(g_pool.free);
  g_pool = Pool{};
}

void CamSetFrame(CAMERA* camera, const VEC3* position) {
  if (!camera || !position || !camera->frame) return;
  qvcrdSetLocalMatrix(camera->frame, nullptr);
  qvcrdSetPosition(camera->frame, nullptr, position);
  qvcrdRotateLocal(camera->frame, toAngle(camera->angles[1]), toAngle(camera->angles[0]), toAngle(camera->angles[2]));
  VIEWPORT* vps[2] = {camera->viewport, camera->cockpitViewport};
  for (VIEWPORT* vp : vps) {
    if (!vp) continue;
    qvvpSetFovH(vp, 0.9424778f / camera->zoom);
    qvvpSetFovV(vp, 0.7995354f / camera->zoom);
  }
  if (!g_nearClipRead && camera->viewport) {
    g_nearClip = qvvpGetNearClip(camera->viewport);
    g_nearClipRead = true;
  }
  for (VIEWPORT* vp : vps)
    if (vp) qvvpSetNearClip(vp, g_nearClip * camera->zoom);
}

void CamSetZoom(CAMERA* camera, float zoom) {
  if (camera) camera->zoom = zoom;
}

void CamSetFrameTimeFn(float (*fn)()) { g_frameTimeFn = fn; }

void CamMoveTo(CAMERA* camera, const DVEC3* target, double lag) {
  if (!camera || !target) return;
  moveTowards(camera, *target, lag);
}

void CamTurnTo(CAMERA* camera, const double angles[3], double lag) {
  if (!camera || !angles) return;
  for (int i = 0; i < 3; ++i) turnAngle(&camera->angles[i], angles[i], lag);
}

void CamTurnToRelative(CAMERA* camera, const double a[3], const double b[3], double lag) {
  CamTurnToRelativeAxes(camera, a, b, lag, lag, lag);
}

void CamTurnToRelativeAxes(CAMERA* camera, const double a[3], const double b[3], double lagX, double lagY,
                           double lagZ) {
  if (!camera || !a || !b) return;
  double target[3];
  composeAngles(a, b, target);
  turnAngle(&camera->angles[0], target[0], lagX);
  turnAngle(&camera->angles[1], target[1], lagY);
  turnAngle(&camera->angles[2], target[2], lagZ);
}

void CamFollowOffset(CAMERA* camera, const DVEC3* base, const DVEC3* offset, const double angles[3], double lag) {
  if (!camera || !base || !offset || !angles) return;
  DVEC3 r = rotateByAngles(*offset, angles);
  moveTowards(camera, DVEC3{base->x + r.x, base->y + r.y, base->z + r.z}, lag);
}

void CamOrbit(CAMERA* camera, const DVEC3* base, const double orbit[3], const DVEC3* offset, const double angles[3],
              double lag) {
  if (!camera || !base || !orbit || !offset || !angles) return;
  moveTowards(camera, orbitTarget(base, orbit, offset, angles), lag);
}

void CamOrbitAtDistance(CAMERA* camera, const DVEC3* base, const double orbit[3], const DVEC3* offset,
                        const double angles[3], double lag, double distance) {
  if (!camera || !base || !orbit || !offset || !angles) return;
  moveTowards(camera, orbitTarget(base, orbit, offset, angles), lag);
  DVEC3 u{camera->position.x - base->x, camera->position.y - base->y, camera->position.z - base->z};
  double len = qvDVecLength(&u);
  // A camera standing on the base has no line to the base: it stays where it is.
  if (len <= 0.0) return;
  camera->position = DVEC3{base->x + u.x / len * distance, base->y + u.y / len * distance,
                           base->z + u.z / len * distance};
}

void CamLookAt(CAMERA* camera, const DVEC3* target, double lag) {
  if (!camera || !target) return;
  double dx = target->x - camera->position.x, dy = target->y - camera->position.y, dz = target->z - camera->position.z;
  turnAngle(&camera->angles[0], -std::atan2(dy, std::sqrt(dx * dx + dz * dz)), lag);
  turnAngle(&camera->angles[1], std::atan2(dx, dz), lag);
  // The roll's difference is taken as it stands, without wrapping first.
  camera->angles[2] = qvRadianInRange(camera->angles[2] + lagStep(-camera->angles[2], lag));
}

int CamPoolSize() { return g_pool.n; }
int CamFreeCount() { return g_pool.top + 1; }
