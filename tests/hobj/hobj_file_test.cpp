// Hierarchy files, cloning and placement, attributes and who frees their effects, and animations
// with their sound lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmodels/qvdmf.h"
#include "tests/hobj/hobj_fixture.h"

using hobjtest::fxCounts;
using hobjtest::HobjTest;
using hobjtest::worldOf;

namespace {
// A root turned a quarter about Y, its child, the child's child, and a camera on the child.
const char kThree[] =
    "ComponentShape body_shape cube.bmf\n"
    "[BeginObject]\nIdentifier root\nComponentShape BODY\nTranslation 100 0 0\nInitialAngPos 0 16384 0\n[EndObject]\n"
    "\n"
    "[BeginObject]\nIdentifier child\nParent ROOT\nComponentShape body\nTranslation 0 10 0\n[EndObject]\n"
    "[BeginObject]\nIdentifier grandchild\nParent child\nComponentShape body\nTranslation 0 0 5\n[EndObject]\n"
    "[BeginCamera]\nIdentifier INCAM\nParent child\nTranslation 1 2 3\n[EndCamera]\n";
}  // namespace

// The expected positions follow from the template's numbers. The root's translation of 100 is
// added to the placement at 1000, giving x = 1100. The child's offset of 10 lies along Y, the axis
// the root turns about, so it stays a plain height of 10. The lookups use other letter cases than
// the file does, so name matching has to ignore case.
TEST_F(HobjTest, AThreeLevelCloneLandsWhereItsParentsPutIt) {
  // The file declares body_shape but its objects bind BODY and body, so loading it also relies on
  // component lookup ignoring case and the _shape ending.
  putText("hmf/three.hmf", kThree);
  HOBJ* h = CreateHOBJ("three", 1000, 0, 0, 0);
  HOBJECT* root = FindHOBJECT(h, "ROOT");
  HOBJECT* child = FindHOBJECT(h, "child");
  HOBJECT* grand = FindHOBJECT(h, "GrandChild");
  ASSERT_TRUE(root && child && grand);
  EXPECT_EQ(h->root, root);
  EXPECT_EQ(child->parent, root);
  EXPECT_EQ(grand->parent, child);
  // The last argument of CreateHOBJ ends up in the nodes' lit field: 0 for this instance, 1 for
  // the second one below.
  EXPECT_EQ(root->lit, 0);
  // Nodes are listed newest first, as the file inserts them.
  EXPECT_EQ(h->nodes, grand);
  const VEC3 r = worldOf(root), c = worldOf(child), g = worldOf(grand);
  EXPECT_NEAR(r.x, 1100.0f, 1e-3f);
  EXPECT_NEAR(c.x, 1100.0f, 1e-3f);
  EXPECT_NEAR(c.y, 10.0f, 1e-3f);
  // The root's quarter turn about Y carries the grandchild's z offset onto x.
  EXPECT_NEAR(std::fabs(g.x - 1100.0f), 5.0f, 1e-3f);
  // The grandchild's 5 units have gone wholly onto x, so nothing is left on z. The check before
  // this takes the absolute value, which leaves the direction of the turn open.
  EXPECT_NEAR(g.z, 0.0f, 1e-3f);
  EXPECT_NEAR(g.y, 10.0f, 1e-3f);
  HCAM* cam = FindHCAM(h, "incam");
  ASSERT_NE(cam, nullptr);
  // A placed camera has no frame of its own. It borrows the frame of the node it hangs from and
  // keeps its offset as the file's integers. The parent link is null in the copy, so code that
  // needs the node's place must go through the frame.
  EXPECT_EQ(cam->frame, child->frame);
  EXPECT_EQ(cam->translation[2], 3);
  EXPECT_EQ(cam->parent, nullptr);
  // A second instance comes from the same template.
  HOBJ* again = CreateHOBJ("THREE", 0, 0, 0, 1);
  EXPECT_NE(again, h);
  EXPECT_EQ(again->nodes->lit, 1);
  FreeHOBJ(again);
  FreeHOBJ(h);
}

