// Flat and material triangles in screen pixels, drawn at once through the pre-transformed path.
#include "engine/qvddoo/d3d/d3d.h"
#include "gamelibs/gseffects/fx.h"

namespace {

constexpr uint32_t kFvfFlat = 0x44;      // position with reciprocal w, colour
constexpr uint32_t kFvfTextured = 0x144; // the same with one pair of texture coordinates
constexpr uint32_t kFvfTexBits = 0x100;

// Direct3D reads the fields in the order its vertex format fixes, so this layout has to match
// kFvfFlat, and TexVert has to match kFvfTextured.
struct FlatVert {
  float x, y, z, rhw;
  uint32_t colour;
};
struct TexVert {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
const uint16_t kIndices[3] = {0, 1, 2};

}  // namespace

void DrawMatTriangle(const FXSCREENVERT* a, const FXSCREENVERT* b, const FXSCREENVERT* c, MATERIAL material) {
  uint32_t fvf = 0;
  // The material reports the vertex format it wants. Without the texture bit the corners' u and v
  // are dropped and the smaller vertex is used.
  qvmatSelect(material, &fvf);
  const FXSCREENVERT* in[3] = {a, b, c};
  if (fvf & kFvfTexBits) {
    TexVert v[3];
    // With a reciprocal w of 1 the pixel positions go through undivided, and z 0 puts them at the
    // near end of the depth range.
    for (int i = 0; i < 3; ++i) v[i] = {in[i]->x, in[i]->y, 0.0f, 1.0f, in[i]->colour, in[i]->u, in[i]->v};
    d3dDrawIndexedTriList(kFvfTextured, v, 3, kIndices, 3);
  } else {
    FlatVert v[3];
    for (int i = 0; i < 3; ++i) v[i] = {in[i]->x, in[i]->y, 0.0f, 1.0f, in[i]->colour};
    d3dDrawIndexedTriList(kFvfFlat, v, 3, kIndices, 3);
  }
}

void DrawFlatTriangle(const FXSCREENPOINT* a, const FXSCREENPOINT* b, const FXSCREENPOINT* c, uint32_t colour) {
  MATERIAL line = nullptr;
  qvmatGetLineMaterial(&line);
  qvmatSelect(line, nullptr);
  FlatVert v[3] = {{a->x, a->y, 0.0f, 1.0f, colour}, {b->x, b->y, 0.0f, 1.0f, colour}, {c->x, c->y, 0.0f, 1.0f, colour}};
  d3dDrawIndexedTriList(kFvfFlat, v, 3, kIndices, 3);
  // The reference to the line material is held only for this draw, so it is given back after it.
  if (line) qvmatRelease(line);
}

void DrawFlatRect(uint32_t colour, int x, int y, int width, int height) {
  auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The sides are added as floats, so a large x plus width cannot overflow an int. A rectangle at
  // 10, 20 of size 30 by 40 ends at 40, 60.
  auto fr = static_cast<float>(x) + static_cast<float>(width), fb = static_cast<float>(y) + static_cast<float>(height);
  FXSCREENPOINT p0{fx, fy}, p1{fr, fy}, p2{fr, fb}, p3{fx, fb};
  // Both triangles share the diagonal from p0 to p2 and wind the same way, so culling treats them
  // alike.
  DrawFlatTriangle(&p0, &p1, &p2, colour);
  DrawFlatTriangle(&p0, &p2, &p3, colour);
}

void DrawFlatRectAt(int x, int y, int width, int height, uint32_t colour) { DrawFlatRect(colour, x, y, width, height); }
