// The material library and its manager: errors, flag tables, stage lookups, names, references,
// groups, priorities and the animation of stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "tests/qvmats/mat_fixture.h"

using mattest::MatTest;

// Checks the rules of the material library on a freshly started system, from error codes and flag
// translation to references, groups and stage animation. Tests create materials by name, change
// them through qvmat calls and read the result back through the library, the manager or the record
// itself. The qvmat calls return 1 on success and leave a code for qvmatGetLastError on failure,
// while the matmgr calls checked here return 0 on success. Finding a material adds a reference,
// which the test must release like its own. The default and active groups are library-wide, so the
// animation tests set both before creating materials: qvmatUpdateAnims moves only those whose
// group mask meets the active one.
TEST_F(MatTest, ASuccessAfterAFailureClearsTheCodeButKeepsTheLocation) {
  MATERIAL m = create("plain", 0, 0);
  uint32_t out = 0;
  EXPECT_EQ(qvmatGetStageFlags(m, 1, &out), 0);
  EXPECT_EQ(qvmatGetLastError(), 113);
  std::string text = qvmatInterpretErrorCode();
  EXPECT_NE(text.find("matsys.cpp("), std::string::npos) << text;
  // The number in the text is not the last-error code: the same failure reads 113 from
  // qvmatGetLastError and 21 here.
  EXPECT_NE(text.find("ERROR 21 (error interpretation is only available in debug builds.\n"), std::string::npos);
  MATDESCRIPTION again{"PLAIN", 0, 0, 0};
  MATERIAL dup = nullptr;
  EXPECT_EQ(qvmatCreate(&again, &dup), 0);
  EXPECT_EQ(qvmatGetLastError(), 73);  // an engine code: the engine's own text
  EXPECT_NE(std::string(qvmatInterpretErrorCode()).find(qvInterpretErrorCode(73)), std::string::npos);
  // One successful call is enough to reset the code to 0, and the text is empty from then on. A
  // caller must therefore read the error before making another call.
  EXPECT_EQ(qvmatGetType(m, &out), 1);
  EXPECT_EQ(qvmatGetLastError(), 0);
  EXPECT_STREQ(qvmatInterpretErrorCode(), "");
  qvmatRelease(m);
}

// Some bits have no device counterpart and vanish: 0x1, 0x2 and 0x800 together give 0, so the 0x44
// from 0x441 comes from 0x40 and 0x400 alone. The inputs with every low bit set check the whole
// table at once, since a stray or missing device bit changes the result.
TEST_F(MatTest, FlagTablesTranslateEngineBitsToDeviceBits) {
  EXPECT_EQ(qvmatTranslateType(0x441), 0x44u);
  EXPECT_EQ(qvmatTranslateType(0x1 | 0x2 | 0x800), 0u);
  EXPECT_EQ(qvmatTranslateType(0x1FFF), 0x1FFu);
  EXPECT_EQ(qvmatTranslateStage(0x18), 0x6u);
  EXPECT_EQ(qvmatTranslateStage(0x80 | 0x40), 0x110u);
  EXPECT_EQ(qvmatTranslateStage(0x3), 0u);
  EXPECT_EQ(qvmatTranslateStage(0x1FFFF), 0x7ED11Fu);
}

// A stage's index is the number of mask bits set below its own. Mask 13 is 1 | 4 | 8, so stage 8
// has index 2; mask 19 is 1 | 2 | 16, so stage 16 also has index 2. The failures differ by cause:
// 113 for a material without stages, 112 for mask 7, and 111 for a stage that is not in the mask
// or is not a single bit, such as 6.
TEST_F(MatTest, StageOrderAndItsErrors) {
  struct Case {
    uint32_t mask, stage;
    int index;  // -1: the code
    int code;
  } cases[] = {
      {1, 1, 0, 0},    {3, 2, 1, 0},   {12, 4, 0, 0},  {12, 8, 1, 0},  {13, 8, 2, 0},   {15, 8, 3, 0},
      {19, 16, 2, 0},  {19, 2, 1, 0},  {0, 1, -1, 113}, {7, 1, -1, 112}, {3, 4, -1, 111}, {3, 6, -1, 111},
      {12, 1, -1, 111}, {19, 32, -1, 111},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " stage " << c.stage);
    std::string name = "m" + std::to_string(n++);
    MATERIAL m = create(name.c_str(), 0, c.mask);
    uint32_t index = 99;
    int ok = qvmatStageIndexFromType(m, c.stage, &index);
    if (c.index >= 0) {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(index, static_cast<uint32_t>(c.index));
      // The index is turned back into a stage, so the two lookups must be inverses of each other.
      uint32_t back = 0;
      EXPECT_EQ(qvmatStageTypeFromIndex(m, index, &back), 1);
      EXPECT_EQ(back, c.stage);
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(qvmatGetLastError(), c.code);
    }
    qvmatRelease(m);
  }
}

