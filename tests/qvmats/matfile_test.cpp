// Material files and extensible files: tables in any order, the first colour layout, versions,
// save and reload, and files that are truncated or lie about their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvmats/exten.h"
#include "engine/qvmats/matfile.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "tests/qvmats/mat_fixture.h"

using mattest::MatTest;
using mattest::Table;
using mattest::fbits;
using mattest::layout;
using mattest::tablesOf;

namespace {

// Lays out material and table files byte by byte in a temporary data folder, loads them through
// the engine and compares what comes back. The fixture supplies one two-stage material; tablesOf
// encodes chosen tables of it and layout sets record order and byte order separately, so a case
// can patch one field before its file is written. Loaded materials are read into a Seen and
// compared field by field. The damaged files form one parameter list that runs twice: qvmatLoad
// must end the process on each, while matfileParse must return a code. The last test drives the
// table walker itself, whose callbacks log into a shared list that is emptied before each load.
const std::vector<uint32_t> kAllTables = {1, 2, 3, 4, 5, 6};

// Everything a material file gives a material, read back through the interface.
struct Seen {
  // This value has no getter in use here; seen() takes it straight from the material's record,
  // while the other values come through qvmat calls.
  uint32_t type, mask, priority, firstVersion, blend;
  MATINFO info;
  uint32_t flags[2], anim[2];
  float transform[2][4];
  MATSCROLL scroll;
  char tex[2][32];
};

// The result starts zeroed, so the entries of a stage that a material lacks still compare equal
// between two such materials. The material must not be null, because its record is read directly.
Seen seen(MATERIAL m) {
  Seen s{};
  qvmatGetType(m, &s.type);
  qvmatGetStageTypes(m, &s.mask);
  qvmatGetPriority(m, &s.priority);
  s.firstVersion = m->type.firstVersion;
  MATINFO* info = nullptr;
  qvmatGetMatInfo(m, &info);
  // The contents are copied, so a Seen stays valid after the material is released.
  s.info = *info;
  qvmatGetBlendFactor(m, &s.blend);
  uint32_t count = 0;
  qvmatGetStageCount(m, &count);
  // The arrays of Seen hold two stages, hence the second bound; a third stage would be left out of
  // the comparison.
  for (uint32_t i = 0; i < count && i < 2; ++i) {
    uint32_t stage = 0;
    qvmatStageTypeFromIndex(m, i, &stage);
    qvmatGetStageFlags(m, stage, &s.flags[i]);
    qvmatGetStageAnim(m, stage, &s.anim[i]);
    qvmatGetStageTexTransform(m, stage, s.transform[i]);
    qvmatGetStageTexName(m, stage, s.tex[i], sizeof s.tex[i]);
  }
  qvmatGetStageScroll(m, 1, &s.scroll);
  return s;
}

// Float groups are compared as bytes, so the bits must match exactly: a rounded value fails, and
// so would -0.0 against 0.0.
void expectSame(const Seen& a, const Seen& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.priority, b.priority);
  EXPECT_EQ(a.firstVersion, b.firstVersion);
  EXPECT_EQ(a.blend, b.blend);
  EXPECT_EQ(memcmp(&a.info, &b.info, sizeof a.info), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a.flags[i], b.flags[i]);
    EXPECT_EQ(a.anim[i], b.anim[i]);
    EXPECT_EQ(memcmp(a.transform[i], b.transform[i], sizeof a.transform[i]), 0);
    EXPECT_STREQ(a.tex[i], b.tex[i]);
  }
  EXPECT_EQ(memcmp(&a.scroll, &b.scroll, sizeof a.scroll), 0);
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and need a void
// function. After a failed load the test therefore goes on with whatever the call left in m.
MATERIAL load(const char* name) {
  MATERIAL m = nullptr;
  EXPECT_EQ(qvmatLoad(name, 0, &m), 1) << qvmatInterpretErrorCode();
  return m;
}

}  // namespace

