// The recording back end's controls: the machine it pretends to be, injected failures, and the
// record of every call, for tests that run without OpenGL.
#pragma once
#include <cstdint>

#include "platform/gfx/plgfx.h"

// One adapter of the pretended machine with its modes and devices.
struct PLGFXRECADAPTER {
  PLGFXADAPTER info;
  PLGFXMODE modes[64];
  int modeCount;
  PLGFXDEVICEDESC devices[4];
  int deviceCount;
};

// Replaces the pretended machine (at most 8 adapters); null restores the default one: a primary
// adapter at 1024 by 768 by 32 with the usual modes at 16 and 32 bits and a HAL and a T&L device.
void plgfxRecSetMachine(const PLGFXRECADAPTER* adapters, int count);
// The default adapter, for tests that change a field or two.
PLGFXRECADAPTER plgfxRecDefaultAdapter();
// Decides the result of each surface creation (null: success).
void plgfxRecSetSurfaceHook(int32_t (*hook)(int width, int height, int bpp, int windowed, int memory));
// Decides the result of each z-buffer creation (null: success).
void plgfxRecSetZBufferHook(int32_t (*hook)(int bits));
// Results of the gamma calls.
void plgfxRecSetGammaResults(int32_t control, int32_t setRamp);

// The record: one line per call that reached the device, e.g. "SetRenderState 28 1". It keeps the
// newest lines only (kPlgfxRecDefaultLimit unless set), the oldest going first; index 0 is the
// oldest kept.
int plgfxRecCount();
const char* plgfxRecLine(int index);
// Lines that begin with the prefix.
int plgfxRecCountPrefix(const char* prefix);
// 1 when some line equals the text.
int plgfxRecHas(const char* line);
void plgfxRecClear();
constexpr int kPlgfxRecDefaultLimit = 1 << 16;
// How many lines the record keeps (0 or less: the default).
void plgfxRecSetLimit(int lines);
// Lines dropped from the front since the last clear.
uint64_t plgfxRecDropped();
// The vertices and indices of the last draw (copies), with its format and counts.
const void* plgfxRecLastVertices(uint32_t* fvf, uint32_t* vertexCount);
const uint16_t* plgfxRecLastIndices(uint32_t* indexCount);
// The vertices of one of the newest draws: back 0 is the last, 1 the one before, up to
// kPlgfxRecKeptDraws - 1; null for a draw no longer kept.
constexpr int kPlgfxRecKeptDraws = 16;
const void* plgfxRecDrawVertices(int back, uint32_t* fvf, uint32_t* vertexCount);
