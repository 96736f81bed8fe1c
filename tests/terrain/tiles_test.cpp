// Terrain tiles from the track writer: ground heights, quadtree caches, tile lists, segment walks
// and the vehicle probe.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

#include "engine/qvmodels/bmfbuild.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using terraintest::field;
using terraintest::TerrainTest;
namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Rolling ground: every point its own height, so a wrong triangle or tile shows.
float hill(int i, int j) { return static_cast<float>(((i * 37 + j * 91) % 23) * 4 - 30); }

TEST_F(TerrainTest, GroundFollowsTheHeightfieldAcrossTiles) {
  const TGDESC d = putTiles("g", 2, 1024, 8, field(17, hill));
  ASSERT_EQ(GetTerrainTileCount(), 4);
  // At the heightfield's points, between them, on the tile edges (x = 0, z = 0) and at the
  // outer border.
  for (int z = -1024; z <= 1023; z += 37) {
    for (int x = -1024; x <= 1023; x += 41) {
      const float p[3] = {static_cast<float>(x), 0, static_cast<float>(z)};
      ASSERT_NEAR(GetGroundHeight(p), tgHeightAt(d, static_cast<float>(x), static_cast<float>(z)), 0.01f) << x << "," << z;
    }
  }
  for (int k = -1024; k < 1024; k += 128) {
    for (float edge : {0.0f, -1024.0f}) {
      const float a[3] = {edge, 0, static_cast<float>(k)}, b[3] = {static_cast<float>(k), 0, edge};
      EXPECT_NEAR(GetGroundHeight(a), tgHeightAt(d, edge, static_cast<float>(k)), 0.01f);
      EXPECT_NEAR(GetGroundHeight(b), tgHeightAt(d, static_cast<float>(k), edge), 0.01f);
    }
  }
  float plane[4];
  const float on[3] = {10, 0, 10};
  GetGroundHeight(on);
  EXPECT_EQ(GetGroundPlane(plane), 1);
  EXPECT_GT(plane[1], 0.0f);
  // Off the grid: west of it and just past the last column.
  for (float x : {-1025.0f, -1600.0f, 1024.0f, 1800.0f}) {
    const float off[3] = {x, 0, 0};
    EXPECT_EQ(GetGroundHeight(off), TERRAIN_NO_GROUND) << x;
  }
  VEC3 local{7, 7, 7};
  int index = 99;
  const VEC3 past{1024.4f, 3, 0};
  EXPECT_EQ(GetTerrainTileAt(&past, &local, &index), nullptr);
  EXPECT_EQ(index, 99);
  EXPECT_FLOAT_EQ(local.x, 7);
}

TEST_F(TerrainTest, TileLookupRoundsHalvesAwayFromZero) {
  putTiles("r", 2, 1024, 8, field(17, hill));
  // Tiles 2 and 3 hold z 0 .. 1023 and x -1024 .. -1 and 0 .. 1023 once x and z are rounded; a
  // half goes away from zero, a float just short of it does not.
  const float belowHalf = std::nextafter(0.5f, 0.0f);
  struct Case {
    float x, z;
    int index;  // -1: off the grid
    float localX;
  } const cases[] = {
      {-0.5f, 0.0f, 2, 511.0f},
      {-belowHalf, 0.0f, 3, -512.0f},
      {belowHalf, 0.0f, 3, -512.0f},
      {0.5f, 0.0f, 3, -511.0f},
      {1022.5f, 0.0f, 3, 511.0f},
      {1023.5f, 0.0f, -1, 0.0f},
      {std::nextafter(1023.5f, 0.0f), 0.0f, 3, 511.0f},
      {std::nextafter(-1024.5f, 0.0f), 0.0f, 2, -512.0f},
      {-1024.5f, 0.0f, -1, 0.0f},
      {0.0f, -0.5f, 1, -512.0f},
      {0.0f, -belowHalf, 3, -512.0f},
  };
  for (const Case& c : cases) {
    const VEC3 p{c.x, 5.0f, c.z};
    VEC3 local{7, 7, 7};
    int index = 99, bare = 99;
    const BMF* m = GetTerrainTileAt(&p, &local, &index);
    // Without a place for the local point the lookup finds the same tile.
    EXPECT_EQ(GetTerrainTileAt(&p, nullptr, &bare), m) << c.x << "," << c.z;
    if (c.index < 0) {
      EXPECT_EQ(m, nullptr) << c.x << "," << c.z;
      EXPECT_EQ(index, 99);
      continue;
    }
    EXPECT_NE(m, nullptr) << c.x << "," << c.z;
    EXPECT_EQ(index, c.index) << c.x << "," << c.z;
    EXPECT_EQ(bare, c.index) << c.x << "," << c.z;
    EXPECT_EQ(local.x, c.localX) << c.x << "," << c.z;
    EXPECT_EQ(local.y, 5.0f);
  }
}

