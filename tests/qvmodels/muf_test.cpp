// Editable meshes: building with the add operations and their limits, winding by facing points,
// the file written and read back, malformed files refused, bounds, and drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvmodels/qvrender.h"
#include "tests/qvmodels/model_fixture.h"
#include "tests/support/le_bytes.h"

using modeltest::ModelTest;

using lebytes::put32;

namespace {

// A unit square in the y = 0 plane as one strip of two triangles: the first faces its point
// (0, -1, 0); the second's point (1, 0, 0) is perpendicular to it, so it is written reversed.
MUF* square(MATERIAL mat, int stripCapacity = 1) {
  // lo and hi already match the four corners added below. The fourth component is 1 for positions
  // and 0 for the facing points and normals.
  const float lo[4] = {0, 0, 0, 1}, hi[4] = {1, 0, 1, 1};
  MUF* m = mufCreate(lo, hi, 4, 1);
  const float v[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
  for (const auto& p : v) mufAddVertex(m, p);
  // The sizes asked for are exactly what is filled in here, 2 points and 4 vertex records, so a
  // later add of either is refused. Only the strips can have room left, through stripCapacity.
  const int g = mufAddGroup(m, mat, 2, 4, stripCapacity, 0);
  const float facing[2][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}};
  for (const auto& p : facing) mufAddPoint(m, g, p);
  const float up[4] = {0, 1, 0, 0};
  // Record i names vertex i and takes its x and z as texture coordinates, so record 3 carries u =
  // 1, which the read-back test relies on.
  for (int i = 0; i < 4; ++i) {
    const float uv[2] = {v[i][0], v[i][2]};
    mufAddVertRec(m, g, i, up, uv);
  }
  // A strip of n triangles takes n points, one per triangle, and n + 2 records: here 2 and 4.
  const int points[2] = {0, 1}, recs[4] = {0, 1, 2, 3};
  mufAddStrip(m, g, 2, points, recs);
  return m;
}

}  // namespace