TEST_F(MatTest, TablesInAnyOrderGiveTheSameMaterial) {
  const MATFILEDATA d = mattest::twoStageData();
  putFile("mats/inorder", matfileWrite(&d));
  // Records backwards and the bytes in yet another order.
  std::vector<Table> t = tablesOf(d, {6, 5, 4, 3, 2, 1});
  // The placement holds indices into t, not table codes. Seven records take 56 bytes, so index 2,
  // which is table 4, starts at byte 56, followed by tables 6, 1, 3, 5 and 2. A reader that takes
  // tables to lie in record order or in code order fails here.
  putFile("mats/shuffled", layout(t, {2, 0, 5, 3, 1, 4}));
  MATERIAL a = load("inorder");
  MATERIAL b = load("shuffled");
  expectSame(seen(a), seen(b));
  Seen s = seen(a);
  EXPECT_EQ(s.priority, 7u);
  EXPECT_EQ(s.flags[1], d.stages[1].flags);
  EXPECT_STREQ(s.tex[0], "road");
  EXPECT_FLOAT_EQ(s.info.power, 12.5f);
  // The stage's four animation words carry float bits; the first, fbits(0.5f), comes back as the u
  // rate without conversion.
  EXPECT_EQ(s.scroll.uRate, 0.5f);
  EXPECT_EQ(s.firstVersion, 1u);
  qvmatRelease(a);
  qvmatRelease(b);
}

TEST_F(MatTest, SaveAndReloadGiveIdenticalRecordsAndBytes) {
  const MATFILEDATA d = mattest::twoStageData();
  putFile("mats/first", matfileWrite(&d));
  MATERIAL a = load("first");
  ASSERT_EQ(qvmatSave(a, "mats\\second"), 1);
  MATERIAL b = load("second");
  expectSame(seen(a), seen(b));
  // The second and third files both come from qvmatSave, so comparing their bytes shows that
  // saving a reloaded material changes nothing. The first file is compared only through the loaded
  // materials.
  ASSERT_EQ(qvmatSave(b, "mats\\third"), 1);
  int size = qvfsFileSize("mats\\second");
  ASSERT_GT(size, 0);
  void* x = qvfsLoad("mats\\second", 0);
  void* y = qvfsLoad("mats\\third", 0);
  // Equal sizes are a precondition of the memcmp below, which reads size bytes from both buffers.
  ASSERT_EQ(qvfsFileSize("mats\\third"), size);
  EXPECT_EQ(memcmp(x, y, static_cast<size_t>(size)), 0);
  // Colours that the byte-scaled first layout cannot hold survive through the info table.
  EXPECT_EQ(seen(b).info.diffuse[0], 0.25f);
  // A save that cannot put its file in place (a folder stands there) says so.
  std::filesystem::create_directories(base + "/xdg/torvane/mats/fourth");
  EXPECT_EQ(qvmatSave(b, "mats\\fourth"), 0);
  qvfsUnloadAddr(x);
  qvfsUnloadAddr(y);
  qvmatRelease(a);
  qvmatRelease(b);
}

