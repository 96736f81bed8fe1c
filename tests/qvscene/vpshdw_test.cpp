// Viewport shadow lists: visibility of shadow boxes, re-projection only after a move, and the
// selection per object by its cull result and sphere.
#include <gtest/gtest.h>

#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvscene/qvscene.h"

namespace {

const float kMin[3] = {-1, 0, -1}, kMax[3] = {1, 1, 1};

class ShadowLists : public testing::Test {
 protected:
  void SetUp() override {
    scene = qvscnCreate();
    root = qvscnGetRootCrd(scene);
    const QVRECT r{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &r, scene);
    ASSERT_NE(vp, nullptr);
    qvvpSetFarClip(vp, 1000.0f);
    qvvpSetViewMatrix(vp, qvMtxGetIdentity());  // camera at the origin looking along +z
    light = crdCreate(root);
    const VEC3 down{0, -1, 0};
    qvcrdAlignAxis(light, root, &down, 'z');
  }
  void TearDown() override {
    qvvpDestroy(vp);
    qvscnDestroy(scene);
  }
  // A shadow with one caster placed at (x, 0, z).
  SHDW* shadowAt(float x, float z, CRD** casterOut = nullptr) {
    SHDW* s = qvshdwCreate(scene, light, 128);
    CRD* c = crdCreate(root);
    qvcrdTranslateParent(c, x, 0, z);
    qvshdwAddCaster(s, c, nullptr, kMin, kMax, nullptr);
    if (casterOut) *casterOut = c;
    return s;
  }
  SCENE* scene = nullptr;
  CRD* root = nullptr;
  CRD* light = nullptr;
  VIEWPORT* vp = nullptr;
};

TEST_F(ShadowLists, OnlyShadowsWithCastersInTheFrustumAreListed) {
  SHDW* front = shadowAt(0, 50);
  shadowAt(0, -100);                        // behind the camera
  qvshdwCreate(scene, light, 128);          // no casters: skipped
  qvvpUpdateShadows(vp);
  ASSERT_EQ(qvvpGetNumShadows(vp), 1);
  EXPECT_EQ(qvvpGetShadow(vp, 0), front);
  EXPECT_EQ(qvvpGetShadow(vp, 1), nullptr);
  EXPECT_EQ(front->changed, 0u);
  // The list is rebuilt each pass, not appended to.
  qvvpUpdateShadows(vp);
  EXPECT_EQ(qvvpGetNumShadows(vp), 1);
}

TEST_F(ShadowLists, StillShadowsKeepTheirProjection) {
  CRD* caster = nullptr;
  SHDW* s = shadowAt(0, 50, &caster);
  qvvpUpdateShadows(vp);
  const float projected = s->box_min[0];
  s->box_min[0] = 12345.0f;  // a mark a new projection would overwrite
  qvvpUpdateShadows(vp);
  EXPECT_EQ(s->box_min[0], 12345.0f);
  qvcrdTranslateParent(caster, 1, 0, 0);
  qvvpUpdateShadows(vp);
  EXPECT_NEAR(s->box_min[0], projected, 2.0f) << "re-projected after the caster moved";
  EXPECT_NE(s->box_min[0], 12345.0f);
  EXPECT_EQ(caster->moved, 0u);
}

TEST_F(ShadowLists, SelectionFollowsTheCullResult) {
  shadowAt(0, 50);
  shadowAt(15, 50);
  qvvpUpdateShadows(vp);
  ASSERT_EQ(qvvpGetNumShadows(vp), 2);
  const SPHERE under{0, -5, 50, 1};  // below the first caster, inside its volume
  const SPHERE aside{8, -5, 50, 1};  // between the two volumes
  struct Case {
    int cull;
    const SPHERE* sphere;
    int want;
  } cases[] = {
      {QVVP_CULL_OUT, &under, 0},
      {QVVP_CULL_NOSPHERE, nullptr, 2},
      {QVVP_CULL_IN, &under, 1},
      {QVVP_CULL_CROSS, &under, 1},
      {QVVP_CULL_IN, &aside, 0},
  };
  for (const Case& c : cases) {
    qvvpSetObjectCull(c.cull, c.sphere);
    qvvpSelectObjectShadows(vp);
    EXPECT_EQ(qvvpGetNumObjectShadows(vp), c.want) << c.cull;
  }
}

}  // namespace
