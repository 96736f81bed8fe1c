// Benchmarks of CD audio over the drive path, on a CUE/BIN image (which libcdio opens as a drive),
// beside the streamed WAVE file of the same length: one second of audio read (sectors through the
// error-correcting reader, against the WAVE reader's bytes), the share of one core the stream
// worker takes while a track plays in real time on the loopback device, and the time from the
// driver's Play to the first sound rendered.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aecd.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aestream.h"
#include "engine/qvaudio/aestreamfeed.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/cd/plcd.h"
#include "platform/regfile/plreg.h"
#include "platform/sound/plsnd.h"
#include "settings/store/regstore.h"

namespace {

constexpr uint32_t kTrackSeconds = 120;
constexpr uint32_t kSecondBytes = PLCD_RATE * 4;

std::string g_dir, g_cue;
bankset* g_set = nullptr;
aeDriver* g_driver = nullptr;
// The made folder goes when the program ends.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  }
} g_cleanup;

void put(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(g_dir + "/" + name).parent_path());
  std::ofstream(g_dir + "/" + name, std::ios::binary) << bytes;
}

// A two-track image of kTrackSeconds each and a WAVE file of the same samples; a player of two CD
// sounds on the loopback device, with the image chosen as the drive.
bool makeData() {
  if (!g_dir.empty()) return g_set != nullptr;
  g_dir = (std::filesystem::temp_directory_path() / ("bench_cd_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir + "/config");
  setenv("QENAPPDATA", g_dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
  qvSetTraceLevel(-1);
  std::string samples(static_cast<size_t>(kSecondBytes) * kTrackSeconds, '\0');
  for (size_t i = 0; i < samples.size(); i += 2) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>((i / 4 % 100) * 200 - 10000));
    samples[i] = static_cast<char>(v & 0xFF);
    samples[i + 1] = static_cast<char>(v >> 8);
  }
  put("disc.bin", samples + samples);
  put("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 02:00:00\n");
  g_cue = g_dir + "/disc.cue";
  std::string w = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint32_t v) { w += static_cast<char>(v); w += static_cast<char>(v >> 8); };
  u32(36 + static_cast<uint32_t>(samples.size()));
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(PLCD_RATE);
  u32(kSecondBytes);
  u16(4);
  u16(16);
  w += "data";
  u32(static_cast<uint32_t>(samples.size()));
  put("music.wav", w + samples);
  plregFlushCache();
  regResetForTests();
  if (regOpenAppKey("Torvane") != 1 || regWriteString("Preferred CD Device", g_cue.c_str()) != 1) return false;
  aedsSetTestLoopback(1, 0);
  aeClearDrivers();
  if (aeRegisterDrivers() != 0) return false;
  put("audio/bank.cfg", "max_banks 4\n");
  aeReadBankConfig();
  put("audio/p/p.cfg",
      "[BeginPlayer]\nCHANNELS 4\n[EndPlayer]\n[BeginBank]\nbank_name p\n"
      "[BeginSS]\ntype 4\nname one\ninst 1\n[EndSS]\n[BeginSS]\ntype 4\nname two\ninst 1\n[EndSS]\n[EndBank]\n");
  int32_t channels = 0;
  if (aeReadPlayerConfig("p", &channels, &g_set) != 0 || aeCDSource() != aeCD_SOURCE_DRIVE) {
    g_set = nullptr;
    return false;
  }
  g_driver = aeGetDriver(aeTYPE_CD);
  return true;
}

SS* trackTwo() { return &g_set->banks[0]->sources[2]; }

// One second of a track read from the image: 75 sectors in the stream's blocks of 15.
void BM_CdReadSecond(benchmark::State& state) {
  if (!plcdSupported() || !makeData()) {
    state.SkipWithError("no disc image");
    return;
  }
  int r = 0;
  PlCd* cd = plcdOpen(g_cue.c_str(), &r);
  std::vector<uint8_t> block(15 * PLCD_SECTOR_BYTES);
  uint32_t sector = 0;
  for (auto _ : state) {
    for (int b = 0; b < 5; ++b) {
      if (sector + 15 > kTrackSeconds * 75) sector = 0;
      plcdReadAudio(cd, sector, 15, block.data());
      sector += 15;
    }
    benchmark::DoNotOptimize(block.data());
  }
  plcdClose(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}
BENCHMARK(BM_CdReadSecond)->Unit(benchmark::kMicrosecond);

// The same second of the same samples from the streamed WAVE file.
void BM_WaveReadSecond(benchmark::State& state) {
  if (!makeData()) {
    state.SkipWithError("no data");
    return;
  }
  aeWaveFile f;
  if (aeWaveOpen("music.wav", &f) != 0 || aeWaveStartRead(&f) != 0) {
    state.SkipWithError("no file");
    return;
  }
  std::vector<uint8_t> second(kSecondBytes);
  for (auto _ : state) {
    uint32_t got = 0;
    if (f.dataLeft < kSecondBytes) aeWaveStartRead(&f);
    aeWaveRead(&f, kSecondBytes, second.data(), &got);
    benchmark::DoNotOptimize(second.data());
  }
  aeWaveClose(&f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}
BENCHMARK(BM_WaveReadSecond)->Unit(benchmark::kMicrosecond);

double threadSeconds(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The processor time of the threads other than this one, over two seconds of wall time in which
// the loopback device is rendered in real time (per cent of one core).
double othersShare(std::vector<float>& out) {
  const double cpu0 = threadSeconds(CLOCK_PROCESS_CPUTIME_ID), own0 = threadSeconds(CLOCK_THREAD_CPUTIME_ID);
  const auto t0 = std::chrono::steady_clock::now();
  // Two seconds in steps of 10 ms, the device's own pace.
  for (int step = 1; step <= 200; ++step) {
    plsndRender(out.data(), 220);
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * step));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double others = (threadSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) - (threadSeconds(CLOCK_THREAD_CPUTIME_ID) - own0);
  return 100.0 * others / wall;
}

// Track two playing through the driver, against the same two seconds with nothing playing: the
// stream worker's share of one core (reading the image and refilling the stream), in per cent.
void BM_CdPlayingCoreShare(benchmark::State& state) {
  if (!plcdSupported() || !makeData()) {
    state.SkipWithError("no disc image");
    return;
  }
  std::vector<float> out(2 * 441);
  double playing = 0, idle = 0;
  for (auto _ : state) {
    idle += othersShare(out);
    g_driver->Play(nullptr, trackTwo(), 0, nullptr);
    playing += othersShare(out);
    g_driver->Stop(trackTwo(), 0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["playing_core_percent"] = playing / n;
  state.counters["idle_core_percent"] = idle / n;
  state.counters["worker_core_percent"] = (playing - idle) / n;
}
BENCHMARK(BM_CdPlayingCoreShare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// From Play to the first rendered sample that is not silence.
void BM_CdFirstSound(benchmark::State& state) {
  if (!plcdSupported() || !makeData()) {
    state.SkipWithError("no disc image");
    return;
  }
  std::vector<float> out(2 * 64);
  double worst = 0, sum = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    g_driver->Play(nullptr, trackTwo(), 0, nullptr);
    bool heard = false;
    for (int i = 0; i < 100000 && !heard; ++i) {
      plsndRender(out.data(), 64);
      for (float v : out) heard = heard || v != 0.0f;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    sum += ms;
    worst = ms > worst ? ms : worst;
    g_driver->Stop(trackTwo(), 0);
  }
  state.counters["first_sound_ms"] = sum / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CdFirstSound)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
