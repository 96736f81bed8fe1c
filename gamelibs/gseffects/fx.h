// The effects library as the race loop drives it: the per-frame update, drawing and shutdown.
#pragma once

// Advances every running effect by dt seconds.
void fxUpdateEffects(float dt);
void fxRenderEffects();
// The release hook of hierarchy nodes: frees a node's effect medium and its emitters.
void fxReleaseNodeEffects(void* node);
void fxShutdownEffects();
