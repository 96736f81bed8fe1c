// Sound banks: scripts written by the tests, loaded through a recording driver table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "tests/qvaudio/audio_folder.h"

namespace {
// Shared by the recording driver entries below: each appends a line as the engine calls it, and
// the tests compare the whole vector, so both the set of calls and their order are checked. SetUp
// empties it, because it outlives a single test.
std::vector<std::string> g_log;
std::vector<int> g_progress;
std::string g_failLoad;  // the SS name whose Load fails

int descSize(SS*, uint32_t* bytes) {
  *bytes = 24;  // rounds up to 32 in the pool
  return 0;
}
// Counted per instance, and the pool again keeps more than is asked for: 8 bytes take up 16, so
// the 33 instances of the first test need 33 * 16 = 528 bytes.
int hwSize(SS*, uint32_t* bytes) {
  *bytes = 8;
  return 0;
}
// The call is logged before the failure check, so a sound whose load fails still shows up in
// g_log. The name is compared as stored, in upper case, so g_failLoad has to be "TWO" for a script
// that says "two".
int load(bank* b, SS* ss) {
  g_log.push_back("Load " + std::to_string(ss->number) + " " + aeGetSSPath(ss, ss->type));
  if (ss->name == g_failLoad) return 7;
  // The amounts asked for here must match what descSize and hwSize report, because the bank's
  // pools are sized from those answers.
  ss->description = aeBankAllocDesc(b, 24);
  void* inst = aeBankTakeInstances(b, ss, 8);
  // Missing instance storage counts as an error only for a sound that has instances. The codes 7
  // and 9 differ so that a forced failure can be told from an exhausted pool.
  if (!ss->description || (ss->inst && !inst)) return 9;
  return 0;
}
int unload(SS* ss) {
  g_log.push_back(std::string("Unload ") + ss->name);
  return 0;
}
int destroy(SS* ss) {
  g_log.push_back(std::string("Destroy ") + ss->name);
  return 0;
}
// The fixture installs this for all types, so they share one static table. The null entries go in
// first and the five recording ones over them; the other way round the recording entries would be
// lost.
int fakeRegister(aeDriver** out) {
  static aeDriver table;
  aeNullRegister(&table);
  table.SSDescGetSize = descSize;
  table.SSHWGetSize = hwSize;
  table.Load = load;
  table.Unload = unload;
  table.Destroy = destroy;
  *out = &table;
  return 0;
}
// The address of g_progress doubles as the user pointer, which checks that the engine hands it
// back unchanged.
void onProgress(int32_t percent, void* user) {
  EXPECT_EQ(user, &g_progress);
  g_progress.push_back(percent);
}

// A fresh data folder per test with its own bank configuration and player scripts.
class AeBank : public aesim::AudioFolder {
 protected:
  // openFolder has to come first, since it installs the register functions that aeRegisterDrivers
  // then calls. The limit of two in bank.cfg is what the pool test runs into.
  void SetUp() override {
    openFolder(std::string("aebank_") + testing::UnitTest::GetInstance()->current_test_info()->name(), fakeRegister);
    ASSERT_EQ(aeRegisterDrivers(), 0);
    g_log.clear();
    g_progress.clear();
    g_failLoad.clear();
    write("bank.cfg", "max_banks 2\n");
  }
  // The banks go first, while the driver table and the data folder they were loaded from still
  // exist.
  void TearDown() override {
    aeBankShutdown();
    closeFolder();
  }
};

const char* kHeader = "[BeginPlayer]\nCHANNELS 32\n[EndPlayer]\n";
// Writes five lines in a fixed order: the type is on the second, the name on the third and inst on
// the fourth.
std::string ssBlock(const char* name, int type, int inst) {
  return "[BeginSS]\ntype " + std::to_string(type) + "\nname " + name + "\ninst " + std::to_string(inst) +
         "\n[EndSS]\n";
}
}  // namespace

