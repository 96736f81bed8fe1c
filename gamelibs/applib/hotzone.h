// Mouse hot zones: rectangles registered while drawing, dispatched to once per frame.
#pragma once
#include <cstdint>

struct HOTZONE;
// A zone's callback: the pointer in the caller's space, the button mask, the zone, its user data.
using HOTZONEFN = void (*)(int32_t x, int32_t y, uint32_t buttons, HOTZONE* zone, void* userData);

// An inclusive rectangle.
struct HZRECT {
  int32_t x0, y0, x1, y1;
};

struct HOTZONE {
  int32_t x0, y0, x1, y1;
  HOTZONEFN callback;
  void* userData;
  uint32_t word1, word2;
};

constexpr int HOTZONE_MAX = 150;
// Button mask bits passed to callbacks.
constexpr uint32_t HZ_LEFT_HELD = 1, HZ_RIGHT_HELD = 2, HZ_LEFT_PRESSED = 4, HZ_RIGHT_PRESSED = 8,
                   HZ_LEFT_DBLCLK = 16;

// Creates and links the seven mouse controls.
void hotzoneInit();
// Unlinks them.
void hotzoneShutdown();
// Registers a zone for this frame; null when the table is full.
HOTZONE* hotzoneAdd(const HZRECT* rect, HOTZONEFN callback, void* userData, uint32_t word1, uint32_t word2);
// The same with the rectangle's four sides.
HOTZONE* hotzoneAdd(int32_t x0, int32_t y0, int32_t x1, int32_t y1, HOTZONEFN callback, void* userData,
                    uint32_t word1, uint32_t word2);
// Sets the capture: the next dispatch calls only this callback (the rectangle is kept, not tested).
HOTZONE* hotzoneSetCapture(const HZRECT* rect, HOTZONEFN callback, void* userData, uint32_t word1, uint32_t word2);
// Empties the zone table.
void hotzoneClear();
// Forgets the capture when it was set for that user data (a gadget going away while held).
void hotzoneDropCapture(const void* userData);
// Dispatches the pointer scaled to w x h; 1 when a callback ran. The table is emptied.
int hotzoneProcess(int32_t w, int32_t h);
// The position of the last dispatch.
void hotzoneGetLastPos(int32_t* x, int32_t* y);
// The current pointer scaled to w x h.
void hotzoneGetMousePos(int32_t* x, int32_t* y, int32_t w, int32_t h);
// 1 while the left button is held.
int hotzoneLeftHeld();
// Always 0: nothing suspends the hot zones.
int hotzoneIsSuspended();
// The number of zones registered this frame.
int hotzoneCount();
