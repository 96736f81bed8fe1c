// 3 by 4 matrices: products and their aliasing, inverse, axis-angle, turns, alignment, angles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvmath/qvmath.h"

namespace {
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(const VEC3& a) { return std::sqrt(dot(a, a)); }

void expectNear(const MAT34& a, const MAT34& b, float eps) {
  const float* pa = &a.x.x;
  const float* pb = &b.x.x;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

// A matrix with a turn, a scale and a translation in it.
MAT34 sample() {
  MAT34 m;
  qvMtxMakeTranslation(&m, 5, -3, 2);
  qvMtxRotateY(&m, 0x1800);
  qvMtxRotateX(&m, -0x0900);
  qvMtxScaleLocal(&m, 2, 1, 0.5f);
  return m;
}

VEC3 through(const VEC3& p, const MAT34& m) {
  VEC3 r;
  qvVecTransform(&r, &p, &m);
  return r;
}

TEST(Mtx, ProductAppliesTheLeftMatrixFirst) {
  const MAT34 a = sample();
  MAT34 b;
  qvMtxMakeTranslation(&b, 1, 2, 3);
  qvMtxRotateLocalZ(&b, 0x2345);
  MAT34 ab;
  qvMtxMultiply(&ab, &a, &b);
  const VEC3 p = {0.7f, -1.1f, 4};
  const VEC3 viaProduct = through(p, ab), stepwise = through(through(p, a), b);
  EXPECT_NEAR(viaProduct.x, stepwise.x, 1e-4);
  EXPECT_NEAR(viaProduct.y, stepwise.y, 1e-4);
  EXPECT_NEAR(viaProduct.z, stepwise.z, 1e-4);

  // The safe product may write over either input.
  MAT34 outA = a, outB = b;
  qvMtxMultiplySafe(&outA, &outA, &b);
  qvMtxMultiplySafe(&outB, &a, &outB);
  expectNear(outA, ab, 0);
  expectNear(outB, ab, 0);

  // The 3x3 product keeps out's own translation and also aliases.
  MAT34 r = a;
  qvMtxMultiply3x3(&r, &r, &b);
  EXPECT_EQ(r.t.x, a.t.x);
  EXPECT_EQ(r.x.y, ab.x.y);
}

TEST(Mtx, InvertInPlace) {
  const MAT34 m = sample();
  MAT34 inv = m;
  qvMtxInvert(&inv, &inv);
  MAT34 product;
  qvMtxMultiply(&product, &m, &inv);
  expectNear(product, *qvMtxGetIdentity(), 1e-5f);
  qvMtxMultiply(&product, &inv, &m);
  expectNear(product, *qvMtxGetIdentity(), 1e-5f);
}

TEST(Mtx, AxisAngle) {
  MAT34 m;
  const VEC3 y = {0, 1, 0};
  qvMtxFromAxisAngle(&m, 0x10000, &y);  // half angle 0x8000: w = -1, s = 0
  expectNear(m, *qvMtxGetIdentity(), 0);

  // About Y by a quarter turn matches the parent turn of the identity.
  MAT34 ref;
  qvMtxIdentity(&ref);
  qvMtxRotateY(&ref, 0x4000);
  qvMtxFromAxisAngle(&m, 0x4000, &y);
  expectNear(m, ref, 1e-6f);

  const VEC3 axis = {0.48f, 0.6f, 0.64f};  // unit length
  qvMtxFromAxisAngle(&m, 0x3000, &axis);
  const VEC3 onAxis = through(axis, m);
  EXPECT_NEAR(onAxis.x, axis.x, 1e-6);
  EXPECT_NEAR(onAxis.z, axis.z, 1e-6);
  EXPECT_NEAR(len(m.x), 1, 1e-6);
  EXPECT_NEAR(dot(m.x, m.y), 0, 1e-6);
}

TEST(Mtx, ParentAndLocalOperations) {
  MAT34 m = sample();
  const MAT34 before = m;
  qvMtxScaleX(&m, 2);
  EXPECT_EQ(m.t.x, before.t.x * 2);  // the parent scale moves the translation too
  EXPECT_EQ(m.y.x, before.y.x * 2);
  EXPECT_EQ(m.y.y, before.y.y);
  m = before;
  qvMtxScaleLocal(&m, 3, 3, 3);
  EXPECT_EQ(m.t.x, before.t.x);
  EXPECT_EQ(m.z.y, before.z.y * 3);

  // A local move goes along the axes; a parent move adds to t.
  MAT34 r;
  qvMtxIdentity(&r);
  qvMtxRotateLocalZ(&r, 0x4000);  // X' = Y, Y' = -X
  EXPECT_NEAR(r.x.y, 1, 0);
  EXPECT_NEAR(r.y.x, -1, 0);
  qvMtxTranslateLocal(&r, 2, 0, 0);
  EXPECT_EQ(r.t.y, 2);
  qvMtxTranslate(&r, 1, 1, 1);
  qvMtxTranslateZ(&r, 5);
  EXPECT_EQ(r.t.x, 1);
  EXPECT_EQ(r.t.z, 6);

  // A local turn keeps t; a parent turn carries it.
  m = before;
  qvMtxRotateLocalX(&m, 0x1111);
  qvMtxRotateLocalY(&m, 0x2222);
  EXPECT_EQ(m.t.x, before.t.x);
  MAT34 turned = before;
  qvMtxRotateLocalX(&turned, 0x1111);
  EXPECT_EQ(turned.x.x, before.x.x);  // the axis turned about stays
  EXPECT_EQ(turned.x.z, before.x.z);
  qvMtxIdentity(&r);
  r.t = {0, 0, 1};
  qvMtxRotateX(&r, 0x4000);
  EXPECT_NEAR(r.t.y, -1, 0);  // +Y toward +Z, so +Z toward -Y
}

TEST(Mtx, AlignmentKeepsLengthsAndAppliesTheCloseNeighbourRule) {
  struct Case {
    void (*align)(MAT34*, const VEC3*);
    int axis;             // 0 x, 1 y, 2 z
    VEC3 scale;           // lengths of the axis rows before
    VEC3 dir;
    int rebuiltFirst;     // the axis whose cross product must not use the close neighbour
    int untouchedOld;     // the old row the first rebuilt axis is perpendicular to
  } cases[] = {
      // X close to Y: Y = Z x X first, so the new Y is perpendicular to the old Z.
      {qvMtxAlignX, 0, {1, 1, 1}, {0.3f, 0.9f, 0.3f}, 1, 2},
      // X far from Y: Z = X x Y first, perpendicular to the old Y.
      {qvMtxAlignX, 0, {1, 1, 1}, {0.6f, 0.3f, 0.74f}, 2, 1},
      // The test uses the rows as stored: a long X makes a 0.5 cosine count as close.
      {qvMtxAlignX, 0, {2, 1, 1}, {0.6f, 0.5f, 0.62f}, 1, 2},
      // Y close to Z: Z = X x Y first; far: X = Y x Z first.
      {qvMtxAlignY, 1, {1, 1, 1}, {0.2f, 0.3f, 0.93f}, 2, 0},
      {qvMtxAlignY, 1, {1, 2, 1}, {0.6f, 0.7f, 0.2f}, 0, 2},
      // Z along the old Y: Y = Z x X first, so the matrix stays regular.
      {qvMtxAlignZ, 2, {1, 1, 1}, {0, 1, 0}, 1, 0},
      {qvMtxAlignZ, 2, {1, 1, 4}, {0.3f, 0.2f, 0.9f}, 0, 1},
  };
  for (const Case& c : cases) {
    MAT34 m;
    qvMtxIdentity(&m);
    qvMtxScaleLocal(&m, c.scale.x, c.scale.y, c.scale.z);
    m.t = {7, 8, 9};
    const MAT34 old = m;
    c.align(&m, &c.dir);
    const VEC3* rows[3] = {&m.x, &m.y, &m.z};
    const VEC3* oldRows[3] = {&old.x, &old.y, &old.z};
    const float lengths[3] = {c.scale.x, c.scale.y, c.scale.z};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(len(*rows[i]), lengths[i], lengths[i] * 2e-3f) << "axis " << i;
      for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(dot(*rows[i], *rows[j]), 0, 1e-5f) << i << j;
    }
    const float k = lengths[c.axis] / len(c.dir);
    EXPECT_NEAR(rows[c.axis]->x, c.dir.x * k, 2e-3f);
    EXPECT_NEAR(rows[c.axis]->y, c.dir.y * k, 2e-3f);
    EXPECT_NEAR(rows[c.axis]->z, c.dir.z * k, 2e-3f);
    EXPECT_NEAR(dot(*rows[c.rebuiltFirst], *oldRows[c.untouchedOld]), 0, 1e-6f) << "first rebuilt " << c.rebuiltFirst;
    EXPECT_EQ(m.t.x, 7);
    EXPECT_EQ(m.t.z, 9);
  }
}

// The identity turned about the parent Z, then X, then Y axes.
MAT34 fromAngles(int32_t z, int32_t x, int32_t y) {
  MAT34 m;
  qvMtxIdentity(&m);
  qvVecRotateZ(&m.x, &m.x, z);
  qvVecRotateZ(&m.y, &m.y, z);
  qvVecRotateZ(&m.z, &m.z, z);
  qvMtxRotateX(&m, x);
  qvMtxRotateY(&m, y);
  return m;
}

TEST(Mtx, ToAnglesRoundTrips) {
  int32_t z = 1, x = 1, y = 1;
  qvMtxToAngles(qvMtxGetIdentity(), &z, &x, &y);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  MAT34 m;
  qvMtxIdentity(&m);
  qvMtxRotateY(&m, 0x2000);
  qvMtxToAngles(&m, &z, &x, &y);
  EXPECT_EQ(y, 0x2000);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);

  struct Case {
    int32_t z, x, y;
  } cases[] = {
      {0x1000, 0, 0},     {0, 0x1000, 0},         {0, -0x3000, 0},  {0x1234, 0x0567, -0x2345},
      {-0x7000, 0x3F00, 0x7FF0}, {0x8000, 0, 0x4000}, {100, -200, 300},
  };
  for (const Case& c : cases) {
    const MAT34 built = fromAngles(c.z, c.x, c.y);
    qvMtxToAngles(&built, &z, &x, &y);
    EXPECT_GE(y, -32768);
    EXPECT_LE(y, 32768);
    // Same rotation part (angles may come back as their 65536 aliases, within a unit).
    expectNear(fromAngles(z, x, y), built, 1e-3f);
    EXPECT_LE(std::abs(static_cast<int16_t>(x - c.x)), 1) << c.x;
  }
}
}  // namespace
