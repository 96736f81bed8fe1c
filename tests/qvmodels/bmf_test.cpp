// Meshes: the file layout read and refused, sharing by name, vertex merging into draw records,
// triangle walks and the bounding spheres.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvsphere.h"
#include "tests/qvmodels/model_fixture.h"
#include "tests/support/le_bytes.h"

using modeltest::cube;
using modeltest::ModelTest;

using lebytes::put16;
using lebytes::put32;
using lebytes::get32;

namespace {
}  // namespace

// Only bmfWrite and bmfParse take part here, so no material has to exist and nothing is prepared
// for drawing.
TEST(BmfFile, WrittenMeshReadsBackTheSame) {
  BMF m = cube("crate");
  m.hasColours = 1;
  m.colours = {0xFF102030u, 0xFF405060u};
  // One corner refers to the second colour, so the optional colour data is used by a triangle and
  // not merely stored.
  m.tris[3].c[1] = 1;
  const std::vector<uint8_t> bytes = bmfWrite(&m);
  BMF back;
  ASSERT_EQ(bmfParse(bytes.data(), bytes.size(), &back), BMFPARSE_OK);
  EXPECT_EQ(back.vertices.size(), 8u);
  EXPECT_EQ(back.normals.size(), 6u);
  EXPECT_EQ(back.tris.size(), 12u);
  ASSERT_EQ(back.groups.size(), 1u);
  EXPECT_EQ(back.groups[0].triCount, 12);
  EXPECT_STREQ(back.materialNames[0].data(), "crate");
  EXPECT_EQ(back.colours, m.colours);
  // Comparing the raw records covers the vertex, normal and colour indices and the plane distance
  // in one check.
  EXPECT_EQ(memcmp(back.tris.data(), m.tris.data(), m.tris.size() * sizeof(BMFTRI)), 0);
  EXPECT_EQ(back.boxMin[0], -1.0f);
  EXPECT_EQ(back.boxMax[2], 1.0f);
}

// Every malformed file is refused with its reason and without reading outside the bytes.
TEST(BmfFile, MalformedFilesAreRefused) {
  BMF m = cube("crate");
  const std::vector<uint8_t> good = bmfWrite(&m);
  // Byte 76 of the header holds the offset of the group records. The cube has one group, so the
  // cases reach its triangle count at g + 2, its material index at g + 4 and its first triangle at
  // g + 8.
  const size_t groups = get32(good, 76);
  // Each case damages a good file in one respect and names the reason expected. The bad numbers
  // sit just past the limit where they can: the cube has 8 vertices, 6 normals, 12 triangles and 1
  // material, so vertex 8, normal 6, a run of 13 and material 1 are the first values out of range.
  struct Case {
    const char* what;
    void (*mutate)(std::vector<uint8_t>&, size_t groups);
    BMFPARSE result;
  } cases[] = {
      {"95 bytes", [](std::vector<uint8_t>& f, size_t) { f.resize(95); }, BMFPARSE_SHORT},
      {"version 6", [](std::vector<uint8_t>& f, size_t) { put16(f, 0, 6); }, BMFPARSE_VERSION},
      {"no material", [](std::vector<uint8_t>& f, size_t) { put16(f, 10, 0); }, BMFPARSE_NOMATERIAL},
      {"vertex offset past the end", [](std::vector<uint8_t>& f, size_t) { put32(f, 64, 0xFFFFFFF0u); },
       BMFPARSE_RANGE},
      {"vertex count past the end", [](std::vector<uint8_t>& f, size_t) { put16(f, 4, 0xFFFF); }, BMFPARSE_RANGE},
      {"normal offset past the end", [](std::vector<uint8_t>& f, size_t) { put32(f, 68, static_cast<uint32_t>(f.size())); },
       BMFPARSE_RANGE},
      {"names past the end", [](std::vector<uint8_t>& f, size_t) { put32(f, 80, static_cast<uint32_t>(f.size() - 8)); },
       BMFPARSE_RANGE},
      {"group offset past the end", [](std::vector<uint8_t>& f, size_t) { put32(f, 76, static_cast<uint32_t>(f.size())); },
       BMFPARSE_RANGE},
      {"group runs past the end", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 2, 13); }, BMFPARSE_RANGE},
      {"cut in the last triangle", [](std::vector<uint8_t>& f, size_t) { f.resize(f.size() - 1); }, BMFPARSE_RANGE},
      {"a second group past the end", [](std::vector<uint8_t>& f, size_t) { put16(f, 14, 2); }, BMFPARSE_RANGE},
      {"fewer triangles than the header", [](std::vector<uint8_t>& f, size_t) { put16(f, 12, 13); },
       BMFPARSE_TRICOUNT},
      {"material index", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 4, 1); }, BMFPARSE_INDEX},
      {"vertex index", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 8 + 2, 8); }, BMFPARSE_INDEX},
      {"face normal index", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 8, 6); }, BMFPARSE_INDEX},
      {"corner normal index", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 8 + 12, 6); }, BMFPARSE_INDEX},
      {"texture index", [](std::vector<uint8_t>& f, size_t g) { put16(f, g + 8 + 32 + 14, 0x7FFF); },
       BMFPARSE_INDEX},
      {"colours past the end",
       [](std::vector<uint8_t>& f, size_t g) {
         // The word at byte 94 makes the file claim colours, and a corner then asks for colour
         // 5000. This is expected as a range error, unlike the other bad indices above, which give
         // BMFPARSE_INDEX.
         put16(f, 94, 1);
         put16(f, g + 8 + 20, 5000);
       },
       BMFPARSE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so one case's damage cannot hide the next one's. The
    // group offset stays usable because it was read from the good file before any change.
    std::vector<uint8_t> f = good;
    c.mutate(f, groups);
    // A copy of exactly the file's size, so that ASan sees any read past it.
    std::vector<uint8_t> exact(f.begin(), f.end());
    BMF out;
    EXPECT_EQ(bmfParse(exact.data(), exact.size(), &out), c.result);
  }
}