// Builds the square, writes it, destroys it and loads it again, expecting the same indices both
// times. The first triangle 0, 1, 2 has the normal (0, -1, 0), the same as its point, and keeps
// its order; the second would be 1, 2, 3 and comes out as 3, 2, 1.
TEST_F(ModelTest, MufStripsAreWoundByTheirFacingPointsAndReadBackFromTheFile) {
  MATERIAL mat = texturedMaterial("cloth");
  MUF* m = square(mat);
  MUFGROUP* g = mufGetGroup(m, 0);
  mufValidateVB(m, g);
  EXPECT_EQ(g->index_count, 6);
  EXPECT_EQ(g->indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
  ASSERT_NE(g->vb, nullptr);
  EXPECT_EQ(qvvbGetFVF(g->vb) & 0xF10u, 0x110u);  // normals and one coordinate set
  putFile("cloth.muf", mufWrite(m));
  mufDestroy(m);

  MUF* back = mufLoad("cloth.muf");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(mufGetNumVerts(back), 4);
  MUFGROUP* bg = mufGetGroup(back, 0);
  ASSERT_NE(bg, nullptr);
  // The test still holds its own reference to mat, so the material found for the loaded group must
  // be that same handle.
  EXPECT_EQ(bg->material, mat);
  // No mufValidateVB call is made on the loaded mesh: mufLoad has to leave the indices ready.
  EXPECT_EQ(bg->indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(mufGetVertRec(bg, 3)->vert_index, 3u);
  EXPECT_EQ(mufGetVertRec(bg, 3)->u, 1.0f);
  // The box is the vertices' and the sphere holds them all.
  EXPECT_EQ(mufGetBoxMax(back)[2], 1.0f);
  // From the centre (0.5, 0, 0.5) to a corner the squared distance is 0.25 + 0.25 = 0.5.
  EXPECT_GE(back->sphere[3], 0.5f);
  mufDestroy(back);
  qvmatRelease(mat);
}

TEST_F(ModelTest, MufStripListGrowsAndCapacitiesHold) {
  MATERIAL mat = plainMaterial("flag");
  const float lo[4] = {0, 0, 0, 1}, hi[4] = {0, 0, 0, 1};
  // Vertex capacities run from 1 to 65535, in keeping with the 16-bit indices, and at least one
  // group is needed. Outside that range mufCreate returns null, while the add calls end the
  // process.
  EXPECT_EQ(mufCreate(lo, hi, 65536, 1), nullptr);
  EXPECT_EQ(mufCreate(lo, hi, 4, 0), nullptr);
  EXPECT_EQ(mufCreate(lo, hi, 0, 1), nullptr);
  MUF* m = square(mat, 3);
  const int points[1] = {1}, recs[3] = {1, 2, 3};
  // Past the list's first capacity of 2 * 3 + 3 words: it grows and the first strip stays.
  EXPECT_EQ(mufAddStrip(m, 0, 1, points, recs), 1);
  // A strip takes one word for its triangle count, then its points and records. The first uses 1 +
  // 2 + 4 = 7 of the 9 words, and each further one 1 + 1 + 3 = 5, so the list needs 12 and then
  // 17.
  EXPECT_EQ(mufAddStrip(m, 0, 1, points, recs), 2);
  MUFGROUP* g = mufGetGroup(m, 0);
  EXPECT_GT(g->strip_list_capacity, 9);
  // The pointers lead into the strip list, so they are fetched only after the adds that make it
  // grow.
  const uint32_t *p = nullptr, *r = nullptr;
  ASSERT_EQ(mufGetStrip(g, 0, &p, &r), 2);
  EXPECT_EQ(p[1], 1u);
  EXPECT_EQ(r[3], 3u);
  // Three strips are numbered 0 to 2, so 3 is the first index that gives -1.
  EXPECT_EQ(mufGetStrip(g, 3, nullptr, nullptr), -1);
  mufValidateVB(m, g);
  // 2 + 1 + 1 triangles of three indices each.
  EXPECT_EQ(g->index_count, 12);

  // Every add past what was asked for is refused before it writes.
  const float v[4] = {0, 0, 0, 1}, n[4] = {0, 1, 0, 0}, uv[2] = {0, 0};
  // EXPECT_EXIT runs its statement in a child process, so m stays as it was here and each check
  // starts from the same full mesh.
  EXPECT_EXIT(mufAddVertex(m, v), testing::ExitedWithCode(255), "holds its 4 vertices");
  EXPECT_EXIT(mufAddGroup(m, mat, 1, 1, 1, 0), testing::ExitedWithCode(255), "holds its 1 groups");
  EXPECT_EXIT(mufAddPoint(m, 0, v), testing::ExitedWithCode(255), "holds its 2 points");
  EXPECT_EXIT(mufAddVertRec(m, 0, 0, n, uv), testing::ExitedWithCode(255), "holds its 4 vertex records");
  EXPECT_EXIT(mufAddStrip(m, 0, 1, points, recs), testing::ExitedWithCode(255), "holds its 3 strips");
  EXPECT_EXIT(mufAddPoint(m, 1, v), testing::ExitedWithCode(255), "no group 1");
  mufDestroy(m);

  // This mesh has capacity but no contents: indices are checked against what has been added, not
  // against the room asked for.
  MUF* e = mufCreate(lo, hi, 4, 1);
  const int g2 = mufAddGroup(e, mat, 1, 1, 1, 0);
  const int bad[3] = {0, 0, 9};
  EXPECT_EXIT(mufAddVertRec(e, g2, 0, n, uv), testing::ExitedWithCode(255), "no vertex 0");
  EXPECT_EXIT(mufAddStrip(e, g2, 1, bad, bad), testing::ExitedWithCode(255), "no point 0");
  // A mesh without vertices keeps its box.
  const float box[4] = {-2, -3, -4, 1};
  // The box is overwritten by hand, so the -3 below can only survive if mufCalcBounds leaves it
  // alone.
  memcpy(e->box_min, box, sizeof box);
  mufCalcBounds(e, 0);
  EXPECT_EQ(mufGetBoxMin(e)[1], -3.0f);
  mufValidateVB(e, mufGetGroup(e, 0));
  EXPECT_EQ(mufGetGroup(e, 0)->vb, nullptr);
  mufDestroy(e);
  qvmatRelease(mat);
}

// The offsets of the square's file: the header after the banner, the group header after the
// four vertices, then two points, four records, the strip (n, m, two points, four records), its
// table entry and the material name.
TEST(MufFile, MalformedFilesAreRefused) {
  // The mesh is filled by hand with every capacity equal to its count, so raising a count by one
  // in the file is enough to break a limit.
  MUF m{};
  m.vert_capacity = 4, m.group_capacity = 1;
  m.verts = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
  auto g = std::make_unique<MUFGROUP>();
  g->points = {{0, -1, 0, 0}, {1, 0, 0, 0}};
  for (uint32_t i = 0; i < 4; ++i) g->vert_recs.push_back({i, {0, 1, 0, 0}, 0, 0});
  g->strip_list = {2, 0, 1, 0, 1, 2, 3};
  g->strip_table = {0};
  g->point_capacity = 2, g->vert_rec_capacity = 4, g->strip_list_capacity = 7, g->strip_capacity = 1;
  strcpy(g->material_name, "flag");
  m.groups.push_back(std::move(g));
  const std::vector<uint8_t> good = mufWrite(&m);
  // Worked out, grp is 28 + 56 + 64 = 148, counts 172, recs 256, strip 400 and table 432.
  const size_t hdr = 28, grp = hdr + 56 + 4 * 16, counts = grp + 24, recs = grp + 76 + 2 * 16;
  const size_t strip = recs + 4 * 36, table = strip + 8 + 6 * 4;
  // The total of 452 bytes confirms the layout before any offset is used to damage the file.
  ASSERT_EQ(good.size(), table + 4 + 16);
  MUF ok;
  ASSERT_EQ(mufParse(good.data(), good.size(), &ok), MUFPARSE_OK);
  EXPECT_EQ(ok.groups[0]->strip_list, m.groups[0]->strip_list);
  EXPECT_STREQ(ok.groups[0]->material_name, "flag");

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    MUFPARSE result;
  } cases[] = {
      {"banner", 0, 0x41414141u, MUFPARSE_BANNER},
      {"vertex count over its capacity", hdr + 40, 5, MUFPARSE_CAPACITY},
      {"negative vertex capacity", hdr + 44, 0xFFFFFFFFu, MUFPARSE_CAPACITY},
      {"vertex capacity past 65535", hdr + 44, 65536, MUFPARSE_CAPACITY},
      {"group count over its capacity", hdr + 48, 2, MUFPARSE_CAPACITY},
      {"negative group count", hdr + 48, 0x80000000u, MUFPARSE_CAPACITY},
      {"point count over its capacity", counts, 3, MUFPARSE_CAPACITY},
      {"negative record capacity", counts + 12, 0xFFFFFFF0u, MUFPARSE_CAPACITY},
      {"strip words over the list", counts + 16, 8, MUFPARSE_CAPACITY},
      {"strip words unlike the strips", counts + 16, 5, MUFPARSE_CAPACITY},
      {"strip count over its capacity", counts + 32, 2, MUFPARSE_CAPACITY},
      {"fan count over its capacity", counts + 40, 1, MUFPARSE_CAPACITY},
      {"record names vertex 4", recs + 8, 4, MUFPARSE_INDEX},
      {"strip of a million triangles", strip, 1000000, MUFPARSE_INDEX},
      {"strip with too few records", strip + 4, 3, MUFPARSE_INDEX},
      {"strip names point 2", strip + 8 + 4, 2, MUFPARSE_INDEX},
      {"strip names record 4", strip + 8 + 8 + 12, 4, MUFPARSE_INDEX},
      {"table starts no strip", table, 1, MUFPARSE_INDEX},
  };
  // Each case patches one 32-bit word in a fresh copy, so nothing else in the file is wrong and
  // the result belongs to that field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    put32(f, c.at, c.value);
    MUF out;
    EXPECT_EQ(mufParse(f.data(), f.size(), &out), c.result);
  }
  // Every cut of the file is refused, reading nothing past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    // The cut is copied into a vector of exactly n bytes, so a read past its end leaves the
    // allocation, where an address-checking build can report it.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    MUF out;
    EXPECT_NE(mufParse(cut.data(), cut.size(), &out), MUFPARSE_OK) << n;
  }
}

