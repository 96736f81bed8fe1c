// Object hierarchies: the shape table, the hierarchy pools, animations, movement, templates and
// object attributes.
#pragma once

// Shape table.
void InitShapes();
void FreeShapes();
// Hierarchy pools: hierarchies, nodes (each with a user record of userSize bytes) and cameras.
void InitHOBJs(int hierarchies, int hierarchyUserSize, int nodes, int nodeUserSize, int cameras);
void FreeHOBJs();
// The hook called for each node as it is released.
void SetHOBJECTReleaseHook(void (*hook)(void* node));
void UpdateHOBJECTs();
// Draws the nodes around a position.
void RenderHOBJECTs(const float* position);
// Animations.
void UpdateHAnims(int ticks);
// Rotation order of hierarchy nodes.
void SetRotationOrder(int order);
// Templates and attributes.
void FreeHOBJTemplates();
void InitObjAttrs(int count);
void FreeObjAttrs();
