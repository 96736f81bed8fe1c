// The control bindings: "control.txt" read and written, the display texts of inputs, the key
// ramps and the mouse steering through the input layer, and the in-game texts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvio/xlt.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "tests/general/game_fixture.h"
#include "tests/support/kill_mid_save.h"

namespace {

// The first block has the line ends that a save writes, the second plain ones. The second also
// holds a lower-case action and an unknown one, so two of its three lines become bindings.
const char* kTwoBlocks =
    "BEGINVEHICLE\r\r\n"
    "   CONTROL \"DRIVE\" \"PCJOY\" \"PCJOY_0_YAXIS\" \"\" \r\r\n"
    "ENDVEHICLE\r\r\n"
    "; the second block replaces the first\n"
    "BEGINVEHICLE\n"
    "   CONTROL \"turn\" \"PCKB\" \"PCKB_117_KEY\" \"PCKB_120_KEY\"\n"
    "   CONTROL \"NO_SUCH_ACTION\" \"PCKB\" \"PCKB_1_KEY\"\n"
    "   CONTROL \"VIEW\" \"MOUSE\" \"MOUSE_L_BUTTON\"\n"
    "ENDVEHICLE\n";

// Gives each test fresh folders and untranslated texts. Translations are freed afterwards, so a
// language loaded by one test does not reach the next.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    gameTestResetFolders();
    InitGameTexts("");
  }
  void TearDown() override {
    parFreeTranslations();
  }
  static void writeScript(const std::string& text) { gameTestWrite(gameTestFolders().data + "/scripts/control.txt", text); }
  // Saves go to the overlay, while scripts are written to the data folder, so a test can hold both
  // copies at once and tell which was read.
  static std::string saved() { return gameTestRead(gameTestFolders().overlay + "/torvane/control.txt"); }
};

TEST_F(Controls, OnlyTheLastBlockRemainsAndIsSavedOncePerBlock) {
  writeScript(kTwoBlocks);
  LoadVehicleControlType("control", 0);
  // TURN and VIEW. The DRIVE of the first block was replaced, yet that block still counts below,
  // and the count decides how often a save writes the bindings.
  ASSERT_EQ(GetNumVehicleControls(), 2);
  EXPECT_EQ(GetNumVehicleControlBlocks(), 2);
  const CONTROLBIND* b = GetVehicleControls();
  // The script says "turn" and the lookup "TURN"; "VIEW" is looked up in lower case further down.
  // Names match in any case.
  EXPECT_EQ(b[0].control, FindControlType("TURN"));
  EXPECT_EQ(b[0].kind, CONTROL_KIND_ANALOG);
  EXPECT_STREQ(b[0].deviceClass, "PCKB");
  EXPECT_STREQ(b[0].text1, "LEFT");
  EXPECT_STREQ(b[0].text2, "RIGHT");
  // The first input drives the control down and the second up, so the order of the two keys in the
  // script sets the steering direction.
  EXPECT_EQ(b[0].process1, &KeyRampDownProcess);
  EXPECT_EQ(b[0].process2, &KeyRampUpProcess);
  EXPECT_EQ(b[0].mouse, 0);
  EXPECT_EQ(b[1].control, FindControlType("view"));
  EXPECT_EQ(b[1].kind, CONTROL_KIND_TWOSTATE);
  EXPECT_EQ(b[1].mouse, 1);
  EXPECT_EQ(b[1].process1, &diiProcess[IPP_PRESSED]);
  EXPECT_EQ(b[1].process2, nullptr);
  EXPECT_STREQ(b[1].text1, "LEFT BUTTON");

  SaveVehicleControlType();
  // The form a save gives a line: the action's name in the table's upper case, all fields quoted,
  // and an empty pair of quotes for the missing second input.
  const std::string block =
      "BEGINVEHICLE\r\r\n"
      "   CONTROL \"TURN\" \"PCKB\" \"PCKB_117_KEY\" \"PCKB_120_KEY\" \r\r\n"
      "   CONTROL \"VIEW\" \"MOUSE\" \"MOUSE_L_BUTTON\" \"\" \r\r\n"
      "ENDVEHICLE\r\r\n";
  // The bindings in force are written once for each block that was read, so the first block's
  // DRIVE is gone from the file too.
  EXPECT_EQ(saved(), block + block);
  // The saved file is the local copy, read before the script's, and reads back the same.
  writeScript("BEGINVEHICLE\nENDVEHICLE\n");
  LoadVehicleControlType("control", 0);
  EXPECT_EQ(GetNumVehicleControls(), 2);
  // Asked for the scripts' copy, the local one is passed over.
  LoadVehicleControlType("control", 1);
  EXPECT_EQ(GetNumVehicleControls(), 0);
}

