// Viewport shadow lists: the shadows of the viewport's scene that can be seen this frame, and those
// of them that can fall on the object about to be drawn.
#pragma once
#include <cstdint>

struct VIEWPORT;
struct SHDW;
struct SPHERE;

// The cull result of the object about to be drawn.
enum { QVVP_CULL_OUT = 0, QVVP_CULL_IN = 1, QVVP_CULL_CROSS = 2, QVVP_CULL_NOSPHERE = 3 };

// Written by the model drawer before each object: its cull result and world bounding sphere
// (null with QVVP_CULL_NOSPHERE).
void qvvpSetObjectCull(int result, const SPHERE* sphere);
// Whether the model drawer projects shadows onto the meshes it draws (1 on); kept here so that a
// viewport's begin switches it off for every frame. Returns the previous state.
uint32_t qvvpSetShadowReceiving(uint32_t on);
uint32_t qvvpGetShadowReceiving();
// The per-frame pass: re-projects the scene's shadows that moved or changed and collects the
// visible ones; then clears the moved and changed flags.
void qvvpUpdateShadows(VIEWPORT* vp);
// Empties both lists: with shadows switched off, none of the last pass's stays on the ground.
void qvvpClearShadows(VIEWPORT* vp);
// Appends the shadow when any part of its box may be in the frustum.
void qvvpAddVisibleShadow(VIEWPORT* vp, SHDW* shdw);
// Fills the object shadow list from the shadow list for the object of the last qvvpSetObjectCull.
void qvvpSelectObjectShadows(VIEWPORT* vp);
// The lists as they stand.
int qvvpGetNumShadows(const VIEWPORT* vp);
SHDW* qvvpGetShadow(const VIEWPORT* vp, int i);
int qvvpGetNumObjectShadows(const VIEWPORT* vp);
SHDW* qvvpGetObjectShadow(const VIEWPORT* vp, int i);
