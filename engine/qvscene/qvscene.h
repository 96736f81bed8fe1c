// Scenes and their coordinate frames: trees of frames with lazily derived world matrices.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct SCENE;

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
