// A private settings file and data folder per test, WAVE files written in code, players' banks
// loaded through the real sample drivers, and level measurement on the loopback device.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/regfile/plreg.h"
#include "platform/sound/plsnd.h"
#include "platform/sound/plsndid.h"
#include "settings/store/regstore.h"

namespace dstest {

// The loopback tests count on this being the device's rate as well: 11025 rendered frames move a
// file of this rate on by half a second.
constexpr uint32_t kRate = 22050;

// A PCM WAVE file of 16-bit samples (interleaved when stereo).
inline std::string wave(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  // Two bytes per sample keep the size even, so the data chunk needs no padding byte. For 100 mono
  // samples it is 200, and the RIFF size is 36 + 200 = 236, which leaves out the first 8 bytes.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::string out;
  // Values are written byte by byte, lowest first, as the format demands, whatever the byte order
  // of the host.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { out.push_back(static_cast<char>(v)); out.push_back(static_cast<char>(v >> 8)); };
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  // The bits per sample land at byte 34, which the refused-format test in ds_sample_test.cpp
  // overwrites with 12.
  u16(16);
  out += "data";
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

// A mono square wave: frames long, period in samples.
inline std::vector<int16_t> square(uint32_t frames, uint32_t period) {
  std::vector<int16_t> s(frames);
  // The period must not be 0. A period of 50 gives 25 samples up and 25 down, which is 441 Hz at
  // kRate.
  for (uint32_t i = 0; i < frames; ++i) s[i] = (i % period) < period / 2 ? 16384 : -16384;
  return s;
}

struct Levels {
  double left;
  double right;
};
// Rendering also moves the device on by that many frames, and tests call it just to let time pass.
// The result is the root mean square of each channel, so frames must be above 0.
inline Levels render(uint32_t frames) {
  std::vector<float> buf(frames * 2);
  plsndRender(buf.data(), frames);
  double l = 0, r = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    l += buf[i * 2] * buf[i * 2];
    r += buf[i * 2 + 1] * buf[i * 2 + 1];
  }
  return {std::sqrt(l / frames), std::sqrt(r / frames)};
}
// Levels after the gains have settled (they glide over one mixing step).
inline Levels settled() {
  // Both renders advance playback, 4922 frames in all, which a test that checks a cursor
  // afterwards has to count in.
  render(512);
  return render(4410);
}
// Counts sign changes in the left channel, two per period of a square wave, so doubling the
// frequency doubles the count. Zero counts as positive, so pure silence gives 0.
inline int crossings(uint32_t frames) {
  std::vector<float> buf(frames * 2);
  plsndRender(buf.data(), frames);
  int n = 0;
  for (uint32_t i = 1; i < frames; ++i)
    if ((buf[i * 2] >= 0) != (buf[(i - 1) * 2] >= 0)) ++n;
  return n;
}
inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

struct DsTest : testing::Test {
  std::string dir;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep test processes that run side by side out of each other's
    // folders.
    dir = testing::TempDir() + "aeds_" + info->name() + "_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/audio");
    std::filesystem::create_directories(dir + "/config");
    // Both variables must point into the new folder before the settings key is opened and the bank
    // configuration read.
    setenv("QENAPPDATA", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    plregFlushCache();
    regResetForTests();
    ASSERT_EQ(regOpenAppKey("Torvane"), 1);
    qvfsShutdown();
    qvSetTraceLevel(0);
    aedsResetForTests();
    // A failed opening leaves the drivers unavailable, which would otherwise carry over into the
    // next test.
    aedsResetDriversForTests();
    aedsSetTestLoopback(1, 0);
    aeClearDrivers();
    ASSERT_EQ(aeRegisterDrivers(), 0);
    write("bank.cfg", "max_banks 4\n");
    aeReadBankConfig();
  }
  void TearDown() override {
    // The banks go first, while the drivers and the device their sounds were loaded through still
    // exist.
    aeBankShutdown();
    aeClearDrivers();
    aedsResetForTests();
    aedsSetTestLoopback(0, 0);
    aedsSetPlayerAccess(nullptr, nullptr);
    qvfsShutdown();
    plregFlushCache();
    regResetForTests();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/audio/" + name).parent_path());
    std::ofstream(dir + "/audio/" + name, std::ios::binary) << bytes;
  }
  // Writes a player with one bank "b" holding sounds of a type, each with its file.
  struct Sound {
    std::string name;
    int type;
    int inst;
    std::string file;
  };
  // Player "p" with sound "beep" becomes audio/p/p.cfg and audio/p/wav/beep.wav; the bank takes
  // the player's name.
  void player(const std::string& name, const std::vector<Sound>& sounds) {
    std::string text = "[BeginPlayer]\nCHANNELS 32\n[EndPlayer]\n[BeginBank]\nbank_name " + name + "\n";
    for (const Sound& s : sounds) {
      text += "[BeginSS]\ntype " + std::to_string(s.type) + "\nname " + s.name + "\ninst " + std::to_string(s.inst) +
              "\n[EndSS]\n";
      write(name + "/wav/" + s.name + ".wav", s.file);
    }
    text += "[EndBank]\n";
    write(name + "/" + name + ".cfg", text);
  }
  // Loads a player's banks; the code of the bank loading (0, or 400 when a Load failed).
  int load(const std::string& name, bankset** set) {
    int32_t channels = 0;
    return aeReadPlayerConfig(name.c_str(), &channels, set);
  }
  // Numbers start at 1 for the first sound listed in player().
  static SS* sound(bankset* set, int number) { return &set->banks[0]->sources[number]; }
  // A null argument leaves its value unwritten, which is how a test gets a missing key.
  static void choose(const uint8_t* guid, const char* name) {
    if (guid) {
      ASSERT_EQ(regWriteBinary("Preferred Audio Device", guid, 16), 1);
    }
    if (name) {
      ASSERT_EQ(regWriteString("Preferred Audio Device Name", name), 1);
    }
  }
  static void spatialisation(uint32_t method) { ASSERT_EQ(regWriteBinary("Preferred Spatialisation Method", &method, 4), 1); }
};

}  // namespace dstest
