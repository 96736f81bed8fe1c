// Viewports: creation, rectangles against the render target, projection, camera, frustum and culling.
#include "engine/qvgrph/qvvp.h"

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "settings/store/regstore.h"

namespace {

// Keeps each viewport's derived data, meaning device area, projection and frustum planes, in step
// with its rectangles, lens values and camera. Setters store a value and raise a dirty flag; a
// started viewport is recomputed and sent to the device at once, while another waits until
// something needs the result, as the point projection does. Rectangles come before the projection,
// and the inverse view before the planes, since each feeds the next. The culling tests at the end
// read only the planes, in world space. The current viewport and the cached fog setting are shared
// by all viewports.
struct VpState {
  VIEWPORT* current = nullptr;
  int fogChecked = 0;
  int fogAllowed = 1;
};
VpState g;

int32_t clampTo(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// The result is relative to the viewport's own corner, so it holds the size and not the position;
// the screen rectangle must be set first.
void whole(const VIEWPORT* vp, QVRECT* r) {
  r->left = 0;
  r->top = 0;
  r->right = vp->screen.right - vp->screen.left;
  r->bottom = vp->screen.bottom - vp->screen.top;
}

float dot(const VEC3* a, const VEC3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// Turns a camera-space direction into world space with the camera's axes.
void toWorld(VEC3* out, const VEC3* n, const MAT34* inv) {
  // Multiplies by the rows of the camera-to-world matrix and leaves out its position, because a
  // direction must not be moved.
  out->x = n->x * inv->x.x + n->y * inv->y.x + n->z * inv->z.x;
  out->y = n->x * inv->x.y + n->y * inv->y.y + n->z * inv->z.y;
  out->z = n->x * inv->x.z + n->y * inv->y.z + n->z * inv->z.z;
}

void setPlane(QVPLANE* p, const VEC3* n, const VEC3* through) {
  p->a = n->x;
  p->b = n->y;
  p->c = n->z;
  // This choice of d makes the distance zero at the given point and positive on the side the
  // normal points to.
  p->d = -dot(n, through);
}

float distance(const QVPLANE* p, const VEC3* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }

}  // namespace

// Clamps the requested clip to the viewport's size, moves it to target coordinates and cuts it at
// the target's edges. With a screen rectangle from -50 to 150 across and no narrower clip, x goes
// from -50 to 0 and the width becomes 150 instead of 200, so the viewport counts as clipped.
void qvvpComputeRects(VIEWPORT* vp) {
  QVVPTARGET t;
  qvvpGetTarget(&t);
  const int32_t w = vp->screen.right - vp->screen.left;
  const int32_t h = vp->screen.bottom - vp->screen.top;
  vp->clip.left = clampTo(vp->clipRequest.left, w);
  vp->clip.right = clampTo(vp->clipRequest.right, w);
  vp->clip.top = clampTo(vp->clipRequest.top, h);
  vp->clip.bottom = clampTo(vp->clipRequest.bottom, h);
  // 64-bit sums: rectangles come from callers and may sit far outside the target.
  int64_t x = static_cast<int64_t>(vp->screen.left) + vp->clip.left;
  int64_t y = static_cast<int64_t>(vp->screen.top) + vp->clip.top;
  int64_t right = static_cast<int64_t>(vp->screen.left) + vp->clip.right;
  int64_t bottom = static_cast<int64_t>(vp->screen.top) + vp->clip.bottom;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (right > t.width) right = t.width;
  if (bottom > t.height) bottom = t.height;
  const int64_t cw = right - x, ch = bottom - y;
  // A rectangle wholly off the target gives a zero or negative size here; the device size is then
  // stored as 0, so the unsigned fields never receive a negative number.
  vp->empty = cw <= 0 || ch <= 0;
  vp->devX = static_cast<uint32_t>(x);
  vp->devY = static_cast<uint32_t>(y);
  vp->devWidth = vp->empty ? 0 : static_cast<uint32_t>(cw);
  vp->devHeight = vp->empty ? 0 : static_cast<uint32_t>(ch);
  vp->clipped = x != vp->screen.left || y != vp->screen.top || cw != w || ch != h;
  vp->targetPitch = t.pitch;
  vp->targetPixels = nullptr;
  if (t.pixels && !vp->empty) vp->targetPixels = t.pixels + static_cast<size_t>(t.pitch) * y + x;
}

void qvvpComputeProjection(VIEWPORT* vp) {
  // A viewport that is cut off needs an off-centre projection built from the full and the visible
  // rectangle. The symmetric one would squeeze the whole field of view into the smaller device
  // area.
  if (vp->clipped && !vp->empty) {
    const QVRECT dev = {static_cast<int32_t>(vp->devX), static_cast<int32_t>(vp->devY),
                        static_cast<int32_t>(vp->devX + vp->devWidth), static_cast<int32_t>(vp->devY + vp->devHeight)};
    d3dBuildProjectionOffCentre(vp->projection, vp->nearClip, vp->farClip, vp->fovH, vp->fovV, &vp->screen, &dev);
  } else {
    d3dBuildProjection(vp->projection, vp->nearClip, vp->farClip, vp->fovH, vp->fovV);
  }
}

void qvvpComputeFrustum(VIEWPORT* vp) {
  const MAT34* inv = &vp->invView;
  // Half-angle tangents give the four corner rays of the view at depth 1 in camera space.
  const float tx = std::tan(vp->fovH * 0.5f), ty = std::tan(vp->fovV * 0.5f);
  const VEC3 ur = {tx, ty, 1.0f}, ul = {-tx, ty, 1.0f}, ll = {-tx, -ty, 1.0f}, lr = {tx, -ty, 1.0f};
  struct Side {
    int slot;
    const VEC3 *a, *b;
  };
  // The order of each pair makes the cross product point out of the volume: for the right side, ur
  // x lr is (2ty, 0, -2tx*ty), which leans towards +x. Swapping a pair would turn its plane inside
  // out.
  const Side sides[4] = {{QVVP_RIGHT, &ur, &lr}, {QVVP_LEFT, &ll, &ul}, {QVVP_TOP, &ul, &ur}, {QVVP_BOTTOM, &lr, &ll}};
  for (const Side& s : sides) {
    VEC3 n, w;
    qvVecCross(&n, s.a, s.b);
    toWorld(&w, &n, inv);
    qvVecNormaliseExact(&w, &w);
    // The four side planes meet at the camera, so its position serves as the point on each of
    // them.
    setPlane(&vp->planes[s.slot], &w, &inv->t);
  }
  VEC3 n, p;
  qvVecNormaliseExact(&n, &inv->z);
  // Forward points into the volume at the near plane, so the normal is reversed there; at the far
  // plane, forward already points out.
  qvVecScale(&n, &n, -1.0f);
  p = inv->t;
  qvVecAddScaled(&p, &inv->z, vp->nearClip);
  setPlane(&vp->planes[QVVP_NEAR], &n, &p);
  p = inv->t;
  qvVecAddScaled(&p, &inv->z, vp->farClip);
  setPlane(&vp->planes[QVVP_FAR], &inv->z, &p);
}

VIEWPORT* qvvpCreate(int type, const QVRECT* rect, SCENE* scene) {
  if (type != QVVP_2D && type != QVVP_3D) {
    QV_TRACE(3, "Invalid viewport type.");
    return nullptr;
  }
  auto* vp = static_cast<VIEWPORT*>(qvTryGetMem(sizeof(VIEWPORT)));
  if (!vp) {
    QV_TRACE(3, "Failed to allocate memory for viewport.");
    return nullptr;
  }
  // Zeroing matters beyond the defaults below: it leaves the viewport not started, with fog off,
  // clips relative and no shadow lists to free.
  std::memset(vp, 0, sizeof(VIEWPORT));
  vp->scene = scene;
  vp->minZ = 0.0f;
  vp->maxZ = 1.0f;
  vp->screen = *rect;
  whole(vp, &vp->clipRequest);
  vp->nearClip = 15.0f;
  vp->farClip = 65535.0f;
  vp->fovH = 0.9424778f;
  vp->fovV = 0.7995354f;
  qvMtxIdentity(&vp->view);
  qvMtxIdentity(&vp->invView);
  vp->type = type;
  vp->clearFlags = type == QVVP_3D ? QVVP_CLEAR_Z : 0;
  vp->fogStart = 0.0f;
  vp->fogEnd = 1.0f;
  vp->fogDensity = 1.0f;
  vp->fogVertexMode = 3;
  // The rectangles and planes are computed below but the projection is not, so both flags stay
  // raised until the first use.
  vp->projectionDirty = 1;
  vp->viewDirty = 1;
  vp->lightMode = 1;
  qvvpComputeRects(vp);
  qvvpComputeFrustum(vp);
  return vp;
}

void qvvpDestroy(VIEWPORT* vp) {
  if (!vp) {
    QV_TRACE(3, "qvvpDestroy() - NULL viewport!");
    return;
  }
  // A destroyed viewport must not stay current: later 3-D code would read freed memory.
  if (g.current == vp) g.current = nullptr;
  // The shadow lists belong to the viewport and go with it; the scene is only referred to and is
  // left alone.
  if (vp->shadowList) FreeMem(vp->shadowList);
  if (vp->objShadowList) FreeMem(vp->objShadowList);
  FreeMem(vp);
}

VIEWPORT* qvvpGetCurrent() { return g.current; }

void qvvpSetCurrent(VIEWPORT* vp) { g.current = vp; }

// The rectangles come first because the projection depends on the clipped flag and the device
// area. An empty viewport keeps its previous projection and sends nothing.
void qvvpSetPosition(VIEWPORT* vp) {
  qvvpComputeRects(vp);
  if (!vp->empty) qvvpComputeProjection(vp);
  if (vp->started && !vp->empty) qvvpDeviceSendPosition(vp);
  vp->projectionDirty = 0;
}

int qvvpSetRect(VIEWPORT* vp, const QVRECT* rect) {
  vp->screen = *rect;
  vp->projectionDirty = 1;
  // Without a start only the rectangles are refreshed; the raised flag leaves the projection for
  // later.
  if (vp->started) qvvpSetPosition(vp);
  else qvvpComputeRects(vp);
  return 1;
}

void qvvpGetRect(const VIEWPORT* vp, QVRECT* out) { *out = vp->screen; }

int qvvpSetClipRect(VIEWPORT* vp, const QVRECT* rect) {
  QVRECT text;  // the text clip rectangle, in the caller's coordinates
  if (rect) {
    text = *rect;
    vp->clipRequest = *rect;
    // The stored request is relative to the viewport: with the screen's left edge at 100, an
    // absolute left of 150 is kept as 50. The text rectangle keeps the caller's coordinates.
    if (vp->clipAbsolute) {
      vp->clipRequest.left -= vp->screen.left;
      vp->clipRequest.right -= vp->screen.left;
      vp->clipRequest.top -= vp->screen.top;
      vp->clipRequest.bottom -= vp->screen.top;
    }
  } else {
    whole(vp, &vp->clipRequest);
    text = vp->clipRequest;
    if (vp->clipAbsolute) text = vp->screen;
  }
  qvvpQueueTextClip(&text);
  vp->projectionDirty = 1;
  if (vp->started) qvvpSetPosition(vp);
  else qvvpComputeRects(vp);
  return vp->empty ? 0 : 1;
}

// Affects only later clip calls; a request already stored is not converted.
void qvvpSetClipAbsolute(VIEWPORT* vp, int flag) { vp->clipAbsolute = flag; }

namespace {

// Stores one projection parameter and brings a started viewport up to date at once.
float setProjectionValue(VIEWPORT* vp, float* field, float value) {
  const float old = *field;
  *field = value;
  vp->projectionDirty = 1;
  // The frustum planes depend on the fields of view and clip distances too, so the view is marked
  // along with the projection.
  vp->viewDirty = 1;
  if (vp->started) {
    qvvpSetPosition(vp);
    qvvpRebuildView(vp);
  }
  return old;
}

}  // namespace

float qvvpSetFovH(VIEWPORT* vp, float value) { return setProjectionValue(vp, &vp->fovH, value); }
float qvvpSetFovV(VIEWPORT* vp, float value) { return setProjectionValue(vp, &vp->fovV, value); }
float qvvpSetNearClip(VIEWPORT* vp, float value) { return setProjectionValue(vp, &vp->nearClip, value); }
float qvvpSetFarClip(VIEWPORT* vp, float value) { return setProjectionValue(vp, &vp->farClip, value); }
float qvvpGetFovH(const VIEWPORT* vp) { return vp->fovH; }
float qvvpGetNearClip(const VIEWPORT* vp) { return vp->nearClip; }
float qvvpGetFarClip(const VIEWPORT* vp) { return vp->farClip; }

void qvvpRebuildView(VIEWPORT* vp) {
  // Only the started viewport owns the device's view transform; others keep theirs for their begin.
  if (vp->started) qvvpDeviceSendView(vp);
  // The planes are rebuilt even when the viewport is not started, so culling can follow a new
  // camera before drawing begins.
  qvvpComputeFrustum(vp);
  vp->viewDirty = 0;
}

int qvvpSetViewMatrix(VIEWPORT* vp, const MAT34* view) {
  vp->view = *view;
  // The inverse must be ready before the rebuild, which takes the camera's axes and position from
  // it.
  qvMtxInvert(&vp->invView, &vp->view);
  qvvpRebuildView(vp);
  return 1;
}

// Both calls return pointers into the record. Writing through them updates neither the other
// matrix nor the planes; the setter does that.
MAT34* qvvpGetViewMatrix(VIEWPORT* vp) { return &vp->view; }
MAT34* qvvpGetInvViewMatrix(VIEWPORT* vp) { return &vp->invView; }

namespace {
// Mask bit 0 (colour) is record bit 1, mask bit 1 (z-buffer) is record bit 0.
uint32_t clearBits(uint32_t mask) {
  // The two bits swap places: mask 1 gives 2, mask 2 gives 1 and mask 3 stays 3. Higher mask bits
  // are dropped.
  return ((mask & 1u) ? uint32_t(QVVP_CLEAR_TARGET) : 0u) | ((mask & 2u) ? uint32_t(QVVP_CLEAR_Z) : 0u);
}
}  // namespace

void qvvpEnableClear(VIEWPORT* vp, uint32_t mask) { vp->clearFlags |= clearBits(mask); }
void qvvpDisableClear(VIEWPORT* vp, uint32_t mask) { vp->clearFlags &= ~clearBits(mask); }
void qvvpSetClearColour(VIEWPORT* vp, uint32_t colour) { vp->clearColour = colour; }

int qvvpSetLightMode(VIEWPORT* vp, int mode) {
  const int old = vp->lightMode;
  // A mode out of range changes nothing, and the current mode is returned.
  if (mode < 0 || mode > 3) {
    QV_TRACE(3, "qvvpSetLightMode() - Bad light mode %d!", mode);
    return old;
  }
  vp->lightMode = mode;
  qvvpDeviceLightMode(vp, old, mode);
  return old;
}

void qvvpSetUserClipPlane(VIEWPORT* vp, const QVPLANE* plane) {
  // Null is passed on to the device call, but the record keeps its last plane.
  if (plane) vp->userClip = *plane;
  qvvpDeviceUserClipPlane(plane);
}

namespace {

void fogChanged(VIEWPORT* vp) {
  // Settings made before the start are only stored and marked as pending.
  if (vp->started) qvvpDeviceSendFog(vp);
  else vp->fogPending = 1;
}

}  // namespace

void qvvpSetFog(VIEWPORT* vp, int on) {
  // The setting is read once, on the first call, and a missing value counts as allowed. When it is
  // 0, each call returns before touching the viewport, so fog stays off as it was created.
  if (!g.fogChecked) {
    g.fogChecked = 1;
    uint32_t value = 0;
    g.fogAllowed = regReadNumber("Fog", &value) ? value != 0 : 1;
  }
  if (!g.fogAllowed) return;
  vp->fogEnable = on;
  fogChanged(vp);
}

void qvvpSetFogColour(VIEWPORT* vp, uint32_t colour) {
  vp->fogColour = colour;
  fogChanged(vp);
}

void qvvpSetFogRange(VIEWPORT* vp, float start, float end) {
  // An unchanged range is dropped here, which spares the device a needless update.
  if (start == vp->fogStart && end == vp->fogEnd) return;
  vp->fogStart = start;
  vp->fogEnd = end;
  fogChanged(vp);
}

void qvvpGetFogRange(const VIEWPORT* vp, float* start, float* end) {
  *start = vp->fogStart;
  *end = vp->fogEnd;
}

void qvvpSetFogVertexMode(VIEWPORT* vp, uint32_t mode) {
  vp->fogVertexMode = mode;
  fogChanged(vp);
}

void qvvpResetForTest() { g = VpState(); }

int qvvpProjectPoint(VIEWPORT* vp, float* out, const VEC3* point) {
  // Pending changes are applied first, so the matrices used below match the latest setters; on a
  // started viewport this also sends them to the device.
  if (vp->projectionDirty) qvvpSetPosition(vp);
  if (vp->viewDirty) qvvpRebuildView(vp);
  VEC3 c;
  qvVecTransform(&c, point, &vp->view);
  // Points level with or behind the camera are refused before the division by w. The near distance
  // is not tested, so a point closer than that still projects.
  if (c.z <= 0.0f) return 0;
  const float* m = vp->projection;
  const float x = c.x * m[0] + c.y * m[4] + c.z * m[8] + m[12];
  const float y = c.x * m[1] + c.y * m[5] + c.z * m[9] + m[13];
  const float z = c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14];
  const float w = c.x * m[3] + c.y * m[7] + c.z * m[11] + m[15];
  const float rw = 1.0f / w;
  const float hw = static_cast<float>(vp->devWidth) * 0.5f, hh = static_cast<float>(vp->devHeight) * 0.5f;
  // Maps -1..1 to pixels counted from the device area's corner, with y turned downwards. In a 640
  // by 480 area, 0.5 on both axes gives x = 1.5 * 320 = 480 and y = 240 - 120 = 120.
  out[0] = (x * rw + 1.0f) * hw;
  out[1] = hh - hh * (y * rw);
  out[2] = z * rw;
  out[3] = rw;
  return 1;
}

int qvvpSphereVisible(const VIEWPORT* vp, const MAT34* placement, const float* sphere) {
  // The scale is taken from the placement's x axis alone, so a uniform scale is assumed. With an
  // axis of length 2 and a squared radius of 9, r is the root of 4 * 9, which is 6.
  const float r = qvSqrtFast(dot(&placement->x, &placement->x) * sphere[3]);
  const VEC3 centre = {sphere[0], sphere[1], sphere[2]};
  VEC3 c;
  qvVecTransform(&c, &centre, placement);
  float d[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = distance(&vp->planes[i], &c);
    if (d[i] > r) return 0;
  }
  // Crossing is judged only after all six planes have failed to reject the sphere, since one that
  // crosses an early plane may lie wholly outside a later one.
  for (float di : d)
    if (di >= -r) return 2;
  return 1;
}

// Sets at most one bit for each pair of opposite planes, and a point exactly on a plane counts as
// inside. Behind the camera a point can be outside both left and right; only left is then
// reported.
uint32_t qvvpOutcode(const VIEWPORT* vp, const VEC3* p) {
  const QVPLANE* pl = vp->planes;
  uint32_t code = 0;
  if (distance(&pl[QVVP_NEAR], p) > 0.0f) code |= 1;
  else if (distance(&pl[QVVP_FAR], p) > 0.0f) code |= 2;
  if (distance(&pl[QVVP_LEFT], p) > 0.0f) code |= 8;
  else if (distance(&pl[QVVP_RIGHT], p) > 0.0f) code |= 4;
  if (distance(&pl[QVVP_TOP], p) > 0.0f) code |= 16;
  else if (distance(&pl[QVVP_BOTTOM], p) > 0.0f) code |= 32;
  return code;
}

int qvvpBoxVisible(const VIEWPORT* vp, const MAT34* placement, const VEC3* boxMin, const VEC3* boxMax) {
  BOXCORNERS corners;
  qvBoxCorners(&corners, boxMin, boxMax);
  qvBoxCornersTransform(&corners, placement);
  // All bits start set so that the AND keeps just the planes that every corner is beyond.
  uint32_t all = ~0u, any = 0;
  for (const BOXCORNER& k : corners.c) {
    const VEC3 p = {k.x, k.y, k.z};
    const uint32_t code = qvvpOutcode(vp, &p);
    all &= code;
    any |= code;
  }
  // Corner codes of only 8 and 24 share bit 8, so the box is out. Codes of 8 and 16 share nothing
  // and give 2, even if the box merely passes near a corner of the frustum without touching it.
  if (all) return 0;
  return any ? 2 : 1;
}