TEST_F(TerrainTest, CachesAreReusedAndRebuiltWhenDamaged) {
  putTiles("c", 2, 1024, 8, field(17, hill));
  const std::string qtd = overlay("tracks/c/env/c.qtd"), qti = overlay("tracks/c/env/c.qti");
  const std::vector<uint8_t> goodD = readBytes(qtd), goodI = readBytes(qti);
  ASSERT_EQ(goodI.size(), 16u);
  ASSERT_GT(goodD.size(), 24u);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  auto reload = [&] {
    FreeWorldTerrain();
    LoadWorld("tracks\\c\\c");
    InitWorldTerrain(nullptr);
  };
  // Sound caches are read, not written again.
  fs::last_write_time(qtd, old);
  fs::last_write_time(qti, old);
  reload();
  EXPECT_EQ(fs::last_write_time(qtd), old);
  EXPECT_EQ(fs::last_write_time(qti), old);

  auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  const uint32_t root0 = get32(goodI, 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)> damage;
    bool removeD, removeI;
  } cases[] = {
      {"missing data", nullptr, true, false},
      {"missing index", nullptr, false, true},
      {"short data", [](auto& d, auto&) { d.resize(40); }, false, false},
      {"index of another track", [](auto&, auto& i) { i.resize(12); }, false, false},
      {"unaligned root", [&](auto&, auto& i) { put32(i, 0, root0 + 4); }, false, false},
      {"root past the end", [&](auto& d, auto& i) { put32(i, 4, static_cast<uint32_t>(d.size())); }, false, false},
      {"triangle offset off its record", [&](auto& d, auto&) { put32(d, 20, get32(d, 20) + 4u); }, false, false},
      // Tile 3's root names itself as its first child.
      {"child after its parent", [&](auto& d, auto& i) { put32(d, get32(i, 12), get32(i, 12)); }, false, false},
      {"huge count", [&](auto& d, auto&) { put32(d, 16, 0x7FFFFFFF); }, false, false},
  };
  // The record at 0 is a leaf (children first): its first triangle word lives at 20.
  for (Case& c : cases) {
    std::vector<uint8_t> d = goodD, i = goodI;
    if (c.damage) c.damage(d, i);
    writeBytes(qtd, d);
    writeBytes(qti, i);
    if (c.removeD) fs::remove(qtd);
    if (c.removeI) fs::remove(qti);
    reload();
    EXPECT_EQ(readBytes(qtd), goodD) << c.what;
    EXPECT_EQ(readBytes(qti), goodI) << c.what;
    const float p[3] = {100, 0, 100};
    EXPECT_NE(GetGroundHeight(p), TERRAIN_NO_GROUND) << c.what;
  }
}

// A cache file that cannot be made (a folder stands in its place) ends the load naming it.
TEST_F(TerrainTest, ACacheThatCannotBeMadeIsNamed) {
  putTiles("c", 2, 1024, 8, field(17, hill));
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"tracks/c/env/c.qti", "unable to create quadtree index file tracks.c.env.c.qti"},
      {"tracks/c/env/c.qtd", "unable to create quadtree data file tracks.c.env.c.qtd"},
  };
  for (const auto& c : cases) {
    const std::string path = overlay(c.file);
    fs::remove(path);
    fs::create_directories(path + "/in-the-way");
    EXPECT_EXIT(
        {
          FreeWorldTerrain();
          LoadWorld("tracks\\c\\c");
          InitWorldTerrain(nullptr);
        },
        testing::ExitedWithCode(255), c.message);
    fs::remove_all(path);
  }
}

