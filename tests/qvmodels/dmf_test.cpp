// Level-of-detail models: scripts with chained models, boxes and user data, their errors, sharing,
// and the level chosen by depth and scale.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvgrph/qvvp.h"
#include "tests/qvmodels/model_fixture.h"

using modeltest::ModelTest;

namespace {
// Puts a cube mesh using the "stone" material on disk, where the scripts written by the tests can
// name it as cube.bmf.
class DmfTest : public ModelTest {
 protected:
  MATERIAL mat = nullptr;
  void SetUp() override {
    // The base comes first: it creates the data folder and starts the material system, which the
    // lines below need.
    ModelTest::SetUp();
    mat = plainMaterial("stone");
    BMF src = modeltest::cube("stone");
    putFile("bmf/cube.bmf", bmfWrite(&src));
    // putFile only opens a stream and does not create folders, so these must exist before a test
    // writes into them.
    modeltest::fs::create_directories(data + "/dmf");
    modeltest::fs::create_directories(data + "/box");
  }
  void TearDown() override {
    qvmatRelease(mat);
    // The scale is global and outlives a test, so a test that leaves it at 2 would shift the
    // levels chosen in the next one.
    dmfSetLodScale(1.0f);
    ModelTest::TearDown();
  }
  void putText(const std::string& rel, const std::string& text) { putFile(rel, std::vector<uint8_t>(text.begin(), text.end())); }
};
}  // namespace

TEST_F(DmfTest, TwoChainedModelsWithLevelsKindsBoxesAndSharedUserData) {
  putFile("box/cube.box", colboxWrite({{{0, 0, 0}, {2, 2, 2}}}));
  putText("dmf/two.dmf",
          "[BEGINDMF]\nNAME first\nNUMLODS 3\nLOD cube.bmf 0\nLOD none 100 BILLBOARD\nLOD cube.bmf 400 LIGHTSRC 2.5\n"
          "COLBOX cube.box\n[USERDATA]\n[ENDDMF]\n[BEGINDMF]\nNAME second\nNUMLODS 1\nLOD cube.bmf 0 CROWD\n"
          "COLBOX missing.box\n[ENDDMF]\n");
  static int hookCalls;
  // The hooks are plain function pointers, so their lambdas cannot capture; a static is reachable
  // without that, but has to be reset in case the test runs again in the same process.
  hookCalls = 0;
  DMFUSERDATAHOOK oldHook = dmfSetUserDataHook([](PARSER*, DMF* first) {
    ++hookCalls;
    first->user_data = &hookCalls;
  });
  DMF* d = LoadDmf("dmf\\two.dmf");
  dmfSetUserDataHook(oldHook);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "first");
  EXPECT_EQ(d->lod_count, 3u);
  EXPECT_NE(d->lod_bmf[0], nullptr);
  EXPECT_EQ(d->lod_bmf[1], nullptr);
  EXPECT_EQ(d->lod_bmf[2], d->lod_bmf[0]);  // one shared mesh
  EXPECT_EQ(d->lod_kind[1], static_cast<uint32_t>(DMF_KIND_BILLBOARD));
  EXPECT_EQ(d->lod_kind[2], static_cast<uint32_t>(DMF_KIND_LIGHTSRC));
  EXPECT_EQ(d->lightsrc_scale, 2.5f);
  // The slot after the three levels is filled too, so distances can be read one past the last
  // level.
  EXPECT_EQ(d->lod_distance[3], 200000.0f);
  ASSERT_NE(d->col_boxes, nullptr);
  EXPECT_EQ(d->col_boxes->size_x, 2.0f);
  ASSERT_NE(d->next, nullptr);
  DMF* second = d->next;
  EXPECT_EQ(second->prev, d);
  EXPECT_STREQ(second->name, "second");
  EXPECT_EQ(second->lod_kind[0], static_cast<uint32_t>(DMF_KIND_CROWD));
  // A missing box file just leaves the model without boxes, whereas a missing mesh ends the
  // program.
  EXPECT_EQ(second->col_boxes, nullptr);
  // The hook ran once and set only the first model, yet the second holds the same pointer: the
  // loader passes the user data down the chain.
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(second->user_data, &hookCalls);
  // The path matches despite its other case and slash, and this load adds a reference, so two
  // dmfDestroy calls are needed.
  EXPECT_EQ(LoadDmf("DMF/two.dmf"), d);
  dmfDestroy(d);  // only a reference
  EXPECT_EQ(bmfLoadedCount(), 1);
  static DMF* destroyed;
  destroyed = nullptr;
  DMFDESTROYHOOK oldDestroy = dmfSetDestroyHook([](DMF* first) { destroyed = first; });
  dmfDestroy(d);
  dmfSetDestroyHook(oldDestroy);
  // Only the pointer's value is compared; the model is already gone and must not be read here.
  EXPECT_EQ(destroyed, d);
  EXPECT_EQ(bmfLoadedCount(), 0);
}

