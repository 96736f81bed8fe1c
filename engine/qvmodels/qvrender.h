// Model drawing: the current model matrix, culling by bounding sphere with the lights and shadows
// chosen for it, the draws of meshes, level-of-detail models, object trees and editable meshes,
// and fixed shadows projected onto the meshes that receive them.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"

struct CRD;
struct SPHERE;
struct SHDW;
struct MUF;
struct HMFOBJECT;

// Makes m the model matrix of the draws that follow (the device's world transform), with the
// model-view matrix of the current viewport.
void rndrSetModelMatrix(const MAT34* m);
// The same with the frame's world matrix.
void rndrSetModelCrd(CRD* crd);
const MAT34* rndrGetModelMatrix();
const MAT34* rndrGetModelViewMatrix();
// Culls a world sphere (null: none) against the current viewport: 0 outside, 1 inside, 2 crossing,
// 3 no sphere. Unless outside, the lights are switched for it; the viewport's shadow selection
// runs in every case. Returns the result.
uint32_t rndrCullSphere(const SPHERE* sphere);
uint32_t rndrGetCullResult();
// Meshes drawn by bmfRender receive projected fixed shadows when this is exactly 1; returns the
// previous value.
uint32_t rndrSetShadowReceiver(uint32_t on);
// Culls and draws a mesh (or a vertex-buffer model) with its materials and, when receiving, the
// shadows that touch it; returns the groups drawn.
int bmfRender(BMF* bmf);
// Draws every record whose material is opaque, with no material selection, culling or shadows:
// the draw callback of shadow casters (the argument is the mesh).
void bmfRenderPrims(void* bmf);
// Chooses the level by the model matrix's depth in the current viewport and draws it (turned to
// the camera for sprite kinds); returns the level, -1 for a model without levels.
int dmfRender(DMF* dmf);
// The level chosen at a given view-space depth, drawn with the model matrix as it is (plain).
int dmfRenderAtDepth(DMF* dmf, float depth);
// Draws an object tree: each object of the sibling chain with a model, then its children; returns
// the last level drawn (-1 when none was).
int hmfRender(HMFOBJECT* first);
// Culls and draws an editable mesh's groups; returns the groups drawn.
int mufRender(MUF* muf);
// Projects one shadow onto a mesh's triangles that face the light inside the shadow's volume
// (light direction in model space, m the model-to-unit-box matrix); returns the triangles drawn.
int bmfBlendSlowShadow(BMF* bmf, SHDW* shadow, const VEC3* light, const MAT34* m, const MAT34* model);