TEST_F(Controls, AnAxisSharesItsTextAndLongWordsAreCut) {
  const std::string longWord(300, 'K');
  std::string script = "BEGINVEHICLE\n CONTROL DRIVE PCJOY PCJOY_1_YAXIS\n CONTROL TURN \"" + longWord + "\" MOUSE_XREL\n";
  // An eleventh binding in a block would not fit in the table: it is dropped.
  for (int i = 0; i < 10; ++i) script += " CONTROL GEAR_UP PCKB PCKB_" + std::to_string(30 + i) + "_KEY\n";
  writeScript(script + "ENDVEHICLE\n");
  testing::internal::CaptureStderr();
  LoadVehicleControlType("control", 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 13 dropped"), std::string::npos);
  ASSERT_EQ(GetNumVehicleControls(), CONTROLBIND_MAX);
  const CONTROLBIND* b = GetVehicleControls();
  // One axis moves the control both ways, so both directions show the same text and a single
  // process is enough.
  EXPECT_STREQ(b[0].text1, "Y AXIS");
  EXPECT_STREQ(b[0].text2, "Y AXIS");
  EXPECT_EQ(b[0].process1, &diiProcess[IPP_LINEAR]);
  EXPECT_EQ(b[0].process2, nullptr);
  // A field keeps CONTROL_FIELD characters and needs one more byte for its end.
  EXPECT_EQ(strlen(b[1].deviceClass), static_cast<size_t>(CONTROL_FIELD));
  // The handler is chosen from the action and the input's name, so the meaningless device class
  // does not matter.
  EXPECT_EQ(b[1].process1, &MouseSteerProcess);
  // Two bindings come before the GEAR_UP lines, so slot 9 holds the one with i = 7: key 30 + 7 =
  // 37.
  EXPECT_STREQ(b[9].input1, "PCKB_37_KEY");
}

TEST_F(Controls, BadFilesAreFatalWithTheirLine) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"BEGINVEHICLE\nENDVEHICLE\nBEGINVEHICLE\nENDVEHICLE\nBEGINVEHICLE\nENDVEHICLE\nBEGINVEHICLE\nENDVEHICLE\n"
       "BEGINVEHICLE\nENDVEHICLE\nBEGINVEHICLE\n",
       "Max vehicle control type exceeded at line 11"},
      {"CONTROL DRIVE PCKB PCKB_1_KEY PCKB_2_KEY\n", "xControl outside of vehicle control type definition at line 1"},
      {"BEGINVEHICLE\nENDVEHICLE\n  CONTROL VIEW PCKB PCKB_1_KEY\n", "outside of vehicle control type definition at line 3"},
  };
  for (const Case& c : cases) {
    writeScript(c.text);
    // The load runs in a child process that is expected to end, so this process lives on to try
    // the next case. The message is matched as a pattern.
    EXPECT_DEATH(LoadVehicleControlType("control", 0), c.message) << c.message;
  }
  std::filesystem::remove(gameTestFolders().data + "/scripts/control.txt");
  // The dots in the pattern match any character, the path separator among them.
  EXPECT_DEATH(LoadVehicleControlType("control", 0), "LoadVehicleControlType - unable to read file scripts.control.txt");
}

