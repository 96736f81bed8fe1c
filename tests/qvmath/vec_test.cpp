// Float and double vectors: aliasing, lengths through the two square roots, rotations, transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmath/qvmath.h"

namespace {
// Checks the float and double vector routines against component values worked out by hand,
// sometimes with the output placed over an input. The helper compares each component with a
// tolerance that defaults to zero, so a call without the last argument demands equality. The float
// length goes through the table root, so expectations are built from the returned length or from
// qvSqrtFast, while the exact and double forms are held to true roots. Rotations are run through
// both the float and the double routine and must agree closely.
void expectVec(const VEC3& v, float x, float y, float z, float eps = 0.0f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(Vec, SumsProductsAndCrossInPlace) {
  const VEC3 a = {1, 2, 3}, b = {-4, 5, 0.5f};
  VEC3 out;
  qvVecAdd(&out, &a, &b);
  expectVec(out, -3, 7, 3.5f);
  qvVecScale(&out, &a, -2);
  expectVec(out, -2, -4, -6);
  VEC3 acc = a;
  // The scaled vector is added to what acc already holds: (1, 2, 3) + 2 × (-4, 5, 0.5) = (-7, 12,
  // 4).
  qvVecAddScaled(&acc, &b, 2);
  expectVec(acc, -7, 12, 4);

  VEC3 separate;
  qvVecCross(&separate, &a, &b);
  // Works out to (-14, -12.5, 13). The two aliased calls below must give the same, so the routine
  // has to read its inputs before it writes any component they share.
  expectVec(separate, 2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4);
  VEC3 inA = a, inB = b;
  qvVecCross(&inA, &inA, &b);  // out = a
  qvVecCross(&inB, &a, &inB);  // out = b
  expectVec(inA, separate.x, separate.y, separate.z);
  expectVec(inB, separate.x, separate.y, separate.z);
}

TEST(Vec, NormaliseUsesTheTableRootAndExactUsesTheExactOne) {
  const VEC3 v = {3, 4, 0};
  VEC3 out;
  const float len = qvVecNormalise(&out, &v);
  EXPECT_EQ(len, qvSqrtFast(25.0f));
  EXPECT_NEAR(len, 5.0f, 5.0f / 2048);
  // The expectation multiplies by the reciprocal of the returned length. Writing 3 / len instead
  // could round differently and miss the zero tolerance.
  expectVec(out, 3 * (1.0f / len), 4 * (1.0f / len), 0);
  expectVec(out, 0.6f, 0.8f, 0, 1e-3f);

  // A length where the table root and the exact root differ.
  const VEC3 w = {1, 1, 1.1f};
  const float sq = 1 + 1 + 1.1f * 1.1f;
  EXPECT_EQ(qvVecLength(&w), qvSqrtFast(sq));
  // Guards the choice of input: if the two roots agreed here, the checks below could not tell the
  // exact routine from the table one.
  EXPECT_NE(qvVecLength(&w), std::sqrt(sq));
  VEC3 exact = w;
  const float root = std::sqrt(sq);
  EXPECT_EQ(qvVecNormaliseExact(&exact, &exact), root);
  EXPECT_EQ(exact.x, 1 / root);
  EXPECT_EQ(exact.z, 1.1f / root);

  DVEC3 d = {3, 4, 12}, dn;
  EXPECT_EQ(qvDVecLength(&d), 13.0);
  EXPECT_EQ(qvDVecNormalise(&dn, &d), 13.0);
  EXPECT_EQ(dn.x, 3.0 / 13);
  EXPECT_EQ(dn.z, 12.0 / 13);
}

TEST(Vec, RotationsFollowTheRightHandRuleAndAlias) {
  struct Case {
    void (*rot)(VEC3*, const VEC3*, ANGLE16);
    void (*drot)(DVEC3*, const DVEC3*, ANGLE16);
    VEC3 in, out;
  } cases[] = {
      {qvVecRotateZ, qvDVecRotateZ, {1, 0, 0}, {0, 1, 0}},  // +X toward +Y
      {qvVecRotateX, qvDVecRotateX, {0, 1, 0}, {0, 0, 1}},  // +Y toward +Z
      {qvVecRotateY, qvDVecRotateY, {0, 0, 1}, {1, 0, 0}},  // +Z toward +X
      {qvVecRotateZ, qvDVecRotateZ, {0, 0, 7}, {0, 0, 7}},
  };
  for (const Case& c : cases) {
    VEC3 out;
    c.rot(&out, &c.in, 0x4000);
    // Zero tolerance here means that the sine and cosine of 0x4000 must be exactly 1 and 0.
    expectVec(out, c.out.x, c.out.y, c.out.z);
    // An odd angle, into another vector and in place, in float and in double.
    const VEC3 v = {0.3f, -1.7f, 2.2f};
    VEC3 sep, same = v;
    c.rot(&sep, &v, 0x1234);
    c.rot(&same, &same, 0x1234);
    expectVec(same, sep.x, sep.y, sep.z);
    DVEC3 dv, dout;
    qvVecToDVec(&dv, &v);
    c.drot(&dout, &dv, 0x1234);
    EXPECT_NEAR(dout.x, sep.x, 1e-6);
    EXPECT_NEAR(dout.y, sep.y, 1e-6);
    EXPECT_NEAR(dout.z, sep.z, 1e-6);
  }
  const DVEC3 d = {1, 2, 3};
  DVEC3 r;
  qvDVecRotateZ(&r, &d, 0x1000);
  const double c = qvCos(0x1000), s = qvSin(0x1000);
  EXPECT_EQ(r.x, 1 * c - 2 * s);
  EXPECT_EQ(r.y, 1 * s + 2 * c);
}

TEST(Vec, TransformAndInverseRotation) {
  MAT34 m = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}, {10, 20, 30}};
  const VEC3 p = {1, 2, 3};
  EXPECT_EQ(qvVecTransformX(&p, &m), -2 + 10);
  EXPECT_EQ(qvVecTransformY(&p, &m), 1 + 20);
  EXPECT_EQ(qvVecTransformZ(&p, &m), 6 + 30);
  VEC3 q = p;
  // 1 × (0, 1, 0) + 2 × (-1, 0, 0) + 3 × (0, 0, 2) + (10, 20, 30) = (8, 21, 36).
  qvVecTransform(&q, &q, &m);
  expectVec(q, 8, 21, 36);
  VEC3 back;
  qvVecInvRotate(&back, &p, &m);  // dot products with the axis rows
  // The translation plays no part and the scale is not divided out: the Z row of length 2 turns 3
  // into 6, not 1.5. It undoes a matrix only when the rows have unit length.
  expectVec(back, 2, -1, 6);
}

TEST(Vec, DoubleSumsAndNarrowing) {
  const DVEC3 a = {1e10, 0.5, -2}, b = {1, 1, 1};
  DVEC3 s, d, k;
  qvDVecAdd(&s, &a, &b);
  qvDVecSub(&d, &a, &b);
  qvDVecScale(&k, &a, 2);
  EXPECT_EQ(s.x, 1e10 + 1);
  EXPECT_EQ(d.z, -3);
  EXPECT_EQ(k.y, 1.0);
  VEC3 f;
  qvDVecToVec(&f, &s);
  // Near 1e10 neighbouring floats are 1024 apart, so the added 1, which the double sum keeps, is
  // lost in the narrowing.
  EXPECT_EQ(f.x, static_cast<float>(1e10 + 1));
  EXPECT_EQ(f.y, 1.5f);
}
}  // namespace
