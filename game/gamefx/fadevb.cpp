// The fade overlay: one flat translucent colour over the whole current viewport.
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "game/gamefx/gamefx.h"

namespace {

constexpr uint32_t kFvf = 0x44;         // x, y, z, reciprocal w, diffuse colour
constexpr uint32_t kCreateFlags = 2;
constexpr uint32_t kMaterialType = 1026;  // semi-transparent, built in code

struct FadeVert {
  float x, y, z, rhw;
  uint32_t colour;
};

// Every overlay shares one material, made on first use and kept for the run: the glare and any
// later overlay then cost no material of their own.
MATERIAL g_shared = nullptr;

}  // namespace

MATERIAL fadevbSharedMaterial() { return g_shared; }
void fadevbForgetSharedMaterial() { g_shared = nullptr; }

int fadevbCreate(FADEVB* fade) {
  *fade = FADEVB{};
  if (!qvvbCreate(kFvf, 4, kCreateFlags, &fade->vb, nullptr, 0) || !fade->vb)
    QV_FATAL("Cannot allocate FadeVB vertex buffer.");
  fade->indices = static_cast<uint16_t*>(calloc(6, sizeof(uint16_t)));
  if (!fade->indices) QV_FATAL("Cannot allocate FadeVB index list.");
  static const uint16_t kIdx[6] = {0, 1, 3, 1, 2, 3};
  memcpy(fade->indices, kIdx, sizeof kIdx);
  if (!g_shared) {
    MATDESCRIPTION d{"FADEVBMAT", kMaterialType, 0, 0};
    if (!qvmatCreate(&d, &g_shared)) g_shared = nullptr;
  }
  fade->material = g_shared;
  return 1;
}

void fadevbSetColour(FADEVB* fade, uint32_t colour) { fade->colour = colour; }

int fadevbDraw(FADEVB* fade) {
  if ((fade->colour >> 24) == 0) return 1;
  QVRECT r{0, 0, 0, 0};
  if (VIEWPORT* vp = qvvpGetCurrent()) qvvpGetRect(vp, &r);
  auto l = static_cast<float>(r.left), t = static_cast<float>(r.top);
  auto rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
  void* data = nullptr;
  if (!qvvbInsert(fade->vb, &data, 0, 0, 4) || !data) QV_FATAL("Lost VB for filling");
  auto* v = static_cast<FadeVert*>(data);
  v[0] = {l, t, 0.0f, 1.0f, fade->colour};
  v[1] = {rt, t, 0.0f, 1.0f, fade->colour};
  v[2] = {rt, b, 0.0f, 1.0f, fade->colour};
  v[3] = {l, b, 0.0f, 1.0f, fade->colour};
  qvvbCommit(fade->vb);
  qvmatSelect(fade->material, nullptr);
  d3dDrawIndexedVB(fade->vb, 0, 4, fade->indices, 6, nullptr);
  return 1;
}

void fadevbFree(FADEVB* fade) {
  if (fade->vb) qvvbRelease(&fade->vb);
  free(fade->indices);
  fade->indices = nullptr;
  fade->material = nullptr;
}