TEST_F(MatTest, BuiltInsAndTheirReferences) {
  MATERIAL d = nullptr, line = nullptr;
  ASSERT_EQ(qvmatGetDefault(&d), 1);
  ASSERT_EQ(qvmatGetLineMaterial(&line), 1);
  // The outputs start with values that differ from the expected answers, so a getter that writes
  // nothing is caught.
  uint32_t type = 0, mask = 1;
  qvmatGetType(d, &type);
  qvmatGetStageTypes(d, &mask);
  EXPECT_EQ(type, 0x1u);
  EXPECT_EQ(mask, 0u);
  qvmatGetType(line, &type);
  EXPECT_EQ(type, 0x441u);
  uint32_t semi = 0;
  qvmatIsSemiTransparent(line, &semi);
  EXPECT_EQ(semi, 1u);
  uint32_t group = 1;
  qvmatGetGroup(d, &group);
  EXPECT_EQ(group, 0xFFFFFFFFu);  // made while the default group was -1
  qvmatGetDefaultGroup(&group);
  EXPECT_EQ(group, 0u);
  // The getters add a reference for the caller. Giving both back must not destroy the built-ins,
  // which is why the same pointer is expected again below.
  qvmatRelease(d);
  qvmatRelease(line);
  // The library still holds them.
  MATERIAL again = nullptr;
  ASSERT_EQ(qvmatGetDefault(&again), 1);
  EXPECT_EQ(again, d);
  qvmatRelease(again);
}

TEST_F(MatTest, NamesAreCaseBlindAndCopiesTakeTheDestinationSize) {
  MATERIAL a = create("Gravel_Track_Surface_With_Ruts_Long", 0, 0);
  char name[QVMAT_NAMELEN];
  qvmatGetName(a, name, sizeof name);
  EXPECT_STREQ(name, "Gravel_Track_Surface_With_Ruts_");  // 31 characters kept
  char small[16];
  // The buffer is filled with a letter so that a missing terminator would show. Of its 16 bytes,
  // 15 take characters and the last takes the zero.
  memset(small, 'x', sizeof small);
  qvmatGetName(a, small, sizeof small);
  EXPECT_STREQ(small, "Gravel_Track_Su");
  // Names that differ only after the 31st character are the same name.
  MATDESCRIPTION d{"gravel_track_surface_with_ruts_Short", 0, 0, 0};
  MATERIAL b = nullptr;
  EXPECT_EQ(qvmatCreate(&d, &b), 0);
  EXPECT_EQ(qvmatGetLastError(), 73);
  MATERIAL found = nullptr;
  // The lookup is given the 31 characters that were kept, in upper case, and must find the first
  // material. It adds a reference, so found and a are released separately.
  ASSERT_EQ(matmgrFind("GRAVEL_TRACK_SURFACE_WITH_RUTS_", &found), 0);
  EXPECT_EQ(found, a);
  qvmatRelease(found);
  qvmatRelease(a);
}

// Each field is read once through the manager and once through the library, and the two must
// agree. libValue is overwritten by every library call, so each comparison has to follow its own
// read.
TEST_F(MatTest, TheManagersFieldReadsAreWhatTheLibraryAnswers) {
  MATERIAL m = textured("fields", 0, 3, {"a", "b"});
  qvmatSetGroup(m, 0x6);
  const char* name = nullptr;
  uint32_t count = 0, types = 0, group = 0, priority = 0, libValue = 0;
  ASSERT_EQ(matmgrGetName(m, &name), 0);
  EXPECT_STREQ(name, "fields");
  ASSERT_EQ(matmgrGetStageCount(m, &count), 0);
  qvmatGetStageCount(m, &libValue);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(libValue, count);
  ASSERT_EQ(matmgrGetStageTypes(m, &types), 0);
  qvmatGetStageTypes(m, &libValue);
  EXPECT_EQ(types, 3u);
  EXPECT_EQ(libValue, types);
  ASSERT_EQ(matmgrGetGroup(m, &group), 0);
  qvmatGetGroup(m, &libValue);
  EXPECT_EQ(group, 0x6u);
  EXPECT_EQ(libValue, group);
  ASSERT_EQ(matmgrGetPriority(m, &priority), 0);
  qvmatGetPriority(m, &libValue);
  EXPECT_EQ(libValue, priority);
  qvmatRelease(m);
}