// One file packs several edges together, and loading it at all is part of the test. The missing
// mesh is no error while nothing binds it, and the unknown keyword is skipped. The lower-case
// "identifier" must be skipped too, since a real Identifier outside a definition is fatal.
TEST_F(HobjTest, FileEdgeCases) {
  putText("hmf/edges.hmf",
          "ComponentShape wheel_shape_left cube.bmf\n"
          "ComponentShape wheel missing.bmf\n"
          "ComponentShape wheel cube.bmf\n"
          "[BeginObject]\nIdentifier abcdefghijklmnopqrstuvwxyz0123\nParent later\nComponentShape WHEEL\n"
          "[BeginCamera]\nIdentifier cam\n[EndCamera]\n"
          "[EndObject]\n"
          "[BeginObject]\nIdentifier later\nComponentShape wheel\nInitialAngPos 16384 0 0\n[EndObject]\n"
          "UnknownKeyword 1 2 3\nidentifier lowercase-is-not-a-keyword\n");
  HOBJ* t = LoadHObj("edges");
  ASSERT_NE(t, nullptr);
  // The list is newest first, so t->nodes is "later" and its sibling is the long-named object that
  // was read before it.
  HOBJECT* first = t->nodes->nextSibling;
  ASSERT_NE(first, nullptr);
  // The camera block took the Identifier; the object kept its 22-character name.
  EXPECT_STREQ(first->name, "abcdefghijklmnopqrstuv");
  EXPECT_EQ(first->parent, nullptr);  // "later" was not defined yet
  // An unresolved parent leaves the flag clear as well as the pointer. The root search goes by
  // this flag, so the two must agree.
  EXPECT_EQ(first->flags & HOBJECT_HASPARENT, 0u);
  EXPECT_EQ(first->shape, FindShape("cube"));  // the later declaration wins
  // The file declares wheel_shape_left and later wheel. Asking for Wheel_shape finds the cube, so
  // what follows the stem does not take part in the match.
  EXPECT_EQ(FindComponentShape("Wheel_shape"), FindShape("cube"));
  EXPECT_STREQ(t->cameras->name, "cam");
  EXPECT_EQ(t->nodes->angles[0], 16384);
  EXPECT_EQ(FindHOBJTemplate("EDGES"), t);
}

// A camera inside an object's block may hang from that object; a node still cannot be its own
// parent. A file that makes no node loads, and only placing it is fatal, naming the file.
TEST_F(HobjTest, ACameraHangsFromTheObjectItSitsInAndAFileWithoutNodesLoads) {
  putText("hmf/cams.hmf",
          "ComponentShape box cube.bmf\n"
          "[BeginObject]\nIdentifier body\nParent body\nComponentShape box\n"
          "[BeginCamera]\nIdentifier exhaust\nParent body\nTranslation 0 5 -40\n[EndCamera]\n"
          "[EndObject]\n"
          "[BeginObject]\nIdentifier wheel\nParent body\nComponentShape box\nTranslation 30 0 0\n[EndObject]\n");
  HOBJ* t = LoadHObj("cams");
  // "wheel" was read last and heads the list, which puts "body" second.
  HOBJECT* body = t->nodes->nextSibling;
  ASSERT_STREQ(body->name, "body");
  EXPECT_EQ(body->parent, nullptr);
  ASSERT_NE(t->cameras, nullptr);
  EXPECT_EQ(t->cameras->parent, body);
  HOBJ* placed = CreateHOBJ("cams", 0, 0, 0, 1);
  HCAM* exhaust = FindHCAM(placed, "exhaust");
  ASSERT_NE(exhaust, nullptr);
  // Cloning keeps the order of the nodes, so the second node of the copy is again "body".
  EXPECT_EQ(exhaust->frame, placed->nodes->nextSibling->frame);
  EXPECT_EQ(exhaust->translation[2], -40);
  FreeHOBJ(placed);
  // Both an empty file and one with nothing usable in it must give a registered template with a
  // null node list.
  for (const char* text : {"", "; nothing but a comment\nUnknownKeyword\n"}) {
    putText("hmf/empty.hmf", text);
    HOBJ* e = LoadHObj("empty");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nodes, nullptr);
    EXPECT_EQ(FindHOBJTemplate("empty"), e);
    EXPECT_EXIT(CreateHOBJ("empty", 0, 0, 0, 1), testing::ExitedWithCode(255),
                "Root HOBJECT not found in HOBJ \\(hmf.empty.hmf\\)");
    // Both rounds use the name "empty" and templates are looked up by name, so the first one has
    // to go before the second text is loaded.
    FreeHOBJTemplates();
    ClearHOBJTemplates();
  }
}

