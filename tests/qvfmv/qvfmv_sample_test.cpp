// The generated sample set: the menus' clip plays out of the packed archive to its end and loops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvfmv/qvfmv.h"
#include "engine/qvio/qvfs.h"
#include "platform/sound/plsnd.h"
#include "tests/support/sample_files.h"

namespace fs = std::filesystem;

namespace {

TEST(FmvSampleSet, IntroPlaysOutOfTheArchiveToItsEndAndLoops) {
  const std::string base = testing::TempDir() + "qvfmvsd_" + std::to_string(getpid());
  fs::remove_all(base);
  const std::string data = gamerun::openSampleSet(base);
  ASSERT_FALSE(data.empty());
  ASSERT_FALSE(fs::exists(data + "/video/intro.mpg")) << "the clip should be in the archive only";
  for (int loop : {0, 1}) {
    FMVDESC d{};
    snprintf(d.fileName, sizeof d.fileName, "video\\intro.mpg");
    d.loop = loop;
    d.dest[2] = d.dest[3] = d.source[2] = d.source[3] = 100.0f;
    FMV* f = nullptr;
    ASSERT_EQ(qvfmvOpen(&f, &d), 1);
    qvfmvPlay(f);
    int n = 0, playing = 1;
    while (playing && n < 100) {
      qvfmvUpdate(f);
      qvfmvIsPlaying(f, &playing);
      ++n;
    }
    // 75 pictures: the one-shot stops on the update after the last, the looping one goes on.
    EXPECT_EQ(n, loop ? 100 : 76) << loop;
    EXPECT_EQ(f->failed, 0) << loop;
    qvfmvClose(f);
  }
  // With a sound device the clip plays its sound track, audible from the start.
  ASSERT_EQ(plsndOpenLoopback(1), 0);
  FMVDESC d{};
  snprintf(d.fileName, sizeof d.fileName, "video\\intro.mpg");
  d.dest[2] = d.dest[3] = d.source[2] = d.source[3] = 100.0f;
  FMV* f = nullptr;
  ASSERT_EQ(qvfmvOpen(&f, &d), 1);
  EXPECT_NE(f->sound, nullptr);
  qvfmvPlay(f);
  std::vector<float> out(2 * 2205);
  double peak = 0;
  for (int i = 0; i < 10; ++i) {
    plsndRender(out.data(), 2205);
    qvfmvUpdate(f);
    for (float v : out) peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
  }
  EXPECT_GT(peak, 0.05);
  qvfmvClose(f);
  plsndCloseDevice();
  qvfsShutdown();
  fs::remove_all(base);
}

}  // namespace
