// Object trees: components and objects linked under their parents with frames, bounds, copies
// that share the models, drawing, and the script errors.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "tests/qvmodels/model_fixture.h"

using modeltest::ModelTest;

namespace {
// Supplies the two kinds of component a tree can name, a mesh and level-of-detail scripts, plus a
// scene whose root frame the trees hang from. hollow.dmf has no mesh at its only level and serves
// the error cases.
class HmfTest : public ModelTest {
 protected:
  MATERIAL mat = nullptr;
  SCENE* scene = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    mat = plainMaterial("stone");
    BMF src = modeltest::cube("stone");
    putFile("bmf/cube.bmf", bmfWrite(&src));
    modeltest::fs::create_directories(data + "/dmf");
    modeltest::fs::create_directories(data + "/hmf");
    putText("dmf/far.dmf", "[BEGINDMF]\nNUMLODS 2\nLOD cube.bmf 0\nLOD none 100\n[ENDDMF]\n");
    putText("dmf/hollow.dmf", "[BEGINDMF]\nNUMLODS 1\nLOD none 0\n[ENDDMF]\n");
    scene = qvscnCreate();
  }
  void TearDown() override {
    // The scene and the material go before the base closes the material system and removes the
    // folder.
    qvscnDestroy(scene);
    qvmatRelease(mat);
    ModelTest::TearDown();
  }
  void putText(const std::string& rel, const std::string& text) {
    putFile(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// The case differs on purpose between a name's declaration and its use (Body and body, Base and
// base), so loading this script also shows that names match without regard to case. The objects
// form one pair, Top under Base, and a separate root.
const char* kBox =
    "[BeginComponents]\nComponentShape Body CUBE.BMF\nComponentShape lid far.dmf\nComponentShape spare cube.bmf\n"
    "[EndComponents]\n"
    "[BeginObject]\nIdentifier Base\nComponentShape body\nParent none\nTranslation 0 0 0\n[EndObject]\n"
    "[BeginObject]\nIdentifier Top\nComponentShape LID\nParent base\nTranslation 0 3 0\n[EndObject]\n"
    "[BeginObject]\nIdentifier loose\nComponentShape spare\nParent none\nTranslation 9 0 0\n[EndObject]\n";
}  // namespace

TEST_F(HmfTest, ObjectsLinkUnderTheirParentsWithBoundsAndCopiesShareTheModels) {
  putText("hmf/box.hmf", kBox);
  CRD* root = qvscnGetRootCrd(scene);
  HMFOBJECT** set = hmfLoad(root, "hmf\\box.hmf");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set[0], nullptr);
  ASSERT_NE(set[2], nullptr);
  // The set is an array in file order closed by a null, so three objects need a fourth element.
  EXPECT_EQ(set[3], nullptr);
  EXPECT_STREQ(set[0]->name, "base");
  EXPECT_EQ(set[0]->child, set[1]);
  EXPECT_EQ(set[1]->parent, set[0]);
  EXPECT_EQ(set[0]->next, nullptr);  // a second root is not reached from element 0
  EXPECT_EQ(set[2]->parent, nullptr);
  // A mesh component is one level drawn at every depth.
  EXPECT_EQ(set[0]->dmf->lod_count, 1u);
  EXPECT_EQ(set[0]->dmf->lod_distance[0], -1000.0f);
  float pos[4];
  qvcrdGetPosition(set[1]->crd, nullptr, pos);
  EXPECT_EQ(pos[1], 3.0f);
  // The cube of the child, 3 up, widens the root's box to y = 4.
  EXPECT_FLOAT_EQ(set[0]->box_max[1], 4.0f);
  // The root's own cube spans y -1 to 1 and the child's 2 to 4, so the joined box runs from -1 to
  // 4 and its centre is (-1 + 4) / 2 = 1.5.
  EXPECT_FLOAT_EQ(set[0]->box_min[1], -1.0f);
  EXPECT_FLOAT_EQ(set[0]->centre[1], 1.5f);

  CRD* other = crdCreate(root);
  qvcrdTranslate(other, 100, 0, 0);
  // A second load of the same path returns a new set with its own objects and frames under the
  // given parent, while the models stay shared. Its first object points back to the set it was
  // copied from.
  HMFOBJECT** copy = hmfLoad(other, "HMF/Box.hmf");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, set);
  EXPECT_EQ(copy[0]->master, set);
  EXPECT_EQ(copy[1]->dmf, set[1]->dmf);
  EXPECT_EQ(copy[0]->child, copy[1]);
  EXPECT_NE(copy[1]->crd, set[1]->crd);
  qvcrdGetPosition(copy[1]->crd, nullptr, pos);
  EXPECT_EQ(pos[0], 100.0f);
  EXPECT_EQ(pos[1], 3.0f);

  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, scene);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  // Moves the tree in front of the camera. At depth 50 the lid, whose mesh level ends at 100,
  // still shows its cube.
  qvcrdTranslate(set[0]->crd, 0, 0, 50);
  plgfxRecClear();
  EXPECT_EQ(hmfRender(set[0]), 0);
  // One draw for the base and one for its child; the loose object is a separate root, so rendering
  // from element 0 does not reach it.
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 2);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);

  // Destroying the master leaves the copy whole; the copy's destroy frees the models once.
  hmfDestroy(set);
  // The file stays counted while any set made from it is left.
  EXPECT_EQ(hmfLoadedCount(), 1);
  EXPECT_EQ(bmfLoadedCount(), 1);
  hmfDestroy(copy);
  EXPECT_EQ(hmfLoadedCount(), 0);
  EXPECT_EQ(bmfLoadedCount(), 0);
  // A missing tree file gives null, unlike a missing dmf script, which is fatal.
  EXPECT_EQ(hmfLoad(root, "hmf\\missing.hmf"), nullptr);
}

