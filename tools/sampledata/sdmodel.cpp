// Sample models: a car body, a wheel, scenery (a tree, a rock, a crate) and terrain tiles, made
// from geometry in code and written as mesh files, with the car's collision boxes; the car as an
// object tree, the tiles as a level-of-detail model, a flag as an editable mesh and the crate
// also as a vertex-buffer model.
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"
#include "engine/qvmodels/modelscript.h"
#include "engine/qvmodels/muffile.h"
#include "engine/qvmodels/qvbmf.h"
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

int writeText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// A flag of 4 by 3 cells hanging in the x-y plane, one strip per row, facing -z.
MUF flag() {
  const int cols = 4, rows = 3;
  MUF m{};
  m.vert_capacity = (cols + 1) * (rows + 1);
  m.group_capacity = 1;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c)
      m.verts.push_back({0.5f * static_cast<float>(c), 2.0f - 0.5f * static_cast<float>(r), 0, 1});
  auto g = std::make_unique<MUFGROUP>();
  snprintf(g->material_name, sizeof g->material_name, "%s", "fence");
  for (int i = 0; i < 2 * cols; ++i) g->points.push_back({0, 0, -1, 0});
  for (int r = 0; r < rows; ++r) {
    g->strip_table.push_back(static_cast<uint32_t>(g->strip_list.size()));
    const uint32_t n = 2 * cols;
    g->strip_list.push_back(n);
    for (uint32_t j = 0; j < n; ++j) g->strip_list.push_back(j);
    for (int c = 0; c <= cols; ++c) {
      for (int k = 0; k < 2; ++k) {
        const int v = (r + k) * (cols + 1) + c;
        g->strip_list.push_back(static_cast<uint32_t>(g->vert_recs.size()));
        g->vert_recs.push_back({static_cast<uint32_t>(v), {0, 0, -1, 0},
                                static_cast<float>(c) / cols, static_cast<float>(r + k) / rows});
      }
    }
  }
  g->point_capacity = static_cast<int32_t>(g->points.size());
  g->vert_rec_capacity = static_cast<int32_t>(g->vert_recs.size());
  g->strip_list_capacity = static_cast<int32_t>(g->strip_list.size());
  g->strip_capacity = rows;
  m.groups.push_back(std::move(g));
  return m;
}

// A mesh's groups merged as one vertex-buffer section each (positions, normals, one coordinate
// pair), drawn as one range per section.
FVFMODEL fvfFromMesh(BMF mesh) {
  bmfBuildFinish(&mesh);
  FVFMODEL f{};
  memcpy(f.box_min, mesh.boxMin, sizeof f.box_min);
  memcpy(f.box_max, mesh.boxMax, sizeof f.box_max);
  float r2 = 0;
  for (int k = 0; k < 3; ++k) {
    f.sphere[k] = (mesh.boxMin[k] + mesh.boxMax[k]) / 2;
    const float h = mesh.boxMax[k] - f.sphere[k];
    r2 += h * h;
  }
  f.sphere[3] = r2;
  for (const std::vector<char>& n : mesh.materialNames) f.materialNames.emplace_back(n.data());
  for (const BMFGROUP& g : mesh.groups) {
    FVFSECTION s{};
    std::vector<uint16_t> indices;
    s.vertexSize = static_cast<uint16_t>(bmfMergeGroup(&mesh, &g, 1, &s.vertices, &indices));
    s.fvf = 0x112;
    s.vertexCount = static_cast<uint16_t>(s.vertices.size() / s.vertexSize);
    FVFENTRY e{};
    e.materialIndex = g.materialIndex;
    memcpy(e.sphere, f.sphere, sizeof e.sphere);
    e.vertexCount = s.vertexCount;
    e.indexCount = static_cast<uint16_t>(indices.size());
    e.indices = std::move(indices);
    s.entries.push_back(std::move(e));
    f.sections.push_back(std::move(s));
  }
  return f;
}

int makeScripts(const std::string& outDir) {
  // The car as an engine object tree (the game's own car hierarchy is "hmf\\car.hmf", from
  // sdhobj.cpp): the body with a wheel at each corner.
  HMFSCRIPT car;
  // The object count is bounded by the component lines: the wheel is listed once per use.
  car.components = {{"body", "carbody.bmf"}, {"wheel", "wheel.bmf"}, {"wheel2", "wheel.bmf"},
                    {"wheel3", "wheel.bmf"}, {"wheel4", "wheel.bmf"}};
  car.objects.push_back({"body", "body", "none", {0, 0, 0}});
  const float wx = 0.95f, wz = 1.35f, wy = 0.38f;
  car.objects.push_back({"wheel_fl", "wheel", "body", {-wx, wy, wz}});
  car.objects.push_back({"wheel_fr", "wheel2", "body", {wx, wy, wz}});
  car.objects.push_back({"wheel_rl", "wheel3", "body", {-wx, wy, -wz}});
  car.objects.push_back({"wheel_rr", "wheel4", "body", {wx, wy, -wz}});
  if (writeText(outDir + "/hmf/cartree.hmf", hmfWriteScript(car)) != 0) return 1;
  // Terrain tiles: the ridged tile near, the flat one beyond 300 units.
  const std::vector<DMFSCRIPT> terrain = {
      {"tile", {{"tile_mud.bmf", 0, "", 0}, {"tile_grass.bmf", 300, "", 0}}, "", false}};
  return writeText(outDir + "/dmf/terrain.dmf", dmfWriteScript(terrain));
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
  const std::vector<uint8_t> crateBox = colboxWrite({{{-1, 0, -1}, {1, 1, 1}}});
  if (sdWriteFile(outDir + "/box/crate.box", crateBox.data(), crateBox.size()) != 0) return 1;
  const MUF flagMesh = flag();
  const std::vector<uint8_t> flagBytes = mufWrite(&flagMesh);
  if (sdWriteFile(outDir + "/muf/flag.muf", flagBytes.data(), flagBytes.size()) != 0) return 1;
  const FVFMODEL crateFvf = fvfFromMesh(crate());
  const std::vector<uint8_t> fvfBytes = fvfWrite(&crateFvf);
  if (sdWriteFile(outDir + "/bmf/crate.fvf", fvfBytes.data(), fvfBytes.size()) != 0) return 1;
  return makeScripts(outDir);
}

SdRegister reg("models", makeModels);

}  // namespace
