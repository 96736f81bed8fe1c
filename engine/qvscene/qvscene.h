// Scenes and their coordinate frames: trees of frames with lazily derived world matrices.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct SCENE;
struct SHDW;
struct MATREC;  // a material record (MATERIAL is its handle)
struct VERTEXBUFFER;

// A coordinate frame: one slot of its scene's frame pool. Engine objects read the links and
// flags directly (the audio engine the parent, lights the reference counts, the shadow update
// the moved flag); everything else goes through the calls below.
struct CRD {
  CRD* parent;            // null only for the scene's root
  CRD* next;              // next sibling; the free-list link while the slot is free
  CRD* prev;              // previous sibling
  CRD* child;             // first child
  SCENE* scene;           // owning scene
  int32_t int_refs;       // references of engine objects attached to the frame (lights)
  int32_t ext_refs;       // references of other users
  uint32_t world_dirty;   // world must be recomputed (then so must every descendant's)
  uint32_t inverse_dirty; // inverse must be recomputed
  uint32_t moved;         // set by every change of the frame or an ancestor; cleared by its readers
  uint32_t in_use;        // 1 while allocated
  MAT34 local;            // relative to the parent
  MAT34 world;            // valid while world_dirty is 0
  MAT34 inverse;          // valid while inverse_dirty is 0
};

// ---- Scenes (the frame pool). ----

// A new scene with its root frame (identity matrices, no flags).
SCENE* qvscnCreate();
// Frees the scene with all its frames at once (frames are not visited one by one).
void qvscnDestroy(SCENE* scene);
// The scene's root frame.
CRD* qvscnGetRootCrd(SCENE* scene);
// A frame slot taken from the pool (grown by 128 frames when empty), marked in use.
CRD* qvscnAllocCrd(SCENE* scene);
// Unlinks a frame from its parent and gives its slot back to the pool.
void qvscnFreeCrd(SCENE* scene, CRD* crd);
// Frames in use, the root included.
int qvscnGetNumCrds(const SCENE* scene);

// ---- Frames. A null ref means the scene's root; the frame itself as ref means its own axes. ----

// A new frame, first child of parent, identity local matrix, no references, dirty.
CRD* crdCreate(CRD* parent);
// Destroys a frame and its subtree; fatal while a frame still holds references.
void qvcrdDestroy(CRD* crd);
// Moves a frame under another parent (null = root), keeping its local matrix.
void qvcrdSetParent(CRD* crd, CRD* newParent);
// The local matrix; writing through the pointer flags nothing.
MAT34* qvcrdGetLocalMatrix(CRD* crd);
// Sets the local matrix (null = identity).
void qvcrdSetLocalMatrix(CRD* crd, const MAT34* m);
// The world matrix, brought up to date.
const MAT34* qvcrdGetWorldMatrix(CRD* crd);
// Sets the world matrix (null = identity) through the parent's inverse.
void qvcrdSetWorldMatrix(CRD* crd, const MAT34* m);
// The inverse of the world matrix, brought up to date.
const MAT34* qvcrdGetInverseMatrix(CRD* crd);
// The frame's origin in ref's space as x, y, z, 1 (out holds four floats).
void qvcrdGetPosition(CRD* crd, CRD* ref, float* out);
// Puts the frame's origin at p given in ref's space.
void qvcrdSetPosition(CRD* crd, CRD* ref, const VEC3* p);
// With ref the frame: turns it about its own Y, X, Z axes; else sets that orientation in ref's axes.
void qvcrdRotate(CRD* crd, CRD* ref, ANGLE16 ay, ANGLE16 ax, ANGLE16 az);
// With ref the frame: scales its axes; else gives its axes these lengths measured in ref's space.
void qvcrdSetScale(CRD* crd, CRD* ref, float sx, float sy, float sz);
// The frame's axis 'x', 'y' or 'z' in ref's space as x, y, z, 1 (out holds four floats).
void qvcrdGetAxis(CRD* crd, CRD* ref, float* out, char axis);
// Turns the frame so that its axis 'x', 'y' or 'z' points along dir, given in ref's space.
void qvcrdAlignAxis(CRD* crd, CRD* ref, const VEC3* dir, char axis);
// A point of crd's space in ref's space.
void qvcrdTransformPoint(CRD* crd, const VEC3* in, CRD* ref, VEC3* out);
// A direction of crd's space in ref's space (no translation).
void qvcrdTransformVector(CRD* crd, const VEC3* in, CRD* ref, VEC3* out);
// Scales the local axis rows.
void qvcrdScale(CRD* crd, float sx, float sy, float sz);
// Turns the frame about its own Y, X, Z axes by the non-zero angles.
void qvcrdRotateLocal(CRD* crd, ANGLE16 ay, ANGLE16 ax, ANGLE16 az);
// Moves the frame along its own axes.
void qvcrdTranslate(CRD* crd, float x, float y, float z);
// Moves the frame in its parent's space.
void qvcrdTranslateParent(CRD* crd, float x, float y, float z);