// A malformed file ends the process with status 255. EXPECT_EXIT runs each load in a child
// process, so a definition left half open by one case cannot leak into the next.
TEST_F(HobjTest, MalformedFilesNameTheFileAndLine) {
  // The message is a regular expression searched for in the error output. Brackets and parentheses
  // are therefore escaped, and the dot in "hmf.bad.hmf" also matches whichever path separator is
  // printed.
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"ComponentShape a cube.bmf\n[BeginObject]\n[BeginObject]\n", "\\[BEGIN OBJECT\\] inside object at line 3 in hmf.bad.hmf"},
      {"Identifier x\n", "Identifier statement outside definition at line 1 in hmf.bad.hmf"},
      // After a camera block inside an object the four actions point to nothing.
      {"[BeginObject]\n[BeginCamera]\n[EndCamera]\nTranslation 1 2 3\n", "Translation outside definition statement at line 4"},
      {"\n\nParent x\n", "PARENT outside definition statement at line 3"},
      {"InitialAngPos 1 2 3\n", "InitialAnglePos outside definition statement at line 1"},
      {"Translation 1 2 3\n", "Translation outside definition statement at line 1"},
      {"[EndObject]\n", "ENDOBJECT\\] without \\[BEGINOBJECT\\] at line 1"},
      {"[EndCamera]\n", "Missing BEGINCAMERA at line 1"},
      {"[BeginCamera]\n[BeginCamera]\n", "Recursive camera definition at line 2"},
      {"[BeginCamera]\nParent nobody\n", "Unknown parent nobody in camera definition at line 2"},
      {"[BeginObject]\nComponentShape nothing\n", "unable to find specified shape nothing at line 2"},
      // Another extension gives no shape, so binding it is the error.
      {"ComponentShape a cube.xyz\n[BeginObject]\nComponentShape a\n", "unable to find specified shape a at line 3"},
      {"ComponentShape a nomesh.dmf\n[BeginObject]\nComponentShape a\n", "shape a has no mesh at its first level \\(its model dmf.nomesh.dmf\\) at line 3"},
      // A damaged model, then one read whole: the report still names the damaged one.
      {"ComponentShape a broken.bmf\nComponentShape b cube.bmf\n[BeginObject]\nComponentShape a\n",
       "unable to find specified shape a \\(its model bmf.broken.bmf could not be read\\) at line 4"},
  };
  putText("dmf/nomesh.dmf", "[BEGINDMF]\nNAME nomesh\nNUMLODS 1\nLOD none 0\n[ENDDMF]\n");
  // Three bytes are enough for the file to exist and still fail to read, which is a different
  // report from that of a missing shape.
  putText("bmf/broken.bmf", "BMF");
  for (const Case& c : cases) {
    putText("hmf/bad.hmf", c.text);
    EXPECT_EXIT(LoadHObj("bad"), testing::ExitedWithCode(255), c.message) << c.text;
  }
  std::string many;
  for (int i = 0; i <= 50; ++i) many += "ComponentShape c" + std::to_string(i) + " cube.bmf\n";
  putText("hmf/bad.hmf", many);
  EXPECT_EXIT(LoadHObj("bad"), testing::ExitedWithCode(255), "too many components at line 51");
  putText("hmf/allparent.hmf", "[BeginObject]\nIdentifier a\n[EndObject]\n[BeginObject]\nIdentifier b\nParent a\n[EndObject]\n");
  // The nodes are b, then a. Giving a the flag and b as its parent closes a ring in which no node
  // is top level.
  HOBJ* t = LoadHObj("allparent");
  t->nodes->nextSibling->flags |= HOBJECT_HASPARENT;  // a hand-made template whose root is gone
  t->nodes->nextSibling->parent = t->nodes;
  EXPECT_EXIT(FindRootHOBJECT(t), testing::ExitedWithCode(255), "Root HOBJECT not found in HOBJ");
  // The fatal search ran in a child process, so the ring still stands here and is opened again
  // before anything else walks the template.
  t->nodes->nextSibling->parent = nullptr;
}

