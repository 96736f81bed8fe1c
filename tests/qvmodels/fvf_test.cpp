// Vertex-buffer models: the file written and read back, malformed files refused, sharing, drawing
// through the mesh calls, and buffers refilled from the file after the data folder changed.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvrender.h"
#include "tests/qvmodels/model_fixture.h"

using modeltest::ModelTest;

namespace {

// One section of four XYZ vertices (a square at z = 0) drawn as two ranges of one triangle each,
// with two materials.
FVFMODEL square() {
  FVFMODEL m{};
  m.box_min[0] = m.box_min[1] = 0;
  m.box_max[0] = m.box_max[1] = 1;
  m.sphere[0] = m.sphere[1] = 0.5f, m.sphere[3] = 0.5f;
  FVFSECTION s{};
  s.fvf = 0x002;
  s.vertexSize = 12;
  s.vertexCount = 4;
  const float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  s.vertices.resize(sizeof v);
  memcpy(s.vertices.data(), v, sizeof v);
  s.entries.push_back(FVFENTRY{0, nullptr, {0.5f, 0.5f, 0, 0.5f}, 0, 3, 3, {0, 1, 2}});
  s.entries.push_back(FVFENTRY{1, nullptr, {0.5f, 0.5f, 0, 0.5f}, 1, 3, 3, {0, 2, 1}});
  m.sections.push_back(std::move(s));
  m.extra.assign(16, 7);
  m.extraWords = {1, 2};
  m.materialNames = {"stone", "glass"};
  return m;
}

void put(std::vector<uint8_t>& f, size_t at, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

TEST(FvfFile, MalformedFilesAreRefused) {
  const FVFMODEL src = square();
  const std::vector<uint8_t> good = fvfWrite(&src);
  FVFMODEL back;
  ASSERT_EQ(fvfParse(good.data(), good.size(), &back), FVFPARSE_OK);
  ASSERT_EQ(back.sections.size(), 1u);
  EXPECT_EQ(back.sections[0].entries[1].indices, (std::vector<uint16_t>{0, 2, 1}));
  EXPECT_EQ(back.sections[0].vertices, src.sections[0].vertices);
  EXPECT_EQ(back.extraWords, src.extraWords);
  EXPECT_EQ(back.materialNames[1], "glass");
  const size_t section = 120, entry = section + 32, indices = entry + 64;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
    FVFPARSE result;
  } cases[] = {
      {"first word", 0, 7, 4, FVFPARSE_NOTFVF},
      {"block past the file", 4, 0x7FFFFFFF, 4, FVFPARSE_SHORT},
      {"block shorter than its lists", 4, 200, 4, FVFPARSE_BLOCK},
      {"more sections than the block", 8, 9, 1, FVFPARSE_BLOCK},
      {"129 material names", 9, 129, 1, FVFPARSE_MATERIAL},
      {"one material name", 9, 1, 1, FVFPARSE_MATERIAL},
      {"entry names material 2", entry + 32, 2, 4, FVFPARSE_MATERIAL},
      {"more entries than the block", section + 26, 40, 2, FVFPARSE_BLOCK},
      {"range past its section", entry + 32 + 20, 2, 2, FVFPARSE_RANGE},
      {"index past its range", indices + 2, 3, 2, FVFPARSE_RANGE},
      {"vertices past the file", section + 4, 0xFFFFFF00u, 4, FVFPARSE_SHORT},
      {"more vertices than the file", section + 22, 60000, 2, FVFPARSE_SHORT},
      {"vertex size below a position", section + 20, 4, 2, FVFPARSE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    put(f, c.at, c.value, c.bytes);
    FVFMODEL out;
    EXPECT_EQ(fvfParse(f.data(), f.size(), &out), c.result);
  }
  // A first block with bytes after its lists is read up to its stated size; the vertices and the
  // names follow it.
  {
    const size_t end = indices + 12 + 16 + 4;
    ASSERT_EQ(good[4] | good[5] << 8, static_cast<int>(end));
    std::vector<uint8_t> f = good;
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(end), 6, 0xEE);
    put(f, 4, static_cast<uint32_t>(end + 6), 4);
    put(f, section + 4, static_cast<uint32_t>(end + 6), 4);
    FVFMODEL out;
    ASSERT_EQ(fvfParse(f.data(), f.size(), &out), FVFPARSE_OK);
    EXPECT_EQ(out.sections[0].vertices, src.sections[0].vertices);
    EXPECT_EQ(out.extraWords, src.extraWords);
    EXPECT_EQ(out.materialNames, src.materialNames);
  }
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    FVFMODEL out;
    EXPECT_NE(fvfParse(cut.data(), cut.size(), &out), FVFPARSE_OK) << n;
  }
}

