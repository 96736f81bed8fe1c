// Two-sided grid meshes: counts, layout of vertices, corners and strips, the material's
// references, refused sizes, and drawing one on a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;

namespace {

class FxGridTest : public FxDeviceTest {
 protected:
  MATERIAL mat = nullptr;
  void SetUp() override {
    FxDeviceTest::SetUp();
    MATDESCRIPTION d{"flag", 0, 0, 0};
    ASSERT_EQ(qvmatCreate(&d, &mat), 1) << qvmatInterpretErrorCode();
  }
  void TearDown() override {
    qvmatRelease(mat);
    FxDeviceTest::TearDown();
  }
};

// Twice the signed area of a triangle projected on the xz plane, seen from +y.
float areaFromAbove(const MUFVEC4& a, const MUFVEC4& b, const MUFVEC4& c) {
  return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

}  // namespace

TEST_F(FxGridTest, GridCountsAndLayout) {
  struct Case {
    int nx, nz;
    int verts, recs, strips, trianglesPerStrip, points;
  };
  for (const Case c : {Case{2, 2, 4, 8, 2, 2, 4}, Case{4, 3, 12, 24, 4, 6, 24}}) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.nz));
    const FXGRIDDESC desc{6.0f, 4.0f, c.nx, c.nz, "flag", 2.0f, 3.0f};
    MUF* m = fxModelCreateGrid(&desc);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mufGetNumVerts(m), c.verts);
    MUFGROUP* g = mufGetGroup(m, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(mufGetGroup(m, 1), nullptr);
    EXPECT_EQ(g->material, mat);
    EXPECT_EQ(mufGetNumVertRecs(g), c.recs);
    EXPECT_EQ(mufGetNumStrips(g), c.strips);
    EXPECT_EQ(static_cast<int>(g->points.size()), c.points);
    EXPECT_EQ(g->index_count, 3 * c.points) << "built ready to draw";

    // Corners: first and last vertex, and a record on each side with its texture coordinates.
    const MUFVEC4* first = mufGetVert(m, 0);
    const MUFVEC4* last = mufGetVert(m, c.verts - 1);
    EXPECT_EQ(first->x, -3.0f);
    EXPECT_EQ(first->y, 0.0f);
    EXPECT_EQ(first->z, -2.0f);
    EXPECT_EQ(last->x, 3.0f);
    EXPECT_EQ(last->z, 2.0f);
    EXPECT_EQ(mufGetVert(m, 1)->x, -3.0f + 6.0f / static_cast<float>(c.nx - 1));
    EXPECT_EQ(mufGetVert(m, c.nx)->z, -2.0f + 4.0f / static_cast<float>(c.nz - 1)) << "row by row";
    const float lo[3] = {-3, 0, -2}, hi[3] = {3, 0, 2};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(mufGetBoxMin(m)[k], lo[k]);
      EXPECT_EQ(mufGetBoxMax(m)[k], hi[k]);
    }
    for (int r = 0; r < c.recs; ++r) {
      const MUFVERTREC* rec = mufGetVertRec(g, r);
      const int shared = r % c.verts;
      EXPECT_EQ(rec->vert_index, static_cast<uint32_t>(shared));
      EXPECT_EQ(rec->normal.y, r < c.verts ? 1.0f : -1.0f) << r;
      EXPECT_FLOAT_EQ(rec->u, static_cast<float>(shared % c.nx) / static_cast<float>(c.nx - 1) * 2.0f);
      EXPECT_FLOAT_EQ(rec->v, static_cast<float>(shared / c.nx) / static_cast<float>(c.nz - 1) * 3.0f);
    }

    // Each side's strips use only that side's records and points, every point once, and their
    // triangles cover the whole grid without overlap, facing their side.
    for (int side = 0; side < 2; ++side) {
      float covered = 0.0f;
      std::vector<int> pointUses(static_cast<size_t>(c.points), 0);
      for (int s = side * c.strips / 2; s < (side + 1) * c.strips / 2; ++s) {
        const uint32_t *points = nullptr, *recs = nullptr;
        ASSERT_EQ(mufGetStrip(g, s, &points, &recs), c.trianglesPerStrip);
        for (int t = 0; t < c.trianglesPerStrip; ++t) {
          ASSERT_LT(points[t], static_cast<uint32_t>(c.points));
          ++pointUses[points[t]];
          EXPECT_EQ(static_cast<int>(points[t]) / (c.points / 2), side);
          EXPECT_EQ(g->points[points[t]].y, side == 0 ? 1.0f : -1.0f);
        }
        for (int k = 0; k < c.trianglesPerStrip + 2; ++k) EXPECT_EQ(static_cast<int>(recs[k]) / c.verts, side);
      }
      for (int p = 0; p < c.points; ++p) EXPECT_EQ(pointUses[static_cast<size_t>(p)], p / (c.points / 2) == side) << p;
      for (int t = side * c.points / 2; t < (side + 1) * c.points / 2; ++t) {
        const MUFVEC4& a = m->verts[g->vert_recs[g->indices[static_cast<size_t>(3 * t)]].vert_index];
        const MUFVEC4& b = m->verts[g->vert_recs[g->indices[static_cast<size_t>(3 * t + 1)]].vert_index];
        const MUFVEC4& cc = m->verts[g->vert_recs[g->indices[static_cast<size_t>(3 * t + 2)]].vert_index];
        const float area = areaFromAbove(a, b, cc);
        EXPECT_NE(area, 0.0f) << "triangle " << t;
        covered += std::fabs(area) / 2;
        EXPECT_EQ(area > 0, side == 0) << "triangle " << t << " faces its side";
      }
      EXPECT_FLOAT_EQ(covered, 24.0f);
    }

    // The group holds one reference to the material, given back with the mesh.
    EXPECT_EQ(mat->refs, 2u);
    mufDestroy(m);
    EXPECT_EQ(mat->refs, 1u);
  }
}

