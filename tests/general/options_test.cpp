// The player's options file: defaults, reading with every value brought into range, and saving
// into the overlay in a form that reads back whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "platform/sys/plsys.h"
#include "tests/general/game_fixture.h"

namespace {

std::string upperUser() {
  std::string u = plsysUserName();
  if (u.empty()) u = "PLAYER1";
  for (char& c : u) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return u.substr(0, 15);
}

class Options_ : public testing::Test {
 protected:
  void SetUp() override {
    gameTestResetFolders();
    SetGameTextureDetail(-1);
  }
  void TearDown() override {
    // A case may leave the data folder read-only; the next reset must be able to empty it.
    chmod(gameTestFolders().data.c_str(), 0755);
  }
  std::string cfg() const { return gameTestFolders().data + "/torvane.cfg"; }
  std::string saved() const { return gameTestRead(gameTestFolders().overlay + "/torvane/torvane.cfg"); }
};

TEST_F(Options_, DefaultsWithoutAFileLeaveTheTextureDetailAlone) {
  LoadOptions();
  EXPECT_EQ(Options.flags, 31u);
  EXPECT_STREQ(Options.controlSet, "control1");
  EXPECT_EQ(Options.sfxVolume, 100.0f);
  // The default 127.0 of the old 0..127 scale, held in millibels: full volume.
  EXPECT_EQ(Options.musicVolume, 0.0f);
  EXPECT_EQ(Options.steeringSensitivity, 0.0f);
  EXPECT_EQ(Options.detail, 3);
  EXPECT_EQ(Options.view, 0);
  EXPECT_EQ(std::string(GetPlayerName()), upperUser());
  EXPECT_EQ(GetGameTextureDetail(), -1);
}

// One line of the file and what the record holds after reading it.
struct ReadCase {
  const char* line;
  uint32_t flags;
  const char* controls;
  float sfx, music;
  const char* name;  // null: the login name
  int detail, view;
  float steering;
};

TEST_F(Options_, ReadingBringsEveryValueIntoRange) {
  const ReadCase cases[] = {
      // An empty file keeps every default and sets the texture detail from detail 3; the default
      // music 127.0 of the old scale is read as full volume, 0.
      {"", 31, "control1", 100, 0, nullptr, 3, 0, 0},
      {"keys2 1 0 1 0 1 50 -2500 Ann 2 1 0.5", 0x15, "keys2", 50, -2500, "Ann", 2, 1, 0.5f},
      // Only bit 0 of a flag number counts: 3 sets its bit, 2 does not.
      {"c 3 2 0 0 0 1 0 N 0 5 0", 0x01, "c", 1, 0, "N", 0, 5, 0},
      // View 2 becomes 0; detail and effect volume are clamped; music 127 (the old full scale) is 0.
      {"c 0 0 0 0 0 900 127.0 N 7 2 0", 0, "c", 127, 0, "N", 3, 0, 0},
      {"c 0 0 0 0 0 -5 -7000 N -1 0 0", 0, "c", 0, -5000, "N", 0, 0, 0},
      {"c 0 0 0 0 0 10 -10000 N 1 0 0", 0, "c", 10, -10000, "N", 1, 0, 0},
      {"c 0 0 0 0 0 10 -20000 N 1 0 0", 0, "c", 10, -10000, "N", 1, 0, 0},
      // A sensitivity beyond the float range is not finite: 0.
      {"c 0 0 0 0 0 10 0 N 1 0 1e39", 0, "c", 10, 0, "N", 1, 0, 0},
      // A truncated line: the missing name is "PLAYER1", missing numbers read as 0.
      {"c 1 1 1", 0x07, "c", 0, 0, "PLAYER1", 0, 0, 0},
      // Words longer than their fields are cut to 15 characters.
      {"abcdefghijklmnopqrst 0 0 0 0 0 1 0 ABCDEFGHIJKLMNOPQRST 1 0 0", 0, "abcdefghijklmno", 1, 0, "ABCDEFGHIJKLMNO", 1, 0, 0},
      // A name an older version saved with Escapes typed into it: the control bytes, and the '_'
      // its writer put at the end for them, go; a '_' inside the name (a blank) stays.
      {"c 0 0 0 0 0 1 0 PLAYER1______ 1 0 0", 0, "c", 1, 0, "PLAYER1", 1, 0, 0},
      {"c 0 0 0 0 0 1 0 PLA\x1b\x1bYER\x7f 1 0 0", 0, "c", 1, 0, "PLAYER", 1, 0, 0},
      {"c 0 0 0 0 0 1 0 Big_Al__ 1 0 0", 0, "c", 1, 0, "Big_Al", 1, 0, 0},
      {"c 0 0 0 0 0 1 0 \x1b___ 1 0 0", 0, "c", 1, 0, "PLAYER1", 1, 0, 0},
      // Bytes that a saved word cannot hold read as the writer would keep them.
      {"c 0 0 0 0 0 1 0 AB\" 1 0 0", 0, "c", 1, 0, "AB", 1, 0, 0},
      {"c 0 0 0 0 0 1 0 \"A B;C,\" 1 0 0", 0, "c", 1, 0, "A_B_C", 1, 0, 0},
  };
  for (const ReadCase& c : cases) {
    gameTestWrite(cfg(), c.line);
    LoadOptions();
    EXPECT_EQ(Options.flags, c.flags) << c.line;
    EXPECT_STREQ(Options.controlSet, c.controls) << c.line;
    EXPECT_EQ(Options.sfxVolume, c.sfx) << c.line;
    EXPECT_EQ(Options.musicVolume, c.music) << c.line;
    EXPECT_EQ(std::string(GetPlayerName()), c.name ? std::string(c.name) : upperUser()) << c.line;
    EXPECT_EQ(Options.detail, c.detail) << c.line;
    EXPECT_EQ(Options.view, c.view) << c.line;
    EXPECT_EQ(Options.steeringSensitivity, c.steering) << c.line;
    EXPECT_EQ(GetGameTextureDetail(), 3 - c.detail) << c.line;
  }
}

// A name read from the file is the name that a save and a load give back.
TEST_F(Options_, ANameAsReadSurvivesASaveAndALoad) {
  for (const char* name : {"AB\"", "\"AB;\"", "\"A B \"", "A;", "\"Big Al,\"", "A\x1b_", "____", "\"\""}) {
    gameTestWrite(cfg(), std::string("control1 1 1 1 1 1 100 0 ") + name + " 3 0 0");
    LoadOptions();
    const std::string read = GetPlayerName();
    SaveOptions();
    LoadOptions();
    EXPECT_EQ(std::string(GetPlayerName()), read) << name << " saved as " << saved();
  }
}

TEST_F(Options_, SavedLineIsOneLineWithoutLineEndAndReadsBack) {
  LoadOptions();
  Options.flags = OPT_TRACKS | OPT_HIDETAIL;
  Options.sfxVolume = 64.0f;
  Options.musicVolume = -1200.0f;
  Options.detail = 1;
  Options.view = 5;
  Options.steeringSensitivity = 0.25f;
  SetPlayerName("Rider");
  SaveOptions();
  EXPECT_EQ(saved(), "control1 0 1 0 0 1 64.000000 -1200.000000 Rider 1 5 0.250000");
  OPTIONS before = Options;
  LoadOptions();
  EXPECT_EQ(memcmp(&before, &Options, sizeof Options), 0);
}

// The track of the last race rides after the other fields: a file without it (an older one) reads
// as none, and one with it keeps every other field where it was.
TEST_F(Options_, TheLastRacedTrackFollowsTheOtherFieldsAndMayBeMissing) {
  gameTestWrite(cfg(), "control1 1 1 1 1 1 100.000000 0.000000 Rider 3 0 0.000000");
  LoadOptions();
  EXPECT_STREQ(Options.lastTrack, "");
  EXPECT_STREQ(Options.playerName, "Rider");
  SaveOptions();
  EXPECT_EQ(saved(), "control1 1 1 1 1 1 100.000000 0.000000 Rider 3 0 0.000000");
  snprintf(Options.lastTrack, sizeof Options.lastTrack, "trk8");
  SaveOptions();
  EXPECT_EQ(saved(), "control1 1 1 1 1 1 100.000000 0.000000 Rider 3 0 0.000000 trk8");
  Options = OPTIONS{};
  LoadOptions();
  EXPECT_STREQ(Options.lastTrack, "trk8");
  EXPECT_STREQ(Options.playerName, "Rider");
  EXPECT_EQ(Options.detail, 3);
}

TEST_F(Options_, BlanksAndEmptyNamesCannotShiftTheFieldsAfterThem) {
  struct Case {
    const char* controls;
    const char* name;
    const char* wantControls;
    const char* wantName;
  } cases[] = {
      {"my keys", "Big Al", "my_keys", "Big_Al"},
      {"control1", "", "control1", "PLAYER1"},
      {"a,b", "x\"y;z\tw", "a_b", "x_y_z_w"},
  };
  for (const Case& c : cases) {
    LoadOptions();
    snprintf(Options.controlSet, sizeof Options.controlSet, "%s", c.controls);
    SetPlayerName(c.name);
    Options.detail = 2;
    Options.view = 1;
    SaveOptions();
    LoadOptions();
    EXPECT_STREQ(Options.controlSet, c.wantControls) << saved();
    EXPECT_STREQ(GetPlayerName(), c.wantName) << saved();
    EXPECT_EQ(Options.detail, 2) << saved();
    EXPECT_EQ(Options.view, 1) << saved();
  }
}

// The report shown for a fatal error, between markers, so that its end can be matched.
void showReport(const char* text) { fprintf(stderr, "<<%s>>\n", text); }

// A line of 8192 characters is more than the parser holds: the report is the message alone.
TEST_F(Options_, ALineLongerThanTheParserHoldsIsFatalWithItsMessageAlone) {
  gameTestWrite(cfg(), std::string(8192, 'a') + "\n");
  EXPECT_EXIT(
      {
        qvSetFatalHook(&showReport);
        LoadOptions();
      },
      testing::ExitedWithCode(255), " : Fatal Error : Input line too long, increase PMAX_LINE_LENGTH - parser\n?>>");
}

TEST_F(Options_, SetPlayerNameKeepsFifteenCharacters) {
  SetPlayerName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(GetPlayerName(), "ABCDEFGHIJKLMNO");
  SetPlayerName(nullptr);
  EXPECT_STREQ(GetPlayerName(), "");
}

TEST_F(Options_, ReadOnlyDataFolderStillSavesIntoTheOverlay) {
  gameTestWrite(cfg(), "shipped 1 1 1 1 1 100 0 P 3 0 0");
  chmod(gameTestFolders().data.c_str(), 0555);
  LoadOptions();
  Options.view = 5;
  SaveOptions();
  EXPECT_EQ(saved(), "shipped 1 1 1 1 1 100.000000 0.000000 P 3 5 0.000000");
  // The overlay's copy is the one read from now on; the shipped file is untouched.
  LoadOptions();
  EXPECT_EQ(Options.view, 5);
  EXPECT_EQ(gameTestRead(cfg()), "shipped 1 1 1 1 1 100 0 P 3 0 0");
}

TEST_F(Options_, FailedSaveIsTracedAndNotFatal) {
  // The overlay's folder is a plain file: nothing can be created below it.
  std::filesystem::remove_all(gameTestFolders().overlay);
  gameTestWrite(gameTestFolders().overlay, "");
  LoadOptions();
  testing::internal::CaptureStderr();
  SaveOptions();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SaveOptions - unable to create Torvane.cfg"), std::string::npos) << err;
}

}  // namespace