TEST_F(ModelTest, FvfModelsShareDrawAndRefillFromTheirWholePath) {
  MATERIAL stone = plainMaterial("stone"), glass = plainMaterial("glass");
  // A path longer than the 31 characters a fixed name field would keep.
  const std::string folder = "bmf/a_rather_long_folder_of_morphing_meshes";
  modeltest::fs::create_directories(data + "/" + folder);
  FVFMODEL src = square();
  putFile(folder + "/square.fvf", fvfWrite(&src));
  EXPECT_EQ(fvfLoad("bmf\\nothing.bmf", 1, QVVB_STATIC), nullptr);
  // Buffers that stay lockable, so that the test can read back what a refill wrote.
  FVFMODEL* m = fvfLoad("BMF\\A_Rather_Long_Folder_Of_Morphing_Meshes\\Square.bmf", 1, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->zero, 0u);
  EXPECT_EQ(m->sections[0].entries[1].material, glass);
  EXPECT_EQ(fvfLoad("bmf\\a_rather_long_folder_of_morphing_meshes\\square.x", 1, QVVB_STATIC), m);
  EXPECT_EQ(m->refs, 2);
  BMF* asMesh = reinterpret_cast<BMF*>(m);
  float lo[4], hi[4];
  bmfGetBox(asMesh, lo, hi);
  EXPECT_EQ(hi[1], 1.0f);

  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  const MAT34 ahead{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 50}};
  rndrSetModelMatrix(&ahead);
  EXPECT_EQ(bmfRender(asMesh), 2);
  // After the device made its buffers anew the section is read again from the same file, even
  // with another current folder.
  const char *root = nullptr, *sub = nullptr;
  qvfsGetDataDir(&root, &sub);
  const std::string savedRoot = root, savedSub = sub;
  qvfsSetDataDir(savedRoot.c_str(), "bmf");
  VERTEXBUFFER* vb = m->sections[0].vb;
  void* mapped = nullptr;
  ASSERT_EQ(qvvbInsert(vb, &mapped, 0, 0, 4), 1);
  memset(mapped, 0, 48);
  qvvbCommit(vb);
  fvfRefillVB(vb, reinterpret_cast<uintptr_t>(&m->sections[0]));
  qvfsSetDataDir(savedRoot.c_str(), savedSub.c_str());
  ASSERT_EQ(qvvbInsert(vb, &mapped, 0, 0, 4), 1);
  EXPECT_EQ(memcmp(mapped, src.sections[0].vertices.data(), 48), 0);
  qvvbCommit(vb);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);

  bmfDestroy(asMesh);
  EXPECT_EQ(fvfLoadedCount(), 1);
  bmfDestroy(asMesh);
  EXPECT_EQ(fvfLoadedCount(), 0);
  modeltest::fs::create_directories(data + "/meshes");
  putFile("meshes/square.fvf", fvfWrite(&src));
  EXPECT_EXIT(fvfLoad("meshes\\square.bmf", 0, 0), testing::ExitedWithCode(255), "No BMF sub directory!");
  qvmatRelease(stone);
  qvmatRelease(glass);
}