TEST_F(MatTest, TheFirstColourLayoutAndTheInfoTable) {
  MATFILEDATA d = mattest::twoStageData();
  // Table 3 alone: colours as they stand, the third one ambient, or emissive with type 0x800.
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint32_t> codes;
    float ambient0, emissive0, diffuseAlpha;
  } cases[] = {
      {"ambient", 0, {1, 2, 3, 4}, 77.0f, 0.0f, 1.0f},
      {"emissive", QVMAT_TYPE_EMISSIVE3, {1, 2, 3, 4}, 0.0f, 77.0f, 1.0f},
      {"semi", QVMAT_TYPE_SEMITRANS, {1, 2, 3, 4}, 77.0f, 0.0f, 0.5f},
      {"both", 0, {1, 2, 6, 3, 4}, 0.1f, 0.0f, 1.0f},  // table 6 wins whatever the order
  };
  // The same patched table 3 is loaded under different types. Its third colour becomes ambient for
  // type 0 and emissive for QVMAT_TYPE_EMISSIVE3, and its opacity of 0.5 reaches the diffuse alpha
  // only with QVMAT_TYPE_SEMITRANS.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.type = c.type;
    // This is the ambient red that table 6 carries. Since table 3 is patched to 77, the value read
    // back tells which of the two tables supplied it.
    d.info.ambient[0] = 0.1f;
    std::vector<Table> t = tablesOf(d, c.codes);
    // Three colours of 12 bytes each fill bytes 0 to 35, so the third starts at 24 and the opacity
    // follows at 36.
    for (Table& table : t) {
      if (table.code != 3) continue;
      mattest::put32(table.bytes, 24, fbits(77.0f));  // third colour, red
      mattest::put32(table.bytes, 36, fbits(0.5f));   // opacity
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < t.size(); ++i) order.push_back(i);
    putFile(std::string("mats/") + c.name, layout(t, order));
    MATERIAL m = load(c.name);
    MATINFO* info = nullptr;
    qvmatGetMatInfo(m, &info);
    EXPECT_EQ(info->ambient[0], c.ambient0);
    EXPECT_EQ(info->emissive[0], c.emissive0);
    EXPECT_EQ(info->diffuse[3], c.diffuseAlpha);
    uint32_t priority = 99;
    qvmatGetPriority(m, &priority);
    EXPECT_EQ(priority, 0u);  // no table 5
    qvmatRelease(m);
  }
}

TEST_F(MatTest, VersionTwoLoadsAndAPriorityOverrideWins) {
  MATFILEDATA d = mattest::twoStageData();
  std::vector<Table> t = tablesOf(d, {1, 2, 4, 6});
  // The version is the first word of table 1, and t[0] is that table because its code was listed
  // first.
  mattest::put32(t[0].bytes, 0, 2);
  putFile("mats/newer", layout(t, {0, 1, 2, 3}));
  // The override is set only around the load, yet 42 is still read after it is cleared, so the
  // load itself stores it in the material. Without it, a file that lacks table 5 gives priority 0.
  qvmatSetPriorityOverride(42);
  MATERIAL m = load("newer");
  qvmatClearPriorityOverride();
  EXPECT_EQ(m->type.firstVersion, 0u);
  uint32_t priority = 0;
  qvmatGetPriority(m, &priority);
  EXPECT_EQ(priority, 42u);
  qvmatRelease(m);
}

TEST_F(MatTest, LoadingALoadedNameReadsNoFileAndAddsTheDefaultGroup) {
  const MATFILEDATA d = mattest::twoStageData();
  putFile("mats/shared", matfileWrite(&d));
  qvmatSetDefaultGroup(1);
  MATERIAL a = load("shared");
  // With the file gone, the second load can succeed only by finding the loaded material, and the
  // different case of the name shows that this lookup ignores case.
  mattest::fs::remove(data + "/mats/shared");
  qvmatSetDefaultGroup(4);
  MATERIAL b = load("SHARED");
  EXPECT_EQ(a, b);
  uint32_t group = 0;
  qvmatGetGroup(a, &group);
  // The second load adds its default group to the mask instead of replacing it: 1 | 4 is 5.
  EXPECT_EQ(group, 5u);
  // The pointer starts out non-null so that the check below proves a failed load clears it.
  MATERIAL missing = reinterpret_cast<MATERIAL>(1);
  EXPECT_EQ(qvmatLoad("nowhere", 0, &missing), 0);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(qvmatGetLastError(), 108);
  // Both loads returned the same material, and each one added a reference that has to be given
  // back.
  qvmatRelease(a);
  qvmatRelease(b);
}