TEST_F(MatTest, TheUserBlockIsTheRecordsOwnZeroedBlock) {
  // The last field is the size of the user block in bytes. The same description serves for two
  // materials, with only the name changed in between.
  MATDESCRIPTION d{"withuser", 0, 1, 24};
  MATERIAL a = nullptr, b = nullptr, none = nullptr;
  ASSERT_EQ(qvmatCreate(&d, &a), 1);
  d.name = "withuser2";
  ASSERT_EQ(qvmatCreate(&d, &b), 1);
  d = {"nouser", 0, 0, 0};
  ASSERT_EQ(qvmatCreate(&d, &none), 1);
  void* ua = nullptr;
  void* ub = nullptr;
  ASSERT_EQ(qvmatGetUserData(a, &ua), 1);
  ASSERT_EQ(qvmatGetUserData(b, &ub), 1);
  ASSERT_NE(ua, nullptr);
  ASSERT_NE(ua, ub);
  void* block = nullptr;
  matmgrGetBlock(a, 0, &block);
  // The user data pointer is simply the address of block 0, which starts at offset 0 of the
  // material's area.
  EXPECT_EQ(block, ua);
  const std::vector<uint8_t> zero(24, 0);
  EXPECT_EQ(memcmp(ua, zero.data(), 24), 0);
  memset(ua, 0xAB, 24);  // the caller's to write; the other material's block stays clear
  EXPECT_EQ(memcmp(ub, zero.data(), 24), 0);
  // A block placed further into the area.
  matmgrSetBlock(a, 0, 8);
  matmgrGetBlock(a, 0, &block);
  EXPECT_EQ(static_cast<uint8_t*>(block), static_cast<uint8_t*>(ua) + 8);
  // A non-null start value proves that a material without a user block has null written to the
  // output.
  void* nothing = &d;
  qvmatGetUserData(none, &nothing);
  EXPECT_EQ(nothing, nullptr);
  // Offset 25 lies past the 24-byte area and ends the process. The death checks run in a child
  // process, so the materials here are unchanged and can still be released.
  EXPECT_DEATH(matmgrSetBlock(a, 0, 25), "outside material 'withuser'");
  EXPECT_DEATH(matmgrGetBlock(a, 1, &block), "has no block 1");
  qvmatRelease(a);
  qvmatRelease(b);
  qvmatRelease(none);
}

TEST_F(MatTest, OnlyTheLastReleaseFreesTheHandle) {
  MATERIAL a = create("kept", 0, 0);
  uint32_t handle = a->handle;
  // Creation gives one reference and these calls add two, so after the two releases below exactly
  // one is left and the name can still be found.
  qvmatAddRef(a);
  qvmatAddRef(a);
  qvmatRelease(a);
  qvmatRelease(a);
  MATERIAL found = nullptr;
  ASSERT_EQ(matmgrFind("kept", &found), 0);
  EXPECT_EQ(found->handle, handle);
  qvmatRelease(found);
  qvmatRelease(a);
  // 88 is the manager's answer for a name it does not hold; the last release has removed the
  // material from the lookup.
  EXPECT_EQ(matmgrFind("kept", &found), 88);
  // Every handle can be taken again: the pool is full only when every one is in use.
  std::vector<MATERIAL> all;
  bool reused = false;
  const uint32_t capacity = matmgrGetCapacity();  // creating past it would grow the tables
  for (uint32_t i = 0; i < capacity && !reused; ++i) {
    MATERIAL m = nullptr;
    MATDESCRIPTION d{nullptr, 0, 0, 0};
    std::string name = "fill" + std::to_string(i);
    d.name = name.c_str();
    if (!qvmatCreate(&d, &m)) break;
    reused = reused || m->handle == handle;
    // Each new material is kept until the end. Released at once, its handle would be free again,
    // and the search might never get as far as the one given up above.
    all.push_back(m);
  }
  EXPECT_TRUE(reused);
  for (MATERIAL m : all) qvmatRelease(m);
}

