// The race display.
#pragma once

// Race display.
void hudInit();
void hudShutdown();
void hudDraw();
void hudDrawMessage();
void hudDrawBigLogo(float x, float y, float scale, float opacity);
void FreeTracks();