namespace {
// The two emitters set no attribute flag, so only OBSTRUCT and CLOTH show up in the flags checked
// below.
const char kDmfWithEffects[] =
    "[BEGINDMF]\nNAME flag\nNUMLODS 1\nLOD cube.bmf 0\n"
    "[USERDATA]\nCLASS whatever\nOBSTRUCT\nCLOTH 1.5 2 sheet none\nPERTEMITTER ripple\nWINDEMITTER gust\n[ENDUSERDATA]\n"
    "[ENDDMF]\n";
}  // namespace

TEST_F(HobjTest, EachMediumAndEmitterIsReleasedOnce) {
  // CLOTH takes effect only with this extension enabled. Without it no medium would be made and
  // every count below would be meaningless.
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);  // the streaming SIMD extension
  qvSetNoKatmai(0);
  ASSERT_TRUE(qvKatmaiEnabled());
  putText("dmf/flag.dmf", kDmfWithEffects);
  putText("hmf/flag.hmf",
          "ComponentShape flag flag.dmf\n[BeginObject]\nIdentifier pole\nComponentShape flag\n[EndObject]\n"
          "[BeginObject]\nIdentifier cloth\nParent pole\nComponentShape flag\n[EndObject]\n");
  HOBJ* a = CreateHOBJ("flag", 0, 0, 0, 1);
  HOBJ* b = CreateHOBJ("flag", 50, 0, 0, 1);
  auto* attr = static_cast<OBJATTR*>(a->nodes->user);
  EXPECT_EQ(attr->flags, static_cast<uint32_t>(OA_OBSTRUCT | OA_CLOTH));
  EXPECT_TRUE(attr->ownsMedium);
  // One model medium, one clone for each of the four nodes.
  EXPECT_EQ(fxCounts().mediaMade, 5);
  // Each node owns its clone. Sharing one between instances would free it twice.
  EXPECT_NE(attr->cloth, static_cast<OBJATTR*>(b->nodes->user)->cloth);
  // The copies held by nodes take no record from the attribute pool; the one record belongs to the
  // model.
  EXPECT_EQ(GetObjAttrCount(), 1);
  // A near-view copy: cloned again and freed on its own.
  HOBJ* near = CloneHOBJ(FindHOBJTemplate("flag"));
  FreeHOBJ(near);
  FreeHOBJ(a);
  // Seven media were made: one for the model and two each for a, b and the near copy. Freeing the
  // near copy and a releases four, leaving the model's and b's two.
  EXPECT_EQ(fxCounts().mediaLive, 3);
  FreeHOBJ(b);
  FreeHOBJTemplates();
  FreeHOBJs();
  EXPECT_EQ(fxCounts().mediaLive, 1);  // the model's own, freed with the records
  FreeObjAttrs();
  EXPECT_EQ(fxCounts().mediaLive, 0);
  // Frees are counted by address. This works because no medium is made after the first free; a
  // later one could reuse an address and be counted as a second free.
  for (const auto& [medium, frees] : fxCounts().mediumFrees) EXPECT_EQ(frees, 1);
  EXPECT_EQ(fxCounts().pertMade, 1);
  EXPECT_EQ(fxCounts().pertDestroyed[1], 1);
  EXPECT_EQ(fxCounts().windDestroyed[101], 1);
  // Destroying any other id, 0 included, would add a second entry to the map.
  EXPECT_EQ(fxCounts().pertDestroyed.size(), 1u);
  // The test has freed the pools and records itself, so they are set up again before the fixture's
  // teardown.
  InitObjAttrs(300);
  InitHOBJs(20, 28, 60, static_cast<int>(sizeof(HOBJECTUD)), 20);
}

