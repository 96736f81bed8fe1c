// Shapes, pools, the drawing range, the segment clipper, movement and boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/qvmodels/qvdmf.h"
#include "tests/hobj/hobj_fixture.h"

using hobjtest::HobjTest;
using hobjtest::worldOf;

TEST_F(HobjTest, ShapesLoadOnceInAnyCaseUpgradeInPlaceAndKeepLongNamesApart) {
  const int a = LoadShape("Cube");
  ASSERT_GE(a, 0);
  EXPECT_EQ(LoadShape("CUBE"), a);
  EXPECT_EQ(bmfLoadedCount(), 1);
  EXPECT_EQ(GetShape(a)->kind, SHAPE_KIND_BMF);
  EXPECT_EQ(LoadShape("missing"), -1);
  putText("dmf/cube.dmf", "[BEGINDMF]\nNAME cube\nNUMLODS 1\nLOD cube.bmf 0\n[ENDDMF]\n");
  EXPECT_EQ(LoadDmfShape("cube", 1), a);
  EXPECT_EQ(GetShape(a)->kind, SHAPE_KIND_DMF);
  EXPECT_EQ(LoadShape("cube"), a);  // the kind-2 shape stays
  EXPECT_EQ(GetShape(a)->kind, SHAPE_KIND_DMF);
  // Names that agree in their first 21 characters are two shapes.
  BMF src = modeltest::cube("stone");
  putFile("bmf/abcdefghijklmnopqrstu_one.bmf", bmfWrite(&src));
  putFile("bmf/abcdefghijklmnopqrstu_two.bmf", bmfWrite(&src));
  const int one = LoadShape("abcdefghijklmnopqrstu_one");
  const int two = LoadShape("abcdefghijklmnopqrstu_two");
  EXPECT_GE(one, 0);
  EXPECT_GE(two, 0);
  EXPECT_NE(one, two);
  EXPECT_EQ(FindShape("ABCDEFGHIJKLMNOPQRSTU_TWO"), two);
}

// A shape made from a mesh stands for its model description: a read of "dmf\<name>.dmf" (there
// is no such file here) hands out the shape's model, which outlives that reader's release.
TEST_F(HobjTest, AMeshMadeShapeIsTheModelOfItsDescriptionsName) {
  const int a = LoadShape("cube");
  ASSERT_GE(a, 0);
  DMF* model = GetShapeModel(a);
  DMF* read = LoadDmf("DMF/Cube.dmf");
  EXPECT_EQ(read, model);
  dmfDestroy(read);
  ASSERT_EQ(GetShapeModel(a), model);
  EXPECT_EQ(model->lod_count, 1u);
  EXPECT_NE(model->lod_bmf[0], nullptr);
  // Freed with the shapes, the name is free again: a read now looks for the file.
  FreeShapes();
  InitShapes();
  EXPECT_EXIT(LoadDmf("dmf\\cube.dmf"), testing::ExitedWithCode(255), "LoadDmf - unable to read file dmf.cube.dmf");
}

TEST_F(HobjTest, The501stShapeIsFatal) {
  BMF src = modeltest::cube("stone");
  const std::vector<uint8_t> bytes = bmfWrite(&src);
  for (int i = 0; i <= SHAPE_COUNT; ++i) putFile("bmf/s" + std::to_string(i) + ".bmf", bytes);
  EXPECT_EXIT(
      {
        for (int i = 0; i <= SHAPE_COUNT; ++i) LoadShape(("s" + std::to_string(i)).c_str());
      },
      testing::ExitedWithCode(255), "LoadShape\\(\\) - Too many different shape types");
}

