// The real sound and display systems, headless: OpenAL Soft's null output and SDL's offscreen
// display are listed as the tool lists them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "platform/gfx/plgfx.h"
#include "platform/sound/plsndenum.h"
#include "settings/tool/cfgaudio.h"
#include "settings/tool/cfgvideo.h"

namespace {

TEST(SystemLists, OpenAlListsNoneAndTheDefaultDevice) {
  AUDIOTABLE table;
  int devices = 0, lines = 0, drives = 0;
  ASSERT_EQ(EnumSoundDevices(&table, AudioSystemSource(), &devices, &lines, &drives), 0);
  ASSERT_GE(devices, 2);
  EXPECT_EQ(table.devices[0].name, "None");
  const SOUNDDEVICE& first = table.devices[1];
  EXPECT_EQ(std::vector<uint8_t>(first.guid, first.guid + 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(first.hardware3d, 0);
  EXPECT_EQ(first.methodFlags & (PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN),
            PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN);
  // Filtering methods come as a pair or not at all.
  EXPECT_EQ((first.methodFlags & PLSND_METHOD_HRTF_FULL) != 0, (first.methodFlags & PLSND_METHOD_HRTF_LIGHT) != 0);
  for (size_t i = 2; i < table.devices.size(); ++i) {
    PlSndDeviceId id = plsndDeviceIdFromName(table.devices[i].name.c_str());
    EXPECT_EQ(memcmp(table.devices[i].guid, id.data(), 16), 0) << table.devices[i].name;
  }
}

TEST(SystemLists, TheMixerListsWhatItHasAndAnUnknownLineIsNotFound) {
  std::vector<std::string> lines;
  plsndEnumMixerLines(&lines, 256);
  EXPECT_LE(lines.size(), 256u);
  EXPECT_EQ(plsndSetMixerLineVolume("No Such Line Here", 1000), -1);
  EXPECT_EQ(plsndSetMixerLineVolume(nullptr, 1000), -1);
  std::vector<std::string> one;
  plsndEnumMixerLines(&one, 0);
  EXPECT_TRUE(one.empty());
}

TEST(SystemLists, TheDataFoldersCdFolderIsTheOneDrive) {
  std::string data = testing::TempDir() + "tool_cd_" + std::to_string(getpid());
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  setenv("QENAPPDATA", data.c_str(), 1);
  EXPECT_TRUE(AudioSystemSource()->cdDrives().empty());
  std::filesystem::create_directories(data + "/cd");
  EXPECT_EQ(AudioSystemSource()->cdDrives(), std::vector<std::string>{"cd"});
  unsetenv("QENAPPDATA");
  std::filesystem::remove_all(data);
}

TEST(SystemLists, TheOffscreenDisplayIsOnePrimaryDevice) {
  plgfxSetBackend(PLGFX_BACKEND_GL);
  VIDEOTABLE table;
  std::vector<std::string> names;
  EnumDisplayDevices(&table, &names);
  ASSERT_EQ(table.devices.size(), 1u);
  EXPECT_EQ(names, std::vector<std::string>{"Primary display"});
  EXPECT_TRUE(table.devices[0].primary);
  EXPECT_EQ(std::vector<uint8_t>(table.devices[0].guid, table.devices[0].guid + 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_FALSE(table.devices[0].description.empty());
  EXPECT_LE(table.devices[0].description.size(), 63u);
  EXPECT_GT(table.devices[0].endMode, table.devices[0].firstMode);
  for (const VIDEOMODE& m : table.modes) EXPECT_TRUE(m.bpp == 16 || m.bpp == 24 || m.bpp == 32) << m.bpp;
}

}  // namespace
