// The race display's digit face in the sample set: the game asks for "Digital Readout Thick
// Upright" and must find it in the data folder, a scalable face with every character the display
// writes with it (times, speed, gear, laps and places as "1/3"). Without it the font layer falls
// back to a system face that is no readout at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvio/qvfs.h"
#include "platform/font/plfont.h"
#include "tests/support/sample_files.h"

namespace fs = std::filesystem;

TEST(SampleHudFace, TheDigitFaceShipsInTheDataFolderWithEveryCharacterTheDisplayWrites) {
  const std::string dir = testing::TempDir() + "sample_hudface_" + std::to_string(getpid());
  fs::remove_all(dir);
  const std::string data = gamerun::openSampleSet(dir);
  ASSERT_FALSE(data.empty());
  qvfsSetDataDir(data.c_str(), "");
  const char* const file = "Digital Readout Thick Upright.ttf";
  const int size = qvfsFileSize(file);
  ASSERT_GT(size, 0) << file << " is not in the sample set";
  EXPECT_GT(qvfsFileSize("Digital Readout Thick Upright.txt"), 0) << "the face's licence does not ship beside it";
  void* bytes = qvfsLoad(file, 0);
  ASSERT_NE(bytes, nullptr);
  PLFONT* face = plfontOpen(bytes, static_cast<size_t>(size), "Digital Readout Thick Upright", -25, 400, 0);
  qvfsUnloadAddr(bytes);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(plfontFileName(face), "");
  for (const char c : std::string("0123456789:/.")) {
    PLGLYPH g{};
    EXPECT_EQ(plfontRenderGlyph(face, static_cast<uint8_t>(c), &g), 1) << "no glyph for '" << c << "'";
  }
  plfontClose(face);
  qvfsShutdown();
  fs::remove_all(dir);
}
