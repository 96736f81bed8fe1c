// The vehicles script: fields, lists, sounds, cut words and every fatal line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"

namespace {
// The path is built on the first call and holds the process id, so test processes running side by
// side don't share a folder. The exit handler must be a plain function pointer and so can't
// capture; it reads the statics instead. It uses the copy "made", complete before atexit is called
// and so destroyed after the handler runs, whereas "root" is completed later and is gone by then.
std::string dataFolder() {
  static std::string root = [] {
    std::string r = TORVANE_TEST_HOME "/car-" + std::to_string(getpid());
    static pid_t owner = getpid();
    static std::string made = r;
    atexit([] {
      // A forked child inherits this handler; the check keeps its exit from deleting the parent's
      // folder.
      if (getpid() == owner) std::filesystem::remove_all(made);
    });
    return r;
  }();
  return root;
}

// Writes the script as "scripts\vehicles.txt" of a fresh data folder and reads it.
void load(const std::string& text) {
  // Wiping the whole root first means a script or saved state from an earlier load can't leak into
  // this one.
  const std::string root = dataFolder();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/data/scripts");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the read. Binary mode keeps the newlines as given, which the line numbers in the fatal
  // messages depend on.
  std::ofstream(root + "/data/scripts/vehicles.txt", std::ios::binary) << text;
  setenv("QENAPPDATA", (root + "/data").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  // Shut down between the new environment and the read, so that the read starts from the folders
  // just set.
  qvfsShutdown();
  LoadVehicleDesc("vehicles");
}

// The player holds "engine" (bank 1, sample 2) and "pop" (bank 1, sample 3).
SSHandle findSound(const char* name) {
  // The sample number sits in the upper 16 bits and the bank in the lower: sample 2 of bank 1 is
  // 0x20001.
  if (strcmp(name, "engine") == 0) return 0x20001u;
  if (strcmp(name, "pop") == 0) return 0x30001u;
  return 0;
}

// The finder is shared by the whole process, so each test installs it anew and takes it away
// again.
struct CarDesc : ::testing::Test {
  void SetUp() override { SetCarDescSoundFinder(&findSound); }
  void TearDown() override { SetCarDescSoundFinder(nullptr); }
};

const char* kTwoCars =
    "CAR BCAR1\n DESC Demo car\n VEHICLETYPE SAFETYCAR\n SHAPENAME car body\n SHADOWSHAPE carshad\n"
    " COMPLEXMODEL KESTREL\n AICOMPLEXMODEL BRUTE\n COLSTRUT 0.5 0.25\n"
    " STRUT wheel_rl 0.38 WHEEL_RL\n STRUT wheel_fl 0.4 STEER WHEEL_FL\n STRUT wheel_x 0.1\n"
    " MOVPART wheel STEERING INTERNAL\n MOVPART dash steering EXTERNAL\n"
    " ENG_IDLFX nothing 11025 2 90\n ENG_EXTFX engine 22050 4 100\n ENG_SPLUTTERFX pop\n"
    " EXHAUST_EFFECT exhaust\nENDCAR\n"
    "CAR car2\n ENG_SPLUTTERFX engine\n HORNFX pop\nENDCAR\n";
}  // namespace

TEST_F(CarDesc, ReadsFieldsListsAndSounds) {
  load(kTwoCars);
  ASSERT_EQ(GetNumCarDescs(), 2);
  EXPECT_STREQ(GETCARNAME(0), "BCAR1");
  EXPECT_STREQ(GETCARDESC(0), "Demo");  // one word, as every other field
  // The look-up ignores case: the script says BCAR1.
  CARDESC* d = FindCarDescByName("bcar1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d, FindCarDesc(0));
  EXPECT_EQ(d->vehicleType, 1u);
  // SHAPENAME takes two words, "car body": the first is the shape, the second the component.
  EXPECT_STREQ(GetCarDescShape(d), "car");
  EXPECT_STREQ(GetCarDescComponent(d), "body");
  EXPECT_STREQ(d->shadowShape, "carshad");
  EXPECT_STREQ(d->aiComplexModel, "BRUTE");
  EXPECT_FLOAT_EQ(d->colStrut[1], 0.25f);
  EXPECT_STREQ(d->exhaustEffectName, "exhaust");
  // Lists: last read first; a strut without a wheel word is rear left.
  ASSERT_NE(d->struts, nullptr);
  EXPECT_STREQ(d->struts->component, "wheel_x");
  EXPECT_EQ(d->struts->wheel, 0);
  EXPECT_EQ(d->struts->next->wheel, 2);
  // STEER stands before the wheel word in the script; both are taken.
  EXPECT_EQ(d->struts->next->steered, 1);
  EXPECT_EQ(d->struts->next->next->steered, 0);
  ASSERT_NE(d->movParts, nullptr);
  EXPECT_EQ(d->movParts->external, 1);
  EXPECT_EQ(d->movParts->next->external, 0);
  EXPECT_EQ(d->movParts->moveFunction, 0);
  // A sound the player lacks keeps handle 0 and the numbers.
  EXPECT_EQ(d->idlFx.sound, 0u);
  EXPECT_EQ(d->idlFx.baseFreq, 11025);
  EXPECT_EQ(d->idlFx.volume, 90);
  EXPECT_EQ(d->extFx.sound, 0x20001u);
  // The splutter slot counter runs on across descriptions.
  EXPECT_EQ(d->splutterFx[0], 0x30001u);
  CARDESC* d2 = FindCarDescByName("CAR2");
  ASSERT_NE(d2, nullptr);
  // The first car's one splutter line used slot 0, so this car's goes to slot 1 and its own slot 0
  // stays empty.
  EXPECT_EQ(d2->splutterFx[0], 0u);
  EXPECT_EQ(d2->splutterFx[1], 0x20001u);
  EXPECT_EQ(d2->hornFx, 0x30001u);
  EXPECT_EQ(FindCarDescByName("nope"), nullptr);
  EXPECT_EQ(FindCarDesc(2), nullptr);
  EXPECT_EQ(FindMoveFunction("steering"), 0);
  EXPECT_EQ(FindMoveFunction("WIPER"), -1);
}

// Unlike a sound the player doesn't know, which keeps its numbers, a line read with no finder set
// leaves even the frequency at 0.
TEST_F(CarDesc, WithoutAPlayerSoundLinesAreIgnoredWhole) {
  SetCarDescSoundFinder(nullptr);
  load("CAR a\n ENG_EXTFX engine 22050 4 100\nENDCAR\n");
  EXPECT_EQ(FindCarDescByName("a")->extFx.baseFreq, 0);
}

// Forty letters are stored as 29. The full name still finds the car because the look-up compares
// in the same cut form.
TEST_F(CarDesc, LongNamesAreCutAlikeAtDefinitionAndLookUp) {
  const std::string longName(40, 'Q');
  load("CAR " + longName + "\nENDCAR\n");
  EXPECT_EQ(std::string(GETCARNAME(0)), std::string(29, 'Q'));
  EXPECT_NE(FindCarDescByName(longName.c_str()), nullptr);
}

using CarDescDeath = CarDesc;
TEST_F(CarDescDeath, BadScriptsAreFatalWithTheirLine) {
  // Threadsafe style runs the test program again for each death check. The load is inside the
  // checked statement, so it happens in the child and the parent's descriptions stay untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "CAR c" + std::to_string(i) + "\nENDCAR\n";
  std::string pad(70000, '\n');  // line numbers past 16 bits print whole
  std::string fortyOne = "CAR a\n";
  for (int i = 0; i < 41; ++i) fortyOne += " STRUT s 1\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {"CAR a\nCAR b\n", "CAR defined within CAR at line 2"},
      {"CAR Ab\nENDCAR\nCAR aB\n", "aB is already defined!"},
      {eleven, "Too many CAR's at line 21"},
      {"ENDCAR\n", "ENDCAR without matching CAR at line 1"},
      {"DESC x\n", "Desc outside car definition at line 1"},
      {pad + "COMPLEXMODEL x\n", "COMPLEXMODEL outside car definition at line 70001"},
      {"SHADOWSHAPE x\n", "SHADOWSHAPE outside car definition"},
      {"BRAKELIGHTON x\n", "Brakelighton outside car definition at line 1"},
      {"COLSTRUT 1 2\n", "ColStrut outside car definition at line 1"},
      {"STROBE_EFFECT x\n", "STROBE_EFFECT outside of car definition at line 1"},
      {"VEHICLETYPE TRUCK\n", "UNKNOWN VEHICLETYPE"},
      {"ENG_IDLFX engine 1 2 3\n", "xEngIdlFX outside CAR definition at line 1"},
      {"HORNFX pop\n", "XHORNFX outside CAR definition at line 1"},
      {"STRUT s 1\n", "Unexpected STRUT at line 1"},
      {fortyOne, "Too many STRUTS at line 42"},
      {"MOVPART m STEERING INTERNAL\n", "Unexpected MOVPART at line 1"},
      {"CAR a\n MOVPART m WIPER INTERNAL\n", "Unknown MOVE type for MOVPART m at line 2"},
      {"CAR a\n MOVPART m STEERING INSIDE\n", "internal or external - m"},
  };
  // The message is a pattern searched for in the child's error output, so a case may give just
  // part of the text.
  for (const auto& c : cases) EXPECT_DEATH(load(c.text), c.message) << c.message;
}

// These accessors end the program on a bad index, where FindCarDesc returns null. As a script
// holds at most ten cars, 99 is out of range whatever was loaded.
TEST(CarNames, OutOfRangeIndexIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GETCARNAME(99), "GETCARNAME - Cars index out of range!");
  EXPECT_DEATH(GETCARDESC(-1), "GETCARDESC - Cars index out of range!");
}
