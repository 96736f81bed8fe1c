// Sample models: a car body, a wheel, scenery (a tree, a rock, a crate) and terrain tiles, made
// from geometry in code and written as mesh files, with the car's collision boxes.
#include <string>
#include <vector>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

int writeMesh(const std::string& outDir, const char* name, BMF mesh) {
  bmfBuildFinish(&mesh);
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/bmf/" + name, bytes.data(), bytes.size());
}

BMF carBody() {
  BMF m = bmfBuildStart("carpaint");
  const float chassisLo[3] = {-0.9f, 0.3f, -2.1f}, chassisHi[3] = {0.9f, 0.9f, 2.1f};
  bmfBuildBox(&m, chassisLo, chassisHi);
  const float cabinLo[3] = {-0.75f, 0.9f, -1.0f}, cabinHi[3] = {0.75f, 1.4f, 0.8f};
  bmfBuildBox(&m, cabinLo, cabinHi);
  return m;
}

BMF wheel() {
  BMF m = bmfBuildStart("mud");
  bmfBuildCylinder(&m, 0.38f, 0.3f, 12);
  return m;
}

BMF tree() {
  BMF m = bmfBuildStart("grass");
  bmfBuildCone(&m, 1.5f, 5.0f, 8);
  bmfBuildGroup(&m, bmfBuildAddMaterial(&m, "mud"));
  const float trunkLo[3] = {-0.2f, -0.5f, -0.2f}, trunkHi[3] = {0.2f, 0.0f, 0.2f};
  bmfBuildBox(&m, trunkLo, trunkHi);
  return m;
}

BMF rock() {
  BMF m = bmfBuildStart("mud");
  bmfBuildCone(&m, 1.2f, 0.9f, 5);
  return m;
}

BMF crate() {
  BMF m = bmfBuildStart("fence");
  const float lo[3] = {-0.5f, 0.0f, -0.5f}, hi[3] = {0.5f, 1.0f, 0.5f};
  bmfBuildBox(&m, lo, hi);
  return m;
}

// A flat square tile of 8 by 8 cells, 64 units a side, with a raised ridge along one edge.
BMF tile(const char* material, float ridge) {
  BMF m = bmfBuildStart(material);
  const int cells = 8;
  const float step = 8.0f;
  auto height = [ridge](int, int j) { return j == 0 ? ridge : 0.0f; };
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      const float x0 = static_cast<float>(i) * step, x1 = x0 + step;
      const float z0 = static_cast<float>(j) * step, z1 = z0 + step;
      const float a[3] = {x0, height(i, j), z0}, b[3] = {x0, height(i, j + 1), z1};
      const float c[3] = {x1, height(i + 1, j + 1), z1}, d[3] = {x1, height(i + 1, j), z0};
      const float uvA[6] = {0, 0, 0, 1, 1, 1}, uvB[6] = {0, 0, 1, 1, 1, 0};
      bmfBuildTri(&m, a, b, c, uvA);
      bmfBuildTri(&m, a, c, d, uvB);
    }
  }
  return m;
}

int makeModels(const std::string&, const std::string& outDir) {
  if (writeMesh(outDir, "carbody.bmf", carBody()) != 0) return 1;
  if (writeMesh(outDir, "wheel.bmf", wheel()) != 0) return 1;
  if (writeMesh(outDir, "tree.bmf", tree()) != 0) return 1;
  if (writeMesh(outDir, "rock.bmf", rock()) != 0) return 1;
  if (writeMesh(outDir, "crate.bmf", crate()) != 0) return 1;
  if (writeMesh(outDir, "tile_grass.bmf", tile("grass", 0.0f)) != 0) return 1;
  if (writeMesh(outDir, "tile_mud.bmf", tile("mud", 1.5f)) != 0) return 1;
  // The car's boxes in whole units (chassis and cabin), and the crate's.
  const std::vector<uint8_t> car = colboxWrite({{{-1, 0, -3}, {1, 1, 3}}, {{-1, 1, -1}, {1, 2, 1}}});
  if (sdWriteFile(outDir + "/box/carbody.box", car.data(), car.size()) != 0) return 1;
  const std::vector<uint8_t> crate = colboxWrite({{{-1, 0, -1}, {1, 1, 1}}});
  return sdWriteFile(outDir + "/box/crate.box", crate.data(), crate.size());
}

SdRegister reg("models", makeModels);

}  // namespace