// ---- Bounding spheres (centre and squared radius), shared by the light and model code. ----

struct SPHERE {
  float x, y, z;  // centre in world space
  float r2;       // squared radius
};

// |a.centre - b.centre|^2 - (a.r2 + b.r2): zero or less when the spheres may touch.
float qvSphereGap(const SPHERE* a, const SPHERE* b);

// ---- Lights: directional, omni and spot lights attached to frames. ----

enum { QVLIGHT_OMNI = 1, QVLIGHT_SPOT = 2, QVLIGHT_DIR = 3 };

struct QVLIGHTCOLOUR {
  float r, g, b, a;
};

// The device light description, refreshed from the frame when a viewport begins.
struct QVD3DLIGHT {
  uint32_t type;  // 1 point, 2 spot, 3 directional
  QVLIGHTCOLOUR diffuse, specular, ambient;
  VEC3 position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct LIGHTSOURCE {
  QVD3DLIGHT d3d;
  uint32_t index;         // device light number from the last d3dLightsBegin
  SPHERE sphere;          // world position and squared range
  LIGHTSOURCE* next;      // next of the same kind; the free-list link while free
  LIGHTSOURCE* prev;
  CRD* crd;
  SCENE* scene;
  float red, green, blue; // 0..255 as passed in
  int32_t beam_width;     // spot cone in units of 20 degrees
  uint32_t on;
  uint32_t enabled;       // 1 while enabled on the device
};

// Creation raises the frame's int_refs; a scene holds at most the device maximum minus one
// lights (reaching the maximum is fatal).
LIGHTSOURCE* qvlightCreateDir(CRD* crd, float red, float green, float blue, int on);
LIGHTSOURCE* qvlightCreateOmni(CRD* crd, float red, float green, float blue, float range, int on);
LIGHTSOURCE* qvlightCreateSpot(CRD* crd, float red, float green, float blue, float range, int beamWidth, int on);
// Lowers the frame's int_refs and gives the slot back; the frame stays.
void qvlightDestroy(LIGHTSOURCE* light);
CRD* qvlightGetCrd(LIGHTSOURCE* light);
void qvlightGetColour(const LIGHTSOURCE* light, float* red, float* green, float* blue);
void qvlightSetColour(LIGHTSOURCE* light, float red, float green, float blue);
// Only a range above 0 is taken.
void qvlightSetRange(LIGHTSOURCE* light, float range);
int qvlightIsOn(const LIGHTSOURCE* light);
void qvlightSetOn(LIGHTSOURCE* light, int on);

// The light pool of a scene (chunks of 8).
LIGHTSOURCE* qvscnAllocLight(SCENE* scene);
void qvscnDeallocLight(SCENE* scene, LIGHTSOURCE* light);
int qvscnGetNumLights(const SCENE* scene);
// The device's maximum number of active lights.
int qvscnGetMaxLights();
// Replaces the query of the device maximum (null restores the device's own); for harnesses
// that run without a device.
void qvscnSetMaxLightsQuery(int (*query)());
// Head of the list of kind 1 (omni), 2 (spot) or 3 (directional); another kind is fatal.
LIGHTSOURCE* qvscnGetFirstLight(SCENE* scene, int kind);
// The ambient colour (blue in the low byte, then green, red, alpha).
uint32_t qvscnGetAmbient(const SCENE* scene);
// Reads a light script into the scene: 1 when read, 0 when the file cannot be opened or no parser
// is free (then nothing changes). With replace, the scene's lights go first.
int qvscnLoadLights(SCENE* scene, const char* fileName, int replace);
// Destroys every light of the scene, and each light's frame that nothing else holds.
void qvscnFreeLights(SCENE* scene);
// Closes the script of a load that a fatal report left unfinished (harnesses that go on after one).
void qvscnAbortLoadLights();

// ---- Device lights (the viewport begin, the per-model switch, the viewport end). ----

// Sends the scene's lights to the device numbered directional, omni, spot; lights numbered at or
// past the device maximum are not sent. doubleDir doubles directional colours for the call.
void d3dLightsBegin(SCENE* scene, int doubleDir);
// Switches the lights for a model's sphere (null: only the directional lights that are on).
void d3dLightsSelect(const SPHERE* sphere);
// Disables every light of the scene of the last d3dLightsBegin.
void d3dLightsEnd();

// ---- Projected shadows: a dark patch thrown by casters along the shadow frame's Z axis. ----

struct SHDWCASTER {
  SHDWCASTER* next;
  SHDWCASTER* prev;
  SHDW* shadow;
  CRD* crd;
  void* model;             // passed to draw
  float min[4], max[4];    // the caster's box in its frame's space
  void (*draw)(void* model);
};

struct SHDW {
  SCENE* scene;
  CRD* crd;                // world Z axis = light direction
  SHDW* next;              // the scene's list; the free-list link while free
  SHDW* prev;
  SHDWCASTER* casters;     // newest first
  uint32_t changed;        // a caster was added or removed
  int32_t caster_count;
  MAT34 to_light;          // world -> light space
  float caster_min[4], caster_max[4];  // casters' box in the newest caster's space
  float box_min[3], box_max[3];        // the shadow box in light space
  BOXCORNERS corners;      // the box's corners in world space
  QVPLANE planes[6];       // 0 the caster plane, 1..5 box faces; normals point out
  uint8_t outcodes[8];     // frustum outcodes of the corners (viewport shadow lists)
  MATREC* material;
  VERTEXBUFFER* vb;
  uint8_t strength;
};

// The shadow pool of a scene (chunks of 8); a new shadow heads the scene's list.
SHDW* qvscnAllocShdw(SCENE* scene);
void qvscnFreeShdw(SCENE* scene, SHDW* shdw);
SHDW* qvscnGetFirstShdw(SCENE* scene);
int qvscnGetNumShdws(const SCENE* scene);

// The fixed shadows' vertex buffers belong to the drawing code above the scenes, which fills these
// as the program starts; without them no fixed shadow can be made (and the first attempt reports
// so once, engine/qvcore/qvhook.h).
struct QVSHDWBUFFERHOOKS {
  // A buffer of vertexCount vertices of the format in system memory; 1 on success, else 0 with
  // *out null.
  int (*create)(uint32_t fvf, uint32_t vertexCount, VERTEXBUFFER** out);
  // Releases the buffer and clears the handle.
  void (*release)(VERTEXBUFFER** handle);
};
QVSHDWBUFFERHOOKS* qvshdwBufferHooks();

// A shadow on a frame without its material and buffer (harnesses that only need the volume).
SHDW* qvshdwCreate(SCENE* scene, CRD* crd, int strength);
// A shadow with its material "SHDW_F_<n>" (n counts every call of the process from 0) carrying
// the named texture at opacity strength/255, and its buffer of 768 vertices; null when the
// material, its texture, its stage flags or the buffer cannot be made (nothing is kept then).
SHDW* qvshdwCreateFixed(SCENE* scene, CRD* crd, int strength, const char* textureName);
SHDWCASTER* qvshdwAddCaster(SHDW* shdw, CRD* crd, void* model, const float* min, const float* max,
                            void (*draw)(void* model));
// Releases the buffer and the material, frees the casters' links (their frames stay) and the slot.
void qvshdwDestroy(SHDW* shdw);
int qvshdwDynamicEnabled();
// Recomputes the volume from the casters and the light direction.
void qvshdwProjectFixed(SHDW* shdw);
