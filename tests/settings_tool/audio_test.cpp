// The Audio page over a fake sound system: the device table, the mixing and method buttons, the
// CD line and drive, the volume slider and the six values saved.
#include <gtest/gtest.h>

#include "tests/settings_tool/tool_fixture.h"

namespace {

constexpr uint32_t kSoftFlags = PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN;

struct AudioPage : ToolTest {
  void SetUp() override {
    ToolTest::SetUp();
    addApp("Alpha");
  }
  static std::vector<bool> enabledMethods(const TConfig& t) {
    std::vector<bool> e;
    for (const CfgCheck& b : t.Spatial) e.push_back(b.enabled);
    return e;
  }
  static int checkedMethod(const TConfig& t) {
    int at = -1;
    for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) {
      if (t.Spatial[i].checked) {
        EXPECT_EQ(at, -1) << "two method buttons checked";
        at = i;
      }
    }
    return at;
  }
};

TEST_F(AudioPage, WithoutSoundDevicesTheNoticeIsToldAndTheStoredChoiceKept) {
  const PlSndDeviceId gone = plsndDeviceIdFromName("Gone");
  for (int result : {0, -1}) {
    plregFlushCache();
    regResetForTests();
    setBinary("Alpha", "Preferred Audio Device", std::vector<uint8_t>(gone.begin(), gone.end()));
    setString("Alpha", "Preferred Audio Device Name", "Gone");
    audio.result = result;
    audio.lines = {"CD"};
    audio.drives = {"cd"};
    auto t = start();
    EXPECT_EQ(t->AudioDeviceCombo.items, std::vector<std::string>{"None"});
    EXPECT_EQ(t->AudioDeviceCombo.index, 0);
    EXPECT_FALSE(t->AudioHW3d.enabled);
    EXPECT_FALSE(t->AudioSW3d.enabled);
    EXPECT_EQ(enabledMethods(*t), std::vector<bool>(5, false));
    // A failed device listing looks for no lines or drives.
    EXPECT_EQ(t->comboMixerLines.items.size(), result == 0 ? 1u : 0u);
    EXPECT_EQ(t->CDDeviceCombo.items.size(), result == 0 ? 1u : 0u);
    // The sound page says so, once.
    EXPECT_TRUE(box.told.empty());
    for (int page : {CFG_PAGE_AUDIO, CFG_PAGE_VIDEO, CFG_PAGE_AUDIO}) {
      t->page = page;
      t->PageControl1Change();
    }
    ASSERT_EQ(box.told.size(), 1u);
    EXPECT_NE(box.told[0].find("\xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE"), std::string::npos);  // "not found"
    t->ClickDynamic();
    t->OKClick();
    EXPECT_EQ(value("Alpha", "Preferred Audio Device"), std::vector<uint8_t>(gone.begin(), gone.end()));
    EXPECT_EQ(text("Alpha", "Preferred Audio Device Name"), "Gone");
    box.told.clear();
  }
  // A listed device tells nothing.
  audio.result = 0;
  audio.offered = {fakeDevice("Soft", 0, kSoftFlags)};
  auto t = start();
  t->page = CFG_PAGE_AUDIO;
  t->PageControl1Change();
  EXPECT_TRUE(box.told.empty());
}

TEST_F(AudioPage, AHardwareDeviceIsTheDefaultWithHardwareMixing) {
  audio.offered = {fakeDevice("Soft", 0, kSoftFlags), fakeDevice("Hard", 1, kSoftFlags)};
  auto t = start();
  EXPECT_EQ(t->AudioDeviceCombo.text(), "Hard");
  EXPECT_EQ(t->mixMethod, 2);
  EXPECT_TRUE(t->AudioHW3d.checked);
  EXPECT_FALSE(t->AudioSW3d.checked);
  EXPECT_EQ(enabledMethods(*t), std::vector<bool>(5, false));
  EXPECT_EQ(t->spatialMethod, 1);
  EXPECT_EQ(checkedMethod(*t), 1);
  // What the game would take itself: OK leaves the sound values missing.
  t->ClickDynamic();
  t->OKClick();
  for (const char* name : {"Mix Method", "Preferred Spatialisation Method", "Preferred Audio Device", "Preferred Audio Device Name",
                           "CD Audio Input Mixer", "Preferred CD Device"})
    EXPECT_FALSE(has("Alpha", name)) << name;
}