TEST_F(Controls, TheSampleBindsEveryActionToKeysAndSavesAsItIs) {
  // Read from the source tree and compared byte for byte below, so the sample must keep the exact
  // form a save writes: spacing, quotes and line ends. A comment added to it would fail this test.
  const std::string sample = gameTestRead(TORVANE_SOURCE_DIR "/data/scripts/control.txt");
  writeScript(sample);
  LoadVehicleControlType("control", 0);
  ASSERT_EQ(GetNumVehicleControls(), 8);
  for (int i = 0; i < 8; ++i) {
    const CONTROLBIND& b = GetVehicleControls()[i];
    EXPECT_STREQ(b.deviceClass, "PCKB") << i;
    EXPECT_NE(b.text1[0], 0) << i;
    // An analog action needs a process for each of its two keys, a two-state action just one.
    EXPECT_EQ(b.process2 != nullptr, b.kind == CONTROL_KIND_ANALOG) << i;
  }
  SaveVehicleControlType();
  EXPECT_EQ(saved(), sample);
}

// A save killed at any moment leaves the bindings file as it was before or as it is after, never
// cut short or mixed: a child saves two sets of bindings in turn until it is killed, 30 times.
TEST_F(Controls, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  std::string a, b;
  // As large as a file may be: every block full.
  for (int block = 0; block < CONTROL_MAX_VEHICLES; ++block) {
    a += "BEGINVEHICLE\n";
    b += "BEGINVEHICLE\n";
    // Each pass adds two bindings, so half of CONTROLBIND_MAX passes fill the block.
    for (int i = 0; i < CONTROLBIND_MAX / 2; ++i) {
      a += " CONTROL TURN PCKB PCKB_117_KEY PCKB_120_KEY\n CONTROL VIEW MOUSE MOUSE_L_BUTTON\n";
      b += " CONTROL RESET_CAR PCKB PCKB_19_KEY\n CONTROL DRIVE PCJOY PCJOY_0_YAXIS\n";
    }
    a += "ENDVEHICLE\n";
    b += "ENDVEHICLE\n";
  }
  gameTestWrite(gameTestFolders().data + "/scripts/ctla.txt", a);
  gameTestWrite(gameTestFolders().data + "/scripts/ctlb.txt", b);
  // Both sets are saved to the same control.txt and read back at once, to have the exact bytes of
  // each. A is saved last, so the file holds A when the rounds begin.
  LoadVehicleControlType("ctlb", 1);
  SaveVehicleControlType();
  const std::string savedB = saved();
  LoadVehicleControlType("ctla", 1);
  SaveVehicleControlType();
  const std::string savedA = saved();
  // With equal sets a mixed file could not be told from a whole one, and a very short file would
  // leave little to cut.
  ASSERT_NE(savedA, savedB);
  ASSERT_GT(savedA.size(), 2000u);
  const std::filesystem::path folder = gameTestFolders().overlay + "/torvane";
  srand(static_cast<unsigned>(getpid()));
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    uint32_t done = 0;
    // A fatal failure inside the helper ends just the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(killtest::killDuringSaves(
        [](uint32_t n) {
          // Odd and even numbers pick different sets, so consecutive saves replace the file with
          // other contents.
          LoadVehicleControlType(n % 2 ? "ctla" : "ctlb", 1);
          SaveVehicleControlType();
          return true;
        },
        &done));
    const std::string now = saved();
    // Compared as a whole with both sets, so a file with the start of one and the end of the other
    // fails, as does a short one.
    EXPECT_TRUE(now == savedA || now == savedB) << now.size() << " bytes";
  }
  // The file reads back as bindings, and of the killed writers' temporary files at most the last
  // one's is left: each new save clears what an earlier one left behind.
  LoadVehicleControlType("control", 0);
  // Either set ends in a full block, so the count is the same whichever save came last.
  EXPECT_EQ(GetNumVehicleControls(), CONTROLBIND_MAX);
  int others = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) others += e.path().filename() != "control.txt";
  EXPECT_LE(others, 1);
}

