// The virtual screen: integer conversions between the 800 by 600 space and display pixels, and the
// 2-D drawing calls in virtual units.
#include "gamelibs/applib/vport.h"

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/blt.h"

namespace {

// Maps whole virtual coordinates to display pixels and back through one module-wide mapping, and
// hands the converted shapes to the primitive, font, viewport and blit calls. vportSetCurrent must
// run first, since the conversions read its copy of the mapping and not the caller's record. Going
// forward, the virtual origin is added, the sum scaled and the screen origin added; the inverse
// undoes these steps in reverse. Triangles are converted as vertex copies, so callers' vertices
// keep their virtual positions.
struct Current {
  vport map{};
  vport* record = nullptr;
};
Current g;

// The rotated quad's three corners are module state.
VPVERTEX g_v1, g_v2, g_v3;

// The product is formed in 64 bits so that large coordinates do not overflow before the division.
int32_t scale(int32_t v, int32_t mul, int32_t div) {
  // A zeroed mapping has zero extents, so this turns its conversions into 0 instead of a division
  // fault.
  if (div == 0) return 0;
  // Division truncates towards zero: with 800 units over 640 pixels, 799 gives 639 (from 639.2)
  // and -1 gives 0.
  return static_cast<int32_t>(static_cast<int64_t>(v) * mul / div);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t nearest(float f) { return static_cast<int32_t>(std::lround(f)); }

// Pixels back to virtual units, without a range test.
int32_t backX(int32_t px) { return scale(px - g.map.screenX, g.map.virtualWidth, g.map.screenWidth) - g.map.virtualX; }
int32_t backY(int32_t py) { return scale(py - g.map.screenY, g.map.virtualHeight, g.map.screenHeight) - g.map.virtualY; }

// Copies the vertices with their positions converted to pixels.
void toPixels(const VPVERTEX* in[3], VPVERTEX out[3]) {
  for (int i = 0; i < 3; ++i) {
    out[i] = *in[i];
    // The position is rounded to a whole virtual unit before scaling, so fractions are lost: at
    // 800 to 640 with zero origins, 10.5 becomes 11 and then pixel 8.
    out[i].x = static_cast<float>(vportToScreenX(nearest(in[i]->x)));
    out[i].y = static_cast<float>(vportToScreenY(nearest(in[i]->y)));
  }
}

// Selects the caller's material; 1 when it is drawn textured.
int selectTextured(MATREC* material) {
  // Stays 0 unless qvmatSelect reports a format, and a null material returns before any selection;
  // both lead to the untextured primitive.
  uint32_t fvf = 0;
  if (!material) return 0;
  qvmatSelect(material, &fvf);
  return (fvf & 0xF00u) ? 1 : 0;
}

}  // namespace

// The accepted pixel range starts equal to the screen size, so the inverse conversions cover the
// whole mapped rectangle until a caller narrows or widens it in the record and sets it current
// again.
vport* vportCreate(int32_t virtualWidth, int32_t virtualHeight, int32_t virtualX, int32_t virtualY,
                   int32_t screenWidth, int32_t screenHeight, int32_t screenX, int32_t screenY,
                   int32_t reserved0, int32_t reserved1) {
  auto* vp = static_cast<vport*>(QV_GETMEM(sizeof(vport), "Unable to alloc vport mem"));
  memset(vp, 0, sizeof *vp);
  *vp = {virtualWidth, virtualHeight, virtualX, virtualY, screenWidth, screenHeight,
         screenWidth, screenHeight, screenX, screenY, {reserved0, reserved1}};
  return vp;
}

void vportSetCurrent(vport* vp) {
  g.record = vp;
  // Null leaves an all-zero mapping: forward conversions then give 0 and the range-tested inverse
  // gives -1.
  g.map = vp ? *vp : vport{};
}

vport* vportGetCurrent() { return g.record; }

int32_t vportToScreenX(int32_t x) {
  return scale(x + g.map.virtualX, g.map.screenWidth, g.map.virtualWidth) + g.map.screenX;
}
int32_t vportToScreenY(int32_t y) {
  return scale(y + g.map.virtualY, g.map.screenHeight, g.map.virtualHeight) + g.map.screenY;
}

int32_t vportFromScreenX(int32_t x) {
  const int32_t d = x - g.map.screenX;
  // The upper bound is exclusive: with an accepted width of 640 and screenX 0, pixel 639 passes
  // and 640 does not.
  if (d < 0 || d >= g.map.acceptWidth) return -1;
  // Truncation in both directions means a round trip can lose a unit: 799 goes to pixel 639, which
  // comes back as 798.
  return scale(d, g.map.virtualWidth, g.map.screenWidth) - g.map.virtualX;
}
int32_t vportFromScreenY(int32_t y) {
  const int32_t d = y - g.map.screenY;
  if (d < 0 || d >= g.map.acceptHeight) return -1;
  return scale(d, g.map.virtualHeight, g.map.screenHeight) - g.map.virtualY;
}

void vportSetClipRect(VIEWPORT* viewport, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!viewport) return;
  const QVRECT r = {vportToScreenX(x0), vportToScreenY(y0), vportToScreenX(x1), vportToScreenY(y1)};
  qvvpSetClipRect(viewport, &r);
}

