// The sky as the real program draws it on the sample set, headless: the sun's disc over the
// horizon's hills, in a glow that fades into the sky, before the race (under the dimmed pre-race
// menu, the camera circling towards the low sun) and once the race camera has taken over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/game_run.h"

namespace {

int level(uint32_t v) { return static_cast<int>(((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3; }

struct Disc {
  int count = 0, left = 9999, right = -1, top = 9999, bottom = -1, peak = 0;
  int widestRow = -1, widest = 0;  // the row where the patch is widest: the disc's centre
  float cx() const { return 0.5f * static_cast<float>(left + right); }
  float cy() const { return 0.5f * static_cast<float>(top + bottom); }
  float radius() const { return 0.25f * static_cast<float>(right - left + bottom - top + 2); }
};

// The brightest patch of the band above the hills: every pixel within a few steps of the peak.
Disc brightest(const gamerun::Picture& p, int bandBottom) {
  Disc d;
  for (int y = 0; y < bandBottom; ++y)
    for (int x = 0; x < p.width; ++x) d.peak = std::max(d.peak, level(p.at(x, y)));
  for (int y = 0; y < bandBottom; ++y) {
    int rowLeft = 9999, rowRight = -1;
    for (int x = 0; x < p.width; ++x) {
      if (level(p.at(x, y)) < d.peak - 3) continue;
      ++d.count;
      rowLeft = std::min(rowLeft, x), rowRight = std::max(rowRight, x);
      d.left = std::min(d.left, x), d.right = std::max(d.right, x);
      d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
    }
    if (rowRight - rowLeft + 1 > d.widest) d.widest = rowRight - rowLeft + 1, d.widestRow = y;
  }
  return d;
}

// The mean level on a circle round the disc's centre, where it lies on the screen.
int ringLevel(const gamerun::Picture& p, const Disc& d, float radius) {
  int sum = 0, n = 0;
  for (int i = 0; i < 64; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 64.0f;
    const int x = static_cast<int>(std::lround(d.cx() + radius * std::cos(a)));
    const int y = static_cast<int>(std::lround(d.cy() + radius * std::sin(a)));
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
    sum += level(p.at(x, y));
    ++n;
  }
  return n ? sum / n : 0;
}

// Frame 200: the pre-race menu dims the picture and the circling camera faces the sun, low above
// the hills. Frame 260: Enter (scan code 28) has started the time trial and the race camera looks
// along the grid with the sun high on the left. Before the glow had its picture, its two quads
// covered most of the screen in flat white and no disc could be told from the sky around it.
TEST(SunGrab, TheDiscShinesOverLitHillsInAGlowThatFadesIntoTheSky) {
  const std::string h = TORVANE_TEST_HOME "/sun-grab-" + std::to_string(getpid());
  std::filesystem::remove_all(h);
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  // The disc is measured whole: the trackside trees, which may stand before a low sun, are
  // cleared through the per-user overlay.
  std::filesystem::create_directories(h + "/share/torvane/tracks/trk2/env");
  std::ofstream(h + "/share/torvane/tracks/trk2/env/trees.env") << "; no scenery\n";
  const gamerun::Result r = gamerun::run(
      h, {"-nogui"},
      {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
       "TORVANE_QUIT_AFTER=262", "TORVANE_GRAB=200,260", "TORVANE_INPUT=202:key28", "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos);

  const struct {
    const char* grab;
    int contrast;  // how much darker the sky just outside the disc is: the menu's dimming halves it
  } kGrabs[] = {{"grab000.bmp", 6}, {"grab001.bmp", 15}};
  for (const auto& g : kGrabs) {
    SCOPED_TRACE(g.grab);
    const gamerun::Picture p = gamerun::readGrab(h + "/state/torvane/" + g.grab);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // The disc: a round, filled patch of the brightest sky, of the size its distance gives it. The
    // low sun stands on the far ground, which may hide the foot of its disc: its upper half is whole,
    // from its top down to its widest row.
    const Disc d = brightest(p, 120);
    const int w = d.right - d.left + 1, ht = d.bottom - d.top + 1;
    EXPECT_GE(w, 30);
    EXPECT_LE(w, 80);
    EXPECT_LE(std::abs(2 * (d.widestRow - d.top) + 1 - w), 8) << w << " wide, widest " << d.widestRow - d.top << " below its top";
    EXPECT_GE(ht, w / 2 + w / 8) << w << " x " << ht << ": more than the disc's upper half shows";
    EXPECT_LE(ht, w + 6) << w << " x " << ht;
    EXPECT_GT(static_cast<float>(d.count), 0.7f * 3.1415927f * d.radius() * d.radius()) << d.count;
    EXPECT_LE(ringLevel(p, d, 1.6f * d.radius()), d.peak - g.contrast) << d.cx() << ", " << d.cy();
  }

  const gamerun::Picture race = gamerun::readGrab(h + "/state/torvane/grab001.bmp");
  ASSERT_EQ(race.width, 640);
  const Disc d = brightest(race, 120);
  // Away from the sun the glow has faded: the sky is not washed out to white.
  int far = 0, washed = 0;
  std::set<uint32_t> hillColours;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < race.width; ++x) {
      const uint32_t v = race.at(x, y);
      if (std::hypot(static_cast<float>(x) - d.cx(), static_cast<float>(y) - d.cy()) > 3.0f * d.radius()) {
        ++far;
        washed += level(v) >= 245;
      }
      // The hills, hazed green: green above red and blue, with blue near red (the near grass has
      // far less blue); many colours of them, from their picture and their lighting.
      const int red = static_cast<int>((v >> 16) & 0xFF), green = static_cast<int>((v >> 8) & 0xFF),
                blue = static_cast<int>(v & 0xFF);
      if (green > red + 8 && green > blue && blue > red - 8) hillColours.insert(v);
    }
  EXPECT_LT(washed, far / 50) << washed << " of " << far;
  EXPECT_GT(hillColours.size(), 40u);
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