TEST_F(ModelTest, ACubeLoadsWithPlaneDistancesSpheresAndDrawRecords) {
  // The material has to exist before the load, which looks it up by name; a name not found would
  // leave the group with the default material.
  MATERIAL mat = plainMaterial("stone");
  BMF src = cube("stone");
  // Stored normals need not be unit length: loading makes them so.
  for (BMFVEC4& n : src.normals) n.x *= 3, n.y *= 3, n.z *= 3;
  putFile("bmf/cube.bmf", bmfWrite(&src));
  // Buffers are counted as a difference from here, so the test doesn't depend on how many exist
  // already.
  const int buffers = qvvbCount();
  BMF* m = LoadBmf("bmf\\cube.bmf");
  ASSERT_NE(m, nullptr);
  // The plane distances below rely on this step: d is minus the dot product of the normal and a
  // corner, so normals left three times too long would give -3 instead of -1.
  for (const BMFVEC4& n : m->normals) EXPECT_FLOAT_EQ(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f);
  // Every face of a cube centred at 0 with half-size 1 lies at distance 1 from the origin.
  for (const BMFTRI& t : m->tris) EXPECT_FLOAT_EQ(t.d, -1.0f);
  EXPECT_EQ(m->groups[0].material, mat);
  // A loaded mesh has one draw record for each group and then a last one for the whole mesh, so
  // one group gives two.
  ASSERT_EQ(m->prims.size(), 2u);
  const BMFPRIM& p = m->prims[0];
  EXPECT_EQ(qvvbCount(), buffers + 1);
  ASSERT_NE(p.vb, nullptr);
  // Face normals split the corners: four vertices per face.
  EXPECT_EQ(p.vertex_count, 24);
  // Merging reduces the vertices but not the indices: 12 triangles with 3 corners each still need
  // 36.
  EXPECT_EQ(p.index_count, 36);
  EXPECT_EQ(p.vb->vertexSize, 24);
  EXPECT_EQ(p.group, &m->groups[0]);
  EXPECT_EQ(p.bmf, m);
  // The spheres are approximations, but hold every corner of the cube.
  const BMFPRIM& whole = m->prims[1];
  // The whole-mesh record carries bounds only; its missing vertex buffer means it cannot be drawn
  // like a group's record.
  EXPECT_EQ(whole.vb, nullptr);
  for (const float* sphere : {p.sphere, whole.sphere}) {
    for (const BMFVEC4& v : m->vertices) {
      const float dx = v.x - sphere[0], dy = v.y - sphere[1], dz = v.z - sphere[2];
      // The sphere's fourth number is its squared radius, so squared distances are compared
      // without a root. The small factor allows for rounding.
      EXPECT_LE(dx * dx + dy * dy + dz * dz, sphere[3] * 1.0001f);
    }
  }
  float lo[4], hi[4];
  bmfGetBox(m, lo, hi);
  EXPECT_EQ(lo[1], -1.0f);
  EXPECT_EQ(hi[1], 1.0f);
  bmfDestroy(m);
  EXPECT_EQ(qvvbCount(), buffers);
  EXPECT_EQ(bmfLoadedCount(), 0);
  // This gives back the test's own reference, and comes after the mesh that uses the material is
  // gone.
  qvmatRelease(mat);
}

