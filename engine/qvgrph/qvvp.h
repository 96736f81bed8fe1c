// Viewports: rectangles of the render target drawn in 2-D or 3-D, with camera, projection and frustum.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct SCENE;

// Viewport types.
enum { QVVP_2D = 1, QVVP_3D = 2 };
// Clear-flag bits of the record.
enum { QVVP_CLEAR_Z = 1, QVVP_CLEAR_TARGET = 2 };
// Frustum plane slots.
enum { QVVP_NEAR = 0, QVVP_FAR, QVVP_LEFT, QVVP_TOP, QVVP_RIGHT, QVVP_BOTTOM };

// A viewport. The engine's 3-D code reads the camera and planes directly; changes go through calls.
struct VIEWPORT {
  SCENE* scene;
  uint32_t devX, devY, devWidth, devHeight;  // the clipped area handed to the device
  float minZ, maxZ;
  QVRECT screen;       // in pixels of the render target
  QVRECT clip;         // clamped clip rectangle, relative to the screen rectangle
  QVRECT clipRequest;  // as last set, relative to the screen rectangle
  int clipped;         // the device viewport differs from the screen rectangle
  float projection[16];  // row-vector 4 by 4, as sent to the device
  float nearClip, farClip;
  float fovH, fovV;  // radians
  QVPLANE planes[6]; // world space, normals out of the volume: near, far, left, top, right, bottom
  QVPLANE userClip;
  MAT34 view;        // world to camera
  MAT34 invView;     // camera to world: right, up, forward axes and the position
  int type;
  uint32_t clearFlags;
  uint32_t clearColour;
  int fogEnable;
  uint32_t fogColour;
  float fogDensity, fogStart, fogEnd;
  uint32_t fogVertexMode;
  uint8_t* targetPixels;  // the render-target pixel at the device viewport's x, y (when locked)
  int targetPitch;
  int started;
  int clipAbsolute;
  int projectionDirty, viewDirty;
  int fogPending;
  int empty;
  void* shadowList;     // owned buffers, freed with the viewport
  void* objShadowList;
  int lightMode;
  int normalizeNormals;
};

// A new viewport of type 1 (2-D) or 2 (3-D) over the screen rectangle; null for another type.
VIEWPORT* qvvpCreate(int type, const QVRECT* rect, SCENE* scene);
// Frees the viewport and its buffers.
void qvvpDestroy(VIEWPORT* vp);
// The started viewport, or null.
VIEWPORT* qvvpGetCurrent();

// Moves the viewport, keeping the requested clip rectangle; returns 1.
int qvvpSetRect(VIEWPORT* vp, const QVRECT* rect);
// The screen rectangle.
void qvvpGetRect(const VIEWPORT* vp, QVRECT* out);
// Sets the clip rectangle (null = the whole viewport); 1 when the viewport is not empty afterwards.
int qvvpSetClipRect(VIEWPORT* vp, const QVRECT* rect);
// Clip rectangles in render-target coordinates (1) or relative to the viewport (0).
void qvvpSetClipAbsolute(VIEWPORT* vp, int flag);
// Recomputes the rectangles and projection; sends them when the viewport is started.
void qvvpSetPosition(VIEWPORT* vp);

// Fields of view (radians) and clip distances; each setter returns the old value.
float qvvpSetFovH(VIEWPORT* vp, float value);
float qvvpSetFovV(VIEWPORT* vp, float value);
float qvvpSetNearClip(VIEWPORT* vp, float value);
float qvvpSetFarClip(VIEWPORT* vp, float value);
float qvvpGetFovH(const VIEWPORT* vp);
float qvvpGetNearClip(const VIEWPORT* vp);
float qvvpGetFarClip(const VIEWPORT* vp);

// Sets the camera (world to camera), its inverse and the frustum planes; returns 1.
int qvvpSetViewMatrix(VIEWPORT* vp, const MAT34* view);
// The world-to-camera and camera-to-world matrices of the record.
MAT34* qvvpGetViewMatrix(VIEWPORT* vp);
MAT34* qvvpGetInvViewMatrix(VIEWPORT* vp);

// Mask bit 0: the colour target, bit 1: the z-buffer.
void qvvpEnableClear(VIEWPORT* vp, uint32_t mask);
void qvvpDisableClear(VIEWPORT* vp, uint32_t mask);
void qvvpSetClearColour(VIEWPORT* vp, uint32_t colour);

// Lighting mode 0 to 3; returns the old mode.
int qvvpSetLightMode(VIEWPORT* vp, int mode);
// An arbitrary clipping plane through device plane 0, or none for null.
void qvvpSetUserClipPlane(VIEWPORT* vp, const QVPLANE* plane);

// Fog, switched on only when the settings allow it ("Fog" missing or nonzero).
void qvvpSetFog(VIEWPORT* vp, int on);
void qvvpSetFogColour(VIEWPORT* vp, uint32_t colour);
void qvvpSetFogRange(VIEWPORT* vp, float start, float end);
void qvvpGetFogRange(const VIEWPORT* vp, float* start, float* end);
void qvvpSetFogVertexMode(VIEWPORT* vp, uint32_t mode);

// Projects a world point: 0 when not in front of the camera, else 1 with out = x and y in pixels of
// the device area, the projected depth, and 1 / w. Callers that want only the screen position and
// depth read the first three floats.
int qvvpProjectPoint(VIEWPORT* vp, float* out, const VEC3* point);
// A placed sphere (centre x, y, z and squared radius) against the frustum: 0 out, 1 in, 2 crossing.
int qvvpSphereVisible(const VIEWPORT* vp, const MAT34* placement, const float* sphere);
// A placed box against the frustum: 0 out, 1 in, 2 crossing.
int qvvpBoxVisible(const VIEWPORT* vp, const MAT34* placement, const VEC3* boxMin, const VEC3* boxMax);

// --- Scenes and drawing -------------------------------------------------------------------------

struct BLTMGRSURFACE;

// Opens a scene on the render target (null: the screen); 0 when one is open already.
int qvvpBeginScene(BLTMGRSURFACE* target);
// Ends the open scene and presents it.
void qvvpEndScene();
// Starts drawing into the viewport: sends it to the device and clears it; 0 when null, started or empty.
int qvvpBegin(VIEWPORT* vp);
// Ends the current viewport: replays its semi-opaque draws.
void qvvpEnd();
// A shadow pass over the viewport (no view, projection, fog or lights; z-buffer off).
int qvvpBeginShdws(VIEWPORT* vp);
void qvvpEndShdws();

// --- The text layer above ------------------------------------------------------------------------

// The text calls the viewports and the debug overlay make: a viewport queues each clip rectangle
// as the text's, and its end plays the queued text back on top of what it drew (or drops it when
// the viewport is empty); the overlay writes its pages. The text layer fills these as the program
// starts; a program without it has no text, and an empty hook does nothing but report once that
// it was reached (engine/qvcore/qvhook.h).
struct QVVPTEXTHOOKS {
  void (*queueClipRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void (*discardText)();
  void (*flushText)();
  void (*setFont)(void* font);  // a font of the text layer
  void (*setColour)(uint32_t argb);
  void (*getLineHeight)(int32_t* out);
  void (*moveTo)(int32_t x, int32_t y);
  void (*getPos)(int32_t* x, int32_t* y);
  int (*print)(const char* text);
};
QVVPTEXTHOOKS* qvvpTextHooks();