TEST_F(TerrainTest, QuadtreeLeavesSplitsAndRecordSizes) {
  QTREE tree;
  // 2 x 2 quads = 8 triangles: one leaf.
  TGDESC small;
  small.landscape = "s";
  small.tilesX = small.tilesZ = 1;
  small.tileSize = 1000;
  small.quads = 2;
  small.materials = {{1e9f, "mud"}};
  small.heights = field(3, hill);
  std::vector<TGFILE> files;
  ASSERT_EQ(tgBuild(small, &files), "");
  BMF m{};
  ASSERT_EQ(bmfParse(files[0].bytes.data(), files[0].bytes.size(), &m), BMFPARSE_OK);
  int32_t root = qtBuildTree(&tree, &m);
  EXPECT_EQ(tree.nodes.size(), 1u);
  EXPECT_EQ(tree.nodes[static_cast<size_t>(root)].count, 8u);
  // A header counting 5 of the 8: the root lists the counted ones.
  std::vector<uint8_t> shortCount = files[0].bytes;
  shortCount[12] = 5, shortCount[13] = 0;
  BMF counted{};
  ASSERT_EQ(bmfParse(shortCount.data(), shortCount.size(), &counted), BMFPARSE_OK);
  QTREE t5;
  root = qtBuildTree(&t5, &counted);
  EXPECT_EQ(t5.nodes[static_cast<size_t>(root)].count, 5u);
  // Big triangles that all cover the whole tile: the four quarters are equal, one leaf.
  BMF big = bmfBuildStart("mud");
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  for (int k = 0; k < 20; ++k) {
    const float y = static_cast<float>(k);
    const float a[3] = {-500, y, -500}, b[3] = {-500, y, 1500}, c[3] = {1500, y, -500};
    bmfBuildTri(&big, a, b, c, uv);
  }
  const float lo[3] = {-500, 0, -500}, a2[3] = {-500, 0, 500}, b2[3] = {500, 0, 500};
  bmfBuildTri(&big, lo, a2, b2, uv);
  bmfBuildFinish(&big);
  QTREE t2;
  root = qtBuildTree(&t2, &big);
  EXPECT_EQ(t2.nodes[static_cast<size_t>(root)].child[0], -1);
  EXPECT_EQ(t2.nodes[static_cast<size_t>(root)].count, 21u);
  // A finer tile splits; a point on the middle lines goes to the higher quarter.
  small.quads = 8;
  small.heights = field(9, hill);
  ASSERT_EQ(tgBuild(small, &files), "");
  BMF fine{};
  ASSERT_EQ(bmfParse(files[0].bytes.data(), files[0].bytes.size(), &fine), BMFPARSE_OK);
  QTREE t3;
  root = qtBuildTree(&t3, &fine);
  ASSERT_GE(t3.nodes[static_cast<size_t>(root)].child[0], 0);
  ASSERT_GE(qtFindCell(&t3, root, &fine, 0, 0), 0);
  EXPECT_EQ(qtGetLastCell()->x0, 0);
  EXPECT_EQ(qtGetLastCell()->z0, 0);
  EXPECT_EQ(qtFindCell(&t3, root, &fine, 501, 0), -1);
  // Record lengths by count: 0 and 1 take 24 bytes, 2 take 32, 3 take 40; all 8-aligned.
  QTREE rec;
  rec.tris = {0, 1, 2};
  std::vector<uint32_t> offs = {100, 132, 164};
  for (uint32_t count : {0u, 1u, 2u, 3u}) rec.nodes.push_back(QTNODE{{-1, -1, -1, -1}, count, 0});
  std::vector<uint8_t> bytes;
  const uint32_t expect[] = {0, 24, 48, 80};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(qtWriteTree(&bytes, &rec, n, offs), expect[n]);
  EXPECT_EQ(bytes.size(), 120u);
}