TEST_F(AudioPage, ChoosingNoneDisablesEveryMixingAndMethodButton) {
  audio.offered = {fakeDevice("Soft", 0, kSoftFlags)};
  auto t = start();
  EXPECT_TRUE(t->AudioSW3d.checked);
  t->AudioDeviceCombo.index = 0;
  t->AudioDeviceComboChange();
  EXPECT_TRUE(t->changed);
  EXPECT_FALSE(t->AudioHW3d.enabled);
  EXPECT_FALSE(t->AudioSW3d.enabled);
  EXPECT_EQ(enabledMethods(*t), std::vector<bool>(5, false));
  t->OKClick();
  EXPECT_EQ(value("Alpha", "Preferred Audio Device"), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(text("Alpha", "Preferred Audio Device Name"), "None");
}

TEST_F(AudioPage, ASoftwareDeviceEnablesTheMethodsItOffers) {
  struct Case {
    uint32_t flags;
    std::vector<bool> enabled;
  };
  const Case cases[] = {
      {kSoftFlags, {true, true, false, false, true}},
      {kSoftFlags | PLSND_METHOD_HRTF_FULL | PLSND_METHOD_HRTF_LIGHT, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    audio.offered = {fakeDevice("Soft", 0, c.flags)};
    auto t = start();
    EXPECT_EQ(t->AudioDeviceCombo.text(), "Soft");
    EXPECT_EQ(t->mixMethod, 1);
    EXPECT_TRUE(t->AudioSW3d.checked);
    EXPECT_FALSE(t->AudioHW3d.enabled);
    EXPECT_TRUE(t->SpatialMethod.enabled);
    EXPECT_EQ(enabledMethods(*t), c.enabled) << c.flags;
    EXPECT_EQ(checkedMethod(*t), 4);  // none stored: the game's own method
    // OK over a page left alone keeps the method missing, for the game's own.
    t->ClickDynamic();
    t->OKClick();
    EXPECT_FALSE(has("Alpha", "Preferred Spatialisation Method"));
    EXPECT_FALSE(has("Alpha", "Mix Method"));
  }
}

TEST_F(AudioPage, MethodButtonsActOnlyWhenNotYetChecked) {
  audio.offered = {fakeDevice("Hard", 1, kSoftFlags)};
  setBinary("Alpha", "Preferred Audio Device", [] {
    PlSndDeviceId id = plsndDeviceIdFromName("Hard");
    return std::vector<uint8_t>(id.begin(), id.end());
  }());
  setBinary("Alpha", "Preferred Spatialisation Method", {4, 0, 0, 0});
  setBinary("Alpha", "Mix Method", {1});
  auto t = start();
  EXPECT_TRUE(t->AudioSW3d.checked);
  EXPECT_EQ(t->spatialMethod, 4);
  EXPECT_EQ(checkedMethod(*t), 4);
  EXPECT_FALSE(t->changed);
  // Clicking the checked button does nothing; another one marks the change and sets its method.
  t->ClickSpatial(4);
  EXPECT_FALSE(t->changed);
  t->ClickSpatial(0);
  EXPECT_TRUE(t->changed);
  EXPECT_EQ(t->spatialMethod, 0);
  // Hardware mixing while "no virtualisation" is not checked makes the method 1.
  t->ClickAudioHW3d();
  EXPECT_TRUE(t->AudioHW3d.checked);
  EXPECT_FALSE(t->AudioSW3d.checked);
  EXPECT_EQ(t->spatialMethod, 1);
  EXPECT_EQ(t->mixMethod, 2);
  EXPECT_EQ(enabledMethods(*t), std::vector<bool>(5, false));
  t->ClickAudioSW3d();
  EXPECT_EQ(t->mixMethod, 1);
  EXPECT_EQ(enabledMethods(*t), (std::vector<bool>{true, true, false, false, true}));
  t->OKClick();
  EXPECT_EQ(value("Alpha", "Preferred Spatialisation Method"), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(value("Alpha", "Mix Method"), std::vector<uint8_t>{1});
}

TEST_F(AudioPage, MixerLinesAndCdDrives) {
  audio.offered = {fakeDevice("Soft", 0, kSoftFlags)};
  audio.lines = {"Master", "CD", "PCM", "CD", "Aux CD"};
  audio.drives = {"cd"};
  struct Case {
    const char* storedLine;  // null: missing
    const char* storedDrive;
    const char* line;
    const char* drive;
  };
  const Case cases[] = {
      {nullptr, nullptr, "CD", "CD"},       // missing: the first line holding "CD"
      {"PCM", "CD", "PCM", "CD"},
      {"Gone", "E:", "Aux CD", "CD"},       // unknown line: the page's choice stays; unknown drive: the first
  };
  for (const Case& c : cases) {
    plregFlushCache();
    regResetForTests();
    plregDeleteKey("SOFTWARE\\Pelmora\\Alpha");
    addApp("Alpha");
    if (c.storedLine) setString("Alpha", "CD Audio Input Mixer", c.storedLine);
    if (c.storedDrive) setString("Alpha", "Preferred CD Device", c.storedDrive);
    auto t = start();
    // The game's own line "CD" first, then the system's (its "CD" is listed once, as the game's).
    EXPECT_EQ(t->comboMixerLines.items, (std::vector<std::string>{"CD", "Master", "PCM", "Aux CD"}));
    EXPECT_EQ(t->comboMixerLines.text(), c.line);
    EXPECT_EQ(t->CDDeviceCombo.text(), c.drive);
  }
  // Without a drive there is nothing to pick: the stored drive stays.
  audio.drives.clear();
  regResetForTests();
  auto t = start();
  EXPECT_TRUE(t->CDDeviceCombo.items.empty());
  t->CDDeviceComboChange();
  t->OKClick();
  EXPECT_EQ(text("Alpha", "Preferred CD Device"), "E:");
}

TEST_F(AudioPage, TheSliderSetsTheChosenLineAndStoresNothing) {
  audio.offered = {fakeDevice("Soft", 0, kSoftFlags)};
  audio.lines = {"Line In"};
  setString("Alpha", "CD Audio Input Mixer", "Line In");
  auto t = start();
  ASSERT_EQ(t->comboMixerLines.text(), "Line In");
  EXPECT_TRUE(t->sldrMixerDevice.enabled);
  for (int pos : {127, 0, 64}) {
    t->sldrMixerDevice.position = pos;
    t->sldrMixerDeviceChange();
  }
  EXPECT_EQ(audio.volumes, (std::vector<std::pair<std::string, uint32_t>>{{"Line In", 65532}, {"Line In", 0}, {"Line In", 33024}}));
  EXPECT_FALSE(t->changed);
  EXPECT_EQ(text("Alpha", "CD Audio Input Mixer"), "Line In");
}

// Over the platform's fake mixer, whose lines hold no CD: the page takes the game's own line,
// whose slider touches no control of the system; a system control becomes the CD line only when
// the player picks it.
TEST_F(AudioPage, TheGamesOwnLineIsTheDefaultAndASystemControlOnlyWhenPicked) {
  std::vector<PLSNDFAKELINE> mixer = {{"Master", 50000, 50000}, {"PCM", 40000, 40000}};
  plsndTestUseFakeMixer(&mixer);
  TConfig t(&box, AudioSystemSource());
  t.FormCreate();
  EXPECT_EQ(t.comboMixerLines.items, (std::vector<std::string>{"CD", "Master", "PCM"}));
  EXPECT_EQ(t.comboMixerLines.text(), "CD");
  EXPECT_FALSE(t.sldrMixerDevice.enabled);
  t.sldrMixerDevice.position = 127;
  t.sldrMixerDeviceChange();
  EXPECT_EQ(mixer[0].left, 50000u);
  EXPECT_EQ(mixer[1].left, 40000u);
  t.OKClick();
  EXPECT_NE(text("Alpha", "CD Audio Input Mixer"), "Master");
  t.closed = false;
  t.comboMixerLines.index = t.comboMixerLines.find("Master");
  t.comboMixerLinesChange();
  EXPECT_TRUE(t.sldrMixerDevice.enabled);
  t.sldrMixerDeviceChange();
  EXPECT_EQ(mixer[0].left, 65532u);
  EXPECT_EQ(mixer[0].right, 65532u);
  t.OKClick();
  EXPECT_EQ(text("Alpha", "CD Audio Input Mixer"), "Master");
  plsndTestUseFakeMixer(nullptr);
}

TEST_F(AudioPage, TheListsStopAtTheirLimits) {
  for (int i = 0; i < 40; ++i) audio.offered.push_back(fakeDevice(("Dev " + std::to_string(i)).c_str(), 0, kSoftFlags));
  for (int i = 0; i < 300; ++i) audio.lines.push_back("Line " + std::to_string(i));
  auto t = start();
  EXPECT_EQ(t->audio.devices.size(), 32u);
  EXPECT_EQ(t->AudioDeviceCombo.items.size(), 32u);
  EXPECT_EQ(t->audio.lines.size(), 256u);
  EXPECT_EQ(t->AudioDeviceCombo.items.back(), "Dev 30");
}

TEST_F(AudioPage, TheMixerButtonNeedsAMixerProgram) {
  for (bool present : {false, true}) {
    audio.mixerProgram = present;
    auto t = start();
    EXPECT_EQ(t->Button1.enabled, present);
    t->Button1Click();
  }
  EXPECT_EQ(audio.started, 1);
}

TEST(AudioTable, NamesIdsDrivesAndDefaults) {
  FakeAudio fake;
  fake.offered = {fakeDevice("A long device name", 0, kSoftFlags), fakeDevice("Hw", 1, 0)};
  fake.drives = {"cd", "x", "/dev/sr0", "/home/Me/Disc.cue"};
  AUDIOTABLE table;
  int devices = 0, lines = -1, drives = 0;
  ASSERT_EQ(EnumSoundDevices(&table, &fake, &devices, &lines, &drives), 0);
  EXPECT_EQ(devices, 3);
  EXPECT_EQ(lines, 1);  // the game's own CD line, with no system line
  EXPECT_EQ(drives, 4);
  char line[8];
  EXPECT_EQ(GetMixerLineName(table, 0, line, sizeof line), 0);
  EXPECT_STREQ(line, "CD");
  char name[7];
  EXPECT_EQ(GetSoundDeviceName(table, 1, name, sizeof name), 0);
  EXPECT_STREQ(name, "A long");
  EXPECT_EQ(GetSoundDeviceName(table, 3, name, sizeof name), -1);
  char drive[12];
  EXPECT_EQ(GetCDDriveName(table, 0, drive, sizeof drive), 0);
  EXPECT_STREQ(drive, "CD");
  EXPECT_EQ(GetCDDriveName(table, 1, drive, sizeof drive), 0);
  EXPECT_STREQ(drive, "X");
  // Drives and images keep their paths, cut to the buffer.
  EXPECT_EQ(GetCDDriveName(table, 2, drive, sizeof drive), 0);
  EXPECT_STREQ(drive, "/dev/sr0");
  EXPECT_EQ(GetCDDriveName(table, 3, drive, sizeof drive), 0);
  EXPECT_STREQ(drive, "/home/Me/Di");
  EXPECT_EQ(GetCDDriveName(table, 4, drive, sizeof drive), -1);
  EXPECT_EQ(GetDefaultSoundDevice(table), 2);
  EXPECT_EQ(GetDefaultMixMethod(table, 2), 2);
  EXPECT_EQ(GetDefaultMixMethod(table, 1), 1);
  int32_t method = 3;
  GetDefaultSpatialMethod(table, 1, &method);
  EXPECT_EQ(method, 3);
  GetDefaultSpatialMethod(table, 2, &method);
  EXPECT_EQ(method, 1);
  uint8_t guid[16];
  EXPECT_EQ(GetSoundDeviceGuid(table, 0, guid), 0);
  EXPECT_EQ(std::vector<uint8_t>(guid, guid + 16), std::vector<uint8_t>(16, 0));
  // A later call only counts.
  fake.offered.clear();
  EXPECT_EQ(EnumSoundDevices(&table, &fake, &devices, nullptr, nullptr), 0);
  EXPECT_EQ(devices, 3);
}

}  // namespace
