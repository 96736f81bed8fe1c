// The real sound and display systems, headless: OpenAL Soft's null output, SDL's offscreen
// display, the data set's folder of CD tracks and libcdio's drives are listed as the tool lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/cd/plcd.h"
#include "platform/gfx/plgfx.h"
#include "platform/sound/plsndenum.h"
#include "settings/tool/cfgaudio.h"
#include "settings/tool/cfgvideo.h"
#include "tests/support/cd_image.h"
#include "tools/xfsar/xfsar.h"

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
  EXPECT_EQ(plsndSetMixerLineVolume("No Such Line Here", 1000, 1000), -1);
  EXPECT_EQ(plsndSetMixerLineVolume(nullptr, 1000, 1000), -1);
  EXPECT_EQ(plsndGetMixerLineVolume("No Such Line Here", nullptr, nullptr), -1);
  std::vector<std::string> one;
  plsndEnumMixerLines(&one, 0);
  EXPECT_TRUE(one.empty());
}

// The data set's folder of tracks is found as the game finds it: loose, or inside the archive the
// data set ships, never for an empty folder or a single track.
TEST(SystemLists, TheDataSetsTrackFolderIsFoundLooseOrInTheArchive) {
  std::string data = testing::TempDir() + "tool_cd_" + std::to_string(getpid());
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  setenv("QENAPPDATA", data.c_str(), 1);
  auto folderListed = [] {
    const std::vector<std::string> drives = AudioSystemSource()->cdDrives();
    return std::count(drives.begin(), drives.end(), "cd");
  };
  EXPECT_EQ(folderListed(), 0);
  std::filesystem::create_directories(data + "/cd");
  EXPECT_EQ(folderListed(), 0);
  std::ofstream(data + "/cd/track01.wav") << "RIFF";
  EXPECT_EQ(folderListed(), 0);
  std::ofstream(data + "/cd/track02.flac") << "fLaC";
  EXPECT_EQ(folderListed(), 1);
  std::filesystem::remove_all(data + "/cd");
  std::vector<XfsarMember> members(2);
  members[0].name = "cd\\track01.wav";
  members[1].name = "cd\\track02.wav";
  for (XfsarMember& m : members) m.data.assign(64, 1);
  std::string error;
  ASSERT_TRUE(xfsarPack(data + "/torvane.xfs", members, {}, &error)) << error;
  EXPECT_EQ(folderListed(), 1);
  unsetenv("QENAPPDATA");
  std::filesystem::remove_all(data);
}

// libcdio lists the disc images in the folder the tool starts in, by their full paths; the image
// then names itself in the list as the game takes it.
TEST(SystemLists, ADiscImageInTheCurrentFolderIsListedAsADrive) {
  if (!plcdSupported()) GTEST_SKIP() << "built without libcdio";
  std::string dir = testing::TempDir() + "tool_image_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string cue = cdimage::write(dir, "music", {{true, 75, 1000}, {true, 75, 2000}});
  const std::string full = std::filesystem::canonical(cue).string();
  char back[4096];
  ASSERT_NE(getcwd(back, sizeof back), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  AUDIOTABLE table;
  int devices = 0, lines = 0, drives = 0;
  const int rc = EnumSoundDevices(&table, AudioSystemSource(), &devices, &lines, &drives);
  ASSERT_EQ(chdir(back), 0);
  ASSERT_EQ(rc, 0);
  const auto at = std::find(table.drives.begin(), table.drives.end(), full);
  ASSERT_NE(at, table.drives.end());
  char name[AUDIO_DRIVE_NAME];
  ASSERT_EQ(GetCDDriveName(table, static_cast<int>(at - table.drives.begin()), name, sizeof name), 0);
  EXPECT_EQ(std::string(name), full);
  std::filesystem::remove_all(dir);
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