TEST_F(HobjTest, PoolsUserSizeZeroExhaustionAndTheDiscardRule) {
  InitHOBJs(2, 0, 3, 0, 1);
  HOBJ* h = AllocHOBJ();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->user, nullptr);
  HOBJECT* n[3];
  for (HOBJECT*& x : n) {
    x = AllocHOBJECT();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->user, nullptr);
    EXPECT_STREQ(x->name, "**unknown**");
  }
  EXPECT_EQ(n[2]->serial, 2u);
  // Full, nothing discardable: null.
  EXPECT_EQ(AllocHOBJECT(), nullptr);
  ASSERT_NE(AllocHCAM(), nullptr);
  EXPECT_EQ(AllocHCAM(), nullptr);
  // A discardable hierarchy holding a node is freed to make room.
  h->nodes = n[0];
  n[0]->owner = h;
  h->discardable = 1;
  HOBJECT* again = AllocHOBJECT();
  EXPECT_EQ(again, n[0]);
  EXPECT_EQ(GetHOBJECTCount(), 3);
  EXPECT_NE(AllocHOBJ(), nullptr);  // h went back to the free list
}

namespace {
std::vector<HOBJECT*> g_drawn;
void recordDraw(HOBJECT* n) { g_drawn.push_back(n); }
}  // namespace

TEST_F(HobjTest, ANodeAtExactlyTheRangeIsNotDrawn) {
  SetHOBJRenderRange(100.0f);
  struct Case {
    float x, z;
    bool drawn;
  };
  const Case cases[] = {{100.0f, 0.0f, false}, {0.0f, -100.0f, false}, {99.5f, 0.0f, true},
                        {0.0f, 99.5f, true},   {-99.5f, 99.5f, true}};
  for (const Case& c : cases) {
    HOBJECT* n = AllocHOBJECT();
    ASSERT_NE(n, nullptr);
    n->render = &recordDraw;
    const VEC3 at{c.x, 50000.0f, c.z};  // height is not tested
    qvcrdSetPosition(n->frame, nullptr, &at);
    g_drawn.clear();
    const float view[3] = {0, 0, 0};
    RenderHOBJECTs(view);
    EXPECT_EQ(g_drawn.size() == 1, c.drawn) << c.x << ", " << c.z;
    FreeHOBJECT(n);
  }
}

TEST_F(HobjTest, ClipTableInsideParallelAndEachFace) {
  const float box[6] = {-10, 10, -10, 10, -10, 10};
  const VEC3 origin{0, 0, 0};
  struct Case {
    VEC3 from, to;
    int result;
    int normal;  // 1 when a face normal is expected
    VEC3 n;
  };
  const Case cases[] = {
      {{0, 0, 0}, {30, 0, 0}, 0, 0, {}},                // starts inside: entry is the start
      {{-20, 5, 5}, {20, 5, 5}, 100, 1, {-1, 0, 0}},    // parallel in the y and z slabs
      {{-20, 0, 0}, {0, 0, 0}, 100, 1, {-1, 0, 0}},
      {{20, 0, 0}, {0, 0, 0}, 100, 1, {1, 0, 0}},
      {{0, -20, 0}, {0, 0, 0}, 100, 1, {0, -1, 0}},
      {{0, 20, 0}, {0, 0, 0}, 100, 1, {0, 1, 0}},
      {{0, 0, -20}, {0, 0, 0}, 100, 1, {0, 0, -1}},
      {{0, 0, 22}, {0, 0, 0}, 144, 1, {0, 0, 1}},
      {{-20, 11, 0}, {20, 11, 0}, 0, 0, {}},            // parallel outside the y slab
      {{-10.5f, 0, 0}, {0, 0, 0}, 0, 1, {-1, 0, 0}},    // an entry 0.5 away reads as no hit
      {{-20, -20, 0}, {20, -20, 0}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipSegmentToBox(box, &origin, &c.from, &c.to), c.result) << c.from.x << " " << c.from.y << " " << c.from.z;
    VEC3 n{9, 9, 9};
    EXPECT_EQ(GetBoxHitNormal(&n), c.normal);
    if (c.normal) {
      EXPECT_EQ(n.x, c.n.x);
      EXPECT_EQ(n.y, c.n.y);
      EXPECT_EQ(n.z, c.n.z);
    }
  }
  // Through a moved frame the points come back in world space.
  CRD* f = crdCreate(qvscnGetRootCrd(scene));
  const VEC3 at{100, 0, 0};
  qvcrdSetPosition(f, nullptr, &at);
  const VEC3 from{70, 0, 0}, to{100, 0, 0};
  EXPECT_EQ(HitTestFrameBox(f, box, &from, &to), 400);
  VEC3 p;
  EXPECT_EQ(GetBoxHitPoint(&p), 400);
  EXPECT_FLOAT_EQ(p.x, 90.0f);
  qvcrdDestroy(f);
}

