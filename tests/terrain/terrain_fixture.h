// Test support of the world tests: the hierarchy fixture's data folder and pools, a post
// hierarchy over the cube, ground materials, and small tracks written through the track writer.
#pragma once
#include <string>
#include <vector>

#include "engine/qvmodels/qvbmf.h"
#include "game/terrain/terrain.h"
#include "tests/hobj/hobj_fixture.h"
#include "tools/trackgen/trackgen.h"

namespace terraintest {

class TerrainTest : public hobjtest::HobjTest {
 protected:
  MATERIAL mud = nullptr, grass = nullptr;
  void SetUp() override {
    HobjTest::SetUp();
    mud = plainMaterial("mud");
    grass = plainMaterial("grass");
    putText("hmf/post.hmf",
            "ComponentShape post_shape cube.bmf\n[BeginObject]\nIdentifier post\nComponentShape post\n"
            "Translation 0 0 0\nInitialAngPos 0 0 0\n[EndObject]\n");
    SetWorldHooks(nullptr);
    InitSpatialGrids();
    InitEnvLayers();
  }
  void TearDown() override {
    FreeEnvLayers();
    FreeWorldTerrain();
    SetWorldHooks(nullptr);
    qvmatRelease(mud);
    qvmatRelease(grass);
    HobjTest::TearDown();
  }
  void makeDirs(const std::string& rel) { modeltest::fs::create_directories(data + "/" + rel); }
  // A track folder "tracks\<name>" with its world file.
  void putWorld(const std::string& name, const std::string& text) {
    makeDirs("tracks/" + name + "/env");
    putText("tracks/" + name + "/" + name + ".wld", text);
  }
  // Writes the tiles of a heightfield track and its world file, then loads world and tiles.
  TGDESC putTiles(const std::string& name, int tiles, int size, int quads, const std::vector<float>& heights,
                  bool load = true) {
    TGDESC d;
    d.landscape = name;
    d.tilesX = d.tilesZ = tiles;
    d.tileSize = size;
    d.quads = quads;
    d.materials = {{20.0f, "mud"}, {1e9f, "grass"}};
    d.heights = heights;
    std::vector<TGFILE> files;
    EXPECT_EQ(tgBuild(d, &files), "");
    makeDirs("tracks/" + name + "/bmf");
    makeDirs("tracks/" + name + "/dmf");
    for (const TGFILE& f : files) putFile("tracks/" + name + "/" + f.path, f.bytes);
    char wld[160];
    snprintf(wld, sizeof wld, "LANDSCAPE t %s %d %d %d %d\n", name.c_str(), tiles, tiles, size, size);
    putWorld(name, wld);
    if (load) {
      LoadWorld(("tracks\\" + name + "\\" + name).c_str());
      InitWorldTerrain(nullptr);
    }
    return d;
  }
  std::string overlay(const std::string& rel) { return base + "/xdg/torvane/" + rel; }
};

// A heightfield of n x n points from a function of the point's indices.
template <typename F>
std::vector<float> field(int n, F f) {
  std::vector<float> h;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) h.push_back(f(i, j));
  return h;
}

}  // namespace terraintest