TEST_F(Controls, OnlyOpenBlocksAreCounted) {
  // Six stray ends and one block: saved, the file still reads back.
  writeScript("ENDVEHICLE\nENDVEHICLE\nENDVEHICLE\nENDVEHICLE\nENDVEHICLE\nENDVEHICLE\n"
              "BEGINVEHICLE\n CONTROL RESET_CAR PCKB PCKB_19_KEY\nENDVEHICLE\n");
  LoadVehicleControlType("control", 1);
  // Counting the stray ends as well would make seven, more than the five blocks a file may hold,
  // and a save writes one block per count.
  EXPECT_EQ(GetNumVehicleControlBlocks(), 1);
  SaveVehicleControlType();
  EXPECT_EQ(saved(), "BEGINVEHICLE\r\r\n   CONTROL \"RESET_CAR\" \"PCKB\" \"PCKB_19_KEY\" \"\" \r\r\nENDVEHICLE\r\r\n");
}

TEST_F(Controls, AnUnwritableFileIsTraced) {
  writeScript(kTwoBlocks);
  LoadVehicleControlType("control", 1);
  // The overlay lies below a plain file: nothing can be made there, whoever runs the test.
  const std::string blocker = gameTestFolders().root + "/blocker";
  gameTestWrite(blocker, "x");
  setenv("XDG_DATA_HOME", (blocker + "/share").c_str(), 1);
  testing::internal::CaptureStderr();
  SaveVehicleControlType();
  std::string err = testing::internal::GetCapturedStderr();
  // The variable belongs to the whole process, so it is put back before the checks, and later
  // tests save below the overlay again.
  setenv("XDG_DATA_HOME", gameTestFolders().overlay.c_str(), 1);
  EXPECT_NE(err.find("SaveVehicleControlType - unable to create control.txt; bindings not saved"), std::string::npos) << err;
  // The bindings in force are untouched.
  EXPECT_EQ(GetNumVehicleControls(), 2);
}

