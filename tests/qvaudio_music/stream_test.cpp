// The streamed WAVE driver on the loopback device: whole files to their end, looping, pause and
// resume with a living worker, Stop and Destroy, one worker per instance, 8-bit silence, files
// under one block and empty data.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/qvaudio/aestream.h"
#include "tests/qvaudio_ds/ds_fixture.h"

namespace {
using dstest::DsTest;
using dstest::kRate;
using dstest::wave;

// 16-bit mono samples that never repeat within 20000 frames and are never silent.
std::vector<int16_t> ramp(uint32_t frames) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(static_cast<int>(i % 20000) - 10000 + (i % 20000 >= 10000 ? 1 : 0));
  return s;
}

// A PCM WAVE file of 8-bit samples.
std::string wave8(const std::vector<uint8_t>& samples, uint32_t rate) {
  std::string out = wave({}, 1, rate);
  // Same layout with 8-bit fields: block align 1, 8 bits, rate bytes per second.
  out[28] = static_cast<char>(rate & 0xFF);
  out[29] = static_cast<char>((rate >> 8) & 0xFF);
  out[30] = static_cast<char>((rate >> 16) & 0xFF);
  out[31] = 0;
  out[32] = 1;
  out[34] = 8;
  const uint32_t n = static_cast<uint32_t>(samples.size());
  for (int i = 0; i < 4; ++i) out[40 + i] = static_cast<char>(n >> (8 * i));
  const uint32_t riff = 36 + n;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riff >> (8 * i));
  out.append(samples.begin(), samples.end());
  return out;
}

// The file with a chunk put before its data chunk (after the 36 bytes of header and format), with
// its pad byte after an odd body or without it, as some writers leave it out.
std::string withChunk(std::string file, const char* id, const std::string& body, bool pad) {
  std::string c(id, 4);
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<char>(body.size() >> (8 * i)));
  c += body;
  if ((body.size() & 1) && pad) c.push_back(0);
  file.insert(36, c);
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>(riff >> (8 * i));
  return file;
}

struct AeStream : DsTest {
  bankset* set = nullptr;
  aeDriver* d = nullptr;
  SS* s = nullptr;
  void SetUp() override {
    DsTest::SetUp();
    aeStreamResetForTests();
    aeStreamSetPollInterval(1);
  }
  void one(const std::string& file, int inst = 1) {
    player("p", {{"music", aeTYPE_STREAM, inst, file}});
    ASSERT_EQ(load("p", &set), 0);
    s = sound(set, 1);
    d = aeGetDriver(aeTYPE_STREAM);
    ASSERT_NE(d, nullptr);
  }
  int32_t status(int32_t instance = 0) {
    int32_t st = -1;
    EXPECT_EQ(d->GetStatus(s, instance, &st), 0);
    return st;
  }
  // Waits (a bounded while) until the worker has refilled what was played, or has ended.
  void settle(int32_t instance = 0) {
    for (int i = 0; i < 4000; ++i) {
      if (!aeStreamWorkerActive(s, instance) || aeStreamQueuedBlocks(s, instance) >= 4) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the worker did not refill";
  }
  // Renders frames in steps shorter than a block, letting the worker refill after each; the left
  // channel as 16-bit values.
  std::vector<int> play(uint32_t frames, int32_t instance = 0) {
    std::vector<int> out;
    std::vector<float> buf;
    while (frames) {
      const uint32_t n = std::min<uint32_t>(frames, 4096);
      buf.assign(n * 2, 0.0f);
      settle(instance);
      plsndRender(buf.data(), n);
      for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<int>(std::lround(buf[i * 2] * 32768.0f)));
      frames -= n;
    }
    settle(instance);
    return out;
  }
  void waitWorkerEnd(int32_t instance = 0) {
    for (int i = 0; i < 4000 && aeStreamWorkerActive(s, instance); ++i) {
      play(1024, instance);
    }
    EXPECT_EQ(aeStreamWorkerActive(s, instance), 0);
  }
};

// Mismatches of rendered against expected from frame `from` on (the first mix glides its gain).
int mismatches(const std::vector<int>& got, const std::vector<int16_t>& want, size_t from, size_t offset = 0) {
  int bad = 0;
  for (size_t i = from; i < got.size(); ++i) {
    const int w = want[(i + offset) % want.size()];
    if (std::abs(got[i] - w) > 1) ++bad;
  }
  return bad;
}

