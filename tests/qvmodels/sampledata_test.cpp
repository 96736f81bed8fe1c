// The generated sample models: every mesh loads from the packed set with its own materials, the
// car's collision boxes read back, and the car tree, terrain levels, flag and crate buffers load.
#include <cstdlib>

#include "engine/qvcore/qvmem.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvcolbox.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvscene/qvscene.h"
#include "tests/qvmodels/model_fixture.h"
#include "tests/support/sample_files.h"

namespace {
// The set is made once for the suite, in a folder of its own beside the tests' folders.
class SampleModels : public modeltest::ModelTest {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder;
  // within one process the name stays the same for all the tests.
  static std::string folder() { return testing::TempDir() + "qvmodels_sampleset_" + std::to_string(getpid()); }
  // Clears what an earlier run with the same process id may have left behind.
  static void SetUpTestSuite() { modeltest::fs::remove_all(folder()); }
  static void TearDownTestSuite() { modeltest::fs::remove_all(folder()); }
  void SetUp() override {
    ModelTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without its
    // files.
    ASSERT_FALSE(gamerun::openSampleSet(folder(), false).empty());
  }
};
}  // namespace

// Comparing with the default material catches a mesh that loads but whose groups did not get
// materials of their own.
TEST_F(SampleModels, EveryMeshLoadsWithItsMaterials) {
  MATERIAL def = nullptr;
  ASSERT_EQ(qvmatGetDefault(&def), 1);
  for (const char* name : {"carbody", "wheel", "tree", "rock", "crate", "tile_grass", "tile_mud"}) {
    SCOPED_TRACE(name);
    BMF* m = LoadBmf((std::string("bmf\\") + name + ".bmf").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->tris.size(), 0u);
    // There is one prim more than there are groups; the loop checks only those that pair with a
    // group.
    ASSERT_EQ(m->prims.size(), m->groups.size() + 1);
    for (size_t i = 0; i < m->groups.size(); ++i) {
      EXPECT_NE(m->groups[i].material, def) << "group " << i;
      EXPECT_NE(m->prims[i].vb, nullptr);
      EXPECT_EQ(m->prims[i].index_count, 3 * m->groups[i].triCount);
    }
    bmfDestroy(m);
  }
  qvmatRelease(def);
  COLLISIONBOX* boxes = LoadCollisionBoxes("box\\carbody.box");
  ASSERT_NE(boxes, nullptr);
  // The list must hold exactly two boxes; asserting the second first keeps the next line from
  // following a null pointer.
  ASSERT_NE(boxes->next, nullptr);
  EXPECT_EQ(boxes->next->next, nullptr);
  EXPECT_EQ(boxes->size_z, 6.0f);
  FreeMem(boxes);
}

TEST_F(SampleModels, TheLevelOfDetailModelsLoadWithTheirBoxes) {
  DMF* car = LoadDmf("dmf\\car.dmf");
  ASSERT_NE(car, nullptr);
  EXPECT_STREQ(car->name, "carbody");
  ASSERT_NE(car->col_boxes, nullptr);
  ASSERT_NE(car->next, nullptr);
  EXPECT_STREQ(car->next->name, "wheel");
  DMF* scenery = LoadDmf("dmf\\scenery.dmf");
  ASSERT_NE(scenery, nullptr);
  int models = 0;
  for (DMF* d = scenery; d; d = d->next) {
    ++models;
    // A model needs at least one level before its nearest mesh, level 0, can be looked at.
    ASSERT_GT(d->lod_count, 0u) << d->name;
    EXPECT_NE(d->lod_bmf[0], nullptr) << d->name;
  }
  EXPECT_EQ(models, 3);
  EXPECT_NE(scenery->next->next->col_boxes, nullptr);
  // At depth 1000 level 1 is chosen, and its mesh is null.
  EXPECT_EQ(dmfChooseLod(scenery, 1000.0f), 1);  // the far tree draws nothing
  EXPECT_EQ(scenery->lod_bmf[1], nullptr);
  dmfDestroy(car);
  dmfDestroy(scenery);
  // Only the head of each list was passed to dmfDestroy, so a count of zero shows that the meshes
  // of the models chained behind it were released too.
  EXPECT_EQ(bmfLoadedCount(), 0);
}

TEST_F(SampleModels, TheCarTreeTerrainFlagAndCrateBuffersLoad) {
  SCENE* scene = qvscnCreate();
  HMFOBJECT** car = hmfLoad(qvscnGetRootCrd(scene), "hmf\\cartree.hmf");
  ASSERT_NE(car, nullptr);
  int wheels = 0;
  // The wheels are siblings: the first is the body's child and the others follow through next.
  for (HMFOBJECT* w = car[0]->child; w; w = w->next) ++wheels;
  EXPECT_EQ(wheels, 4);
  EXPECT_GT(car[0]->radius, 2.0f);
  // The car was loaded under the scene's root frame, so it is destroyed before the scene.
  hmfDestroy(car);
  qvscnDestroy(scene);
  DMF* terrain = LoadDmf("dmf\\terrain.dmf");
  ASSERT_EQ(terrain->lod_count, 2u);
  EXPECT_EQ(dmfChooseLod(terrain, 500.0f), 1);
  dmfDestroy(terrain);
  MUF* flag = mufLoad("muf\\flag.muf");
  ASSERT_NE(flag, nullptr);
  // 24 triangles give 72 indices, already there after mufLoad alone.
  EXPECT_EQ(mufGetGroup(flag, 0)->index_count, 3 * 24);
  mufDestroy(flag);
  FVFMODEL* crate = fvfLoad("bmf\\crate.bmf", 1, 0);
  ASSERT_NE(crate, nullptr);
  ASSERT_EQ(crate->sections.size(), 1u);
  EXPECT_NE(crate->sections[0].vb, nullptr);
  // Six faces of two triangles each: 12 * 3 = 36 indices.
  EXPECT_EQ(crate->sections[0].entries[0].indexCount, 36);
  fvfDestroy(crate);
  // fvfLoad read a .bmf file, yet no BMF may remain counted as loaded.
  EXPECT_EQ(bmfLoadedCount(), 0);
}