TEST_F(TerrainTest, OverlapsGapsAndTheTopSurface) {
  // One tile: two overlapping upward triangles at 10 and 30 over the west half, nothing east.
  BMF m = bmfBuildStart("mud");
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  for (float y : {10.0f, 30.0f}) {
    const float a[3] = {-500, y, -500}, b[3] = {-500, y, 500}, c[3] = {0, y, -500};
    bmfBuildTri(&m, a, b, c, uv);
  }
  bmfBuildFinish(&m);
  m.boxMin[0] = m.boxMin[2] = -500;
  m.boxMax[0] = m.boxMax[2] = 500;
  makeDirs("tracks/o/bmf");
  putFile("tracks/o/bmf/oc000.bmf", bmfWrite(&m));
  putWorld("o", "LANDSCAPE t o 1 1 1000 1000\n");
  LoadWorld("tracks\\o\\o");
  InitWorldTerrain(nullptr);
  const float under[3] = {-400, 0, -400}, gap[3] = {300, 0, 300};
  EXPECT_FLOAT_EQ(GetGroundHeight(under), 30.0f);
  float plane[4];
  EXPECT_EQ(GetGroundPlane(plane), 1);
  EXPECT_EQ(GetGroundHeight(gap), TERRAIN_NO_GROUND);
  EXPECT_EQ(GetGroundPlane(plane), 0);
}

// Each race's terrain names its own ground materials: the table behind the contacts' material
// words is emptied with the terrain, so it does not grow race after race.
TEST_F(TerrainTest, EachTerrainStartsItsOwnTableOfGroundMaterials) {
  const VEC3 s{0, 1, 0}, e{0, -1, 0};
  VEC3 hit, normal, vel;
  float dist = 0;
  uint32_t hint[4];
  putTiles("low", 2, 1000, 4, field(9, [](int, int) { return 0.0f; }));
  ASSERT_EQ(WorldSegmentProbe(&s, &e, &hit, &normal, &vel, &dist), 1);
  GetTerrainContactHint(hint);
  EXPECT_EQ(hint[3], 1u);
  EXPECT_EQ(TerrainMaterialFromId(1), mud);
  FreeWorldTerrain();
  EXPECT_EQ(TerrainMaterialFromId(1), nullptr);
  putTiles("high", 2, 1000, 4, field(9, [](int, int) { return 50.0f; }));
  const VEC3 s2{0, 1, 0}, e2{0, 0, 0};
  ASSERT_EQ(WorldSegmentProbe(&s2, &e2, &hit, &normal, &vel, &dist), 1);
  GetTerrainContactHint(hint);
  EXPECT_EQ(hint[3], 1u);
  EXPECT_EQ(TerrainMaterialFromId(1), grass);
  EXPECT_EQ(TerrainMaterialFromId(2), nullptr);
}

TEST_F(TerrainTest, SegmentWalksAndTheVehicleProbe) {
  putTiles("f", 2, 1000, 4, field(9, [](int, int) { return 0.0f; }));
  // The probe works in physics units (100 game units).
  VEC3 hit, normal, vel;
  float dist = 0;
  const VEC3 s{0, 1, 0}, e{0, -1, 0};
  ASSERT_EQ(WorldSegmentProbe(&s, &e, &hit, &normal, &vel, &dist), 1);
  EXPECT_NEAR(hit.x, 0, 1e-5);
  EXPECT_NEAR(hit.y, 0, 1e-5);
  EXPECT_NEAR(hit.z, 0, 1e-5);
  EXPECT_NEAR(dist, 1.0f, 1e-5);
  EXPECT_NEAR(normal.y, 1.0f, 1e-5);
  uint32_t hint[4];
  GetTerrainContactHint(hint);
  EXPECT_NE(hint[0], 0u);
  EXPECT_NE(hint[2], 0u);
  EXPECT_EQ(TerrainMaterialFromId(hint[3]), mud);
  // Handed back, the hint gives the same answer; a record without a triangle is not taken.
  ASSERT_EQ(SetTerrainContactHint(hint), 1);
  EXPECT_EQ(WorldSegmentProbe(&s, &e, &hit, &normal, &vel, &dist), 1);
  const uint32_t foreign[4] = {1, 5000000, 7, 0};
  SetTerrainContactHint(foreign);
  EXPECT_EQ(WorldSegmentProbe(&s, &e, &hit, &normal, &vel, &dist), 1);
  // Diagonal: from the south-west tile to the north-east one.
  const VEC3 a{-900, 100, -600}, b{900, -10, 900};
  ASSERT_EQ(TerrainSegmentHit(&a, &b, &hit), 1);
  EXPECT_NEAR(hit.y, 0.0f, 0.01f);
  EXPECT_NEAR(hit.x, -900 + 1800 * (100.0f / 110.0f), 2.0f);
  EXPECT_NEAR(hit.z, -600 + 1500 * (100.0f / 110.0f), 2.0f);
  // Above the ground all the way, leaving the grid: a miss; starting off the grid: -1.
  const VEC3 c{-900, 100, -900}, d{1500, 50, 1500}, off{-1500, 10, 0};
  EXPECT_EQ(TerrainSegmentHit(&c, &d, &hit), 0);
  EXPECT_EQ(TerrainSegmentHit(&off, &d, &hit), -1);
  EXPECT_EQ(TerrainLineBlocked(&a, &b), 1);
  EXPECT_EQ(TerrainLineBlocked(&c, &d), 0);
}