TEST_F(AeStream, TenSecondsStreamToTheEndThenSilence) {
  const auto samples = ramp(kRate * 10);
  one(wave(samples, 1, kRate));
  uint32_t v = 0;
  ASSERT_EQ(d->GetDuration(s, &v), 0);
  EXPECT_EQ(v, 10000u);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(status(), 3);
  const std::vector<int> got = play(kRate * 14);
  // Every block in order: no block lost or repeated, then silence.
  std::vector<int> head(got.begin(), got.begin() + samples.size());
  EXPECT_EQ(mismatches(head, samples, 64), 0);
  for (size_t i = samples.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
  waitWorkerEnd();
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 0);
  EXPECT_EQ(d->Destroy(s), 0);
}

TEST_F(AeStream, LoopingRunsUntilStopAndStopThenDestroyReturns) {
  const auto samples = ramp(kRate * 3);
  one(wave(samples, 1, kRate));
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const std::vector<int> got = play(kRate * 11);
  EXPECT_EQ(mismatches(got, samples, 64), 0);
  EXPECT_EQ(status(), 4);
  EXPECT_EQ(aeStreamWorkerActive(s, 0), 1);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(aeStreamWorkerActive(s, 0), 0);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(d->Destroy(s), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 0);
}

TEST_F(AeStream, PauseKeepsTheWorkerAndResumesWhereItWas) {
  const auto samples = ramp(kRate * 6);
  one(wave(samples, 1, kRate));
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const uint32_t before = kRate * 2 + 1000;
  const std::vector<int> first = play(before);
  ASSERT_EQ(d->Pause(s, 0), 0);
  EXPECT_EQ(status(), 0);
  const std::vector<int> paused = play(kRate);
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](int x) { return x == 0; }));
  EXPECT_EQ(aeStreamWorkerActive(s, 0), 1);
  ASSERT_EQ(d->Resume(s, 0), 0);
  EXPECT_EQ(status(), 3);
  const std::vector<int> rest = play(kRate * 3);
  // The first mix after Resume glides its gain in.
  EXPECT_EQ(mismatches(rest, samples, 1024, before), 0);
  ASSERT_EQ(d->Stop(s, 0), 0);
}

TEST_F(AeStream, PlayTwiceLeavesOneWorkerAndStartsAgain) {
  const auto samples = ramp(kRate * 4);
  one(wave(samples, 1, kRate), 2);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  play(kRate * 2);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 1);
  // The second Play refilled from the start of the file.
  EXPECT_EQ(mismatches(play(kRate), samples, 64), 0);
  ASSERT_EQ(d->Start(s, 1, nullptr), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 2);
  ASSERT_EQ(d->Stop(s, 0), 0);
  ASSERT_EQ(d->Stop(s, 1), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 0);
  // Stop without a Play before, and twice, is harmless.
  EXPECT_EQ(d->Stop(s, 1), 0);
}

TEST_F(AeStream, ShortFilesAndEmptyDataEndByThemselves) {
  const struct {
    const char* what;
    bool eight;
    uint32_t frames;
    int32_t trigger;
  } cases[] = {{"8-bit under one block", true, 3000, 0},
               {"16-bit under one block", false, 3000, 0},
               {"empty data, looping", false, 0, 1},
               {"empty data", false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> want;
    std::string file;
    if (c.eight) {
      std::vector<uint8_t> bytes(c.frames);
      for (uint32_t i = 0; i < c.frames; ++i) bytes[i] = static_cast<uint8_t>(i % 2 ? 0xC0 : 0x40);
      for (uint8_t b : bytes) want.push_back(static_cast<int16_t>((b - 128) * 256));
      file = wave8(bytes, kRate);
    } else {
      want = ramp(c.frames);
      file = wave(want, 1, kRate);
    }
    one(file);
    ASSERT_EQ(d->SetTrigger(s, 0, c.trigger), 0);
    ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
    const std::vector<int> got = play(kRate * 4);
    for (size_t i = 64; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 1) << i;
    // 0x80 bytes and zero words are both exact silence after the data.
    for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    waitWorkerEnd();
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(d->Destroy(s), 0);
    aeBankShutdown();
    write("bank.cfg", "max_banks 4\n");
    aeReadBankConfig();
  }
}

TEST_F(AeStream, AnOddChunkBeforeTheDataIsSteppedOverWithOrWithoutItsPadByte) {
  const auto samples = ramp(kRate);
  for (const bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "padded" : "without its pad byte");
    one(withChunk(wave(samples, 1, kRate), "LIST", "abc", pad));
    uint32_t size = 0;
    ASSERT_EQ(d->GetSize(s, &size), 0);
    EXPECT_EQ(size, samples.size() * 2);
    ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
    const std::vector<int> got = play(kRate / 2);
    EXPECT_EQ(mismatches(got, samples, 64), 0);
    ASSERT_EQ(d->Stop(s, 0), 0);
    EXPECT_EQ(d->Destroy(s), 0);
    aeBankShutdown();
    write("bank.cfg", "max_banks 4\n");
    aeReadBankConfig();
  }
}