TEST_F(Controls, DisplayTextsOfInputs) {
  // A joystick axis with an unknown letter still reads "AXIS", while a key without a name and an
  // unknown device give an empty text. The joystick's number does not show.
  struct Case {
    const char* input;
    const char* text;
  } cases[] = {
      {"PCKB_117_KEY", "LEFT"},         {"PCKB_1_KEY", "ESC"},
      {"PCKB_28_KEY", "ENTER"},         {"PCKB_42_KEY", "LEFT SHIFT"},  // first matched by the SHIFT entry
      {"PCKB_118_KEY", "PAGE DOWN"},    {"PCKB_75_KEY", "PAD 4"},
      {"PCKB_999_KEY", ""},             {"PCKB_SHIFT_KEYS", ""},
      {"PCJOY_0_BUTTON12", "BUTTON 12"}, {"PCJOY_0_POVUP", "POV UP"},
      {"PCJOY_0_POVLEFT", "POV LEFT"},  {"PCJOY_0_POVPRESSED", "POV RIGHT"},
      {"PCJOY_0_XAXIS", "X AXIS"},      {"PCJOY_1_RAXIS", "R AXIS"},
      {"PCJOY_1_QAXIS", "AXIS"},        {"MOUSE_L_BUTTON", "LEFT BUTTON"},
      {"MOUSE_M_BUTTON", "MIDDLE BUTTON"}, {"MOUSE_R_BUTTON", "RIGHT BUTTON"},
      {"MOUSE_XREL", "MOUSE XREL"},     {"MOUSE_YAXIS", "MOUSE Y"},
      {"MOUSE_YREL", "MOUSE YREL"},     {"MOUSE_XAXIS", "MOUSE X"},
      {"HTRK_0_BUTTON2", "HTRK BUTTON 2"}, {"HDTRK_0_YAXIS", "HTRK Y AXIS"},
      {"SOMETHING", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so an empty result proves that the call wrote the buffer and did not just
    // leave it alone.
    char out[CONTROL_FIELD + 1] = "junk";
    GetControlInputText(out, sizeof out, c.input);
    EXPECT_STREQ(out, c.text) << c.input;
  }
  // Room for three characters and the end: "PAGE DOWN" becomes "PAG".
  char small[4];
  GetControlInputText(small, sizeof small, "PCKB_118_KEY");
  EXPECT_STREQ(small, "PAG");
  // A name that is cut still counts as found; 0 is returned below for key 255, which has no name.
  EXPECT_EQ(GetKeyName(small, sizeof small, 57), 1);
  EXPECT_STREQ(small, "SPA");
  EXPECT_EQ(GetKeyName(small, sizeof small, 55 + 200), 0);
}

TEST_F(Controls, TheActionTable) {
  EXPECT_EQ(FindControlType("nothing"), nullptr);
  // The result of a failed lookup may be passed straight on: a null control gives kind -1 and a
  // null name.
  EXPECT_EQ(GetControlKind(nullptr), -1);
  EXPECT_EQ(GetControlTypeName(nullptr), nullptr);
  const char* names[] = {"DRIVE", "TURN", "GEAR_UP", "GEAR_DOWN", "REAR_CAM", "RESET_CAR", "HAND_BRAKE", "VIEW"};
  for (const char* n : names) {
    ALG* c = FindControlType(n);
    ASSERT_NE(c, nullptr) << n;
    EXPECT_STREQ(GetControlTypeName(c), n);
    bool analog = strcmp(n, "DRIVE") == 0 || strcmp(n, "TURN") == 0;
    EXPECT_EQ(GetControlKind(c), analog ? CONTROL_KIND_ANALOG : CONTROL_KIND_TWOSTATE) << n;
    // These two functions give ramps for DRIVE and TURN and null for the two-state actions.
    EXPECT_EQ(GetActionNegKeyHandler(c), analog ? &KeyRampDownProcess : nullptr) << n;
    EXPECT_EQ(GetActionPosKeyHandler(c), analog ? &KeyRampUpProcess : nullptr) << n;
  }
  // The handler depends on action and input together: TURN gets mouse steering from the mouse but
  // a plain linear process from a joystick axis, and two-state actions differ among themselves in
  // how they treat a button.
  EXPECT_EQ(GetActionDeviceHandler(FindControlType("TURN"), "MOUSE_XREL"), &MouseSteerProcess);
  EXPECT_EQ(GetActionDeviceHandler(FindControlType("TURN"), "PCJOY_0_XAXIS"), &diiProcess[IPP_LINEAR]);
  EXPECT_EQ(GetActionDeviceHandler(FindControlType("REAR_CAM"), "PCJOY_0_BUTTON1"), &diiProcess[IPP_OR]);
  EXPECT_EQ(GetActionDeviceHandler(FindControlType("HAND_BRAKE"), "MOUSE_L_BUTTON"), &diiProcess[IPP_DELAYED]);
}

// The bindings linked into the input layer over the keyboard's devices.
class ControlsInput : public Controls {
 protected:
  // The input layer and the keyboard must be up before a test links bindings to key devices. If
  // the keyboard fails, the assertion keeps the test body from running.
  void SetUp() override {
    Controls::SetUp();
    diiInit(nullptr);
    ASSERT_EQ(kbInit(), 1);
    SetPlayerCAR(&car);
  }
  // Bindings are released while the car is still set. The pointer is then cleared, because the car
  // is a member of this fixture and dies with it.
  void TearDown() override {
    FreeRaceControls();
    SetPlayerCAR(nullptr);
    Controls::TearDown();
  }
  CAR car{};  // the player's car, which the bindings need; never driven here
};

TEST_F(ControlsInput, KeyRampsReachFullSteerAfterAboutHalfASecond) {
  writeScript("BEGINVEHICLE\n CONTROL TURN PCKB PCKB_117_KEY PCKB_120_KEY\nENDVEHICLE\n");
  LoadVehicleControlType("control", 1);
  BindVehicleControls();
  ALG* turn = FindControlType("TURN");
  // Setting the device's value by hand stands for holding the key down until it is set back.
  kbKeyDevice(120)->value = 1;
  int frames = 0;
  // A step adds 1.8 * 0.02 = 0.036, and 1 / 0.036 is 27.8, hence 28 steps. The limit of 100 ends
  // the loop if the ramp never arrives.
  while (turn->value < 1.0f && frames < 100) {
    ProcessInput(0.02f);
    ++frames;
  }
  // 1.8 per second: 0.56 s at 50 frames a second.
  EXPECT_EQ(frames, 28);
  EXPECT_FLOAT_EQ(turn->value, 1.0f);
  // One more step with the key still down shows that the value stops at 1.
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(turn->value, 1.0f);
  // Released, the ramp falls twenty per second.
  kbKeyDevice(120)->value = 0;
  // 20 * 0.02 = 0.4 is taken off, which leaves 0.6.
  ProcessInput(0.02f);
  EXPECT_NEAR(turn->value, 0.6f, 1e-5f);
  // Each of these steps could take off 0.6. The first uses up what is left and the second must
  // stop at 0, not swing to the other side.
  ProcessInput(0.03f);
  ProcessInput(0.03f);
  EXPECT_FLOAT_EQ(turn->value, 0.0f);
  // The first key steers the other way.
  kbKeyDevice(117)->value = 1;
  // 1.8 * 0.1 = 0.18, this time downwards from 0.
  ProcessInput(0.1f);
  EXPECT_NEAR(turn->value, -0.18f, 1e-5f);
}

TEST_F(ControlsInput, WithoutAPlayerCarNothingIsLinked) {
  writeScript("BEGINVEHICLE\n CONTROL VIEW PCKB PCKB_47_KEY\nENDVEHICLE\n");
  LoadVehicleControlType("control", 1);
  // The fixture has set a car, so it is taken away to try the binding without one.
  SetPlayerCAR(nullptr);
  BindVehicleControls();
  EXPECT_EQ(FindControlType("VIEW")->linked, 0);
  // The game's index of the player car is set after the first binding of a race: it is not asked.
  Game.playerCar = -1;
  SetPlayerCAR(&car);
  BindVehicleControls();
  ALG* view = FindControlType("VIEW");
  EXPECT_EQ(view->linked, 1);
  // The device stays at 1 through both steps, so the second result shows that the key must go up
  // before it can count again.
  kbKeyDevice(47)->value = 1;
  ProcessInput(0.02f);
  EXPECT_EQ(view->bits, 1u);
  ProcessInput(0.02f);
  EXPECT_EQ(view->bits, 0u);  // pressed once, not held
}

// The expected values follow (value - centre) / (range * (1 - sensitivity / 2)). At sensitivity 1
// that is 50 / (200 * 0.5) = 0.5, at -2 it is 50 / 400 = 0.125, and at the largest used, 1.9, it
// is 50 / 10 = 5. The result is not held to 1, and a mouse left of the centre gives a negative
// value.
TEST(MouseSteer, TheSensitivityNarrowsTheRangeButNeverTurnsTheMouseRound) {
  struct Case {
    float sensitivity;
    int32_t value, centre, range;
    float expected;
  } cases[] = {
      {0.0f, 150, 100, 200, 0.25f},
      {1.0f, 150, 100, 200, 0.5f},
      {-2.0f, 150, 100, 200, 0.125f},
      // At 2 and beyond the divisor would vanish or change sign: the largest used is 1.9.
      {2.0f, 150, 100, 200, 5.0f},
      {7.5f, 50, 100, 200, -5.0f},
      // A device with no range steers nothing.
      {0.0f, 150, 100, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Options.steeringSensitivity = c.sensitivity;
    // Device, link and control are built by hand and the process is called directly, so this test
    // needs no input layer.
    IPDEV device{};
    device.value = c.value;
    device.centre = c.centre;
    device.range = c.range;
    IPDEVLNK link{};
    link.device = &device;
    ALG control{};
    control.value = 0.0f;
    MouseSteerProcess.process(0.02f, &link, &control);
    EXPECT_NEAR(control.value, c.expected, 1e-4f) << c.sensitivity;
  }
  // The options outlast the test, so the sensitivity goes back to neutral for those that follow.
  Options.steeringSensitivity = 0.0f;
}

TEST_F(Controls, TextsAreEnglishWithoutATranslation) {
  InitGameTexts("klingon");
  // Goes through the whole table, but compares two lookups with each other; the fixed strings
  // below catch an error that both share.
  for (int i = 0; i < GT_COUNT; ++i) EXPECT_STREQ(GetGameText(i), GetGameTextEnglish(i)) << i;
  EXPECT_STREQ(GetGameText(GT_PAUSED), "PAUSED");
  EXPECT_STREQ(GetGameText(GT_POS2), "POS");
  EXPECT_STREQ(GetGameText(GT_PLACE8), "8.");
  EXPECT_STREQ(GetGameText(GT_IN_USE), "IN USE");
  EXPECT_STREQ(GetGameText(GT_UNKNOWN), "\xCD\xC5\xC8\xC7\xC2\xC5\xD1\xD2\xCD\xCE");
  // GT_COUNT is one past the last text, so this checks that the lookup keeps to its table.
  EXPECT_STREQ(GetGameText(GT_COUNT), "");
}

TEST_F(Controls, TranslatedTextsNameTheKeysToo) {
  // LEFT is given a short translation and PAUSED one of 300 characters, which is cut to 127 below.
  gameTestWrite(gameTestFolders().data + "/foreign/russian.xlt",
                "e \"LEFT\" f \"\xC2\xCB\xC5\xC2\xCE\"\n"
                "e \"PAUSED\" f \"" + std::string(300, 'P') + "\"\n");
  InitGameTexts("russian");
  EXPECT_STREQ(GetGameText(GT_LEFT), "\xC2\xCB\xC5\xC2\xCE");
  EXPECT_EQ(strlen(GetGameText(GT_PAUSED)), 127u);
  // The file has no entry for RIGHT: a missing translation falls back to English by itself and
  // does not spoil the others.
  EXPECT_STREQ(GetGameText(GT_RIGHT), "RIGHT");
  writeScript("BEGINVEHICLE\n CONTROL TURN PCKB PCKB_117_KEY PCKB_120_KEY\nENDVEHICLE\n");
  // Loaded after the language is set, and the binding's text then shows the translated key name.
  LoadVehicleControlType("control", 1);
  EXPECT_STREQ(GetVehicleControls()[0].text1, "\xC2\xCB\xC5\xC2\xCE");
}

// A paused network player's tag says PAUSED in the game's language, cut to the tag's buffer.
TEST_F(Controls, APausedPlayersTagSaysPausedInTheGamesLanguage) {
  gameTestWrite(gameTestFolders().data + "/foreign/russian.xlt", "e \"PAUSED\" f \"\xCF\xC0\xD3\xC7\xC0\"\n");
  InitGameTexts("russian");
  CAR car{};
  snprintf(car.driverName, sizeof car.driverName, "HERO");
  car.paused = 1;
  char tag[64];
  NameTagText(&car, tag, sizeof tag);
  EXPECT_STREQ(tag, "HERO (\xCF\xC0\xD3\xC7\xC0)");
  // 100 characters is below the 127 a game text may keep, so the cut checked below is made by the
  // tag and not by the text table.
  gameTestWrite(gameTestFolders().data + "/foreign/russian.xlt", "e \"PAUSED\" f \"" + std::string(100, 'P') + "\"\n");
  InitGameTexts("russian");
  NameTagText(&car, tag, sizeof tag);
  // "HERO (" with the 100 letters and the bracket needs 107 characters; the buffer of 64 holds 63
  // and the end.
  EXPECT_EQ(strlen(tag), 63u);
  InitGameTexts("");
}

}  // namespace
