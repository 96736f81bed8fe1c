// Fixed shadows with their material and vertex buffer, draws queued or drawn by the current
// material and their replay, and a viewport's normalising, on the recording device with the
// material system started.
#include <gtest/gtest.h>

#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"
#include "tests/qvmats/mat_fixture.h"

namespace {

using FixedShadows = mattest::MatTest;

const float kMin[3] = {-1, 0, -1}, kMax[3] = {1, 1, 1};

// The only test of the binary that makes fixed shadows, so that the process counter starts at 0.
TEST_F(FixedShadows, MaterialsCountUpAcrossScenesAndDestroyReleasesEverything) {
  SCENE* a = qvscnCreate();
  SCENE* b = qvscnCreate();
  const int buffers = qvvbCount();
  struct Case {
    SCENE* scene;
    int strength;
    const char* name;
  } cases[] = {{a, 255, "SHDW_F_0"}, {b, 51, "SHDW_F_1"}, {a, 400, "SHDW_F_2"}};
  SHDW* made[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SHDW* s = qvshdwCreateFixed(c.scene, qvscnGetRootCrd(c.scene), c.strength, "shadow");
    ASSERT_NE(s, nullptr) << c.name;
    made[i] = s;
    char name[QVMAT_NAMELEN] = {};
    qvmatGetName(s->material, name, sizeof name);
    EXPECT_STREQ(name, c.name);
    float alpha = 0;
    qvmatGetAlpha(s->material, &alpha);
    EXPECT_NEAR(alpha, (c.strength > 255 ? 255 : c.strength) / 255.0f, 1e-5f) << c.name;
    uint32_t flags = 0;
    qvmatGetStageFlags(s->material, 1, &flags);
    EXPECT_EQ(flags, 36u);
    ASSERT_NE(s->vb, nullptr);
    EXPECT_EQ(qvvbGetFVF(s->vb), 0x102u);
    EXPECT_EQ(s->vb->vertexCount, 768u);
    EXPECT_EQ(s->casters, nullptr);
  }
  EXPECT_EQ(qvvbCount(), buffers + 3);
  EXPECT_EQ(qvscnGetFirstShdw(a), made[2]) << "newest first";
  // A name already taken fails the creation: the slot goes back and nothing is kept.
  MATERIAL taken = create("SHDW_F_3", 0, 1);
  EXPECT_EQ(qvshdwCreateFixed(a, qvscnGetRootCrd(a), 10, "shadow"), nullptr);
  EXPECT_EQ(qvscnGetNumShdws(a), 2);
  EXPECT_EQ(qvvbCount(), buffers + 3);
  qvmatRelease(taken);

  CRD* casters[3];
  for (CRD*& f : casters) {
    f = crdCreate(qvscnGetRootCrd(a));
    qvshdwAddCaster(made[0], f, nullptr, kMin, kMax, nullptr);
  }
  qvshdwDestroy(made[0]);
  EXPECT_EQ(qvvbCount(), buffers + 2);
  for (CRD* f : casters) EXPECT_TRUE(f->in_use);
  EXPECT_NE(create("SHDW_F_0", 0, 1), nullptr) << "the destroyed shadow's material is gone";
  qvshdwDestroy(made[1]);
  qvshdwDestroy(made[2]);
  EXPECT_EQ(qvvbCount(), buffers);
  qvscnDestroy(a);
  qvscnDestroy(b);
}

TEST_F(FixedShadows, DrawsOfASemiTransparentCurrentMaterialWaitForTheFlush) {
  d3dSemiOpaqueResetForTest();
  VERTEXBUFFER* vb = nullptr;
  const float v[4][3] = {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}};
  ASSERT_EQ(qvvbCreateFromMemory(PLGFX_FVF_XYZ, 4, 0, v, &vb, nullptr, 0), 1);
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  MATERIAL opaque = create("opaque", 0, 0);
  MATERIAL glass = create("glass", QVMAT_TYPE_SEMITRANS, 0);
  struct Case {
    MATERIAL material;
    int sorting;
    int queued, drawn;  // totals after the draw
  } cases[] = {
      {glass, 1, 1, 0}, {opaque, 1, 1, 1}, {glass, 0, 1, 2}, {glass, 1, 2, 2},
  };
  ASSERT_EQ(d3dBeginScene(), 1);
  plgfxRecClear();
  for (const Case& c : cases) {
    qvmatSelect(c.material, nullptr);
    d3dEnableAlphaSort(c.sorting);
    EXPECT_EQ(d3dDrawIndexedVB(vb, 0, 4, quad, 6, nullptr), 1);
    EXPECT_EQ(d3dSemiOpaqueCount(), c.queued);
    EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), c.drawn);
  }
  qvmatSelect(opaque, nullptr);
  ASSERT_EQ(d3dFlushSemiOpaque(), 1);
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 4);
  MATERIAL current = nullptr;
  qvmatGetCurrent(&current);
  EXPECT_EQ(current, glass) << "the replay selects the queued draw's material";
  d3dEndScene();
  qvmatRelease(opaque);
  qvmatRelease(glass);
  qvvbRelease(&vb);
}

