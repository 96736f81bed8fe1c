// Stand-in for the camera library until it is built: the pool, cameras with a frame and
// viewports, and the placing and aiming the race's first camera needs.
#include <cmath>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gscam/cam.h"

namespace {
// Keeps cameras in a fixed-size vector, lends them out by address and places and aims them at
// once, without lag. CamInit sizes the vector, CamCreate fills the first unused record, and
// CamFreeAll releases what the used ones hold. CamLookAt only stores angles, measured from the
// position CamUpdate stored last, so a new aim reaches the frame at the next CamUpdate.
std::vector<CAMERA> g_cams;
// 65536 units make a full turn, so pi / 2 radians becomes 16384.
constexpr double kToAngle16 = 65536.0 / (2.0 * 3.14159265358979323846);
}  // namespace

void CamInit(int n) {
  CamFreeAll();
  // The vector is not resized again until the next CamInit or CamFreeAll, which keeps the pointers
  // from CamCreate valid. A count of zero or less leaves no cameras, and CamCreate then returns
  // null.
  g_cams.assign(static_cast<size_t>(n > 0 ? n : 0), CAMERA{});
}

CAMERA* CamCreate(SCENE* scene, int x, int y, int width, int height) {
  for (CAMERA& c : g_cams) {
    if (c.inUse) continue;
    c = CAMERA{};
    // CamUpdate divides by the zoom, so it must not stay at the record's zero.
    c.zoom = 1.0f;
    c.frame = crdCreate(scene ? qvscnGetRootCrd(scene) : nullptr);
    QVRECT r{x, y, x + width, y + height};
    c.viewport = qvvpCreate(QVVP_3D, &r, scene);
    c.cockpitViewport = qvvpCreate(QVVP_3D, &r, scene);
    if (!c.viewport || !c.cockpitViewport) QV_FATAL("CamCreate - unable to create the camera's viewports");
    // Set only once both viewports exist, as CamFreeAll skips records without it.
    c.inUse = 1;
    return &c;
  }
  return nullptr;
}

void CamFreeAll() {
  for (CAMERA& c : g_cams) {
    if (!c.inUse) continue;
    if (c.viewport) qvvpDestroy(c.viewport);
    if (c.cockpitViewport) qvvpDestroy(c.cockpitViewport);
    if (c.frame) qvcrdDestroy(c.frame);
    c = CAMERA{};
  }
  g_cams.clear();
}

void CamUpdate(CAMERA* camera, const DVEC3* position) {
  if (!camera || !position) return;
  camera->position = *position;
  VEC3 p{static_cast<float>(position->x), static_cast<float>(position->y), static_cast<float>(position->z)};
  qvcrdSetLocalMatrix(camera->frame, nullptr);
  qvcrdRotate(camera->frame, nullptr, static_cast<ANGLE16>(std::lround(camera->angles.y * kToAngle16)),
              static_cast<ANGLE16>(std::lround(camera->angles.x * kToAngle16)),
              static_cast<ANGLE16>(std::lround(camera->angles.z * kToAngle16)));
  qvcrdSetPosition(camera->frame, nullptr, &p);
  // Zoom 2 halves the angle, to 0.4712389.
  qvvpSetFovH(camera->viewport, 0.9424778f / camera->zoom);
  qvvpSetFovV(camera->viewport, 0.7995354f / camera->zoom);
}

void CamLookAt(CAMERA* camera, const DVEC3* point, float) {
  if (!camera || !point) return;
  double dx = point->x - camera->position.x, dy = point->y - camera->position.y, dz = point->z - camera->position.z;
  // Negative pitch looks up: a point 1 above and 1 ahead gives -pi / 4.
  camera->angles.x = -std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  camera->angles.y = std::atan2(dx, dz);
  camera->angles.z = 0.0;
}