TEST_F(FxGridTest, SizesAMeshCannotHoldGiveNullAndAMissingMaterialIsFatal) {
  for (const auto& n : {std::pair{1, 4}, std::pair{4, 1}, std::pair{0, 0}, std::pair{-4, -4}, std::pair{256, 256},
                        std::pair{75, 75}}) {
    const FXGRIDDESC desc{1, 1, n.first, n.second, "flag", 1, 1};
    EXPECT_EQ(fxModelCreateGrid(&desc), nullptr) << n.first << " x " << n.second;
  }
  const FXGRIDDESC largest{1, 1, 74, 74, "flag", 1, 1};  // 4 * 73 * 73 triangles of 3 indices fit 16 bits
  MUF* m = fxModelCreateGrid(&largest);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mufGetGroup(m, 0)->index_count, 12 * 73 * 73);
  mufDestroy(m);
  EXPECT_EQ(mat->refs, 1u);

  const FXGRIDDESC missing{1, 1, 4, 4, "nosuchmat", 1, 1};
  testing::internal::CaptureStderr();
  std::string fatal;
  try {
    fxModelCreateGrid(&missing);
  } catch (const FatalError& e) {
    qvFatalRecover();
    fatal = e.what();
  }
  const std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_NE(fatal.find("Failed to add material reference"), std::string::npos) << fatal;
  EXPECT_NE(traced.find("Failed to load material nosuchmat"), std::string::npos) << traced;
}

TEST_F(FxGridTest, RenderMufDrawsOnTheFramesMatrix) {
  const FXGRIDDESC desc{2, 2, 3, 3, "flag", 1, 1};
  MUF* m = fxModelCreateGrid(&desc);
  ASSERT_NE(m, nullptr);
  SCENE* scene = qvscnCreate();
  CRD* crd = crdCreate(qvscnGetRootCrd(scene));
  d3dEndScene();
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  const VEC3 ahead{0, 0, 50}, behind{0, 0, -50};
  qvcrdSetPosition(crd, nullptr, &ahead);
  plgfxRecClear();
  EXPECT_EQ(fxRenderMuf(crd, m), 1);
  EXPECT_EQ(rndrGetModelMatrix()->t.z, 50.0f);
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1);
  qvcrdSetPosition(crd, nullptr, &behind);
  EXPECT_EQ(fxRenderMuf(crd, m), 0) << "culled behind the camera";
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  ASSERT_EQ(d3dBeginScene(), 1);
  qvscnDestroy(scene);
  mufDestroy(m);
}