// The primitives take, select and release the built-in line material themselves.
void vportLine(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  primLine(colour, vportToScreenX(x0), vportToScreenY(y0), vportToScreenX(x1), vportToScreenY(y1));
}

void vportRect(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Each corner is converted once and shared by the four lines, so the edges meet on the same
  // pixels.
  const int32_t X0 = vportToScreenX(x0), Y0 = vportToScreenY(y0);
  const int32_t X1 = vportToScreenX(x1), Y1 = vportToScreenY(y1);
  primLine(colour, X0, Y0, X1, Y0);
  primLine(colour, X0, Y1, X1, Y1);
  primLine(colour, X0, Y0, X0, Y1);
  primLine(colour, X1, Y0, X1, Y1);
}

void vportFillRect(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Clipping happens after the virtual origin is added, where the visible space runs from 0 to the
  // virtual size minus 1. Corners must come in ascending order for these tests to hold.
  int32_t X0 = x0 + g.map.virtualX, Y0 = y0 + g.map.virtualY;
  int32_t X1 = x1 + g.map.virtualX, Y1 = y1 + g.map.virtualY;
  if (X1 < 0 || Y1 < 0 || X0 >= g.map.virtualWidth || Y0 >= g.map.virtualHeight) return;
  if (X0 < 0) X0 = 0;
  if (Y0 < 0) Y0 = 0;
  if (X1 > g.map.virtualWidth - 1) X1 = g.map.virtualWidth - 1;
  if (Y1 > g.map.virtualHeight - 1) Y1 = g.map.virtualHeight - 1;
  // Scaled directly because the origin is already in X0; vportToScreenX would add it a second
  // time.
  X0 = scale(X0, g.map.screenWidth, g.map.virtualWidth) + g.map.screenX;
  X1 = scale(X1, g.map.screenWidth, g.map.virtualWidth) + g.map.screenX;
  Y0 = scale(Y0, g.map.screenHeight, g.map.virtualHeight) + g.map.screenY;
  Y1 = scale(Y1, g.map.screenHeight, g.map.virtualHeight) + g.map.screenY;
  // The two triangles share the diagonal from (X0, Y0) to (X1, Y1) and wind the same way.
  primTriangle(colour, X0, Y0, X1, Y0, X1, Y1);
  primTriangle(colour, X1, Y1, X0, Y1, X0, Y0);
}

void vportTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c, MATREC* material) {
  const VPVERTEX* in[3] = {a, b, c};
  VPVERTEX v[3];
  toPixels(in, v);
  if (selectTextured(material)) {
    const float pa[4] = {v[0].x, v[0].y, v[0].u, v[0].v};
    const float pb[4] = {v[1].x, v[1].y, v[1].u, v[1].v};
    const float pc[4] = {v[2].x, v[2].y, v[2].u, v[2].v};
    // The whole triangle takes the first vertex's colour; the colours of b and c count only in
    // vportGouraudTriangle.
    primTexTriangle(a->colour, pa, pb, pc);
  } else {
    primTriangle(a->colour, nearest(v[0].x), nearest(v[0].y), nearest(v[1].x), nearest(v[1].y),
                 nearest(v[2].x), nearest(v[2].y));
  }
}