TEST_F(ModelTest, MufMissingOrForeignFilesGiveNullAndAMeshDrawsItsGroups) {
  EXPECT_EQ(mufLoad("none.muf"), nullptr);
  // 200 bytes are more than the 84 of banner and header, so the file is not refused merely for
  // being short of those.
  putFile("foreign.muf", std::vector<uint8_t>(200, 'A'));
  EXPECT_EQ(mufLoad("foreign.muf"), nullptr);
  MATERIAL mat = plainMaterial("flag");
  MUF* m = square(mat);
  mufValidateVB(m, mufGetGroup(m, 0));
  mufCalcBounds(m, 0);
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  // The camera looks along +z, which puts the square 50 units in front of it or 50 behind.
  const MAT34 ahead{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 50}}, behind{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -50}};
  rndrSetModelMatrix(&ahead);
  plgfxRecClear();
  EXPECT_EQ(mufRender(m), 1);
  ASSERT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1);
  for (int i = 0; i < plgfxRecCount(); ++i) {
    const std::string line = plgfxRecLine(i);
    if (line.rfind("DrawIndexedPrimitiveVB", 0) == 0) {
      // The line ends in the first vertex, the vertex count and the index count: the square's 4
      // vertices and 6 indices in one call.
      EXPECT_EQ(line.substr(line.size() - 6), " 0 4 6") << line;
    }
  }
  rndrSetModelMatrix(&behind);
  EXPECT_EQ(mufRender(m), 0);
  // 0 is the cull result for a sphere wholly outside the view, so mufRender returned before
  // drawing.
  EXPECT_EQ(rndrGetCullResult(), 0u);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  mufDestroy(m);
  qvmatRelease(mat);
}
