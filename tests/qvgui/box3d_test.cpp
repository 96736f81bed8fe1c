// 3-D boxes: angles in 16-bit units computed without overflow, the move methods, shapes from a
// mesh file or none, and the frames they add to the GUI scene.
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;

class gui_controls_3DBox : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    scene = qvscnCreate();
    guiSetScene(scene);
    BMF mesh = bmfBuildStart("panel");
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bmfBuildBox(&mesh, lo, hi);
    bmfBuildFinish(&mesh);
    const std::vector<uint8_t> bytes = bmfWrite(&mesh);
    put("models/cube.bmf", std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override {
    guiSetScene(nullptr);
    qvscnDestroy(scene);
    ControlTest::TearDown();
  }
  G3DBOX* box(const std::string& keywords) {
    w = open("WINDOW w\n 3DBOX b\n  AT 100 100\n  SIZE 200 150\n  MAT panel 0 0 1 1\n" + keywords +
             " END3DBOX\nENDWINDOW\n");
    return guiCast<G3DBOX>(w->firstChild);
  }
  SCENE* scene = nullptr;
  gadget* w = nullptr;
};

TEST_F(gui_controls_3DBox, KeywordsStoreAnglesInTurnUnits) {
  const int frames = qvscnGetNumCrds(scene);
  G3DBOX* b = box("  OBJANG 90 0 -90\n  CAMANG 40000 360 -40000\n  OBJPOS 1 2 3\n  CAMPOS 0 0 -10\n  DATAVEC 4 5 6\n");
  EXPECT_EQ(b->objAng[0], 16384);
  EXPECT_EQ(b->objAng[1], 0);
  EXPECT_EQ(b->objAng[2], -16384);
  // 40000 degrees times 65536 overflows 32 bits; in 64 bits it is 7281777 units.
  EXPECT_EQ(b->camAng[0], 7281777);
  EXPECT_EQ(b->camAng[1], 65536);
  EXPECT_EQ(b->camAng[2], -7281777);
  EXPECT_EQ(b->objPos[2], 3.0f);
  EXPECT_EQ(b->camPos[2], -10.0f);
  EXPECT_EQ(b->dataVec[1], 5);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames + 2);  // the camera and object frames
  guiDestroyGadgets(w);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames);
}

// A box's light script lights the scene while the box lives; the lights go with the box, so a
// window opened again and again never fills the scene's lights (the scene's own stay).
TEST_F(gui_controls_3DBox, ItsLightsGoWithTheBox) {
  put("box.lit", "[BEGINLIGHT]\nTYPE DIRECTIONAL\nINTENSITY 255 255 255\nDIRECTION vec 0 -1 1\nLIGHTSWITCH ON\n[ENDLIGHT]\n"
                 "[BEGINLIGHT]\nTYPE OMNI\nINTENSITY 255 0 0\nPOSITION 0 10 0\nATTENDIST 100\nLIGHTSWITCH ON\n[ENDLIGHT]\n");
  put("scene.lit", "[BEGINLIGHT]\nTYPE DIRECTIONAL\nINTENSITY 9 9 9\nDIRECTION vec 0 -1 0\n[ENDLIGHT]\n");
  ASSERT_EQ(qvscnLoadLights(scene, "scene.lit", 0), 1);
  LIGHTSOURCE* own = qvscnGetFirstLight(scene, 3);
  ASSERT_NE(own, nullptr);
  const int frames = qvscnGetNumCrds(scene);
  for (int i = 0; i < 3 * qvscnGetMaxLights(); ++i) {
    G3DBOX* b = box("  LIGHTS box.lit\n");
    ASSERT_EQ(b->lights.size(), 2u);
    ASSERT_NE(qvscnGetFirstLight(scene, 1), nullptr);
    guiDestroyGadgets(w);
    ASSERT_EQ(qvscnGetFirstLight(scene, 3), own);
    ASSERT_EQ(qvscnGetFirstLight(scene, 1), nullptr);
    ASSERT_EQ(own->next, nullptr);
    ASSERT_EQ(qvscnGetNumCrds(scene), frames);
  }
}

TEST_F(gui_controls_3DBox, AMeshTurnsByItsDataVectorEachTick) {
  // Past the 3-D viewport's near clip (15 units).
  G3DBOX* b = box("  SHAPE MODELS\\CUBE.BMF\n  OBJPOS 0 0 30\n  MOVEMETHOD rotate\n  DATAVEC 0 100 0\n");
  ASSERT_NE(b->model, nullptr);  // one level at distance 0: the mesh at every distance
  EXPECT_EQ(b->model->lod_count, 1u);
  EXPECT_EQ(b->model->lod_distance[0], 0.0f);
  EXPECT_EQ(dmfChooseLod(b->model, 1e6f), 0);
  plgfxRecClear();
  frame(w, 1);
  EXPECT_GT(plgfxRecCountPrefix("DrawIndexedPrimitive"), 2);  // the background, then the cube
  EXPECT_EQ(b->objAng[1], 100);
  frame(w, 2);
  EXPECT_EQ(b->objAng[1], 300);
  EXPECT_EQ(b->objAng[0], 0);
  guiBox3DSetShape(b, "models\\missing.bmf");  // the old model goes; none comes
  EXPECT_EQ(b->model, nullptr);
  frame(w, 2);
  EXPECT_EQ(b->objAng[1], 300);  // without a model the move method is not called
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_3DBox, AMissingShapeDrawsOnlyTheBackground) {
  G3DBOX* b = box("  SHAPE nowhere.dmf\n  MOVEMETHOD ROTATE\n  DATAVEC 1 1 1\n  MOVEMETHOD spin\n");
  EXPECT_EQ(b->model, nullptr);
  EXPECT_EQ(b->hierarchy, nullptr);
  plgfxRecClear();
  frame(w);
  EXPECT_EQ(b->objAng[0], 0);
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 2);  // the background's two triangles
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_3DBox, TheMouseTurnsTheObjectWhileHeld) {
  G3DBOX* b = box("  SHAPE models\\cube.bmf\n  MOVEMETHOD MOUSE\n  DATAVEC 2 3 0\n");
  frame(w);
  press(w, 150, 150);
  scriptedinput::moveTo(160, 145);
  inputFrame(w);
  EXPECT_EQ(b->objAng[1], -30);  // -(10 across) * 3
  EXPECT_EQ(b->objAng[0], 10);   // -(-5 down) * 2
  release(w, 160, 145);
  scriptedinput::moveTo(200, 200);
  inputFrame(w);
  EXPECT_EQ(b->objAng[1], -30);
  guiDestroyGadgets(w);
}

}  // namespace