// The parser's refusals reach the caller of LoadBmf as null, and so does a file that doesn't
// exist. The final count shows that a failed load leaves no entry among the loaded meshes.
TEST_F(ModelTest, RefusedFilesGiveNull) {
  std::vector<uint8_t> short95(95, 0);
  short95[0] = 7;
  putFile("bmf/short.bmf", short95);
  BMF src = cube("stone");
  std::vector<uint8_t> v6 = bmfWrite(&src);
  put16(v6, 0, 6);
  putFile("bmf/v6.bmf", v6);
  std::vector<uint8_t> bad = bmfWrite(&src);
  // The group offset is sent far beyond the end of the file, while the version and the length
  // remain good.
  put32(bad, 76, 0x7FFFFFFF);
  putFile("bmf/bad.bmf", bad);
  EXPECT_EQ(LoadBmf("bmf\\short.bmf"), nullptr);
  EXPECT_EQ(LoadBmf("bmf\\v6.bmf"), nullptr);
  EXPECT_EQ(LoadBmf("bmf\\bad.bmf"), nullptr);
  EXPECT_EQ(LoadBmf("bmf\\missing.bmf"), nullptr);
  EXPECT_EQ(bmfLoadedCount(), 0);
}

TEST_F(ModelTest, ASharedMeshIsBuiltOnceAndFreedByItsLastUser) {
  MATERIAL mat = plainMaterial("stone");
  BMF src = cube("stone");
  putFile("bmf/cube.bmf", bmfWrite(&src));
  // The count already includes the test's own reference, so the checks below look at what the
  // loads add to it.
  const uint32_t refs = mat->refs;
  BMF* first = LoadBmf("bmf\\cube.bmf");
  ASSERT_NE(first, nullptr);
  VERTEXBUFFER* vb = first->prims[0].vb;
  const int buffers = qvvbCount();
  // The name matches in spite of its different case and slash, so both spellings share one mesh.
  BMF* second = LoadBmf("BMF/Cube.bmf");
  EXPECT_EQ(second, first);
  EXPECT_EQ(qvvbCount(), buffers);  // nothing built again
  // Each load takes its own reference to the group's material, even when the mesh is shared: two
  // loads add two, and each bmfDestroy gives one back.
  EXPECT_EQ(mat->refs, refs + 2);
  // Both pointers are the same mesh, so this only drops one user; the first pointer and its vertex
  // buffer must stay valid.
  bmfDestroy(second);
  EXPECT_EQ(first->prims[0].vb, vb);
  EXPECT_EQ(qvvbCount(), buffers);
  EXPECT_EQ(mat->refs, refs + 1);
  bmfDestroy(first);
  // The baseline was taken after the first load and includes the mesh's own buffer, hence one
  // fewer now.
  EXPECT_EQ(qvvbCount(), buffers - 1);
  EXPECT_EQ(mat->refs, refs);
  qvmatRelease(mat);
}

// A material name that isn't found doesn't fail the load: the group is given the default material
// instead.
TEST_F(ModelTest, AnUnknownMaterialDrawsWithTheDefault) {
  BMF src = cube("nosuch");
  putFile("bmf/cube.bmf", bmfWrite(&src));
  BMF* m = LoadBmf("bmf\\cube.bmf");
  ASSERT_NE(m, nullptr);
  MATERIAL def = nullptr;
  ASSERT_EQ(qvmatGetDefault(&def), 1);
  EXPECT_EQ(m->groups[0].material, def);
  bmfDestroy(m);
  qvmatRelease(def);
}