// References that outlive the shutdown are freed alone, never into the freed tables (the
// sanitizer reports any touch of them).
TEST_F(MatTest, AReleaseAfterShutdownFreesOnlyTheRecord) {
  MATERIAL a = textured("survivor", 0, 1, {"bark"});
  qvmatAddRef(a);
  qvmatSetStageAnim(a, 1, QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR);
  // The system goes down while the test still holds the material, which has a texture and a
  // running animation. The release that follows must succeed without the library's tables and
  // leave no texture source alive.
  qvmatShutdown();
  EXPECT_EQ(qvmatRelease(a), 1);
  EXPECT_EQ(qvtexTestLiveSources(), 0);
  ASSERT_EQ(qvmatInit(16), 1);
  MATERIAL b = create("survivor", 0, 0);  // the name is free again
  // An update in the restarted system goes through its animations, so a leftover link to the freed
  // material would be touched here.
  qvmatUpdateAnims(0.5f);
  qvmatRelease(b);
}

// Textures are assigned from the lowest stage up, so with mask 12 the first name goes to stage 4
// and the second to stage 8. Variant 1 on stage 4 makes the material semi-transparent, but on
// stage 8 it does not count. Variant 2 does not make it so even on the lowest stage, and
// QVMAT_TYPE_SEMITRANS does so without any texture.
TEST_F(MatTest, SemiTransparencyAsksTheLowestStage) {
  qvtexTestSetVariant("ab", 1);
  qvtexTestSetVariant("at", 2);
  struct Case {
    uint32_t type, mask;
    std::vector<const char*> textures;
    uint32_t semi;
  } cases[] = {{0, 12, {"ab", "plain8"}, 1}, {0, 12, {"plain4", "ab8"}, 0}, {0, 1, {"at"}, 0},
               {QVMAT_TYPE_SEMITRANS, 0, {}, 1}, {0, 0, {}, 0}};
  qvtexTestSetVariant("ab8", 1);
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "s" + std::to_string(n++);
    MATERIAL m = textured(name.c_str(), c.type, c.mask, c.textures);
    uint32_t semi = 9;
    qvmatIsSemiTransparent(m, &semi);
    EXPECT_EQ(semi, c.semi) << name;
    qvmatRelease(m);
  }
}

TEST_F(MatTest, BlendFactorReachesTheFirstStageOnlyWithStages) {
  MATERIAL none = create("none", 0, 0);
  // The factor is kept on the material itself, so setting it succeeds and can be read back even
  // when there is no stage to receive it.
  EXPECT_EQ(qvmatSetBlendFactor(none, 77), 1);
  uint32_t f = 0;
  qvmatGetBlendFactor(none, &f);
  EXPECT_EQ(f, 77u);
  MATERIAL two = create("two", 0, 3);
  EXPECT_EQ(two->stages[0].factorAlpha, 0u);
  EXPECT_EQ(qvmatSetBlendFactor(two, 200), 1);
  EXPECT_EQ(two->stages[0].factorAlpha, 200u);
  EXPECT_EQ(two->stages[1].factorAlpha, 0u);
  qvmatRelease(none);
  qvmatRelease(two);
}

// Priority spreads in both directions. A texture below the material's priority is raised to it,
// and a texture above it raises the material, which then raises its remaining textures.
TEST_F(MatTest, ATexturePriorityAboveTheMaterialsRaisesItAndItsOtherTextures) {
  TexCache* cache = matmgrTexCache();
  auto priority = [cache](TexSource* s) {
    uint32_t p = 0;
    EXPECT_EQ(cache->GetTexturePriority(s, &p), QVTEX_OK);
    return p;
  };
  MATERIAL m = create("prio", 0, 3);
  // The field is written directly before any texture is set, so that the first texture meets a
  // material of priority 2.
  m->priority = 2;
  qvmatSetStageTexName(m, 1, "low");
  TexSource* low = m->stages[0].texture;
  EXPECT_EQ(priority(low), 2u);  // raised to the material's
  TexSource* high = nullptr;
  FileTexSource::Create(&high, "high", 1, 0);
  ASSERT_EQ(cache->AddTexture(high, 1, 0, 0), QVTEX_OK);
  cache->SetTexturePriority(high, 5);
  // The incoming texture has priority 5 and the material has 2, so all three end at 5, including
  // the texture already on stage 1.
  qvmatSetStageTexture(m, 2, high, 0);
  uint32_t p = 0;
  qvmatGetPriority(m, &p);
  EXPECT_EQ(p, 5u);
  EXPECT_EQ(priority(low), 5u);
  EXPECT_EQ(priority(high), 5u);
  // These two calls undo the test's own AddTexture and Create; what the material holds goes with
  // its release.
  cache->RemoveTexture(high);
  high->Release();
  qvmatRelease(m);
}

