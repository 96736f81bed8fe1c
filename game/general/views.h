// The race's camera: the camera system of each race, its eleven views, the fixed trackside
// cameras of the track's camera layer, the look-behind, the black-out inside a car, the sound
// environment by camera position and the full-screen fade.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct CAMERA;
struct CAR;
struct HOBJ;
struct HOBJECT;
struct HCAM;
struct COLLISIONBOX;

// View modes.
enum {
  VIEW_CHASE = 0,
  VIEW_INCAR = 1,
  VIEW_WHEEL = 2,
  VIEW_REARWHEEL = 3,
  VIEW_LOOKBEHIND = 4,
  VIEW_DRIVER = 5,
  VIEW_ORBIT = 6,
  VIEW_AIDEBUG = 7,
  VIEW_TRACKSIDE = 8,
  VIEW_CIRCLING = 9,
  VIEW_PREVIEW = 10,
  VIEW_COUNT = 11
};

// Makes the race's camera (one camera over the whole screen), hangs the camera frame on it and
// starts the fade; a camera that cannot be made is fatal.
void GameInit();
// The per-frame camera step (after the simulation, before drawing).
void UpdateRaceCameras();
// Frees the cameras, the fade material and the fixed cameras' zones.
void FreeRaceCameras();
CAMERA* GetCurrentCamera();
// Ignores null.
void SetCurrentCamera(CAMERA* camera);
// View 0..10 (others only reset zoom, detail and fade); 0, 1 and 5 become the preferred view.
void SetView(int view);
int GetView();
// The body node of the watched car; without one the views watch the player's car, else the first.
void SetViewTarget(HOBJECT* node);
HOBJECT* GetViewTarget();
// The camera position of the last frame as x, y, z and one more float.
void GetCameraPosition(float out[4]);
// The car the views watch (their target's car, else the player's car or the first).
CAR* GetViewedCAR();
// The black-out check (kept across races).
int GetBlackoutCheck();
// The sound environment the camera's zone boxes gave in the last frame (16 outside any).
int GetViewEnvironment();

// The full-screen fade towards a level 0..255 at a rate per second, and its drawing (2-D pass).
void SetScreenFade(float target, float rate);
void FadeScreen(int level, int rate);
void InitScreenFade();
void DrawScreenFade();
// The fade's level now (tests).
float GetScreenFadeLevel();

// ---- Fixed trackside cameras. ----

enum { MAXFIXEDCAMS = 100, FIXEDCAM_NAME = 256 };
enum {
  FIXCAM_TRACK = 0,
  FIXCAM_WIDE = 1,
  FIXCAM_FIXED = 2,
  FIXCAM_INTERN = 3,
  FIXCAM_WHEEL = 4,
  FIXCAM_REARINT = 5,
  FIXCAM_REARBUMP = 6,
  FIXCAM_FRONTBUMP = 7,
  FIXCAM_COLBOX = 8,
  FIXCAM_NONE = 9
};

struct FIXEDCAM {
  double position[3];
  double angles[3];  // radians about X, Y, Z
  char name[FIXEDCAM_NAME];
  COLLISIONBOX* zone;  // the kind word held ".BOX"; else null
  int32_t kind;        // FIXCAM_*
  int32_t slowMotion;  // 1 for "SLOWMO"
};

// Reads the fixed cameras of a CAMERA layer from "<layerFile>.env" after those already read (the
// table is emptied by each race's GameInit); a missing file, a zone box that cannot be read and a
// 101st camera are fatal.
void FixedCamLoad(const char* layerFile);
// Frees the cameras' zones and empties the table.
void FreeFixedCams();
int GetNumFixedCams();
FIXEDCAM* GetFixedCam(int index);
// The kind a camera line's (upper-cased) kind word gives.
int FixedCamKind(const char* word);
// The kind-8 camera nearest the point (the first on a tie), -1 when none; the first camera of
// another kind with the name (any case), -1 when none.
int FindNearestCamZone(const VEC3* point);
int FindFixedCam(const char* name);
// 1 when the segment from position to position + velocity x dt crosses the camera's zone.
int CarInCamZone(const FIXEDCAM* camera, const VEC3* position, const VEC3* velocity, float dt);
// Closes a load that a fatal report left open (so that a recovering caller can load again).
void AbandonFixedCamLoadForRecovery();

// ---- What the views read of the cars, the ground, the controls and the menus. ----

// A car as the views see it.
struct VIEWCAR {
  CAR* car;
  HOBJ* body;      // holds the camera nodes; null: none
  HOBJ* interior;  // null: none
  DVEC3 position;
  double angles[3];   // radians
  VEC3 velocity;      // world
  uint32_t* display;  // the three display flags: body, interior, driver
  int isPlayer;
};
struct VIEWHOOKS {
  // The watched car: the car whose body node is the target, else the default.
  CAR* (*watchedCar)(HOBJECT* target);
  int (*readCar)(CAR* car, VIEWCAR* out);
  // 1 when the point is inside any car's body box grown by 1.2.
  int (*pointInAnyCar)(const VEC3* point);
  // The segment a..b against the ground: 1 with the hit and the hit triangle's normal.
  int (*groundHit)(const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal);
  // The in-car (1) or outside (0) sound mix of the car.
  void (*soundMix)(CAR* car, int inCar);
  int (*rearCamHeld)();
  // The racing line: point count, the point and direction at an index and fraction, the length
  // of the segment from a point.
  int (*linePoints)();
  int (*linePoint)(int index, float fraction, DVEC3* point, DVEC3* direction);
  float (*lineSegmentLength)(int index);
  int (*menuIsOpen)();
  void (*showPreRaceMenu)();
  // 1 while the player holds slow motion on.
  int (*slowMotionLocked)();
};
// Installs hooks (null members keep the built-in ones; null restores them all). The race fills
// them all, so a built-in one reports once that it was reached (engine/qvcore/qvhook.h).
void SetViewHooks(const VIEWHOOKS* hooks);
const VIEWHOOKS* GetViewHooks();

// Hands the overhead racing-line view the loaded world's half size and the car reset its Enter
// key uses (a reset in place, not onto the line).
void InstallLineCameraHooks();