// Two triangles meeting at an edge with the same position and normal but other coordinates.
TEST_F(ModelTest, CornersMergeByCoordinatesOnlyWhenTheMaterialIsTextured) {
  MATERIAL plain = plainMaterial("plain");
  MATERIAL tex = texturedMaterial("tex");
  uint32_t fvf = 0;
  ASSERT_EQ(qvmatGetFVFFlags(tex, &fvf), 1);
  // Bits 8 to 11 of a Direct3D vertex format count the texture coordinate sets. The test stops
  // here if the material has none, since the two cases below would then not differ.
  ASSERT_EQ((fvf >> 8) & 0xF, 1u);
  for (const char* name : {"plain", "tex"}) {
    SCOPED_TRACE(name);
    BMF src = bmfBuildStart(name);
    // The four points are a unit square cut along the diagonal from a to c, so those two corners
    // belong to both triangles.
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0}, d[3] = {0, 1, 0};
    // Corner a has (0, 0) in the first triangle and (0.5, 0.5) in the second, and c has (1, 1) and
    // then (0.9, 0.9).
    const float uv1[6] = {0, 0, 1, 0, 1, 1}, uv2[6] = {0.5f, 0.5f, 0.9f, 0.9f, 0, 1};
    bmfBuildTri(&src, a, b, c, uv1);
    bmfBuildTri(&src, a, c, d, uv2);
    bmfBuildFinish(&src);
    putFile(std::string("bmf/") + name + ".bmf", bmfWrite(&src));
    BMF* m = LoadBmf((std::string("bmf\\") + name + ".bmf").c_str());
    ASSERT_NE(m, nullptr);
    const BMFPRIM& p = m->prims[0];
    const bool textured = std::string(name) == "tex";
    // a and c differ in (u, v) between the triangles: two more vertices when they count.
    EXPECT_EQ(p.vertex_count, textured ? 6 : 4);
    // The 8 extra bytes are one pair of float coordinates.
    EXPECT_EQ(p.vb->vertexSize, textured ? 32 : 24);
    // Vertices are numbered in the order they first appear. Without coordinates the second
    // triangle reuses 0 for a and 2 for c and adds only d as 3; with them its three corners are
    // all new.
    const std::vector<uint16_t> plainIdx = {0, 1, 2, 0, 2, 3}, texIdx = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(p.indices, textured ? texIdx : plainIdx);
    bmfDestroy(m);
  }
  qvmatRelease(plain);
  qvmatRelease(tex);
}

TEST_F(ModelTest, TriangleWalksAndGroupLookupsStopAtTheirCounts) {
  MATERIAL a = plainMaterial("a");
  MATERIAL b = plainMaterial("b");
  BMF src = modeltest::cube("a");
  // The second box goes into a group of its own with material b, giving two groups of 12
  // triangles, numbered 0 to 11 and 12 to 23 across the mesh.
  bmfBuildGroup(&src, bmfBuildAddMaterial(&src, "b"));
  const float lo[3] = {2, 2, 2}, hi[3] = {3, 3, 3};
  bmfBuildBox(&src, lo, hi);
  bmfBuildFinish(&src);
  putFile("bmf/two.bmf", bmfWrite(&src));
  BMF* m = LoadBmf("bmf\\two.bmf");
  ASSERT_NE(m, nullptr);
  // Two groups and the whole mesh make three records, yet bmfGetPrimGroup accepts only the groups:
  // index 2 gives null below.
  EXPECT_EQ(m->prims.size(), 3u);
  EXPECT_EQ(m->prims[1].material, b);
  EXPECT_NE(bmfGetTri(m, 23), nullptr);
  EXPECT_EQ(bmfGetTri(m, 24), nullptr);
  EXPECT_EQ(bmfGetTri(m, -1), nullptr);
  EXPECT_EQ(bmfGetTri(m, 12), &m->tris[12]);
  EXPECT_EQ(bmfGetPrimGroup(m, -1), nullptr);
  EXPECT_EQ(bmfGetPrimGroup(m, 2), nullptr);
  EXPECT_EQ(bmfGetPrimGroup(m, 1)->triCount, 12);
  int walked = 0;
  // A null triangle starts the walk and a null result ends it; in between, the triangles come in
  // storage order across the group boundary.
  for (BMFTRI* t = bmfNextTri(m, nullptr); t; t = bmfNextTri(m, t)) EXPECT_EQ(t, &m->tris[walked++]);
  EXPECT_EQ(walked, 24);
  bmfDestroy(m);

  // A header counting fewer triangles than the groups hold: the walks stop at the header's count,
  // while each group still draws all of its triangles.
  std::vector<uint8_t> shortCount = bmfWrite(&src);
  // The word at byte 12 is the header's triangle count. 17 ends the walk five triangles into the
  // second group. A count below the groups' total is accepted, while one above it is refused as
  // BMFPARSE_TRICOUNT.
  put16(shortCount, 12, 17);
  putFile("bmf/short.bmf", shortCount);
  m = LoadBmf("bmf\\short.bmf");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(bmfGetTriCount(m), 17);
  EXPECT_NE(bmfGetTri(m, 16), nullptr);
  EXPECT_EQ(bmfGetTri(m, 17), nullptr);
  walked = 0;
  for (BMFTRI* t = bmfNextTri(m, nullptr); t; t = bmfNextTri(m, t)) ++walked;
  EXPECT_EQ(walked, 17);
  EXPECT_EQ(m->prims[0].index_count, 36);
  EXPECT_EQ(m->prims[1].index_count, 36);
  bmfDestroy(m);
  qvmatRelease(a);
  qvmatRelease(b);
}