TEST_F(AeBank, NumbersRunAcrossBanksWithProgressPathsAndFastLookup) {
  player("fx", std::string(kHeader) + "[BeginBank]\nbank_name cars\nsize 99\n" + ssBlock("early", 0, 1) +
                   "fastlookup\n" + ssBlock("Skid", 3, 32) + "[EndBank]\n" + "[BeginBank]\nbank_name gui\n" +
                   ssBlock("click", 0, 2) + "[EndBank]\n");
  // Read explicitly before the callback is set, because reading the bank configuration clears the
  // callback. The player read below then finds the configuration already loaded.
  aeReadBankConfig();
  aeSetLoadProgressCallback(onProgress, &g_progress);
  int32_t channels = 0;
  bankset* set = nullptr;
  ASSERT_EQ(aeReadPlayerConfig("fx", &channels, &set), 0);
  // One more than the 32 the script asks for.
  EXPECT_EQ(channels, 33);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2);
  bank* cars = set->banks[0];
  bank* gui = set->banks[1];
  // Every bank of the file is sized by all its SS blocks; the size line changes nothing.
  EXPECT_EQ(cars->size, 4u);
  // Three SS blocks in the file plus entry 0, which stays unused because numbering starts at 1.
  EXPECT_EQ(gui->size, 4u);
  EXPECT_EQ(cars->instTotal, 33);
  EXPECT_EQ(gui->instTotal, 2);
  // Two descriptions of 24 bytes, each rounded up to 32.
  EXPECT_EQ(cars->descPoolSize, 64u);
  EXPECT_EQ(cars->descUsed, 64u);
  EXPECT_EQ(cars->instPoolSize, 33u * 16);
  EXPECT_EQ(cars->instUsed, cars->instPoolSize);
  EXPECT_EQ(cars->instHandedOut, 33u);
  const std::vector<std::string> loads = {"Load 1 audio\\cars\\wav\\EARLY.wav", "Load 2 audio\\cars\\wav\\SKID.wav",
                                          "Load 3 audio\\gui\\wav\\CLICK.wav"};
  // Bank names keep their case in the path while sound names are raised to upper case. Type 3
  // loads from the wav folder just as type 0 does.
  EXPECT_EQ(g_log, loads);
  // The callback serves the first bank only, then is cleared.
  EXPECT_EQ(g_progress, (std::vector<int>{25, 50}));
  const SS& skid = cars->sources[2];
  EXPECT_STREQ(skid.name, "SKID");
  EXPECT_EQ(skid.pri, 100);
  EXPECT_EQ(skid.homeBank, cars);
  ASSERT_NE(skid.instChannels, nullptr);
  // Checks the last of the 32 instances, so the start times must be filled in to the end of the
  // array.
  EXPECT_EQ(skid.instStartTimes[31], 0xFFFFFFFFu);
  // Sounds are indexed by their number within the whole file, so the only sound of gui sits at 3
  // and not at 1.
  EXPECT_EQ(gui->sources[3].number, 3);
  EXPECT_EQ(gui->sources[1].driver, nullptr);  // the other bank's numbers stay empty

  // The tree holds the names from the fastlookup line on, searched without regard to case, and the
  // second bank has none of its own.
  const char* const mixed = "sKiD";
  EXPECT_EQ(aeBankFindSS(cars, mixed), &cars->sources[2]);
  // The search must fold case without writing into the caller's string.
  EXPECT_STREQ(mixed, "sKiD");
  EXPECT_EQ(aeBankFindSS(cars, "EARLY"), nullptr);
  EXPECT_EQ(aeBankFindSS(gui, "CLICK"), nullptr);

  g_log.clear();
  aeFreeBankset(set);
  // Each sound is unloaded and then destroyed before the next one is touched, in number order and
  // bank by bank.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Unload EARLY", "Destroy EARLY", "Unload SKID", "Destroy SKID",
                                             "Unload CLICK", "Destroy CLICK"}));
  // Both records are read after being freed: the test relies on their memory staying in place with
  // only the used mark cleared.
  EXPECT_EQ(cars->used, 0);
  EXPECT_EQ(set->used, 0);
}

// The driver's own code 7 does not reach the caller, who gets 400. Sound three and bank c are not
// attempted, yet the set is still handed back, and it counts the bank whose load failed.
TEST_F(AeBank, AFailedLoadStopsTheFileAndReports400) {
  player("fx", std::string(kHeader) + "[BeginBank]\nbank_name b\n" + ssBlock("one", 0, 1) + ssBlock("two", 2, 1) +
                   ssBlock("three", 0, 1) + "[EndBank]\n[BeginBank]\nbank_name c\n" + ssBlock("four", 0, 1) +
                   "[EndBank]\n");
  g_failLoad = "TWO";
  bankset* set = nullptr;
  EXPECT_EQ(aeReadPlayerConfig("fx", nullptr, &set), 400);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Load 1 audio\\b\\wav\\ONE.wav", "Load 2 audio\\b\\wav\\TWO.wav"}));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 1);
}

