// The generated sample tracks' scenery as the drawing pass meets it on the recording device: seen
// from the grid down the start straight, and from the trackside camera that watches the grid,
// every track shows many objects of several shared models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/terrain/sample_world.h"

namespace fs = std::filesystem;

namespace {

std::string g_home;

class ScenerySample : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(sampleworld::makeHome("scenery-sample", g_home)); }
  static void TearDownTestSuite() { fs::remove_all(g_home); }

  void SetUp() override {
    scene = sampleworld::openSet(g_home);
    ASSERT_NE(scene, nullptr);
    // The race's pools.
    sampleworld::openPools(2000);
    SetWorldHooks(nullptr);
  }
  void TearDown() override {
    sampleworld::closeWorld();
    sampleworld::closeSet(scene);
  }
  // The track's world and its scenery layer alone (the layer's MAXOBJ sizes the pool).
  int loadScenery(const std::string& track) {
    InitSpatialGrids();
    InitEnvLayers();
    LoadWorld(("tracks\\" + track + "\\" + track).c_str());
    ENVLAYERKIND* statics = &GetWorldDesc()->layers[ENV_STATIC];
    for (int i = 0; i < statics->count; ++i) {
      const std::string file = statics->entries[i].file;
      if (file.size() >= 5 && file.compare(file.size() - 5, 5, "trees") == 0) {
        LoadEnv(statics, i, 0);
        return statics->entries[i].sequence;
      }
    }
    return -1;
  }
  SCENE* scene = nullptr;
};

// The draws of one pass of the drawing pass from a camera at `at` turned `yaw` (16-bit units)
// about the upright from north: how many, and of how many distinct vertex buffers.
struct Seen {
  int draws = 0;
  size_t buffers = 0;
};
Seen viewFrom(SCENE* scene, const float at[3], int yaw) {
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, scene);
  MAT34 camera = *qvMtxGetIdentity();
  qvMtxRotateY(&camera, static_cast<ANGLE16>(yaw));
  camera.t = VEC3{at[0], at[1], at[2]};
  MAT34 view;
  qvMtxInvert(&view, &camera);
  qvvpSetViewMatrix(vp, &view);
  EXPECT_EQ(qvvpBeginScene(nullptr), 1);
  EXPECT_EQ(qvvpBegin(vp), 1);
  plgfxRecSetLimit(1 << 20);
  plgfxRecClear();
  RenderHOBJECTs(at, 1);
  Seen s;
  std::set<unsigned> ids;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    unsigned prim = 0, id = 0;
    if (sscanf(plgfxRecLine(i), "DrawIndexedPrimitiveVB %u %u", &prim, &id) == 2) {
      ++s.draws;
      ids.insert(id);
    }
  }
  s.buffers = ids.size();
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  return s;
}

TEST_P(ScenerySample, ShowsManyObjectsOfSeveralModelsFromTheGridAndBesideIt) {
  const int layer = loadScenery(GetParam());
  ASSERT_GE(layer, 0) << "no scenery layer";
  int objects = 0;
  for (ENVOBJ* o = GetEnvLayerObjects(layer); o; o = o->next) {
    ASSERT_NE(o->instance, nullptr);
    ++objects;
  }
  EXPECT_GT(objects, 300);
  // Looking all round, in eight views, from a driver's eyes at the back of the grid and from
  // beside the course north of it. A draw is one object, or a near tree's bark or leaves.
  const float grid[3] = {0.0f, 150.0f, -1500.0f}, side[3] = {3500.0f, 600.0f, 9000.0f};
  for (const float* at : {grid, side}) {
    int draws = 0;
    size_t most = 0;
    for (int k = 0; k < 8; ++k) {
      const Seen s = viewFrom(scene, at, k * 8192);
      draws += s.draws;
      most = std::max(most, s.buffers);
    }
    EXPECT_GE(draws, 30) << (at == grid ? "from the grid" : "from beside the course");
    EXPECT_GE(most, 4u) << "several kinds of model in one view";
  }
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, ScenerySample, testing::Values("trk1", "trk5", "trk8", "trk9", "trk2", "trk3"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