TEST_F(ModelTest, TheLoadHookSeesResolvedMaterialsBeforeNormalsArePrepared) {
  MATERIAL mat = plainMaterial("stone");
  BMF src = cube("stone");
  src.normals[0].x *= 2, src.normals[0].y *= 2, src.normals[0].z *= 2;
  putFile("bmf/cube.bmf", bmfWrite(&src));
  // These are static because the hook is a lambda without captures, which can reach no ordinary
  // local variable.
  static float seenLength;
  static MATERIAL seenMaterial;
  BMFLOADHOOK old = bmfSetLoadHook([](BMF* m) {
    const BMFVEC4& n = m->normals[0];
    seenLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    seenMaterial = m->groups[0].material;
  });
  BMF* m = LoadBmf("bmf\\cube.bmf");
  // The former hook is put back before any check that could leave the test early, so later tests
  // don't run with this one.
  bmfSetLoadHook(old);
  ASSERT_NE(m, nullptr);
  // The doubled normal still has length 2 inside the hook, so the hook runs before normals are
  // made unit length, but after the material name has been resolved.
  EXPECT_FLOAT_EQ(seenLength, 2.0f);
  EXPECT_EQ(seenMaterial, mat);
  bmfDestroy(m);
  qvmatRelease(mat);
}

// A damaged mesh is let go with a trace; the report its caller then makes names its own file, and
// the mesh's as well, which is the file to mend.
TEST_F(ModelTest, TheReportAfterADamagedMeshNamesTheMesh) {
  BMF src = cube("stone");
  std::vector<uint8_t> bad = bmfWrite(&src);
  bad.resize(bad.size() / 2);
  putFile("bmf/half.bmf", bad);
  // The block runs in a child process, so the damaged mesh's name is remembered there and not in
  // the test itself. The dots in the pattern between folder and file stand for the backslash.
  EXPECT_EXIT(
      {
        LoadBmf("bmf\\half.bmf");
        QV_FATAL("ComponentShape - unable to find specified shape half at line 4 in hmf\\car.hmf");
      },
      testing::ExitedWithCode(255), "in hmf.car\\.hmf \\(after the damaged bmf.half\\.bmf\\)");
  // Once another mesh has been read whole, the damaged one was let go for good.
  putFile("bmf/whole.bmf", bmfWrite(&src));
  // This child starts without the earlier one's memory, so it has to load the damaged mesh again
  // before the whole one clears it.
  EXPECT_EXIT(
      {
        LoadBmf("bmf\\half.bmf");
        bmfDestroy(LoadBmf("bmf\\whole.bmf"));
        QV_FATAL("No racing line data loaded");
      },
      testing::ExitedWithCode(255), testing::Not(testing::HasSubstr("after the damaged")));
}

