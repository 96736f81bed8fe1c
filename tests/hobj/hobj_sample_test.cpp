// The generated sample hierarchies: the car with its wheels, camera points and steering, the
// signpost with its obstructing board, and the drawing pass placing them on the recording device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvrender.h"
#include "tests/hobj/hobj_fixture.h"
#include "tests/support/sample_files.h"

namespace {
class SampleHierarchies : public hobjtest::HobjTest {
 protected:
  void SetUp() override {
    HobjTest::SetUp();
    ASSERT_FALSE(gamerun::openSampleSet(base + "/set", false).empty());
  }
};

int draws() {
  int n = 0;
  for (int i = 0; i < plgfxRecCount(); ++i) n += strncmp(plgfxRecLine(i), "DrawIndexedPrimitiveVB", 22) == 0;
  return n;
}
}  // namespace

TEST_F(SampleHierarchies, TheCarHasItsWheelsCamerasAndSteering) {
  HOBJ* car = CreateHOBJ("car", 500, 0, 250, 1);
  HOBJECT* body = FindHOBJECT(car, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(car->root, body);
  for (const char* w : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"}) {
    HOBJECT* n = FindHOBJECT(car, w);
    ASSERT_NE(n, nullptr) << w;
    EXPECT_EQ(n->parent, body) << w;
  }
  for (const char* c : {"INCAM", "REARCAM", "LEFT", "RIGHT", "DRIVERCAM", "WHEELCAM", "RWHEELCAM", "EXHAUST_L",
                        "EXHAUST_R", "strobe_cam"})
    EXPECT_NE(FindHCAM(car, c), nullptr) << c;
  EXPECT_EQ(FindHCAM(car, "WHEELCAM")->frame, FindHOBJECT(car, "wheel_fl")->frame);
  const VEC3 fl = hobjtest::worldOf(FindHOBJECT(car, "wheel_fl"));
  EXPECT_NEAR(fl.x, 420.0f, 1e-3f);
  EXPECT_NEAR(fl.z, 380.0f, 1e-3f);
  HANIM* steer = StartHAnim(car, nullptr, LoadHAnim("car"), 0, nullptr, 0, 0, 0);
  ASSERT_NE(steer, nullptr);
  EXPECT_EQ(BindHAnim(car, steer), 2);
  SetHAnimFrame(steer, 8);  // full right: the wheel's axes turned, its place kept
  const MAT34* m = qvcrdGetLocalMatrix(FindHOBJECT(car, "wheel_fl")->frame);
  EXPECT_NEAR(m->x.x, 0.86603f, 1e-4f);
  EXPECT_EQ(m->t.x, -80.0f);
  FreeHAnim(steer);
  FreeHOBJ(car);
}

TEST_F(SampleHierarchies, TheSignpostObstructsAndIsDrawnWhereItStands) {
  HOBJ* sign = CreateHOBJ("signpost", 300, 0, 1200, 0);  // well inside the camera's view
  HOBJECT* board = FindHOBJECT(sign, "board");
  ASSERT_NE(board, nullptr);
  ASSERT_NE(board->user, nullptr);
  EXPECT_EQ(static_cast<OBJATTR*>(board->user)->flags, static_cast<uint32_t>(OA_OBSTRUCT));
  EXPECT_NE(FindHCAM(sign, "SIGNCAM"), nullptr);
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, scene);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  plgfxRecClear();
  const float view[3] = {0, 0, 1200};
  RenderHOBJECTs(view);
  EXPECT_GE(draws(), 2);
  // The last node drawn is the oldest, the post, at the place the sign was put.
  const MAT34* drawn = rndrGetModelMatrix();
  EXPECT_EQ(drawn->t.x, 300.0f);
  EXPECT_EQ(drawn->t.z, 1200.0f);
  SetHOBJRenderRange(300.0f);  // exactly the distance in x: nothing is drawn
  plgfxRecClear();
  RenderHOBJECTs(view);
  EXPECT_EQ(draws(), 0);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  FreeHOBJ(sign);
}