TEST_F(MatTest, TextureNamesLoseTheirAlphaEndingOnly) {
  struct Case {
    const char* given;
    const char* looked;
  } cases[] = {{"glass_AT", "glass"}, {"smoke_AB", "smoke"}, {"fence_ATX", "fence_ATX"}, {"a_AT_AB", "a_AT"},
               {"plain", "plain"}};
  int n = 0;
  // Only one ending is cut, and only at the very end: "a_AT_AB" becomes "a_AT" and keeps its inner
  // ending, while "fence_ATX" stays whole.
  for (const Case& c : cases) {
    std::string name = "cut" + std::to_string(n++);
    MATERIAL m = create(name.c_str(), 0, 1);
    ASSERT_EQ(qvmatSetStageTexName(m, 1, c.given), 1);
    char got[32];
    qvmatGetStageTexName(m, 1, got, sizeof got);
    EXPECT_STREQ(got, c.looked);
    qvmatRelease(m);
  }
}

// Every refusal ends the process through the fatal path with a message naming the fault.
struct BadFile {
  // Becomes part of the gtest test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  std::vector<uint8_t> bytes;
  // Matched as a regular expression against the error output of the dying process. The parser test
  // also searches it for "Failed to create" to choose its check.
  const char* message;
};

std::vector<uint8_t> goodFile() {
  const MATFILEDATA d = mattest::twoStageData();
  return matfileWrite(&d);
}

std::vector<BadFile> badFiles() {
  std::vector<BadFile> out;
  const MATFILEDATA d = mattest::twoStageData();
  std::vector<uint8_t> good = goodFile();
  // Twenty bytes hold two whole 8-byte records and half of the third, so the closing record is
  // never reached.
  out.push_back({"TruncatedRecordTable", std::vector<uint8_t>(good.begin(), good.begin() + 20), "Corrupt extensible file"});
  auto lie = good;
  // A record is a 32-bit code, a 16-bit offset at byte 4 and a 16-bit size at byte 6; 8 + 6 is
  // thus the size of the second record.
  mattest::put16(lie, 8 + 6, 30000);  // table 2 claims 30000 bytes
  out.push_back({"SizePastTheEnd", lie, "Corrupt extensible file"});
  auto neg = good;
  mattest::put16(neg, 8 * 3 + 4, -8);  // table 4 before the file
  out.push_back({"NegativeOffset", neg, "Corrupt extensible file"});
  auto cut = good;
  cut.resize(cut.size() - 10);  // the info table runs off the end
  out.push_back({"TruncatedTables", cut, "Corrupt extensible file"});
  std::vector<Table> t = tablesOf(d, {1, 2, 4, 6});
  // With the codes 1, 2, 4, 6, index 1 is table 2. layout writes the shortened size into the
  // record, so the file is consistent in itself and only the table's own length check can refuse
  // it.
  t[1].bytes.resize(4);
  out.push_back({"ShortTypeTable", layout(t, {0, 1, 2, 3}), "Table 2 of material 'bad' is too short"});
  t = tablesOf(d, {1, 2, 4, 6});
  // One stage takes 72 bytes, so a mask of two stages needs 144.
  t[2].bytes.resize(72);  // one stage for a two-stage mask
  out.push_back({"ShortStageTable", layout(t, {0, 1, 2, 3}), "Table 4 of material 'bad' is too short"});
  t = tablesOf(d, {1, 2, 4, 6});
  mattest::put32(t[0].bytes, 0, 0);
  out.push_back({"VersionZero", layout(t, {0, 1, 2, 3}), "Material 'bad' is out of date. Please convert to version 1."});
  t = tablesOf(d, {1, 2, 6});
  out.push_back({"NoStageTable", layout(t, {0, 1, 2}), "Data codes missing"});
  t = tablesOf(d, {1, 2, 6});
  // The version decides the message when the stage table is absent: version 1 reports missing
  // codes, version 3 reports the version.
  mattest::put32(t[0].bytes, 0, 3);
  out.push_back({"NewerWithoutStages", layout(t, {0, 1, 2}), "handle  material files of version 3"});
  t = tablesOf(d, {1, 2, 4, 6});
  // The mask is the second word of table 2. 0x23 sets bits 0, 1 and 5, and bit 5 lies above the
  // highest stage bit, 16.
  mattest::put32(t[1].bytes, 4, 0x23);
  out.push_back({"MaskBeyondTheStages", layout(t, {0, 1, 2, 3}), "Failed to create material 'bad'"});
  t = tablesOf(d, {1, 2, 4, 6});
  mattest::put32(t[1].bytes, 4, 7);  // three stages, but no such combination
  // The table grows to 216 bytes, enough for three stages, so that the refusal comes from the mask
  // and not from a short table.
  t[2].bytes.resize(72 * 3);
  out.push_back({"MaskNotAllowed", layout(t, {0, 1, 2, 3}), "Failed to create material 'bad'"});
  return out;
}