// Each player read takes one bankset, so with max_banks 2 the third read is fatal.
TEST_F(AeBank, PlayersTakeBanksetsUntilThePoolIsSpent) {
  player("a", std::string(kHeader) + "[BeginBank]\nbank_name x\n" + ssBlock("s", 0, 1) + "[EndBank]\n");
  bankset* first = nullptr;
  bankset* second = nullptr;
  // The first player's reading of the bank configuration clears a callback set before it.
  aeSetLoadProgressCallback(onProgress, &g_progress);
  ASSERT_EQ(aeReadPlayerConfig("a", nullptr, &first), 0);
  EXPECT_TRUE(g_progress.empty());
  aeSetLoadProgressCallback(onProgress, &g_progress);
  ASSERT_EQ(aeReadPlayerConfig("a", nullptr, &second), 0);
  // The bank has one sound and a size of 2, so 1 of 2 gives 50, just as 1 and 2 of 4 gave 25 and
  // 50 in the first test.
  EXPECT_EQ(g_progress, (std::vector<int>{50}));
  EXPECT_NE(first, second);
  // The pool is the bank configuration's: the report names it, not only the player being read.
  EXPECT_EXIT(aeReadPlayerConfig("a", nullptr, nullptr), testing::ExitedWithCode(255), "Need more groups .max_banks 2 in audio.bank.cfg");
  // The fatal read ran in a child process, so here both sets are still taken. Freeing one must be
  // enough for another read to succeed.
  aeFreeBankset(first);
  ASSERT_EQ(aeReadPlayerConfig("a", nullptr, &first), 0);
}