// A worker that cannot start leaves the four blocks of the full fill playing round and round;
// Stop ends it, and the next play with a worker streams the whole file again.
TEST_F(AeStream, WithoutAWorkerTheFourFilledBlocksPlayInALoop) {
  const auto samples = ramp(kRate * 6);
  one(wave(samples, 1, kRate));
  const size_t block = (kRate * 2 * 5 / 4 + 1) / 2;  // 1.25 s in whole frames
  const std::vector<int16_t> ring(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(4 * block));
  aeStreamTestRefuseWorkers(1);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(aeStreamWorkerActive(s, 0), 0);
  EXPECT_EQ(aeStreamRunningWorkers(), 0);
  const std::vector<int> looped = play(kRate * 8);
  EXPECT_EQ(mismatches(looped, ring, 64), 0);
  EXPECT_EQ(status(), 3);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(status(), 0);
  aeStreamTestRefuseWorkers(0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const std::vector<int> whole = play(kRate * 7);
  std::vector<int> head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(samples.size()));
  EXPECT_EQ(mismatches(head, samples, 64), 0);
  waitWorkerEnd();
  EXPECT_EQ(d->Destroy(s), 0);
}

// A streamed file without a data chunk ends the run with the search's code; one that cannot be
// read at all stays the load's "is corrupt".
TEST_F(AeStream, AFileWithoutDataCannotSeekToIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string file = wave(ramp(100), 1, kRate);
  file.resize(36);
  EXPECT_EXIT(one(withChunk(file, "LIST", "ab", true)), testing::ExitedWithCode(255), "Couldn't seek to data 57603");
}

// The file module's table of open files grows past its first sixteen entries; each file keeps
// its own data, and closing gives every entry back.
TEST_F(AeStream, TwentyOpenFilesEachReadTheirOwnData) {
  std::vector<aeWaveFile> files(20);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = "p/wav/f" + std::to_string(i) + ".wav";
    write(name, wave(std::vector<int16_t>(8, static_cast<int16_t>(i + 1)), 1, kRate));
    ASSERT_EQ(aeWaveOpen(("audio\\" + name).c_str(), &files[i]), 0) << i;
  }
  EXPECT_EQ(aeWaveOpenFiles(), 20);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(aeWaveStartRead(&files[i]), 0);
    int16_t v[8] = {};
    uint32_t got = 0;
    ASSERT_EQ(aeWaveRead(&files[i], sizeof v, v, &got), 0);
    EXPECT_EQ(got, sizeof v);
    EXPECT_EQ(v[7], static_cast<int16_t>(i + 1));
  }
  for (aeWaveFile& f : files) aeWaveClose(&f);
  EXPECT_EQ(aeWaveOpenFiles(), 0);
  aeWaveFreeTable();
}

TEST_F(AeStream, PanOfAMonoStreamAndStoredValues) {
  one(wave(ramp(kRate * 8), 1, kRate));
  EXPECT_EQ(d->SetPan(s, 0, 10000), 0);
  int32_t pan = 0;
  EXPECT_EQ(d->GetPan(s, 0, &pan), 0);
  EXPECT_EQ(pan, 10000);
  ASSERT_EQ(d->Stop(s, 0), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);  // a full fill: every block hears the pan
  std::vector<float> buf(4096 * 2);
  play(512);
  plsndRender(buf.data(), 4096);
  double l = 0, r = 0;
  for (int i = 0; i < 4096; ++i) {
    l += std::fabs(buf[i * 2]);
    r += std::fabs(buf[i * 2 + 1]);
  }
  EXPECT_EQ(l, 0.0);
  EXPECT_GT(r, 100.0);
  int32_t vol = 0;
  int32_t v = -600;
  ASSERT_EQ(d->SetVolume(s, 0, &v, 127), 0);
  ASSERT_EQ(d->GetVolume(s, 0, &vol), 0);
  EXPECT_EQ(vol, -600);
  EXPECT_EQ(v, -600);
  ASSERT_EQ(d->Stop(s, 0), 0);
}

TEST_F(AeStream, DurationOfLongFilesIn64Bits) {
  // The file's data × 1000 passes 32 bits.
  std::string f = wave(std::vector<int16_t>(4, 0), 2, 44100);
  one(f);
  uint32_t v = 0;
  ASSERT_EQ(d->GetBytesPerSec(s, &v), 0);
  EXPECT_EQ(v, 176400u);
  auto* desc = static_cast<uint32_t*>(s->description);
  desc[0] = 100000000;  // the record's data size
  ASSERT_EQ(d->GetDuration(s, &v), 0);
  EXPECT_EQ(v, 566893u);
}

}  // namespace