namespace {
// The active group's materials, without the built-ins (which belong to every group).
std::vector<MATERIAL> activeList() {
  std::vector<MATERIAL> out;
  MATERIAL it = nullptr;
  for (qvmatGetNextInGroup(nullptr, &it); it; qvmatGetNextInGroup(it, &it)) {
    uint32_t type = 0;
    qvmatGetType(it, &type);
    if (!(type & QVMAT_TYPE_BUILTIN)) out.push_back(it);
  }
  return out;
}
}  // namespace

TEST_F(MatTest, GroupsTheActiveListAndChangedGroups) {
  qvmatSetDefaultGroup(2);
  MATERIAL a = create("a", 0, 0);
  MATERIAL b = create("b", 0, 0);
  qvmatSetDefaultGroup(1);
  MATERIAL c = create("c", 0, 0);
  qvmatSetActiveGroup(2);
  // Groups are bit masks: a and b carry 2 and match the active group, while c carries 1 and does
  // not.
  EXPECT_EQ(activeList(), (std::vector<MATERIAL>{a, b}));
  matmgrBeginFrame();
  EXPECT_EQ(matmgrChangedGroups(), 0u);
  qvmatSetGroup(c, 1);  // the same mask
  EXPECT_EQ(matmgrChangedGroups(), 0u);
  qvmatSetGroup(c, 3);
  // Only the bits that differ are reported: going from 1 to 3 changes bit 2. Setting the same mask
  // again, as above, reports nothing.
  EXPECT_EQ(matmgrChangedGroups(), 2u);
  matmgrBeginFrame();  // pushes the change into the list
  EXPECT_EQ(activeList(), (std::vector<MATERIAL>{a, b, c}));
  qvmatRelease(b);
  // A released material leaves the list at once, without waiting for the next matmgrBeginFrame as
  // a group change does.
  EXPECT_EQ(activeList(), (std::vector<MATERIAL>{a, c}));
  qvmatRelease(a);
  qvmatRelease(c);
}

// --- Animation ----------------------------------------------------------------------------------

namespace {
// Reads the animation state of stage 1 through a borrowed handle; the test still has to release
// the material. The offsets come from the library, while clock() looks into the record because the
// time left over within a cycle does not show in them.
struct Anim {
  MATERIAL m;
  float u() const {
    float u = 0, v = 0;
    qvmatGetStageAnimOffset(m, 1, &u, &v);
    return u;
  }
  float v() const {
    float u = 0, v = 0;
    qvmatGetStageAnimOffset(m, 1, &u, &v);
    return v;
  }
  float clock() const { return m->stageInfo[0].timeU; }
};
}  // namespace

TEST_F(MatTest, FrameSheetsLoopAndPingPong) {
  qvmatSetActiveGroup(1);
  qvmatSetDefaultGroup(1);
  MATERIAL loop = create("loop", 0, 1);
  MATFRAMEANIM f{10.0f, 4, 4, 4};
  qvmatSetStageFrameAnim(loop, 1, &f);
  qvmatSetStageAnim(loop, 1, QVMAT_ANIM_FRAMES | QVMAT_ANIM_LOOP);
  // 0.45 s at 10 frames a second is frame 4.5. Wrapped at 4 frames that leaves 0.5, so frame 0
  // shows and the clock keeps 0.05 s.
  qvmatUpdateAnims(0.45f);  // f = 4.5: frame 0 again, half a frame kept
  Anim a{loop};
  EXPECT_FLOAT_EQ(a.u(), 0.0f);
  EXPECT_NEAR(a.clock(), 0.05f, 1e-6f);

  MATERIAL pp = create("pingpong", 0, 1);
  // Four frames on a sheet eight columns wide: the swing reaches column 4 before it turns, and the
  // wider sheet keeps that column apart from column 0.
  MATFRAMEANIM g{1.0f, 4, 8, 1};
  qvmatSetStageFrameAnim(pp, 1, &g);
  qvmatSetStageAnim(pp, 1, QVMAT_ANIM_FRAMES | QVMAT_ANIM_PINGPONG);
  // Group 0 shares no bit with the active group, so the first material stands still during the
  // updates below.
  qvmatSetGroup(loop, 0);
  std::vector<int> shown;
  Anim p{pp};
  for (int i = 0; i < 9; ++i) {
    // The frame is noted before each update, so the list starts with the state at time 0. The
    // offset is a fraction of the sheet's width, and times 8 it gives the column.
    shown.push_back(static_cast<int>(std::lround(p.u() * 8)));
    qvmatUpdateAnims(1.0f);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0}));

  // Rows count down from the top of the sheet: row 1 of a 4-row sheet is at -0.25.
  MATERIAL rows = create("rows", 0, 1);
  MATFRAMEANIM h{1.0f, 16, 4, 4};
  qvmatSetStageFrameAnim(rows, 1, &h);
  qvmatSetStageAnim(rows, 1, QVMAT_ANIM_FRAMES | QVMAT_ANIM_LOOP);
  // 5.5 s at one frame a second is frame 5, which is row 1 and column 1 of a sheet with 4 columns.
  // The extra half second keeps the time away from a frame boundary.
  qvmatUpdateAnims(5.5f);
  Anim r{rows};
  EXPECT_FLOAT_EQ(r.u(), 0.25f);
  EXPECT_FLOAT_EQ(r.v(), -0.25f);
  qvmatRelease(loop);
  qvmatRelease(pp);
  qvmatRelease(rows);
}