// Indices are 16 bits wide, so a group may hold at most 65535 merged vertices. The mesh is built
// by hand and passed straight to bmfMergeGroup, with no file involved.
TEST(BmfMerge, MoreThan65535DistinctVerticesInAGroupIsFatal) {
  BMF m{};
  m.version = BMF_VERSION;
  // The name is filled in because the fatal message must contain it.
  m.name = {'b', 'i', 'g', '.', 'b', 'm', 'f', '\0'};
  m.vertices.resize(65535);
  for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i] = {static_cast<float>(i), 0, 0, 0};
  m.normals = {{0, 0, 1, 0}, {0, 1, 0, 0}};
  const size_t tris = 21846;  // 65538 corners, every one distinct
  for (size_t t = 0; t < tris; ++t) {
    BMFTRI tri{};
    for (size_t k = 0; k < 3; ++k) {
      const size_t corner = 3 * t + k;
      // The vertex index wraps after 65535 corners and the normal then changes, which keeps the
      // corners distinct: corner 0 is vertex 0 with normal 0, corner 65535 is vertex 0 with normal
      // 1.
      tri.v[k] = static_cast<uint16_t>(corner % 65535);
      tri.n[k] = static_cast<uint16_t>(corner / 65535);
    }
    m.tris.push_back(tri);
  }
  m.groups.push_back(BMFGROUP{0, static_cast<uint16_t>(tris), 0, nullptr, 0});
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  EXPECT_EXIT(bmfMergeGroup(&m, &m.groups[0], 0, &vertices, &indices), testing::ExitedWithCode(255),
              "big.bmf.*65535");
  // One group below the limit merges: the first 65535 corners are all distinct.
  m.groups[0].triCount = 21845;
  // 21845 triangles have exactly 65535 corners. The result is the size of one vertex in bytes,
  // which the next line divides by. The output vectors are still empty here, as the fatal call ran
  // in a child process.
  EXPECT_EQ(bmfMergeGroup(&m, &m.groups[0], 0, &vertices, &indices), 24);
  EXPECT_EQ(vertices.size() / 24, 65535u);
  // The highest index in a full group is 65534, so 0xFFFF doesn't occur as an index.
  EXPECT_EQ(indices.back(), 65534);
}

TEST(Sphere, FromPointsTransformAndGap) {
  const float one[3] = {1, 2, 3};
  SPHERE s;
  // The third argument is the distance in bytes from one point to the next: 12 for three packed
  // floats, 16 below, where the fourth float of each point is skipped.
  qvSphereFromPoints(one, 1, 12, &s);
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.y, 2.0f);
  EXPECT_EQ(s.z, 3.0f);
  EXPECT_EQ(s.r2, 0.0f);
  qvSphereFromPoints(nullptr, 0, 12, &s);
  EXPECT_EQ(s.x, 0.0f);
  // No points give a radius of 1e8 around the origin, not an empty sphere.
  EXPECT_EQ(s.r2, 1e16f);
  // The x pair spans most; the point off the axis then grows the sphere towards itself.
  const float pts[3][4] = {{-4, 0, 0, 9}, {4, 0, 0, 9}, {0, 6, 0, 9}};
  qvSphereFromPoints(pts, 3, 16, &s);
  // The sphere starts at the origin with radius 4, and the third point lies 6 away. The new radius
  // is (4 + 6) / 2 = 5 and the centre moves 6 - 5 = 1 along y, so the point ends exactly on the
  // surface.
  const float d = std::sqrt(36.0f + 0.0f);
  const float r = (4.0f + d) / 2.0f;
  EXPECT_NEAR(s.r2, r * r, 1e-4f);
  EXPECT_NEAR(s.y, ((d - r) * 6.0f) / d, 1e-5f);
  for (const auto& p : pts) {
    const float dx = p[0] - s.x, dy = p[1] - s.y, dz = p[2] - s.z;
    EXPECT_LE(dx * dx + dy * dy + dz * dz, s.r2 * 1.0001f);
  }
  const MAT34 m{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {10, 20, 30}};
  const SPHERE unit{1, 1, 1, 1};
  SPHERE t;
  qvSphereTransform(&t, &unit, &m);
  // The centre is scaled and then moved, 1 * 2 + 10 = 12, while the squared radius grows by the
  // square of the scale, 1 * 2 * 2 = 4.
  EXPECT_EQ(t.x, 12.0f);
  EXPECT_EQ(t.z, 32.0f);
  EXPECT_EQ(t.r2, 4.0f);
  const SPHERE a{0, 0, 0, 1}, b{3, 4, 0, 4};
  // The gap is the squared distance less both squared radii, 25 - 1 - 4 = 20. It isn't the
  // distance between the surfaces, which would be 5 - 1 - 2 = 2.
  EXPECT_EQ(qvSphereGap(&a, &b), 20.0f);
}
