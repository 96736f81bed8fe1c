// The real program on the sample set with a CD image chosen as the drive: the demonstration's
// race music is the image's track 2, heard in what OpenAL Soft's wave back end records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cd/plcd.h"
#include "tests/support/cd_image.h"
#include "tests/support/game_run.h"

namespace {

// The recording's left channel (16-bit or float samples, as the back end was set up) and its rate;
// empty when it is no such file.
std::vector<double> readLeft(const std::string& path, uint32_t* rate) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  std::vector<double> out;
  auto le16 = [&](size_t o) { return static_cast<uint32_t>(b[o] | b[o + 1] << 8); };
  auto le32 = [&](size_t o) { return le16(o) | le16(o + 2) << 16; };
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF") return out;
  size_t at = 12;
  uint32_t channels = 0, bits = 0;
  while (at + 8 <= b.size()) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t size = le32(at + 4);
    if (id == "fmt " && at + 24 <= b.size()) {
      channels = le16(at + 10);
      *rate = le32(at + 12);
      bits = le16(at + 22);
    } else if (id == "data") {
      // The back end writes as it goes: the data runs to the end of the file.
      if (channels == 0 || (bits != 16 && bits != 32)) return out;
      const size_t frame = channels * bits / 8;
      for (size_t i = at + 8; i + frame <= b.size(); i += frame) {
        if (bits == 16) {
          out.push_back(static_cast<int16_t>(le16(i)) / 32768.0);
        } else {
          float v;
          const uint32_t u = le32(i);
          std::memcpy(&v, &u, sizeof v);
          out.push_back(v);
        }
      }
      return out;
    }
    at += 8 + size;
  }
  return out;
}

// The share of a stretch's energy at hz (Goertzel), 0..1.
double toneShare(const std::vector<double>& s, size_t from, size_t count, double hz, uint32_t rate) {
  const double k = 2.0 * std::cos(6.283185307179586 * hz / rate);
  double a = 0, b = 0, total = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double x = s[i];
    const double c = x + k * a - b;
    b = a;
    a = c;
    total += x * x;
  }
  const double power = a * a + b * b - k * a * b;
  return total > 0 ? 2.0 * power / (static_cast<double>(count) * total) : 0.0;
}

TEST(CdEndToEnd, TheDemonstrationPlaysTrackTwoOfTheChosenImage) {
  if (!plcdSupported()) GTEST_SKIP() << "built without libcdio";
  const std::string h = gamerun::freshHome("cd-e2e");
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  // Track 2, the demonstration's, is a loud 1500 Hz tone; the others are quiet levels.
  const std::string cue = cdimage::write(h, "disc", {{true, 75, 100}, {true, 75 * 40, 16000, 1500.0}, {true, 75, 100}, {true, 75, 100}});
  std::filesystem::create_directories(h + "/config/pelmora");
  std::ofstream(h + "/config/pelmora/settings.reg", std::ios::binary)
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n\"Preferred CD Device\"=\"" << cue << "\"\n";
  std::ofstream(h + "/alsoft.conf") << "[wave]\nfile=" << h << "/sound.wav\n";
  // A click on "Demo" starts the demonstration race, whose loading starts its music.
  const gamerun::Result r =
      gamerun::run(h, {}, {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + h + "/alsoft.conf",
                           "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02", "TORVANE_QUIT_AFTER=400",
                           "TORVANE_INPUT=40:click128x186", "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << gamerun::tail(r.log);
  uint32_t rate = 0;
  const std::vector<double> left = readLeft(h + "/sound.wav", &rate);
  ASSERT_GT(rate, 0u);
  // Somewhere in the race a tenth of a second is mostly the image's tone.
  const size_t window = rate / 10;
  double most = 0;
  for (size_t at = 0; at + window <= left.size(); at += window) most = std::max(most, toneShare(left, at, window, 1500.0, rate));
  EXPECT_GT(most, 0.5) << left.size() << " samples at " << rate;
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
