// The virtual screen: an 800 by 600 coordinate space mapped onto a rectangle of the display, and the
// 2-D drawing calls that work in it.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"
#include "gamelibs/applib/prim.h"

struct VIEWPORT;
struct MATREC;
struct BLITSURFACE;

// One mapping. Virtual width and height stay first: other code reads them directly.
struct vport {
  int32_t virtualWidth, virtualHeight;
  int32_t virtualX, virtualY;  // added to every virtual coordinate before scaling
  int32_t screenWidth, screenHeight;
  int32_t acceptWidth, acceptHeight;  // the pixel range the inverse conversion accepts
  int32_t screenX, screenY;
  int32_t reserved[2];
};

// A new zeroed mapping (fatal without memory); the owner frees it with FreeMem.
vport* vportCreate(int32_t virtualWidth, int32_t virtualHeight, int32_t virtualX, int32_t virtualY,
                   int32_t screenWidth, int32_t screenHeight, int32_t screenX, int32_t screenY,
                   int32_t reserved0, int32_t reserved1);
// Copies the mapping into the module state; a later change to the record needs another call.
void vportSetCurrent(vport* vp);
vport* vportGetCurrent();

int32_t vportToScreenX(int32_t x);
int32_t vportToScreenY(int32_t y);
// -1 outside the accepted pixel range.
int32_t vportFromScreenX(int32_t x);
int32_t vportFromScreenY(int32_t y);

// Sets the engine viewport's clip rectangle from virtual corners; a null viewport does nothing.
void vportSetClipRect(VIEWPORT* viewport, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void vportLine(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// An outline of four lines, not clipped.
void vportRect(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A filled rectangle clipped to the virtual space.
void vportFillRect(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void vportTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c, MATREC* material);
void vportGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c, MATREC* material);
void vportRotatedQuad(float centreX, float centreY, float halfWidth, float halfHeight, ANGLE16 angle,
                      MATREC* material, uint32_t colour);
// The closed outline of the polygon shifted by (x, y); fewer than 2 points draw nothing.
void vportPolyOutline(uint32_t colour, int32_t x, int32_t y, const PRIMPOLY* poly);
// 1 with out's x and y in virtual units, 0 when the point is not in front of the camera.
int vportProjectPoint(VIEWPORT* viewport, VEC3* out, const VEC3* point);
// Places the text pen at a virtual point.
void vportTextPos(int32_t x, int32_t y);
// The pixel rectangle a virtual blit destination becomes: far edges take the parity of the near.
void vportBlitRect(const int32_t* virtualRect, int32_t* pixelRect);
// Blits the source rectangle of the surface (pixels) into the destination rectangle (virtual
// {left, top, right, bottom}, made pixels as vportBlitRect does), cut to the current viewport.
void vportBlit(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest);

// Forgets the current mapping (tests).
void vportResetForTest();