// EXPECT_EXIT runs each load in a child process, so the fatal exit ends only the child. Messages
// are regular expressions, hence the escaped brackets. Without NUMLODS the first LOD is already
// too many, and the last script has 17 levels, within its stated 20, to reach the limit of the
// struct itself.
TEST_F(DmfTest, ScriptErrorsAreFatalWithTheLine) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"[BEGINDMF]\nLOD cube.bmf 0\n", "too many LODS at line 2"},
      {"[BEGINDMF]\nNUMLODS 1\nLOD cube.bmf 0\nLOD cube.bmf 10\n", "too many LODS at line 4"},
      {"[BEGINDMF]\n[BEGINDMF]\n", "Unexpected \\[BEGINDMF\\] at line 2"},
      {"[ENDDMF]\n", "Unexpected \\[ENDDMF\\] at line 1"},
      {"NAME x\n", "Name without \\[BEGINDMF\\] at line 1"},
      {"NUMLODS 1\nLOD cube.bmf 0\n", "LOD without \\[BEGINDMF\\] at line 2"},
      {"COLBOX a.box\n", "ColBox without \\[BEGINDMF\\] at line 1"},
      {"[BEGINDMF]\nNUMLODS 1\nLOD nosuch.bmf 0\n", "Unknown BMF nosuch.bmf specified at line 3 in dmf file dmf.bad.dmf"},
      {"[BEGINDMF]\nNUMLODS 20\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\n"
       "LOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\nLOD none 0\n"
       "LOD none 0\n",
       "dmfAddALod: No more room in dmf struct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    putText("dmf/bad.dmf", c.script);
    EXPECT_EXIT(LoadDmf("dmf\\bad.dmf"), testing::ExitedWithCode(255), c.message);
  }
  EXPECT_EXIT(LoadDmf("dmf\\missing.dmf"), testing::ExitedWithCode(255), "LoadDmf - unable to read file");
}

TEST_F(DmfTest, TheLevelFollowsDepthAndScale) {
  DMF* d = dmfCreate();
  EXPECT_EQ(dmfChooseLod(d, 50.0f), -1);  // no levels: nothing to draw
  dmfAddALod(d, nullptr, 0.0f);
  dmfAddALod(d, nullptr, 100.0f);
  dmfAddALod(d, nullptr, 400.0f);
  // A level starts exactly at its distance, and the scale stretches the distances: at scale 2 the
  // second level starts at 200, so 199 still gives level 0, and 800 reaches the third. A negative
  // depth falls back to level 0.
  struct Case {
    float scale, depth;
    int level;
  } cases[] = {{1, 50, 0}, {1, 100, 1}, {1, 399, 1}, {1, 1000, 2}, {1, -5, 0}, {2, 199, 0}, {2, 200, 1}, {2, 800, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " depth " << c.depth);
    dmfSetLodScale(c.scale);
    EXPECT_EQ(dmfChooseLod(d, c.depth), c.level);
  }
  dmfDestroy(d);
}

// On the recording device: the chosen level's groups are drawn, a level without a mesh draws
// nothing.
TEST_F(DmfTest, TheChosenLevelIsDrawnOnTheDevice) {
  putText("dmf/far.dmf", "[BEGINDMF]\nNUMLODS 2\nLOD cube.bmf 0\nLOD none 100\n[ENDDMF]\n");
  DMF* d = LoadDmf("dmf\\far.dmf");
  ASSERT_NE(d, nullptr);
  // Beyond the near clip distance, so that the mesh's sphere is in view.
  const MAT34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 50}};
  // The matrix only serves the view test here. The depth that picks the level is passed to
  // dmfRenderAtDepth directly, so 10 and 500 are both tried with the cube standing at 50.
  rndrSetModelMatrix(&m);
  EXPECT_EQ(rndrGetModelMatrix()->t.z, 50.0f);
  auto draws = [] {
    int n = 0;
    for (int i = 0; i < plgfxRecCount(); ++i) n += strncmp(plgfxRecLine(i), "DrawIndexedPrimitiveVB", 22) == 0;
    return n;
  };
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  plgfxRecClear();
  EXPECT_EQ(dmfRenderAtDepth(d, 10.0f), 0);
  EXPECT_EQ(draws(), 1);
  plgfxRecClear();
  // The chosen level is returned even when it has no mesh; -1 is kept for a model without levels.
  EXPECT_EQ(dmfRenderAtDepth(d, 500.0f), 1);
  EXPECT_EQ(draws(), 0);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  dmfDestroy(d);
  DMF* empty = dmfCreate();
  EXPECT_EQ(dmfRenderAtDepth(empty, 10.0f), -1);
  dmfDestroy(empty);
}
