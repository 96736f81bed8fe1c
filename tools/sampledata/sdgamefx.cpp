// Sample track effects: the tyre-mark material and the ground materials the terrain effect
// scripts name (found below "fxdata\" while those scripts are read), the sun's glow and flare
// materials, and the sun and horizon shapes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

struct FxMaterial {
  const char* path;
  uint32_t type, priority;
  float diffuse[3];
  float opacity;
};

const FxMaterial kMaterials[] = {
    {"fxdata/mats/tyremark", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE, 4, {0.12f, 0.1f, 0.08f}, 0.7f},
    {"fxdata/mats/road", 0, 5, {0.8f, 0.8f, 0.8f}, 1.0f},
    {"fxdata/mats/grass", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f},
    {"fxdata/mats/mud", 0, 3, {0.7f, 0.6f, 0.5f}, 1.0f},
    {"mats/bigsun1", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS, 9,
     {1.0f, 0.95f, 0.8f}, 1.0f},
    {"mats/flare1", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS, 9,
     {1.0f, 0.9f, 0.7f}, 1.0f},
    {"mats/flare2", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS, 9,
     {0.6f, 0.8f, 1.0f}, 1.0f},
    {"mats/sunball", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 8, {1.0f, 0.97f, 0.85f}, 1.0f},
    {"mats/horizon", QVMAT_TYPE_NOLIGHT, 7, {0.45f, 0.5f, 0.55f}, 1.0f},
};

int writeMaterial(const std::string& outDir, const FxMaterial& m) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = m.type;
  d.priority = m.priority;
  for (int i = 0; i < 3; ++i) {
    d.info.diffuse[i] = m.diffuse[i];
    d.info.ambient[i] = m.diffuse[i];
    d.info.emissive[i] = (m.type & QVMAT_TYPE_NOLIGHT) ? m.diffuse[i] : 0.0f;
  }
  d.info.diffuse[3] = m.opacity;
  d.info.opacity = m.opacity;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/" + m.path, bytes.data(), bytes.size());
}

int writeMesh(const std::string& outDir, const char* file, const BMF& mesh) {
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/bmf/" + file, bytes.data(), bytes.size());
}

// The sun: a disc of 16 triangles in the x-y plane facing -z, so that a frame whose z axis follows
// the camera's shows it face on.
BMF sunDisc(float radius) {
  BMF m = bmfBuildStart("sunball");
  const float centre[3] = {0, 0, 0};
  const float uv[6] = {0.5f, 0.5f, 0, 0, 1, 0};
  for (int i = 0; i < 16; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / 16.0f, a1 = 6.2831853f * static_cast<float>(i + 1) / 16.0f;
    const float p0[3] = {radius * std::cos(a0), radius * std::sin(a0), 0};
    const float p1[3] = {radius * std::cos(a1), radius * std::sin(a1), 0};
    bmfBuildTri(&m, centre, p1, p0, uv);
  }
  bmfBuildFinish(&m);
  return m;
}

// The horizon: a low ring of hills, 24 wall quads facing the centre, around the camera, under a dome of sky.
BMF hillRing(float radius, float height) {
  BMF m = bmfBuildStart("horizon");
  // Wound to face the camera at the centre: seen from inside, the other way round is culled.
  const float uvA[6] = {0, 1, 1, 0, 0, 0}, uvB[6] = {0, 1, 1, 1, 1, 0};
  for (int i = 0; i < 24; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / 24.0f, a1 = 6.2831853f * static_cast<float>(i + 1) / 24.0f;
    const float h0 = height * (0.6f + 0.4f * static_cast<float>((i * 7) % 5) / 4.0f);
    const float h1 = height * (0.6f + 0.4f * static_cast<float>(((i + 1) * 7) % 5) / 4.0f);
    const float x0 = radius * std::cos(a0), z0 = radius * std::sin(a0);
    const float x1 = radius * std::cos(a1), z1 = radius * std::sin(a1);
    const float b0[3] = {x0, -200, z0}, t0[3] = {x0, h0, z0}, t1[3] = {x1, h1, z1}, b1[3] = {x1, -200, z1};
    bmfBuildTri(&m, b0, t1, t0, uvA);
    bmfBuildTri(&m, b0, b1, t1, uvB);
  }
  // The sky above the hills: a dome of the sky material, since the 3-D view does not clear its
  // colour while a horizon is drawn.
  bmfBuildGroup(&m, bmfBuildAddMaterial(&m, "sky"));
  constexpr int kRings = 6, kSides = 24;
  const float dome = radius * 1.15f;
  for (int r = 0; r < kRings; ++r) {
    const float e0 = 1.5707963f * (static_cast<float>(r) / kRings - 0.1f), e1 = 1.5707963f * static_cast<float>(r + 1) / kRings;
    for (int i = 0; i < kSides; ++i) {
      const float a0 = 6.2831853f * static_cast<float>(i) / kSides, a1 = 6.2831853f * static_cast<float>(i + 1) / kSides;
      auto at = [&](float a, float e, float out[3]) {
        out[0] = dome * std::cos(e) * std::cos(a);
        out[1] = dome * std::sin(e);
        out[2] = dome * std::cos(e) * std::sin(a);
      };
      float l0[3], u0[3], u1[3], l1[3];
      at(a0, e0, l0);
      at(a0, e1, u0);
      at(a1, e1, u1);
      at(a1, e0, l1);
      const float u[2] = {static_cast<float>(i) / 4.0f, static_cast<float>(i + 1) / 4.0f};
      const float v[2] = {static_cast<float>(r) / 2.0f, static_cast<float>(r + 1) / 2.0f};
      const float uvA[6] = {u[0], v[0], u[1], v[1], u[0], v[1]}, uvB[6] = {u[0], v[0], u[1], v[0], u[1], v[1]};
      bmfBuildTri(&m, l0, u1, u0, uvA);
      bmfBuildTri(&m, l0, l1, u1, uvB);
    }
  }
  bmfBuildFinish(&m);
  return m;
}

int makeTrackEffects(const std::string&, const std::string& outDir) {
  for (const FxMaterial& m : kMaterials)
    if (int r = writeMaterial(outDir, m)) return r;
  if (int r = writeMesh(outDir, "sunball.bmf", sunDisc(4000.0f))) return r;
  return writeMesh(outDir, "horizon.bmf", hillRing(60000.0f, 6000.0f));
}

SdRegister reg("gamefx", makeTrackEffects);

}  // namespace
