// Benchmarks of the music paths: one block refill of the streamed WAVE reader through the file
// system (with memcpy of the same bytes as the baseline in the same run), the synthesiser's and
// the decoder's real-time factors (seconds of music made per second of work).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/aestream.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/media/plmedia.h"
#include "platform/sound/plsndmidi.h"
#include "tools/sampledata/sdmusic.h"

namespace {

constexpr uint32_t kRate = 44100;
// Multiplying before dividing keeps the integer arithmetic exact: 44100 * 4 is 176400 bytes a
// second, and 5 / 4 of that is 220500 bytes.
constexpr uint32_t kBlock = kRate * 4 * 5 / 4;  // 1.25 s of 16-bit stereo, the stream's block

std::string g_dir;

// Writes the music file once per process. A non-empty g_dir marks the work as done, and it also
// tells main that there is a folder to remove.
void makeData() {
  if (!g_dir.empty()) return;
  g_dir = (std::filesystem::temp_directory_path() / ("bench_music_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir);
  setenv("QENAPPDATA", g_dir.c_str(), 1);
  qvSetTraceLevel(-1);
  const std::vector<int16_t> s = sdRaceMusic(kRate, 20);
  std::string w = "RIFF";
  // Both writers put the low byte first, as RIFF requires, whatever the host's byte order: 44100
  // is 0xAC44 and becomes 44 AC 00 00.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint32_t v) { w += static_cast<char>(v); w += static_cast<char>(v >> 8); };
  // The RIFF size leaves out its own 8 header bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  u32(36 + static_cast<uint32_t>(s.size() * 2));
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  // A frame is 2 channels of 2 bytes, which is 4 and must agree with the byte rate above.
  u16(4);
  u16(16);
  w += "data";
  u32(static_cast<uint32_t>(s.size() * 2));
  w.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the benchmark opens it.
  std::ofstream(g_dir + "/music.wav", std::ios::binary) << w;
}

void BM_StreamRefillBlock(benchmark::State& state) {
  makeData();
  aeWaveFile f;
  if (aeWaveOpen("music.wav", &f) != 0 || aeWaveStartRead(&f) != 0) {
    state.SkipWithError("no file");
    return;
  }
  std::vector<uint8_t> block(kBlock);
  for (auto _ : state) {
    uint32_t got = 0;
    // Rewinding when less than a block is left keeps the reads whole. The occasional restart is
    // part of the measured time.
    if (f.dataLeft < kBlock) aeWaveStartRead(&f);
    aeWaveRead(&f, kBlock, block.data(), &got);
    benchmark::DoNotOptimize(block.data());
  }
  aeWaveClose(&f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_StreamRefillBlock);

void BM_MemcpyBlock(benchmark::State& state) {
  std::vector<uint8_t> from(kBlock, 1), to(kBlock);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBlock);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_MemcpyBlock);

// One second of the sample song per iteration.
void BM_SynthesiserSecond(benchmark::State& state) {
  if (plsndMidiOpen(nullptr, kRate) != PLSND_MIDI_OK) {
    state.SkipWithError("no sound font");
    return;
  }
  const std::string song = sdMidiSong();
  plsndMidiPlay(song.data(), static_cast<uint32_t>(song.size()), 1);
  std::vector<int16_t> out(kRate * 2);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    plsndMidiRender(out.data(), kRate);
    // Only the rendering is summed. An iteration makes one second of sound, so 100 iterations in
    // 0.5 s give a factor of 200.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime_factor"] = static_cast<double>(state.iterations()) / seconds;
  plsndMidiClose();
}
BENCHMARK(BM_SynthesiserSecond)->Unit(benchmark::kMillisecond);

// A read position over borrowed bytes; the string must outlive it.
struct Mem {
  const std::string* bytes;
  int64_t at;
};
// Reads are cut short at the end: with 10 bytes left, a request for 4096 returns 10 and the next
// one 0.
int memRead(void* u, uint8_t* out, int n) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t left = static_cast<int64_t>(m->bytes->size()) - m->at;
  const int got = static_cast<int>(left < n ? left : n);
  if (got <= 0) return 0;
  std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}
// Seeking past the end is accepted; the next memRead then returns 0.
int64_t memSeek(void* u, int64_t off, int whence) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t base = whence == 0 ? 0 : (whence == 1 ? m->at : static_cast<int64_t>(m->bytes->size()));
  return m->at = base + off;
}
int64_t memSize(void* u) { return static_cast<int64_t>(static_cast<Mem*>(u)->bytes->size()); }

// Ten seconds of the compressed race music decoded per iteration.
void BM_DecoderTenSeconds(benchmark::State& state) {
  const std::string flac = sdFlac(sdRaceMusic(22050, 10), 2, 22050);
  std::vector<int16_t> out(4096 * 2);
  double seconds = 0;
  for (auto _ : state) {
    // A fresh cursor makes each iteration decode from the first byte. Opening and closing the
    // decoder count towards the time.
    Mem mem{&flac, 0};
    const PlMediaIo io{&mem, memRead, memSeek, memSize};
    const auto t0 = std::chrono::steady_clock::now();
    PlMedia* m = plmediaOpen(&io, nullptr);
    // Starting at 1 lets the loop make its first read; a read that delivers nothing ends it.
    uint32_t got = 1;
    while (m && got) plmediaRead(m, out.data(), 4096, &got);
    plmediaClose(m);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime_factor"] = 10.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_DecoderTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The folder exists only if the stream benchmark ran, which a command-line filter can prevent.
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
  return 0;
}