// Each axis has its own rate and its own clock, which wraps at its own period. In the second case
// 5 s have passed: the u clock is at 1 s and gives 0.5, while the v clock, with its 8 s period, is
// still at 5 s and gives 2.5. In the sine case u takes the sine and v the cosine of the same turn.
TEST_F(MatTest, ScrollingLinearSineAndStill) {
  qvmatSetActiveGroup(1);
  qvmatSetDefaultGroup(1);
  struct Case {
    uint32_t flags;
    MATSCROLL scroll;
    float dt;
    int steps;
    float u, v;
  } cases[] = {
      {QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR, {0.5f, -0.25f, 4.0f, 8.0f}, 0.5f, 3, 0.75f, -0.375f},
      // The u clock wraps at its period: 5 s on a 4 s period is 1 s.
      {QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR, {0.5f, 0.5f, 4.0f, 8.0f}, 2.5f, 2, 0.5f, 2.5f},
      // A quarter turn: sine 1, cosine 0.
      {QVMAT_ANIM_SCROLL | QVMAT_ANIM_SINE, {0.25f, 0.25f, 10.0f, 10.0f}, 0.5f, 2, 1.0f, 0.0f},
      // A zero period never moves.
      {QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR, {1.0f, 1.0f, 0.0f, 8.0f}, 0.5f, 2, 0.0f, 0.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "scroll" + std::to_string(n++);
    SCOPED_TRACE(name);
    MATERIAL m = create(name.c_str(), 0, 1);
    qvmatSetStageScroll(m, 1, &c.scroll);
    qvmatSetStageAnim(m, 1, c.flags);
    // The time is added in several steps, so the result depends on the clocks being carried from
    // one update to the next.
    for (int i = 0; i < c.steps; ++i) qvmatUpdateAnims(c.dt);
    Anim a{m};
    EXPECT_NEAR(a.u(), c.u, 1e-3f);
    EXPECT_NEAR(a.v(), c.v, 1e-3f);
    // The answer is 1 for every case, including the one with a zero period whose offsets stay at
    // 0: it reports that an animation is set, not that anything moves. In that case v stays at 0
    // too, although its own period is 8.
    uint32_t animating = 0;
    qvmatIsStageAnimating(m, 1, &animating);
    EXPECT_EQ(animating, 1u);
    qvmatRelease(m);
  }
}

TEST_F(MatTest, AMaterialLeavingTheActiveGroupKeepsItsLastOffsets) {
  qvmatSetActiveGroup(1);
  qvmatSetDefaultGroup(1);
  MATERIAL m = create("leaving", 0, 1);
  MATSCROLL s{1.0f, 0.0f, 100.0f, 100.0f};
  qvmatSetStageScroll(m, 1, &s);
  qvmatSetStageAnim(m, 1, QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR);
  qvmatUpdateAnims(0.5f);
  // Group 2 shares no bit with active group 1, so the next half second is not counted and the
  // offset stays at 0.5.
  qvmatSetGroup(m, 2);
  qvmatUpdateAnims(0.5f);
  Anim a{m};
  EXPECT_FLOAT_EQ(a.u(), 0.5f);
  qvmatSetActiveGroup(3);  // back in: moves again
  qvmatUpdateAnims(0.25f);
  // Active group 3 includes bit 2 again. Only the new 0.25 s is added, which gives 0.75; the time
  // spent outside the group is not made up.
  EXPECT_FLOAT_EQ(a.u(), 0.75f);
  qvmatRelease(m);
}