TEST_F(HobjTest, AttributeBlocks) {
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
  // The REFLECT cases name this material, so it must exist while their files are loaded.
  MATERIAL glass = plainMaterial("glass");
  struct Case {
    const char* block;
    uint32_t flags;
    int noKatmai;
  };
  // CLIMB after the REFLECT rows shows how many lines were consumed: reading one row too many
  // would swallow it and leave the flags at 0.
  const Case cases[] = {
      {"CLIMB\n[ENDUSERDATA]\n", OA_CLIMB, 0},
      {"PERTURB sometimes\n[ENDUSERDATA]\n", OA_PERTURB, 0},
      {"PERTURB NotReally\nPUSH\nSHATTER\nDESTROY\nDAMAGE\nWATER\nNOREFLECT\n[ENDUSERDATA]\n",
       OA_PERTURB | OA_NOTREALLY | OA_PUSH | OA_SHATTER | OA_DESTROY | OA_DAMAGE | OA_WATER | OA_NOREFLECT, 0},
      {"CLOTH 1.0 1 sheet\n[ENDUSERDATA]\n", 0, 1},
      // A non-zero first integer reads no colour lines: four vector lines, then CLIMB.
      {"REFLECT glass 64 0 5 1 2\n1 0 0\n0 1 0\n0 0 1\n1 1 1\nCLIMB\n[ENDUSERDATA]\n", OA_CLIMB, 0},
      {"REFLECT glass 64 0 0\n1 2 3 4\n5 6 7 8\n1 0 0\n0 1 0\n0 0 1\n1 1 1\nCLIMB\n[ENDUSERDATA]\n", OA_CLIMB, 0},
      // Without an end the block runs to the end of the model file.
      {"DAMAGE\n", OA_DAMAGE, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    qvSetNoKatmai(c.noKatmai);
    // Shapes are loaded once per name, so each case needs a file of its own.
    const std::string name = "attr" + std::to_string(i++);
    putText("dmf/" + name + ".dmf",
            "[BEGINDMF]\nNAME " + name + "\nNUMLODS 1\nLOD cube.bmf 0\n[USERDATA]\n" + c.block);
    DMF* d = GetShapeModel(LoadDmfShape(name.c_str(), 1));
    ASSERT_NE(d, nullptr);
    auto* a = static_cast<OBJATTR*>(d->user_data);
    // A record is attached even when nothing in the block takes effect, as in the CLOTH case with
    // the extension switched off.
    ASSERT_NE(a, nullptr) << c.block;
    EXPECT_EQ(a->flags, c.flags) << c.block;
    EXPECT_EQ(a->cloth, nullptr) << c.block;
    EXPECT_EQ(a->pertEmitter, 0);
  }
  qvSetNoKatmai(0);
  qvmatRelease(glass);
  // With room for one record, the second model in the file runs out, although both blocks are
  // empty: a block takes a record whatever it holds.
  InitObjAttrs(1);
  putText("dmf/two.dmf", "[BEGINDMF]\nNAME a\n[USERDATA]\n[ENDUSERDATA]\n[ENDDMF]\n[BEGINDMF]\nNAME b\n[USERDATA]\n[ENDUSERDATA]\n[ENDDMF]\n");
  EXPECT_EXIT(LoadDmfShape("two", 1), testing::ExitedWithCode(255),
              "number of HOBJECTUD exceeds total number set with MAXOBJ");
}

namespace {
// Three frames whose translation x is the frame number.
std::string aniText(const char* type, int header = 1) {
  std::string s = "[BeginAnimation]\n";
  // The header count can be made to disagree with the single frame list that follows, which the
  // malformed cases use.
  for (int i = 0; i < header; ++i) s += "FrameList arm\n";
  s += "[EndAnimation]\n[BeginFrameList]\nName arm\n";
  if (type) s += std::string("Type ") + type + "\n";
  // Nine numbers give an identity rotation and the last three the translation.
  for (int f = 0; f < 3; ++f) s += "Frame 1 0 0 0 1 0 0 0 1 " + std::to_string(f) + " 0 0\n";
  return s + "[EndFrameList]\n";
}

// The node is named "left_arm" while the frame list is called "arm", so binding the two relies on
// a match against part of the node's name.
HOBJ* armHierarchy() {
  HOBJ* h = AllocHOBJ();
  HOBJECT* base = AllocHOBJECT();
  HOBJECT* arm = AllocHOBJECT();
  h->nodes = arm;
  arm->nextSibling = base;
  base->prevSibling = arm;
  arm->parent = base;
  snprintf(arm->name, sizeof arm->name, "%s", "left_arm");
  return h;
}

float shownX(HOBJ* h) { return qvcrdGetLocalMatrix(h->nodes->frame)->t.x; }
}  // namespace

// Three frames take four updates: the fourth still shows frame 2 and is the one that frees an
// animation played once. A loop also holds frame 2 for that extra update and then goes on at frame
// 1, so frame 0 appears only at the start. PINGPONG behaves like a list without a type.
TEST_F(HobjTest, AnimationsPlayOnceLoopAndSetFrames) {
  struct Case {
    const char* type;
    std::vector<float> shown;
    bool freed;
  };
  const Case cases[] = {{nullptr, {0, 1, 2, 2}, true},
                        {"PINGPONG", {0, 1, 2, 2}, true},
                        {"loop", {0, 1, 2, 2, 1, 2, 2, 1}, false}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "swing" + std::to_string(i++);
    putText("hmf/" + name + ".ani", aniText(c.type));
    HOBJ* h = armHierarchy();
    HANIM* a = StartHAnim(h, nullptr, LoadHAnim(name.c_str()), 0, nullptr, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->link->nodes[0], h->nodes);
    for (float x : c.shown) {
      ASSERT_EQ(FirstHAnim(), a);
      UpdateHAnims(1);
      EXPECT_EQ(shownX(h), x) << name;
    }
    // The animation may be gone by now, so only the pointer is compared and nothing is read
    // through it.
    const bool stillThere = FirstHAnim() == a;
    EXPECT_EQ(!stillThere, c.freed) << name;
    if (stillThere) FreeHAnim(a);
    FreeHOBJ(h);
  }
  putText("hmf/set.ani", aniText(nullptr));
  HOBJ* h = armHierarchy();
  HANIM* a = StartHAnim(h, "set", LoadHAnim("set"), 0, nullptr, 0, 0, 0);
  // Frame numbers are clamped to the list: 7 becomes 2, the last of three, and -4 becomes 0.
  SetHAnimFrame(a, 7);
  EXPECT_EQ(shownX(h), 2.0f);
  SetHAnimFrame(a, -4);
  EXPECT_EQ(shownX(h), 0.0f);
  EXPECT_EQ(a->frame, 0);
  // While the animation is not running, setting a frame leaves the node where it was.
  SetHAnimRunning(a, 0);
  SetHAnimFrame(a, 1);
  EXPECT_EQ(shownX(h), 0.0f);
  // A stop flag frees the animation at its next update.
  SetHAnimRunning(a, 1);
  h->animStop = 1;
  UpdateHAnims(1);
  EXPECT_NE(FirstHAnim(), a);
}

namespace {
// Zero stands for a sound that was not found, which the loader reports as fatal for "bell".
uint32_t findSound(const char* name) { return std::string(name) == "clank" ? 7u : 0u; }
uint32_t soundFreq(uint32_t) { return 22050; }
}  // namespace

TEST_F(HobjTest, SoundListsAndMalformedAnimations) {
  // Sound names are resolved while the list is read, so the bank has to be set before the load.
  SetHAnimSoundBank(&findSound, &soundFreq);
  putText("hmf/snd.ani", aniText(nullptr));
  putText("hmf/snd.ans",
          "[BeginSoundList]\nName arm\nSound 1 clank\nSound 3 clank\nSound -1 clank\nSound 2 clank 0 0 9\n[EndSoundList]\n");
  HANIM* def = LoadHAnim("snd");
  FrameList* f = def->link->lists[0];
  ASSERT_EQ(f->soundCount, 2);  // frame 3 of three and frame -1 are dropped
  EXPECT_EQ(f->sounds[0].frame, 1);
  EXPECT_EQ(f->sounds[0].sound, 7u);
  // A line with only a frame and a name gets these defaults, and its frequency comes from the
  // bank.
  EXPECT_EQ(f->sounds[0].distance, 50.0f);
  EXPECT_EQ(f->sounds[0].volume, 100);
  EXPECT_EQ(f->sounds[0].frequency, 22050.0f);
  EXPECT_EQ(f->sounds[1].extra, 9);
  EXPECT_EQ(LoadHAnim("SND"), def);
  struct Case {
    std::string ani, ans, message;
  };
  const Case cases[] = {
      {aniText(nullptr, 2), "", "1 frame lists where the header counts 2 at [0-9]+ in hmf.bad.ani"},
      {aniText(nullptr, 0), "", "more frame lists than the header's FrameList count of 0 at 8 in hmf.bad.ani"},
      {"[BeginFrameList]\n", "", "FrameList must come after \\[BeginAnimation\\] at 1 in hmf.bad.ani"},
      {"[BeginAnimation]\n[EndAnimation]\nFrame 1\n", "", "Frame without \\[BeginFrameList\\] block at 3"},
      {"[BeginAnimation]\n[EndAnimation]\n[EndFrameList]\n", "", "\\[EndFrameList\\] without \\[BeginFrameList\\] block at 3"},
      {"[BeginAnimation]\nFrameList a\n[EndAnimation]\n[BeginFrameList]\n[EndFrameList]\n", "",
       "\\[BeginFrameList\\] statement without any Frames at 5"},
      {aniText(nullptr), "[BeginSoundList]\nSound 1 clank\n", "Sound before Name at 2 in hmf.bad.ans"},
      {aniText(nullptr), "Name arm\n", "Sound Name outside BeginSoundList"},
      {aniText(nullptr), "[BeginSoundList]\n[BeginSoundList]\n", "Syntax error in .ans"},
      {aniText(nullptr), "[BeginSoundList]\nName ARM\n", "Sound Name not in anim bad: hmf.bad.ani has no frame list ARM at 2 in hmf.bad.ans"},
      {aniText(nullptr), "[BeginSoundList]\nName arm\nSound 0 bell\n", "Can't find ssd for bell"},
  };
  for (const Case& c : cases) {
    putText("hmf/bad.ani", c.ani);
    // The loader picks up a sound list with the animation's name, so one left by an earlier case
    // would be read with this case's animation.
    modeltest::fs::remove(data + "/hmf/bad.ans");
    if (!c.ans.empty()) putText("hmf/bad.ans", c.ans);
    EXPECT_EXIT(LoadHAnim("bad"), testing::ExitedWithCode(255), c.message) << c.ani << c.ans;
  }
  // The bank setting outlives the test, so it is cleared here.
  SetHAnimSoundBank(nullptr, nullptr);
}
