// The tool and the game share the settings file: the tool saves while a headless game runs and
// while another process writes the game's own values; nothing of either is lost, the file always
// parses, and the game's store and device choice read what the tool saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/gui_data.h"
#include "tests/support/sample_set.h"
#include "tests/support/spawn_program.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "tests/settings_tool/tool_fixture.h"

namespace {

constexpr int kGameValues = 150;

pid_t startGame(const std::string& configDir) {
  // The sample set, as the game ships it.
  const std::string data = gamerun::sampleData(configDir);
  if (data.empty()) ADD_FAILURE() << "the sample builder failed";
  const pid_t pid = testproc::spawn(
      TORVANE_BIN, {"-nogui"},
      {"XDG_CONFIG_HOME=" + configDir, "TORVANE_QUIT_AFTER=40", "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
       "XDG_RUNTIME_DIR=" + configDir + "/run", "QENAPPDATA=" + configDir + "/data", "LSAN_OPTIONS=detect_leaks=0"},
      "/dev/null", "/dev/null");
  EXPECT_GT(pid, 0);
  return pid;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using RoundTrip = ToolTest;

TEST_F(RoundTrip, ToolAndGameWriteTogetherAndTheGameReadsTheToolsChoice) {
  std::filesystem::create_directories(dir + "/run");
  std::filesystem::create_directories(dir + "/no-data");
  PLGFXRECADAPTER primary = plgfxRecDefaultAdapter();
  PLGFXRECADAPTER second = plgfxRecDefaultAdapter();
  second.info.primary = 0;
  memset(second.info.guid, 0x42, sizeof second.info.guid);
  snprintf(second.info.description, sizeof second.info.description, "Card B");
  useMachine({primary, second});
  audio.offered = {fakeDevice("Speakers", 0, PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN)};
  audio.lines = {"Master", "CD"};
  addApp("Torvane");

  pid_t game = startGame(dir);
  // The game's own values, written through the same store the game uses, from a process of their own.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    plregFlushCache();
    regResetForTests();
    int ok = regOpenAppKey("Torvane");
    for (int i = 0; i < kGameValues; ++i) {
      uint32_t v = static_cast<uint32_t>(i);
      ok &= regWriteNumber(("Game Value " + std::to_string(i)).c_str(), &v);
    }
    _exit(ok ? 0 : 1);
  }

  const char* modes[] = {"640 x 480", "800 x 600", "1024 x 768"};
  for (int round = 0; round < 12; ++round) {
    regResetForTests();
    auto t = start("Torvane");
    t->DeviceCombo.index = 1;
    t->DeviceComboChange();
    t->ModeCombo.index = t->ModeCombo.find(modes[round % 3]);
    t->ModeComboChange();
    t->ClickSpatial(1);  // no virtualisation, where the game's own method is shown
    t->ApplyClick();
    PLREGFILE parsed;
    EXPECT_EQ(plregParseText(fileText(dir + "/pelmora/settings.reg"), &parsed), 0) << "round " << round;
  }
  EXPECT_EQ(testproc::waitExit(writer), 0);
  EXPECT_EQ(testproc::waitExit(game), 0);

  plregFlushCache();
  for (int i = 0; i < kGameValues; ++i) EXPECT_EQ(number("Torvane", ("Game Value " + std::to_string(i)).c_str()), static_cast<uint32_t>(i));
  EXPECT_EQ(number("Torvane", "Configurable"), 1u);

  // The game's side: the store's reads and the device manager's choice of device and mode.
  regResetForTests();
  ASSERT_TRUE(regOpenAppKey("Torvane"));
  uint8_t method[4] = {9, 9, 9, 9};
  uint32_t size = sizeof method;
  ASSERT_TRUE(regReadBinary("Preferred Spatialisation Method", method, &size));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(method[0], 1);
  // The sound values the player left alone stay missing.
  char name[512];
  size = sizeof name;
  EXPECT_FALSE(regReadString("Preferred Audio Device Name", name, &size));
  d3dUseDriver();
  qvdevResetForTest();
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  VIDMODE* mode = nullptr;
  qvdevGetMode(&mode);
  EXPECT_EQ(mode->width, 1024u);  // the last round's choice
  EXPECT_EQ(mode->height, 768u);
  EXPECT_EQ(mode->pixelFormat[20], 16u);
  EXPECT_EQ(mode->windowed, 0);
  EXPECT_NE(strstr(qvdevSelected()->name, "Card B"), nullptr) << qvdevSelected()->name;
  qvdevClose();
  qvdevResetForTest();
}

}  // namespace
