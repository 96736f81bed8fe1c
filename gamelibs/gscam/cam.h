// The camera library: a pool of cameras, each with a frame and two 3-D viewports, and the lagged
// motion that moves them towards points, angles, offsets from a car and orbits.
#pragma once

#include "engine/qvmath/qvmath.h"

struct CRD;
struct SCENE;
struct VIEWPORT;

struct CAMERA {
  DVEC3 position;
  double angles[3];  // radians: [0] about X (pitch), [1] about Y (yaw), [2] about Z (roll)
  float zoom;        // divides both fields of view
  CRD* frame;        // child of the scene's root frame
  VIEWPORT* viewport;
  VIEWPORT* cockpitViewport;  // a second 3-D viewport over the same rectangle
  int inUse;
  int fogEnd, fogStart;  // the first viewport's fog range at creation, rounded
};

// Makes the pool of n cameras (an existing pool is traced and destroyed first).
void CamInit(int n);
// Takes a camera from the pool with its frame under the scene's root and two 3-D viewports over
// the rectangle; null when the pool is empty. A viewport that cannot be made is fatal. The angles
// are those the record last had.
CAMERA* CamCreate(SCENE* scene, int x, int y, int width, int height);
// Destroys the camera's frame and viewports and gives it back to the pool (null is ignored); a
// camera that is not in use is fatal.
void CamDelete(CAMERA* camera);
// Deletes every camera in use and frees the pool.
void CamDestroyAll();
// Applies the camera: its frame at the position, turned by its angles, the fields of view and near
// clip of both viewports by the zoom.
void CamSetFrame(CAMERA* camera, const VEC3* position);
void CamSetZoom(CAMERA* camera, float zoom);

// The frame time the lags are measured against: the engine's last frame time unless replaced
// (null restores it).
void CamSetFrameTimeFn(float (*fn)());

// Lagged motion: each change is difference / lag x frame time, never past the target; lag 0 jumps.
// Each does nothing when the camera or a needed argument is null.
void CamMoveTo(CAMERA* camera, const DVEC3* target, double lag);
// Each angle turns towards the given one the short way round.
void CamTurnTo(CAMERA* camera, const double angles[3], double lag);
// Turns towards the orientation made of b and then a.
void CamTurnToRelative(CAMERA* camera, const double a[3], const double b[3], double lag);
void CamTurnToRelativeAxes(CAMERA* camera, const double a[3], const double b[3], double lagX, double lagY,
                           double lagZ);
// Moves towards base + offset turned by angles.
void CamFollowOffset(CAMERA* camera, const DVEC3* base, const DVEC3* offset, const double angles[3], double lag);
// Moves towards base + offset turned by angles, then about X by -orbit[0], then about Y by orbit[1] + pi.
void CamOrbit(CAMERA* camera, const DVEC3* base, const double orbit[3], const DVEC3* offset, const double angles[3],
              double lag);
// As CamOrbit, then puts the camera at exactly distance from base on the line from base to it.
void CamOrbitAtDistance(CAMERA* camera, const DVEC3* base, const double orbit[3], const DVEC3* offset,
                        const double angles[3], double lag, double distance);
// Turns to look at the target with no roll.
void CamLookAt(CAMERA* camera, const DVEC3* target, double lag);

// The number of cameras of the pool and of those free (tests).
int CamPoolSize();
int CamFreeCount();
