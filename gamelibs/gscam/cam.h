// The camera library: a pool of cameras, each with a frame and two 3-D viewports.
#pragma once

#include "engine/qvmath/qvmath.h"

struct CRD;
struct SCENE;
struct VIEWPORT;

struct CAMERA {
  DVEC3 position;
  DVEC3 angles;  // radians about X, Y and Z
  float zoom;
  CRD* frame;
  VIEWPORT* viewport;
  VIEWPORT* cockpitViewport;
  int fogNear, fogFar;
  int inUse;
};

// Makes the pool of n cameras (an existing pool is freed first).
void CamInit(int n);
// Takes a camera from the pool with its frame under the scene's root and two 3-D viewports over
// the rectangle; null when the pool is empty. A viewport that cannot be made is fatal.
CAMERA* CamCreate(SCENE* scene, int x, int y, int width, int height);
// Deletes every camera in use with its frame and viewports and frees the pool.
void CamFreeAll();
// Puts the camera's frame at a position, turned by its angles.
void CamUpdate(CAMERA* camera, const DVEC3* position);
// Turns the camera towards a point by the lag (0: at once).
void CamLookAt(CAMERA* camera, const DVEC3* point, float lag);
