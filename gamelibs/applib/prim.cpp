// The 2-D primitives drawn at once through the device, and the intrusive list helpers.
#include "gamelibs/applib/prim.h"

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"

namespace {
// Draws 2-D shapes at once by building screen-space vertices locally and handing them to
// d3dDrawIndexedTriList. Lines and flat triangles take a line material through g_mat for the draw;
// the textured and gouraud calls use whatever material is current. Circle outlines are computed by
// primMakeCircle and drawn side by side as lines. The list helpers at the end share no state with
// the drawing.
constexpr uint32_t kFvfColour = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;
constexpr uint32_t kFvfTextured = kFvfColour | (1u << PLGFX_FVF_TEXCOUNT_SHIFT);
const uint16_t kTriangle[3] = {0, 1, 2};
const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
PRIMMATERIALCALLS g_mat{};

struct ColourVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// May return null, and the draw then goes ahead with the current material. Callers pass the result
// to releaseMaterial once they have drawn.
void* takeLineMaterial() {
  auto* get = qvHookEntry(g_mat.getLineMaterial, "PRIMMATERIALCALLS", "getLineMaterial");
  void* m = get ? get() : nullptr;
  if (m && g_mat.select) g_mat.select(m);
  return m;
}

void releaseMaterial(void* m) {
  if (m && g_mat.release) g_mat.release(m);
}

// The inverse square root from the float's bits alone, without a refinement step.
float roughInverseLength(float s) {
  uint32_t bits;
  memcpy(&bits, &s, 4);
  // Shifting halves the exponent and the subtraction negates it. The result is exact for 1 and 4,
  // but for 100 it is about 0.1074 rather than 0.1.
  uint32_t r = 0x5F400000u - (bits >> 1);
  float out;
  memcpy(&out, &r, 4);
  return out;
}
}  // namespace

PRIMPOINT* primPolyPoints(PRIMPOLY* poly) { return reinterpret_cast<PRIMPOINT*>(poly + 1); }

// Copies the table, so the caller's own need not outlive the call; null takes all three calls out
// again.
void primSetMaterialCalls(const PRIMMATERIALCALLS* calls) { g_mat = calls ? *calls : PRIMMATERIALCALLS{}; }

void primLine(uint32_t colour, int x0, int y0, int x1, int y1) {
  void* m = takeLineMaterial();
  float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  float dx = fx1 - fx0, dy = fy1 - fy0;
  float inv = roughInverseLength(dx * dx + dy * dy);
  // (dy, -dx) is perpendicular to the line, and half its scaled length pushes the corners out to
  // either side. From (0, 0) to (10, 0) the offset is about (0, -0.537), so the quad is some 1.07
  // pixels high. When both ends coincide the differences are zero and the quad has no area.
  float ox = dy * inv * 0.5f, oy = (fx0 - fx1) * inv * 0.5f;
  const ColourVertex v[4] = {{fx0 - ox, fy0 - oy, 0, 1, colour},
                             {fx0 + ox, fy0 + oy, 0, 1, colour},
                             {fx1 + ox, fy1 + oy, 0, 1, colour},
                             {fx1 - ox, fy1 - oy, 0, 1, colour}};
  d3dDrawIndexedTriList(kFvfColour, v, 4, kQuad, 6);
  releaseMaterial(m);
}

void primTriangle(uint32_t colour, int x0, int y0, int x1, int y1, int x2, int y2) {
  void* m = takeLineMaterial();
  const ColourVertex v[3] = {{static_cast<float>(x0), static_cast<float>(y0), 0, 1, colour},
                             {static_cast<float>(x1), static_cast<float>(y1), 0, 1, colour},
                             {static_cast<float>(x2), static_cast<float>(y2), 0, 1, colour}};
  d3dDrawIndexedTriList(kFvfColour, v, 3, kTriangle, 3);
  releaseMaterial(m);
}

// The calls below line pixel centres up with texel centres by half a pixel.
void primTexTriangle(uint32_t colour, const float* a, const float* b, const float* c) {
  const TexturedVertex v[3] = {{a[0] - 0.5f, a[1] - 0.5f, 0, 1, colour, a[2], a[3]},
                               {b[0] - 0.5f, b[1] - 0.5f, 0, 1, colour, b[2], b[3]},
                               {c[0] - 0.5f, c[1] - 0.5f, 0, 1, colour, c[2], c[3]}};
  d3dDrawIndexedTriList(kFvfTextured, v, 3, kTriangle, 3);
}

void primTexGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c) {
  const TexturedVertex v[3] = {{a->x - 0.5f, a->y - 0.5f, 0, 1, a->colour, a->u, a->v},
                               {b->x - 0.5f, b->y - 0.5f, 0, 1, b->colour, b->u, b->v},
                               {c->x - 0.5f, c->y - 0.5f, 0, 1, c->colour, c->u, c->v}};
  d3dDrawIndexedTriList(kFvfTextured, v, 3, kTriangle, 3);
}

void primGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c) {
  const ColourVertex v[3] = {{a->x - 0.5f, a->y - 0.5f, 0, 1, a->colour},
                             {b->x - 0.5f, b->y - 0.5f, 0, 1, b->colour},
                             {c->x - 0.5f, c->y - 0.5f, 0, 1, c->colour}};
  d3dDrawIndexedTriList(kFvfColour, v, 3, kTriangle, 3);
}

PRIMPOLY* primMakeCircle(int radius, int n) {
  // The angle step divides by the count: a circle needs at least one point.
  if (n < 1 || n > 65536) return nullptr;
  // Header and points share one block, so a single FreeMem releases the circle.
  auto* poly = static_cast<PRIMPOLY*>(GetMem(static_cast<uint32_t>(sizeof(PRIMPOLY) + sizeof(PRIMPOINT) * static_cast<size_t>(n))));
  poly->count = n;
  poly->radius = radius;
  poly->reserved[0] = poly->reserved[1] = 0;
  PRIMPOINT* p = primPolyPoints(poly);
  const double r = radius;
  for (int i = 0; i < n; ++i) {
    // In 64 bits: i · 65536 passes the int range from the 32,769th point on.
    const int64_t angle = int64_t{i} * 65536 / n;
    // Turns 65536 steps per circle into radians. Radius 10 with 4 points gives steps 0, 16384,
    // 32768 and 49152, hence (0, -10), (10, 0), (0, 10) and (-10, 0).
    const double a = static_cast<double>(angle) * (2.0 * M_PI / 65536.0);
    p[i].x = static_cast<int32_t>(std::lround(r * std::sin(a)));
    p[i].y = static_cast<int32_t>(std::lround(-r * std::cos(a)));
  }
  return poly;
}

void primPolyOutline(uint32_t colour, int x, int y, const PRIMPOLY* poly) {
  if (!poly || poly->count < 1) return;
  const PRIMPOINT* p = primPolyPoints(const_cast<PRIMPOLY*>(poly));
  int n = poly->count;
  // Closes the outline first, from the last point to point 0; the loop then walks back along the
  // remaining sides. Each side is its own primLine and takes and releases the line material again.
  primLine(colour, p[n - 1].x + x, p[n - 1].y + y, p[0].x + x, p[0].y + y);
  for (int k = n - 1; k >= 1; --k) primLine(colour, p[k].x + x, p[k].y + y, p[k - 1].x + x, p[k - 1].y + y);
}

void SafeFreeMem(void* block) {
  if (block) FreeMem(block);
}

// The node must begin with the two LNKNODE pointers and be in no list, since both are overwritten
// here.
void lnkAddHead(void** head, void* node) {
  auto* n = static_cast<LNKNODE*>(node);
  auto* old = static_cast<LNKNODE*>(*head);
  n->prev = nullptr;
  n->next = old;
  if (old) old->prev = n;
  *head = n;
}

// The node must be in this list, because its neighbours are found through its own pointers. A walk
// can still read its next after the removal.
void lnkRemove(void** head, void* node) {
  auto* n = static_cast<LNKNODE*>(node);
  if (*head == n) *head = n->next;
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
}

// Removal has to come first, because adding overwrites the pointers that lead to the old
// neighbours.
void* lnkMove(void** fromHead, void** toHead, void* node) {
  lnkRemove(fromHead, node);
  lnkAddHead(toHead, node);
  return node;
}