void vportGouraudTriangle(const VPVERTEX* a, const VPVERTEX* b, const VPVERTEX* c, MATREC* material) {
  const VPVERTEX* in[3] = {a, b, c};
  VPVERTEX v[3];
  toPixels(in, v);
  if (selectTextured(material)) primTexGouraudTriangle(&v[0], &v[1], &v[2]);
  else primGouraudTriangle(&v[0], &v[1], &v[2]);
}

// Corners are turned about the centre in virtual units and scaled to pixels afterwards, so a
// mapping with unequal horizontal and vertical scales skews the turned quad.
void vportRotatedQuad(float centreX, float centreY, float halfWidth, float halfHeight, ANGLE16 angle,
                      MATREC* material, uint32_t colour) {
  auto corner = [&](VPVERTEX* out, float dx, float dy, float u, float v) {
    const VEC3 offset = {dx, dy, 0};
    VEC3 r;
    qvVecRotateZ(&r, &offset, angle);
    *out = {r.x + centreX, r.y + centreY, u, v, colour};
  };
  corner(&g_v1, -halfWidth, -halfHeight, 0, 1);
  corner(&g_v2, halfWidth, -halfHeight, 1, 1);
  corner(&g_v3, -halfWidth, halfHeight, 0, 0);
  vportTriangle(&g_v1, &g_v2, &g_v3, material);
  // The fourth corner reuses g_v1, which the first triangle no longer needs; g_v2 and g_v3 must
  // stay as they are, being the shared diagonal.
  corner(&g_v1, halfWidth, halfHeight, 1, 0);
  vportTriangle(&g_v2, &g_v1, &g_v3, material);
}

void vportPolyOutline(uint32_t colour, int32_t x, int32_t y, const PRIMPOLY* poly) {
  if (!poly || poly->count < 2) return;
  const PRIMPOINT* p = primPolyPoints(const_cast<PRIMPOLY*>(poly));
  const int n = poly->count;
  // The closing edge from last point to first comes first, then the loop walks back down. Two
  // points therefore draw the same segment twice.
  vportLine(colour, p[n - 1].x + x, p[n - 1].y + y, p[0].x + x, p[0].y + y);
  for (int i = n - 1; i >= 1; --i) vportLine(colour, p[i].x + x, p[i].y + y, p[i - 1].x + x, p[i - 1].y + y);
}

int vportProjectPoint(VIEWPORT* viewport, VEC3* out, const VEC3* point) {
  float projected[4] = {};
  if (!qvvpProjectPoint(viewport, projected, point)) return 0;
  // Uses the conversion without a range test, so a point projected off the screen keeps its real
  // position instead of becoming -1. On failure out is not written.
  out->x = static_cast<float>(backX(nearest(projected[0])));
  out->y = static_cast<float>(backY(nearest(projected[1])));
  out->z = projected[2];
  return 1;
}

void vportTextPos(int32_t x, int32_t y) { qvfontMoveTo(vportToScreenX(x), vportToScreenY(y)); }

void vportBlitRect(const int32_t* r, int32_t* out) {
  out[0] = vportToScreenX(r[0]);
  out[1] = vportToScreenY(r[1]);
  // Clearing the low bit and taking the near edge's makes the pixel width even: left 100 with
  // right 401 gives 400, left 101 with right 400 gives 401.
  out[2] = (vportToScreenX(r[2]) & ~1) | (out[0] & 1);
  out[3] = (vportToScreenY(r[3]) & ~1) | (out[1] & 1);
}

void vportBlit(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest) {
  const int32_t v[4] = {dest->left, dest->top, dest->right, dest->bottom};
  int32_t px[4];
  vportBlitRect(v, px);
  const QVRECT to{px[0], px[1], px[2], px[3]};
  BlitToViewport(surface, source, &to);
}

void vportResetForTest() {
  g = Current{};
}