namespace {
HOBJ* oneNode(int32_t tx = 0) {
  HOBJ* h = AllocHOBJ();
  HOBJECT* n = AllocHOBJECT();
  h->nodes = n;
  n->owner = h;
  n->translation[0] = tx;
  return h;
}
}  // namespace

TEST_F(HobjTest, MoveRoundsToNearestWithTiesToEvenAndSaturates) {
  struct Case {
    float x;
    int32_t expect;
  };
  const Case cases[] = {{10.4f, 10}, {10.5f, 10}, {10.6f, 11}, {11.5f, 12}, {-10.5f, -10},
                        {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {NAN, 0}};
  for (const Case& c : cases) {
    HOBJ* h = oneNode();
    MoveHOBJTo(h, c.x, 0, 0);
    EXPECT_EQ(h->position[0], c.expect) << c.x;
    EXPECT_EQ(h->nodes->translation[0], c.expect) << c.x;
    EXPECT_EQ(h->nodes->worldPos[0], static_cast<float>(c.expect)) << c.x;
    FreeHOBJ(h);
  }
}

TEST_F(HobjTest, OrderOneTurnsAboutZAndOrderTwoAboutX) {
  HOBJ* h = oneNode();
  h->nodes->angles[0] = 16384;
  SetRotationOrder(1);
  MoveHOBJTo(h, 0, 0, 0);
  const MAT34 o1 = *qvcrdGetWorldMatrix(h->nodes->frame);
  SetRotationOrder(2);
  MoveHOBJTo(h, 0, 0, 0);
  const MAT34 o2 = *qvcrdGetWorldMatrix(h->nodes->frame);
  // About Z the X axis leaves the ground plane's x and the Z axis stays; about X, X stays.
  EXPECT_NEAR(std::fabs(o1.x.y), 1.0f, 1e-4f);
  EXPECT_NEAR(o1.z.z, 1.0f, 1e-4f);
  EXPECT_NEAR(o2.x.x, 1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(o2.y.z), 1.0f, 1e-4f);
  EXPECT_EXIT(SetRotationOrder(3), testing::ExitedWithCode(255), "unknown rotation order");
}

TEST_F(HobjTest, TurningARootTwiceTurnsItsOffsetOnce) {
  HOBJ* h = oneNode(100);
  const int32_t quarter[3] = {0, 16384, 0};
  SetHOBJAngles(h, quarter);
  const int32_t first[3] = {h->nodes->translation[0], h->nodes->translation[1], h->nodes->translation[2]};
  EXPECT_EQ(std::abs(first[2]), 100);
  EXPECT_EQ(first[0], 0);
  SetHOBJAngles(h, quarter);
  EXPECT_EQ(h->nodes->translation[0], first[0]);
  EXPECT_EQ(h->nodes->translation[2], first[2]);
}

TEST_F(HobjTest, BoxesOfOneVertexAndTheAllParentFatal) {
  BMF mesh{};
  mesh.vertices.push_back({1, 2, 3, 1});
  HOBJBOX b;
  SetupHOBJECTBox(&b, &mesh);
  const float bounds[6] = {1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.bounds[i], bounds[i]);
  EXPECT_EQ(b.radius2, 14.0f);
  EXPECT_EQ(b.hradius2, 10.0f);
  EXPECT_NEAR(b.radius, std::sqrt(14.0f), 0.01f);
  EXPECT_EQ(b.sizes[0], 0.0f);
  EXPECT_EQ(b.sizes[1], 0.0f);
  EXPECT_EQ(b.sizes[2], 0.0f);
  EXPECT_EQ(b.corner[2], 3.0f);
  HOBJ* h = oneNode();
  h->nodes->flags |= HOBJECT_HASPARENT;
  EXPECT_EXIT(SetupHOBJBox(&h->box, h), testing::ExitedWithCode(255), "No top level hobject found!");
}
