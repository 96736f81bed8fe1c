// Immediate 2-D drawing in screen pixels (one-pixel lines, triangles, circle outlines) and the
// helpers of intrusive doubly linked lists.
#pragma once
#include <cstdint>

// A vertex of the virtual screen's textured and gouraud calls.
struct VPVERTEX {
  float x, y, u, v;
  uint32_t colour;
};

// One point of an outline polygon.
struct PRIMPOINT {
  int32_t x, y;
};
// An outline polygon: one block of 16 + 8 × count bytes, the points following the header.
struct PRIMPOLY {
  int32_t count;
  int32_t radius;
  int32_t reserved[2];
};
// The points of a polygon.
PRIMPOINT* primPolyPoints(PRIMPOLY* poly);

// The material calls the line and triangle primitives make (the material system installs them);
// without them the primitives draw with whatever is current, and the first line or triangle
// reports once that they were not installed (engine/qvcore/qvhook.h).
struct PRIMMATERIALCALLS {
  void* (*getLineMaterial)();
  int (*select)(void* material);
  void (*release)(void* material);
};
void primSetMaterialCalls(const PRIMMATERIALCALLS* calls);

// A line one pixel wide, drawn as a quad of two triangles, in integer pixel coordinates.
void primLine(uint32_t colour, int x0, int y0, int x1, int y1);
// A flat triangle at integer pixel coordinates.
void primTriangle(uint32_t colour, int x0, int y0, int x1, int y1, int x2, int y2);
// A textured triangle of {x, y, u, v} points in one colour, with the current material.
void primTexTriangle(uint32_t colour, const float* a, const float* b, const float* c);
// Triangles of vertices with their own colours, textured or not, with the current material.
void primTexGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c);
void primGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c);
// A circle of n points (point 0 straight up, then clockwise); null for n below 1.
PRIMPOLY* primMakeCircle(int radius, int n);
// Draws the polygon's outline shifted by (x, y).
void primPolyOutline(uint32_t colour, int x, int y, const PRIMPOLY* poly);
// Frees a block unless the pointer is null.
void SafeFreeMem(void* block);

// A list node: any record that begins with these two pointers; a list is its head pointer.
struct LNKNODE {
  LNKNODE* prev;
  LNKNODE* next;
};
// Makes the node the list's head.
void lnkAddHead(void** head, void* node);
// Takes the node out of the list (its own pointers are left as they were).
void lnkRemove(void** head, void* node);
// Moves the node from one list to the head of another; returns the node.
void* lnkMove(void** fromHead, void** toHead, void* node);