TEST_F(HmfTest, ScriptErrorsAreFatalWithTheirReason) {
  const std::string comps = "[BeginComponents]\nComponentShape a cube.bmf\n[EndComponents]\n";
  const std::string obj = "[BeginObject]\nIdentifier x\nComponentShape a\n";
  struct Case {
    std::string script;
    const char* message;
  } cases[] = {
      {"[BeginComponents]\nComponentShape a hollow.dmf\n", "hollow.dmf has no mesh at its first level at line 2"},
      {comps + obj + "Parent ghost\nTranslation 0 0 0\n[EndObject]\n", "Unknown parent ghost at line 9"},
      {obj, "no \\[EndComponents\\] before the object at line 1"},
      {comps + obj + "Parent none\n[EndObject]\n" + obj + "Parent none\n[EndObject]\n", "Too many components!"},
      {"[BeginComponents]\nComponentShape a cube.bmf\nComponentShape A cube.bmf\n", "Duplicate component in A!"},
      {"[BeginComponents]\nComponentShape a cube.txt\n", "Cannot load component shape cube.txt!"},
      {"[BeginComponents]\nComponentShape a nosuch.bmf\n", "Failed to load bmf.nosuch.bmf component!"},
      {comps + "[BeginObject]\nIdentifier x\nComponentShape b\nParent none\n[EndObject]\n", "Can't locate b DMF"},
      {comps + "[BeginObject]\nIdentifier x\nComponentShape a\n[EndObject]\n", "lacks its ComponentShape or Parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    putText("hmf/bad.hmf", c.script);
    EXPECT_EXIT(hmfLoad(nullptr, "hmf\\bad.hmf"), testing::ExitedWithCode(255), c.message);
  }
}

TEST_F(HmfTest, AFileWithoutObjectsIsFreedWhenItsCopyAndItGo) {
  // An empty copy has no object to name its master: the file must still go with its last set,
  // so that the next load reads the file anew.
  CRD* root = qvscnGetRootCrd(scene);
  // The first script has nothing at all; the second loads a mesh that no object uses, so
  // bmfLoadedCount also shows that unused components are freed.
  for (const char* script : {"", "[BeginComponents]\nComponentShape a cube.bmf\n[EndComponents]\n"}) {
    SCOPED_TRACE(script);
    putText("hmf/empty.hmf", script);
    HMFOBJECT** set = hmfLoad(root, "hmf\\empty.hmf");
    ASSERT_NE(set, nullptr);
    // A file without objects still gives a set, holding just the closing null, so callers must
    // test the first element as well as the pointer.
    EXPECT_EQ(set[0], nullptr);
    HMFOBJECT** copy = hmfLoad(root, "hmf\\empty.hmf");
    ASSERT_NE(copy, nullptr);
    hmfDestroy(copy);
    hmfDestroy(set);
    EXPECT_EQ(hmfLoadedCount(), 0);
    EXPECT_EQ(bmfLoadedCount(), 0);
  }
  // The same path now holds other text. A leftover entry for the empty file would be copied
  // instead, and set[0] would be null.
  putText("hmf/empty.hmf", kBox);
  HMFOBJECT** set = hmfLoad(root, "hmf\\empty.hmf");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set[0], nullptr);
  EXPECT_STREQ(set[0]->name, "base");
  hmfDestroy(set);
  EXPECT_EQ(hmfLoadedCount(), 0);
}

TEST_F(HmfTest, ACopyKeepsTheTreeWhenAFileRepeatsAName) {
  // The third object shares the root's name: the copy's links must still follow the master's.
  putText("hmf/twice.hmf",
          "[BeginComponents]\nComponentShape a cube.bmf\nComponentShape b cube.bmf\nComponentShape c cube.bmf\n"
          "[EndComponents]\n"
          "[BeginObject]\nIdentifier x\nComponentShape a\nParent none\nTranslation 0 0 0\n[EndObject]\n"
          "[BeginObject]\nIdentifier y\nComponentShape a\nParent x\nTranslation 0 1 0\n[EndObject]\n"
          "[BeginObject]\nIdentifier x\nComponentShape a\nParent y\nTranslation 0 2 0\n[EndObject]\n");
  // The script declares three components though its objects use only the first, because the number
  // of objects may not exceed the number of components.
  CRD* root = qvscnGetRootCrd(scene);
  HMFOBJECT** set = hmfLoad(root, "hmf\\twice.hmf");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set[2]->parent, set[1]);
  HMFOBJECT** copy = hmfLoad(root, "hmf\\twice.hmf");
  ASSERT_NE(copy, nullptr);
  // The chain is x, y, x. Linking the copy by name could not tell its first object from its third,
  // so each link is checked by position in the array.
  EXPECT_EQ(copy[0]->child, copy[1]);
  EXPECT_EQ(copy[1]->child, copy[2]);
  EXPECT_EQ(copy[2]->parent, copy[1]);
  EXPECT_EQ(copy[2]->child, nullptr);
  float pos[4];
  qvcrdGetPosition(copy[2]->crd, nullptr, pos);
  // Translations add up along the chain: 0 + 1 + 2 = 3.
  EXPECT_EQ(pos[1], 3.0f);
  // Here the copy goes before its master, the reverse of the order in the first test; both must
  // bring the count to zero.
  hmfDestroy(copy);
  hmfDestroy(set);
  EXPECT_EQ(hmfLoadedCount(), 0);
}