TEST_F(AeBank, BadScriptsAreFatal) {
  struct Case {
    const char* what;
    std::string script;
    const char* message;
  };
  const std::string bank = "[BeginBank]\nbank_name b\n";
  // The message is matched as a regular expression, so four backslashes in the source stand for
  // one in the path.
  const char* kSyntax = "aePlayer syntax: file audio\\\\p\\\\p.cfg line";
  // The syntax fatal with the line of the offending keyword.
  std::vector<std::string> at;
  for (int line = 0; line < 10; ++line) at.push_back(kSyntax + std::string(" ") + std::to_string(line) + "\n");
  // The messages point into the strings of at, which must not be changed once this table is built.
  // The bare kSyntax is used where no particular line is pinned down.
  const Case cases[] = {
      {"inst 0", kHeader + bank + ssBlock("s", 0, 0) + "[EndBank]\n", at[9].c_str()},
      {"inst 33", kHeader + bank + ssBlock("s", 0, 33) + "[EndBank]\n", at[9].c_str()},
      {"no CHANNELS", "[BeginPlayer]\n[EndPlayer]\n", at[2].c_str()},
      {"CHANNELS 0", "[BeginPlayer]\nCHANNELS 0\n[EndPlayer]\n", at[2].c_str()},
      {"CHANNELS 1025", "[BeginPlayer]\nCHANNELS 1025\n[EndPlayer]\n", at[2].c_str()},
      {"CHANNELS -1", "[BeginPlayer]\nCHANNELS -1\n[EndPlayer]\n", at[2].c_str()},
      {"no player block", bank + "[EndBank]\n", kSyntax},
      {"CHANNELS outside", "CHANNELS 4\n[BeginPlayer]\nCHANNELS 4\n[EndPlayer]\n", at[1].c_str()},
      {"two player blocks", kHeader + std::string(kHeader), at[4].c_str()},
      {"bank name ..", kHeader + std::string("[BeginBank]\nbank_name ..\n[EndBank]\n"), at[5].c_str()},
      {"bank name slash", kHeader + std::string("[BeginBank]\nbank_name a/b\n[EndBank]\n"), at[5].c_str()},
      {"bank name colon", kHeader + std::string("[BeginBank]\nbank_name c:x\n[EndBank]\n"), at[5].c_str()},
      {"bank name 13", kHeader + std::string("[BeginBank]\nbank_name abcdefghijklm\n[EndBank]\n"), at[5].c_str()},
      {"SS name backslash", kHeader + bank + ssBlock("a\\b", 0, 1) + "[EndBank]\n", at[8].c_str()},
      {"SS name ..", kHeader + bank + ssBlock("x..y", 0, 1) + "[EndBank]\n", at[8].c_str()},
      {"SS name 13", kHeader + bank + ssBlock("abcdefghijklm", 0, 1) + "[EndBank]\n", at[8].c_str()},
      {"name outside SS", kHeader + bank + "name s\n[EndBank]\n", at[6].c_str()},
      {"bank in bank", kHeader + bank + bank, at[6].c_str()},
      {"unclosed bank", kHeader + bank + ssBlock("s", 0, 1), kSyntax},
      {"type 6", kHeader + bank + ssBlock("s", 6, 1) + "[EndBank]\n", "Unknown SS type 6 : audio\\\\p\\\\p.cfg"},
      {"focus 2", kHeader + bank + ssBlock("s", 0, 1) + "focus 2\n[EndBank]\n", "Unknown focus value in b"},
      {"duplicate in tree", kHeader + bank + "fastlookup\n" + ssBlock("s", 0, 1) + ssBlock("S", 0, 1) + "[EndBank]\n",
       "Cannot add S to tree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player("p", c.script);
    // Each script runs in a child process, so a fatal exit ends neither the loop nor the test.
    EXPECT_EXIT(aeReadPlayerConfig("p", nullptr, nullptr), testing::ExitedWithCode(255), c.message);
  }
}

// A second name line replaces the first, and the tree must hold only the final name. The second
// fastlookup line must not start a new tree, or "a" would be lost.
TEST_F(AeBank, RenamedSoundsAndRepeatedFastLookupKeepTheTreeWhole) {
  player("p", std::string(kHeader) + "[BeginBank]\nbank_name b\nfastlookup\n" + ssBlock("a", 0, 1) +
                  "fastlookup\n[BeginSS]\ntype 0\nname old\nname new\n[EndSS]\n" + ssBlock("z", 0, 1) +
                  "[EndBank]\n");
  bankset* set = nullptr;
  ASSERT_EQ(aeReadPlayerConfig("p", nullptr, &set), 0);
  bank* b = set->banks[0];
  EXPECT_EQ(aeBankFindSS(b, "a"), &b->sources[1]);
  EXPECT_EQ(aeBankFindSS(b, "New"), &b->sources[2]);
  EXPECT_EQ(aeBankFindSS(b, "old"), nullptr);
  EXPECT_EQ(aeBankFindSS(b, "z"), &b->sources[3]);
  EXPECT_EQ(b->tree->count, 3u);
}

// The largest values that pass, next to the ones BadScriptsAreFatal refuses: 1024 channels against
// 1025, names of 12 characters against 13, type 5 against 6 and 32 instances against 33.
TEST_F(AeBank, EdgeValuesAreAccepted) {
  player("p", "[BeginPlayer]\nCHANNELS 1024\n[EndPlayer]\n[BeginBank]\nbank_name abcdefghijkl\n" +
                  ssBlock("abcdefghijkl", 5, 1) + ssBlock("t", 0, 32) + "[EndBank]\n");
  int32_t channels = 0;
  bankset* set = nullptr;
  ASSERT_EQ(aeReadPlayerConfig("p", &channels, &set), 0);
  EXPECT_EQ(channels, 1025);
  EXPECT_STREQ(set->banks[0]->name, "abcdefghijkl");
  EXPECT_STREQ(set->banks[0]->sources[1].name, "ABCDEFGHIJKL");
  EXPECT_STREQ(aeGetSSPath(&set->banks[0]->sources[1], 5), "audio\\abcdefghijkl\\wma\\ABCDEFGHIJKL.wma");
  EXPECT_EQ(set->banks[0]->sources[2].inst, 32);
}

TEST_F(AeBank, BankConfigurationFatals) {
  write("bank.cfg", "max_banks 0\n");
  EXPECT_EXIT(aeReadBankConfig(), testing::ExitedWithCode(255), "aePlayer syntax: file audio\\\\bank.cfg");
  // The player "none" has no script, but the bank configuration is read first, so its syntax error
  // is the one reported.
  EXPECT_EXIT(aeReadPlayerConfig("none", nullptr, nullptr), testing::ExitedWithCode(255), "aePlayer syntax");
  std::filesystem::remove(dir + "/audio/bank.cfg");
  EXPECT_EXIT(aeReadBankConfig(), testing::ExitedWithCode(255), "Unable to open file audio\\\\bank.cfg");
  // Freeing a null bank is a fatal error and not a silent no-op.
  EXPECT_EXIT(aeFreeBank(nullptr), testing::ExitedWithCode(255), "null bank");
}