// The replay puts back the device material each queued draw was made with; the material layer
// then knows it, so the next selection of a material with other values sets them.
TEST_F(FixedShadows, AfterTheReplayTheNextSelectionSetsItsOwnMaterial) {
  d3dSemiOpaqueResetForTest();
  VERTEXBUFFER* vb = nullptr;
  const float v[3][3] = {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}};
  ASSERT_EQ(qvvbCreateFromMemory(PLGFX_FVF_XYZ, 3, 0, v, &vb, nullptr, 0), 1);
  const uint16_t tri[3] = {0, 1, 2};
  MATERIAL glass = create("glass", QVMAT_TYPE_SEMITRANS, 0);
  MATERIAL same = create("same", QVMAT_TYPE_SEMITRANS, 0);
  MATERIAL opaque = create("opaque", 0, 0);
  qvmatSetAlpha(glass, 0.5f);
  qvmatSetAlpha(same, 0.75f);
  ASSERT_EQ(d3dBeginScene(), 1);
  d3dEnableAlphaSort(1);
  qvmatSelect(glass, nullptr);
  ASSERT_EQ(d3dDrawIndexedVB(vb, 0, 3, tri, 3, nullptr), 1);
  ASSERT_EQ(d3dSemiOpaqueCount(), 1);
  qvmatSelect(opaque, nullptr);
  // Glass changes after its draw was queued: the replay selects it as it is now (as "same" is),
  // then puts back the queued draw's own material.
  qvmatSetAlpha(glass, 0.75f);
  ASSERT_EQ(d3dFlushSemiOpaque(), 1);
  PLGFXMATERIAL device{};
  plgfxGetMaterial(&device);
  EXPECT_FLOAT_EQ(device.diffuse.a, 0.5f);
  qvmatSelect(same, nullptr);
  plgfxGetMaterial(&device);
  EXPECT_FLOAT_EQ(device.diffuse.a, 0.75f);
  d3dEndScene();
  qvmatRelease(glass);
  qvmatRelease(same);
  qvmatRelease(opaque);
  qvvbRelease(&vb);
}

// A viewport that normalises normals keeps the device doing so through the materials it draws.
TEST_F(FixedShadows, AViewportsNormalisingOutlastsTheNextMaterial) {
  QVRECT r{0, 0, 320, 240};
  MATERIAL plain = create("plain", 0, 0);
  ASSERT_EQ(d3dBeginScene(), 1);
  for (int normalise : {1, 0}) {
    SCOPED_TRACE(normalise);
    VIEWPORT* vp = qvvpCreate(QVVP_2D, &r, nullptr);
    ASSERT_NE(vp, nullptr);
    vp->normalizeNormals = normalise;
    ASSERT_EQ(qvvpBegin(vp), 1);
    qvmatSelect(plain, nullptr);
    uint32_t on = 7;
    plgfxGetRenderState(PLGFX_RS_NORMALIZENORMALS, &on);
    EXPECT_EQ(on, static_cast<uint32_t>(normalise));
    qvvpEnd();
    qvvpDestroy(vp);
    // So that the next viewport's selection applies it afresh.
    MATERIAL none = nullptr;
    qvmatGetDefault(&none);
    qvmatSelect(none, nullptr);
    qvmatRelease(none);
  }
  d3dEndScene();
  qvmatRelease(plain);
}

}  // namespace
