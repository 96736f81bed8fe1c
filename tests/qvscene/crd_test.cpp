// Coordinate frames: the pool, parent changes, lazy world matrices, marking, reference spaces.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/qvscene/qvscene.h"

namespace {
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(const VEC3& a) { return std::sqrt(dot(a, a)); }

void expectMat(const MAT34& a, const MAT34& b, float eps) {
  const float* pa = &a.x.x;
  const float* pb = &b.x.x;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

void expectVec(const float* v, float x, float y, float z, float eps) {
  EXPECT_NEAR(v[0], x, eps);
  EXPECT_NEAR(v[1], y, eps);
  EXPECT_NEAR(v[2], z, eps);
}

class Frames : public testing::Test {
 public:
  void SetUp() override {
    scene = qvscnCreate();
    root = qvscnGetRootCrd(scene);
    // a under the root, b under a, c under b: each moved and turned.
    a = crdCreate(root);
    qvcrdTranslateParent(a, 10, 0, 0);
    qvcrdRotateLocal(a, 0x4000, 0, 0);  // a's Z points along world +X
    b = crdCreate(a);
    qvcrdTranslate(b, 0, 5, 0);
    qvcrdScale(b, 2, 2, 2);
    c = crdCreate(b);
    qvcrdTranslate(c, 1, 0, 3);
    qvcrdRotateLocal(c, 0x1234, -0x0800, 0x0321);
  }
  void TearDown() override { qvscnDestroy(scene); }

  // The world matrix built from the locals, without the cache.
  static MAT34 expectedWorld(CRD* f) {
    if (!f->parent) return *qvMtxGetIdentity();
    MAT34 up = expectedWorld(f->parent), w;
    qvMtxMultiply(&w, &f->local, &up);
    return w;
  }

  SCENE* scene = nullptr;
  CRD *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Frames, PoolGrowsReusesAndCountsTheRoot) {
  EXPECT_EQ(qvscnGetNumCrds(scene), 4);
  expectMat(*qvcrdGetWorldMatrix(root), *qvMtxGetIdentity(), 0);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->world_dirty, 0u);
  CRD* many[300];
  for (CRD*& f : many) f = crdCreate(a);  // beyond two chunks of 128
  EXPECT_EQ(qvscnGetNumCrds(scene), 304);
  EXPECT_EQ(a->child, many[299]);  // newest first
  EXPECT_EQ(many[299]->next, many[298]);
  EXPECT_EQ(many[298]->prev, many[299]);
  CRD* middle = many[150];
  qvcrdDestroy(middle);
  EXPECT_EQ(many[151]->next, many[149]);
  EXPECT_EQ(many[149]->prev, many[151]);
  EXPECT_EQ(crdCreate(c), middle);  // the freed slot is reused first
  for (int i = 0; i < 300; ++i)
    if (i != 150) qvcrdDestroy(many[i]);
  EXPECT_EQ(qvscnGetNumCrds(scene), 5);
  EXPECT_EQ(a->child, b);
}

TEST_F(Frames, WorldIsTheProductOfTheLocalsAndInverseMatches) {
  expectMat(*qvcrdGetWorldMatrix(c), expectedWorld(c), 1e-4f);
  MAT34 product;
  qvMtxMultiply(&product, qvcrdGetWorldMatrix(c), qvcrdGetInverseMatrix(c));
  expectMat(product, *qvMtxGetIdentity(), 1e-5f);
  // A child of the root takes its local matrix unchanged.
  expectMat(*qvcrdGetWorldMatrix(a), a->local, 0);
}

TEST_F(Frames, RecomputedOnlyAfterAChange) {
  qvcrdGetInverseMatrix(c);
  EXPECT_EQ(c->world_dirty, 0u);
  EXPECT_EQ(c->inverse_dirty, 0u);
  // While clean the cached matrix is returned as it is: nothing is recomputed.
  c->world.t.x = 1234.5f;
  EXPECT_EQ(qvcrdGetWorldMatrix(c)->t.x, 1234.5f);
  // Moving an ancestor marks the subtree; the next read gives the new world.
  a->moved = b->moved = c->moved = 0;
  qvcrdTranslateParent(a, 0, 7, 0);
  EXPECT_EQ(c->world_dirty, 1u);
  EXPECT_EQ(c->inverse_dirty, 1u);
  EXPECT_EQ(c->moved, 1u);
  EXPECT_EQ(root->world_dirty, 0u);
  expectMat(*qvcrdGetWorldMatrix(c), expectedWorld(c), 1e-4f);
  EXPECT_EQ(c->inverse_dirty, 1u);  // the inverse waits until it is asked for
}

TEST_F(Frames, CreatedUnderADirtyParentAndMovedAgainBeforeAnyRead) {
  CRD* d = crdCreate(c);  // c has not been read yet
  EXPECT_EQ(d->world_dirty, 1u);
  EXPECT_EQ(d->moved, 0u);
  qvcrdTranslate(d, 0, 0, 1);
  qvcrdRotateLocal(b, 0, 0x0400, 0);
  expectMat(*qvcrdGetWorldMatrix(d), expectedWorld(d), 1e-4f);
  qvcrdGetWorldMatrix(d);
  qvcrdTranslateParent(b, 1, 1, 1);  // after a read: marked again
  EXPECT_EQ(d->world_dirty, 1u);
  expectMat(*qvcrdGetWorldMatrix(d), expectedWorld(d), 1e-4f);
}

TEST_F(Frames, MarkingStopsAtAMarkedFrame) {
  qvcrdGetWorldMatrix(c);
  CRD* d = crdCreate(c);
  qvcrdGetWorldMatrix(d);
  // c marked by hand with its child left clean: marking from a must not walk below c.
  c->world_dirty = 1;
  d->moved = 0;
  qvcrdTranslateParent(a, 1, 0, 0);
  EXPECT_EQ(b->world_dirty, 1u);
  EXPECT_EQ(d->world_dirty, 0u);
  EXPECT_EQ(d->moved, 0u);
  // A frame already marked is not marked again: its moved flag stays as a reader left it.
  b->moved = 0;
  qvcrdTranslate(b, 1, 0, 0);
  EXPECT_EQ(b->moved, 0u);
}

TEST_F(Frames, ParentChanges) {
  const MAT34 local = c->local;
  qvcrdSetParent(c, nullptr);
  EXPECT_EQ(c->parent, root);
  EXPECT_EQ(root->child, c);
  EXPECT_EQ(b->child, nullptr);
  expectMat(c->local, local, 0);
  expectMat(*qvcrdGetWorldMatrix(c), local, 0);  // directly under the root: world = local
  qvcrdSetParent(c, a);
  EXPECT_EQ(a->child, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->prev, c);
  expectMat(*qvcrdGetWorldMatrix(c), expectedWorld(c), 1e-4f);
}

TEST_F(Frames, PositionInEachReferenceSpace) {
  float p[4];
  qvcrdGetPosition(c, c, p);
  expectVec(p, 0, 0, 0, 0);
  EXPECT_EQ(p[3], 1.0f);
  qvcrdGetPosition(c, b, p);  // the local translation, even while dirty
  EXPECT_EQ(c->world_dirty, 1u);
  expectVec(p, c->local.t.x, c->local.t.y, c->local.t.z, 0);
  const MAT34 w = expectedWorld(c);
  qvcrdGetPosition(c, nullptr, p);
  expectVec(p, w.t.x, w.t.y, w.t.z, 1e-4f);
  EXPECT_EQ(p[3], 1.0f);
  // In another frame's space: the world origin through that frame's inverse.
  MAT34 aInv;
  const MAT34 aWorld = expectedWorld(a);
  qvMtxInvert(&aInv, &aWorld);
  VEC3 inA;
  qvVecTransform(&inA, &w.t, &aInv);
  qvcrdGetPosition(c, a, p);
  expectVec(p, inA.x, inA.y, inA.z, 1e-4f);
}

TEST_F(Frames, SetPositionInEachReferenceSpace) {
  struct Case {
    CRD* Frames::*ref;  // null member: the root
    VEC3 p;
  } cases[] = {{&Frames::b, {1, 2, 3}}, {nullptr, {-4, 8, 0.5f}}, {&Frames::a, {3, -1, 2}}, {&Frames::c, {0, 1, 0}}};
  for (const Case& k : cases) {
    CRD* ref = k.ref ? this->*k.ref : nullptr;
    float before[4], p[4];
    qvcrdGetPosition(c, nullptr, before);
    qvcrdSetPosition(c, ref, &k.p);
    EXPECT_EQ(c->world_dirty, 1u);
    if (ref == c) {
      // Along its own axes: the world origin moves by its world Y axis.
      float axis[4];
      qvcrdGetAxis(c, nullptr, axis, 'y');
      qvcrdGetPosition(c, nullptr, p);
      expectVec(p, before[0] + axis[0], before[1] + axis[1], before[2] + axis[2], 1e-3f);
    } else {
      qvcrdGetPosition(c, ref, p);
      expectVec(p, k.p.x, k.p.y, k.p.z, 1e-3f);
    }
  }
}

TEST_F(Frames, RotateInEachReferenceSpace) {
  // With the parent as reference, zero angles reset the orientation and drop the scale.
  qvcrdScale(c, 3, 3, 3);
  const VEC3 t = c->local.t;
  qvcrdRotate(c, b, 0, 0, 0);
  MAT34 expect = *qvMtxGetIdentity();
  expect.t = t;
  expectMat(c->local, expect, 0);
  // With the frame itself and zero angles nothing changes, but the subtree is marked.
  qvcrdGetWorldMatrix(c);
  qvcrdRotate(c, c, 0, 0, 0);
  expectMat(c->local, expect, 0);
  EXPECT_EQ(c->world_dirty, 1u);
  // With the frame itself the turn is an increment about its own axes.
  qvcrdRotate(c, c, 0x4000, 0, 0);
  qvcrdRotate(c, c, 0x4000, 0, 0);
  EXPECT_NEAR(c->local.z.z, -1, 1e-6);
  // In the root's space the orientation is absolute: the world axes become R's whatever the parents.
  qvcrdRotate(c, nullptr, 0x1000, 0x0800, -0x0300);
  MAT34 r;
  qvMtxIdentity(&r);
  qvMtxRotateLocalY(&r, 0x1000);
  qvMtxRotateLocalX(&r, 0x0800);
  qvMtxRotateLocalZ(&r, -0x0300);
  const MAT34* w = qvcrdGetWorldMatrix(c);
  for (const auto& [got, want] : {std::pair{w->x, r.x}, std::pair{w->y, r.y}, std::pair{w->z, r.z}}) {
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
  }
  // In another frame's space: c's axes seen from a are R's.
  qvcrdRotate(c, a, 0, 0x2000, 0);
  qvMtxIdentity(&r);
  qvMtxRotateLocalX(&r, 0x2000);
  float axis[4];
  qvcrdGetAxis(c, a, axis, 'z');
  expectVec(axis, r.z.x, r.z.y, r.z.z, 1e-5f);
  EXPECT_EQ(axis[3], 1.0f);
}

TEST_F(Frames, ScaleInEachReferenceSpace) {
  qvcrdSetScale(c, b, 2, 3, 4);  // lengths in the parent's space
  EXPECT_NEAR(len(c->local.x), 2, 2e-3);
  EXPECT_NEAR(len(c->local.y), 3, 3e-3);
  EXPECT_NEAR(len(c->local.z), 4, 4e-3);
  qvcrdSetScale(c, nullptr, 1, 1, 1);  // unit axes in world space, through b's scale of 2
  const MAT34* w = qvcrdGetWorldMatrix(c);
  EXPECT_NEAR(len(w->x), 1, 2e-3);
  EXPECT_NEAR(len(w->z), 1, 2e-3);
  const VEC3 t = c->local.t;
  qvcrdSetScale(c, c, 2, 1, 0.5f);  // relative to itself: a multiplication
  EXPECT_NEAR(len(c->local.x), 1, 2e-3);  // 0.5 in b's space times 2
  EXPECT_EQ(c->local.t.x, t.x);
  qvcrdScale(c, 1, 4, 1);
  EXPECT_NEAR(len(c->local.y), 2, 2e-3);
}

TEST_F(Frames, AlignAxisInEachReferenceSpace) {
  struct Case {
    CRD* Frames::*ref;
    char axis;
    VEC3 dir;
  } cases[] = {{nullptr, 'z', {1, 1, 0}}, {&Frames::b, 'x', {0, 1, 1}}, {&Frames::a, 'y', {0.2f, 1, -0.4f}},
               {nullptr, 'z', {0, 1, 0}}};
  for (const Case& k : cases) {
    CRD* ref = k.ref ? this->*k.ref : nullptr;
    const float oldLen = len(k.axis == 'x' ? c->local.x : k.axis == 'y' ? c->local.y : c->local.z);
    qvcrdAlignAxis(c, ref, &k.dir, k.axis);
    float axis[4];
    qvcrdGetAxis(c, ref, axis, k.axis);
    const VEC3 got = {axis[0], axis[1], axis[2]};
    EXPECT_NEAR(dot(got, k.dir) / (len(got) * len(k.dir)), 1, 1e-5) << k.axis;
    const MAT34& l = c->local;
    EXPECT_NEAR(len(k.axis == 'x' ? l.x : k.axis == 'y' ? l.y : l.z), oldLen, oldLen * 2e-3f);
    EXPECT_NEAR(dot(l.x, l.y), 0, 1e-4);
    EXPECT_NEAR(dot(l.y, l.z), 0, 1e-4);
  }
}

TEST_F(Frames, TransformPointAndVector) {
  const VEC3 in = {1, -2, 0.5f};
  const MAT34 wc = expectedWorld(c);
  VEC3 toWorld, dirWorld, expectP, expectD;
  qvcrdTransformPoint(c, &in, nullptr, &toWorld);
  qvVecTransform(&expectP, &in, &wc);
  EXPECT_NEAR(toWorld.x, expectP.x, 1e-4);
  EXPECT_NEAR(toWorld.y, expectP.y, 1e-4);
  EXPECT_NEAR(toWorld.z, expectP.z, 1e-4);
  qvcrdTransformVector(c, &in, nullptr, &dirWorld);
  MAT34 rot = wc;
  rot.t = {0, 0, 0};
  qvVecTransform(&expectD, &in, &rot);
  EXPECT_NEAR(dirWorld.x, expectD.x, 1e-4);
  EXPECT_NEAR(dirWorld.z, expectD.z, 1e-4);
  // From c into a and back out of a gives the world point again; the root goes straight through.
  VEC3 inA, back, fromRoot;
  qvcrdTransformPoint(c, &in, a, &inA);
  qvcrdTransformPoint(a, &inA, nullptr, &back);
  EXPECT_NEAR(back.x, toWorld.x, 1e-4);
  EXPECT_NEAR(back.y, toWorld.y, 1e-4);
  qvcrdTransformPoint(root, &toWorld, c, &fromRoot);
  EXPECT_NEAR(fromRoot.x, in.x, 1e-4);
  EXPECT_NEAR(fromRoot.y, in.y, 1e-4);
  EXPECT_NEAR(fromRoot.z, in.z, 1e-4);
  VEC3 dirBack;
  qvcrdTransformVector(root, &dirWorld, c, &dirBack);
  EXPECT_NEAR(dirBack.x, in.x, 1e-4);
  EXPECT_NEAR(dirBack.y, in.y, 1e-4);
}

TEST_F(Frames, WorldMatrixSetThroughTheParent) {
  qvcrdSetWorldMatrix(c, nullptr);  // identity in world space, whatever the parents
  expectMat(*qvcrdGetWorldMatrix(c), *qvMtxGetIdentity(), 1e-5f);
  MAT34 m;
  qvMtxMakeTranslation(&m, 1, 2, 3);
  qvMtxRotateLocalZ(&m, 0x0700);
  qvcrdSetWorldMatrix(c, &m);
  expectMat(*qvcrdGetWorldMatrix(c), m, 1e-4f);
  qvcrdSetLocalMatrix(c, nullptr);
  expectMat(c->local, *qvMtxGetIdentity(), 0);
  EXPECT_EQ(qvcrdGetLocalMatrix(c), &c->local);
}

TEST_F(Frames, DestroyTakesTheSubtree) {
  CRD* d = crdCreate(c);
  crdCreate(d);
  crdCreate(c);
  EXPECT_EQ(qvscnGetNumCrds(scene), 7);
  qvcrdDestroy(b);
  EXPECT_EQ(qvscnGetNumCrds(scene), 2);
  EXPECT_EQ(a->child, nullptr);
  // The freed slots come back in use and cleared.
  CRD* e = crdCreate(a);
  EXPECT_EQ(e->child, nullptr);
  EXPECT_EQ(e->parent, a);
  expectMat(e->local, *qvMtxGetIdentity(), 0);
}

using FramesDeathTest = Frames;

TEST_F(FramesDeathTest, DestroyWithReferencesIsFatal) {
  c->int_refs = 1;
  EXPECT_EXIT(qvcrdDestroy(c), testing::ExitedWithCode(255), "qvscene/crd.cpp.*qvcrdDestroy\\(\\) - int_refs > 0!");
  c->int_refs = 0;
  c->ext_refs = 2;
  EXPECT_EXIT(qvcrdDestroy(c), testing::ExitedWithCode(255), "qvcrdDestroy\\(\\) - ext_refs > 0!");
  // A descendant's reference is caught when the recursion reaches it.
  EXPECT_EXIT(qvcrdDestroy(a), testing::ExitedWithCode(255), "ext_refs > 0!");
  c->ext_refs = 0;
}

TEST_F(FramesDeathTest, BadAxesAndDoubleDestroyAreFatal) {
  float out[4];
  VEC3 dir = {1, 0, 0};
  EXPECT_EXIT(qvcrdGetAxis(c, nullptr, out, 'w'), testing::ExitedWithCode(255),
              "qvcrdGetAxis\\(\\) - Invalid axis specified!");
  EXPECT_EXIT(qvcrdGetAxis(c, c, out, 'X'), testing::ExitedWithCode(255), "Invalid axis specified!");
  EXPECT_EXIT(qvcrdAlignAxis(c, b, &dir, 'q'), testing::ExitedWithCode(255),
              "qvcrdAlignAxis\\(\\) - Invalid axis specified!");
  EXPECT_EXIT(crdCreate(nullptr), testing::ExitedWithCode(255), "crdCreate\\(\\) - no parent frame!");
  EXPECT_EXIT(
      {
        CRD* d = crdCreate(c);
        qvcrdDestroy(d);
        qvcrdDestroy(d);
      },
      testing::ExitedWithCode(255), "frame is not in use!");
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(FramesDeathTest, ReadingADestroyedFrameIsReported) {
  // The slot stays in the scene's pool, yet a stale pointer's read is caught.
  EXPECT_DEATH(
      {
        CRD* stale = c;
        qvcrdDestroy(b);
        qvcrdGetWorldMatrix(stale);
      },
      "use-after-poison");
}
#endif
}  // namespace