TEST_F(TerrainTest, TileListsAreCheckedLineByLine) {
  putTiles("l", 2, 1000, 2, field(5, hill), false);
  struct Case {
    const char* text;
    const char* fatal;  // null: loads
  } cases[] = {
      {"TILE 0 1 1\ntile 1 2 0 3\nTILE 2 0\nTILE 3 3 0 1 2\n", nullptr},
      {"TILE 0 1 1\nTILE 1 1 0\nTILE 2 0\n", "wrong number of lists"},
      {"TILE 0 0\nTILE 1 0\nTILE 2 0\nTILE 3 0\nTILE 4 0\n", "wrong number of lists"},
      {"TILE 0 1 4\nTILE 1 0\nTILE 2 0\nTILE 3 0\n", "names tile 4 outside 0..3"},
      {"TILE 0 1 -1\nTILE 1 0\nTILE 2 0\nTILE 3 0\n", "names tile -1 outside 0..3"},
      {"TILE 0 0\nTILE 1 2 3 3\nTILE 2 0\nTILE 3 0\n", "repitition for tile 1"},
      {"TILE 0 70000\n", "names 70000 tiles of 4"},
  };
  for (const Case& c : cases) {
    putText("tracks/l/l.fls", c.text);
    if (c.fatal) {
      EXPECT_EXIT(
          {
            LoadWorld("tracks\\l\\l");
            InitWorldTerrain(nullptr);
          },
          testing::ExitedWithCode(255), c.fatal)
          << c.text;
      continue;
    }
    LoadWorld("tracks\\l\\l");
    InitWorldTerrain(nullptr);
    int n = 0;
    const uint16_t* list = GetTerrainTileList(3, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[2], 2);
    // The folder gains its separator for the loaders that append "env\" directly.
    EXPECT_STREQ(GetWorldDesc()->trackFolder, "tracks\\l\\");
    FreeWorldTerrain();
  }
}

TEST_F(TerrainTest, GeneratedTileListsNameTheTilesWithinTheirRadius) {
  struct Case {
    const char* line;  // the description's TILELIST line
    int tile;
    std::vector<uint16_t> list;
  } cases[] = {
      {"TILELIST", 0, {1, 4, 5}},
      {"TILELIST 1", 5, {0, 1, 2, 4, 6, 8, 9, 10}},
      {"TILELIST 2", 0, {1, 2, 4, 5, 6, 8, 9, 10}},
      {"TILELIST 3", 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    TGDESC d;
    ASSERT_EQ(tgParseDesc(std::string("LANDSCAPE g\nTILES 4 4\nTILESIZE 500\nQUADS 1\nMATERIAL 1e9 mud\n") + c.line + "\n", &d),
              "");
    d.heights = field(5, [](int, int) { return 0.0f; });
    std::vector<TGFILE> files;
    ASSERT_EQ(tgBuild(d, &files), "");
    makeDirs("tracks/g/bmf");
    makeDirs("tracks/g/dmf");
    for (const TGFILE& f : files) putFile("tracks/g/" + f.path, f.bytes);
    putWorld("g", "LANDSCAPE t g 4 4 500 500\n");
    LoadWorld("tracks\\g\\g");
    InitWorldTerrain(nullptr);
    ASSERT_TRUE(HasTerrainTileList()) << c.line;
    int n = 0;
    const uint16_t* list = GetTerrainTileList(c.tile, &n);
    EXPECT_EQ(std::vector<uint16_t>(list, list + n), c.list) << c.line;
    FreeWorldTerrain();
  }
  TGDESC d;
  EXPECT_EQ(tgParseDesc("LANDSCAPE g\nTILES 4 4\nTILESIZE 500\nQUADS 1\nMATERIAL 1 mud\nTILELIST 0\n", &d),
            "TILELIST radius must be 1..8");
}

}  // namespace