class MatFileDeathTest : public MatTest, public testing::WithParamInterface<BadFile> {};

TEST_P(MatFileDeathTest, Refused) {
  putFile("mats/bad", GetParam().bytes);
  MATERIAL m = nullptr;
  // The load runs in a child process, so m stays null in the parent and there is nothing to
  // release.
  EXPECT_EXIT(qvmatLoad("bad", 0, &m), testing::ExitedWithCode(255), GetParam().message);
}

// The reader's own check gives the same verdict without ending the process.
TEST_P(MatFileDeathTest, RefusedByTheParser) {
  MATFILEDATA out;
  const std::vector<uint8_t>& b = GetParam().bytes;
  int r = matfileParse(b.data(), b.size(), &out);
  if (strstr(GetParam().message, "Failed to create")) {
    // The mask is the material's business: only a mask beyond the five stage bits is the file's.
    EXPECT_TRUE(r == MATFILE_OK || r == MATFILE_ERR_MASK);
  } else {
    EXPECT_NE(r, MATFILE_OK);
  }
}

// The cases are built while gtest registers the tests, before any SetUp, so badFiles must work
// without a started material system.
INSTANTIATE_TEST_SUITE_P(Cases, MatFileDeathTest, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.label); });

namespace {
// The callbacks are plain functions and these loads pass a null user pointer, so they log into
// this global. Each entry gives the callback, the table code and the size in bytes.
std::vector<std::string> g_calls;
void first(uint32_t code, const uint8_t*, void*, int32_t size) {
  g_calls.push_back("first " + std::to_string(code) + " " + std::to_string(size));
}
void second(uint32_t code, const uint8_t*, void*, int32_t size) {
  g_calls.push_back("second " + std::to_string(code) + " " + std::to_string(size));
}
}  // namespace

TEST_F(MatTest, ExtensionSetsWalkEveryRecordOncePerCallbackLastRegisteredFirst) {
  EXTENSET* set = extenCreate("T");
  extenRegisterTable(set, 9);
  extenRegisterTable(set, 9);
  int types = 0;
  for (EXTENTYPE* t = set->types; t; t = t->next) ++types;
  // Registering code 9 twice leaves one entry in the list.
  EXPECT_EQ(types, 1);
  extenRegisterSwitchCallbackFunc(set, &first);
  extenRegisterSwitchCallbackFunc(set, &second);
  putFile("two", layout({{9, {1, 2, 3}}, {44, {}}}, {0, 1}));
  g_calls.clear();
  ASSERT_EQ(extenLoad("two", set, nullptr), 1);
  // One callback sees the whole file before the next one starts. Table 44 is reported although it
  // was never registered and is empty, and the closing record arrives as code 0 with size 0.
  const std::vector<std::string> want = {"second 9 3", "second 44 0", "second 0 0",
                                         "first 9 3",  "first 44 0",  "first 0 0"};
  EXPECT_EQ(g_calls, want);
  // A file whose first record closes it calls each callback once, with type 0.
  putFile("closed", std::vector<uint8_t>(8, 0));
  g_calls.clear();
  ASSERT_EQ(extenLoad("closed", set, nullptr), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second 0 0", "first 0 0"}));
  g_calls.clear();
  EXPECT_EQ(extenLoad("absent", set, nullptr), 0);
  // A file that cannot be found returns 0 before any callback runs, not even the closing call with
  // code 0.
  EXPECT_TRUE(g_calls.empty());
  extenDestroy(set);
}
