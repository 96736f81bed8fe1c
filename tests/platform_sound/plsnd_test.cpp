// The sound layer on the loopback device: levels, pan law, frequency, cursors, status, 3-D
// distances and deferred commits, measured on rendered samples.
#include "platform/sound/plsnd.h"
#include "platform/sound/plsndstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;

// A mono 16-bit square wave: full scale, period in samples, frames long.
std::vector<uint8_t> square(uint32_t frames, uint32_t period, int16_t amplitude = 16384) {
  std::vector<uint8_t> out(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t s = (i % period) < period / 2 ? amplitude : static_cast<int16_t>(-amplitude);
    out[i * 2] = static_cast<uint8_t>(s & 0xFF);
    out[i * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
  return out;
}

const PlSndFormat kMono16 = {1, 16, kRate, 2};

struct Levels {
  double left;
  double right;
};

// Root mean square of each side over frames rendered now.
Levels render(uint32_t frames) {
  std::vector<float> buf(frames * 2);
  plsndRender(buf.data(), frames);
  double l = 0, r = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    l += buf[i * 2] * buf[i * 2];
    r += buf[i * 2 + 1] * buf[i * 2 + 1];
  }
  return {std::sqrt(l / frames), std::sqrt(r / frames)};
}

double dB(double ratio) { return 20.0 * std::log10(ratio); }

class PlSnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plsndOpenLoopback(0), PLSND_OK); }
  void TearDown() override { plsndCloseDevice(); }

  uint32_t voiceOn(const std::vector<uint8_t>& data, int layout, const PlSndFormat& f = kMono16) {
    int r = -1;
    uint32_t b = plsndCreateBuffer(&f, data.data(), static_cast<uint32_t>(data.size()), layout, &r);
    EXPECT_NE(b, 0u) << plsndErrorName(r);
    uint32_t v = plsndCreateVoice(b, &r);
    EXPECT_NE(v, 0u) << plsndErrorName(r);
    return v;
  }
};

TEST_F(PlSnd, OpensAtTheRequestedRate) { EXPECT_EQ(plsndOutputRate(), kRate); }

// The pan law: a negative pan attenuates the right side by |pan| hundredths of a decibel, a
// positive pan the left; the volume adds to both.
TEST_F(PlSnd, PanAndVolumeFollowTheLaw) {
  const uint32_t v = voiceOn(square(kRate, 50), PLSND_LAYOUT_PANNED);
  ASSERT_EQ(plsndVoicePlay(v, 1), PLSND_OK);
  const Levels ref = render(4410);
  ASSERT_GT(ref.left, 0.1);
  EXPECT_NEAR(ref.left, ref.right, 1e-4);
  const struct {
    int32_t pan, volume;
    double left, right;  // expected dB against full volume, centred; -200 stands for silence
  } cases[] = {
      {-10000, 0, 0, -200}, {-3000, 0, 0, -30}, {0, 0, 0, 0}, {3000, 0, -30, 0},
      {10000, 0, -200, 0},  {0, -600, -6, -6},  {-1500, -600, -6, -21}, {0, -10000, -200, -200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
    ASSERT_EQ(plsndVoiceSetPan(v, c.pan), PLSND_OK);
    ASSERT_EQ(plsndVoiceSetVolume(v, c.volume), PLSND_OK);
    render(256);  // gains glide to their new values over one mixing step
    const Levels got = render(4410);
    for (int side = 0; side < 2; ++side) {
      const double want = side == 0 ? c.left : c.right;
      const double level = side == 0 ? got.left : got.right;
      if (want <= -200) EXPECT_LT(level, 1e-6);
      else EXPECT_NEAR(dB(level / ref.left), want, 0.5);
    }
  }
}

// The number of sign changes in frames rendered now, on the left side.
int crossings(uint32_t frames) {
  std::vector<float> buf(frames * 2);
  plsndRender(buf.data(), frames);
  int n = 0;
  for (uint32_t i = 1; i < frames; ++i)
    if ((buf[i * 2] >= 0) != (buf[(i - 1) * 2] >= 0)) ++n;
  return n;
}

TEST_F(PlSnd, DoubleFrequencyHalvesThePeriod) {
  const uint32_t v = voiceOn(square(kRate * 2, 100), PLSND_LAYOUT_PANNED);
  ASSERT_EQ(plsndVoicePlay(v, 1), PLSND_OK);
  render(512);
  const int base = crossings(11025);
  ASSERT_EQ(plsndVoiceSetFrequency(v, kRate * 2), PLSND_OK);
  render(512);
  const int fast = crossings(11025);
  EXPECT_NEAR(static_cast<double>(fast) / base, 2.0, 0.02);
  uint32_t hz = 0;
  EXPECT_EQ(plsndVoiceGetFrequency(v, &hz), PLSND_OK);
  EXPECT_EQ(hz, kRate * 2);
  EXPECT_EQ(plsndVoiceSetFrequency(v, 99), PLSND_ERR_INVALID_VALUE);
  EXPECT_EQ(plsndVoiceSetFrequency(v, 100001), PLSND_ERR_INVALID_VALUE);
}

TEST_F(PlSnd, StatusAndCursorFollowPlayback) {
  const uint32_t oneShot = voiceOn(square(kRate, 50), PLSND_LAYOUT_PANNED);  // one second
  const uint32_t loop = voiceOn(square(kRate / 4, 50), PLSND_LAYOUT_3D);     // a quarter
  uint32_t st = 99, pos = 99;
  ASSERT_EQ(plsndVoiceGetStatus(oneShot, &st), PLSND_OK);
  EXPECT_EQ(st, 0u);
  ASSERT_EQ(plsndVoicePlay(oneShot, 0), PLSND_OK);
  ASSERT_EQ(plsndVoicePlay(loop, 1), PLSND_OK);
  plsndVoiceGetStatus(oneShot, &st);
  EXPECT_EQ(st, PLSND_STATUS_PLAYING);
  plsndVoiceGetStatus(loop, &st);
  EXPECT_EQ(st, PLSND_STATUS_PLAYING | PLSND_STATUS_LOOPING);
  // Half a second in 64-frame blocks: the cursor is within one block of it, in bytes.
  for (int i = 0; i < 11025 / 64; ++i) render(64);
  render(11025 % 64);
  ASSERT_EQ(plsndVoiceGetCursor(oneShot, &pos), PLSND_OK);
  EXPECT_NEAR(static_cast<double>(pos), 11025.0 * 2, 64.0 * 2);
  // Stopping keeps the cursor; playing again goes on from it.
  ASSERT_EQ(plsndVoiceStop(oneShot), PLSND_OK);
  uint32_t kept = 0;
  plsndVoiceGetCursor(oneShot, &kept);
  EXPECT_EQ(kept, pos);
  plsndVoiceGetStatus(oneShot, &st);
  EXPECT_EQ(st, 0u);
  render(1024);
  plsndVoiceGetCursor(oneShot, &pos);
  EXPECT_EQ(pos, kept);
  ASSERT_EQ(plsndVoicePlay(oneShot, 0), PLSND_OK);
  render(kRate);  // past its end
  plsndVoiceGetStatus(oneShot, &st);
  EXPECT_EQ(st, 0u);
  plsndVoiceGetStatus(loop, &st);
  EXPECT_EQ(st, PLSND_STATUS_PLAYING | PLSND_STATUS_LOOPING);
  // Setting the cursor of an idle voice is where its next play starts.
  ASSERT_EQ(plsndVoiceSetCursor(oneShot, 2000), PLSND_OK);
  plsndVoiceGetCursor(oneShot, &pos);
  EXPECT_EQ(pos, 2000u);
  EXPECT_EQ(plsndVoiceSetCursor(oneShot, kRate * 2), PLSND_ERR_INVALID_VALUE);
}

// A source straight ahead at distance d, with min and max distances, renders at min / d clamped.
TEST_F(PlSnd, InverseClampedDistances) {
  const uint32_t v = voiceOn(square(kRate, 50), PLSND_LAYOUT_3D);
  const float origin[3] = {0, 0, 0}, front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  ASSERT_EQ(plsndListenerSet(origin, front, up, 1.0f, 0), PLSND_OK);
  PlSnd3dParams p{};
  p.insideConeAngle = p.outsideConeAngle = 360;
  p.coneOrientation[2] = 1;
  p.minDistance = 10;
  p.maxDistance = 40;
  ASSERT_EQ(plsndVoicePlay(v, 1), PLSND_OK);
  const struct {
    float distance;
    double dBToMin;
  } cases[] = {{10, 0}, {5, 0}, {20, -6.0206}, {40, -12.041}, {80, -12.041}};
  double atMin = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance);
    p.position[2] = c.distance;
    ASSERT_EQ(plsndVoiceSet3d(v, &p, 0), PLSND_OK);
    render(512);
    const Levels got = render(4410);
    EXPECT_NEAR(got.left, got.right, got.left * 0.01);  // straight ahead
    if (atMin == 0) atMin = got.left;
    EXPECT_NEAR(dB(got.left / atMin), c.dBToMin, 0.5);
  }
}

TEST_F(PlSnd, PositionsAreLeftHandedAndDeferredUntilCommit) {
  const uint32_t v = voiceOn(square(kRate, 50), PLSND_LAYOUT_3D);
  const float origin[3] = {0, 0, 0}, front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  ASSERT_EQ(plsndListenerSet(origin, front, up, 1.0f, 0), PLSND_OK);
  PlSnd3dParams p{};
  p.insideConeAngle = p.outsideConeAngle = 360;
  p.minDistance = 1;
  p.maxDistance = 1000;
  p.position[2] = 1;  // ahead
  ASSERT_EQ(plsndVoiceSet3d(v, &p, 0), PLSND_OK);
  ASSERT_EQ(plsndVoicePlay(v, 1), PLSND_OK);
  render(512);
  const Levels ahead = render(4410);
  p.position[0] = 5;  // to the right, deferred: nothing changes yet
  p.position[2] = 0;
  ASSERT_EQ(plsndVoiceSet3d(v, &p, 1), PLSND_OK);
  render(512);
  const Levels before = render(4410);
  EXPECT_NEAR(before.left, ahead.left, 1e-4);
  EXPECT_NEAR(before.right, ahead.right, 1e-4);
  ASSERT_EQ(plsndCommitDeferred(), PLSND_OK);
  render(512);
  const Levels right = render(4410);
  EXPECT_GT(right.right, right.left * 2);
  // The listener turned round (front -z): the same source is now on the left.
  const float back[3] = {0, 0, -1};
  ASSERT_EQ(plsndListenerSet(origin, back, up, 1.0f, 1), PLSND_OK);
  render(512);
  EXPECT_GT(render(4410).right, right.left * 2);
  ASSERT_EQ(plsndCommitDeferred(), PLSND_OK);
  render(512);
  const Levels turned = render(4410);
  EXPECT_GT(turned.left, turned.right * 2);
  // Mode 2 is at the listener whatever the position and the listener's place.
  const float far[3] = {1000, 0, 0};
  ASSERT_EQ(plsndListenerSet(far, front, up, 1.0f, 0), PLSND_OK);
  p.mode = 2;
  ASSERT_EQ(plsndVoiceSet3d(v, &p, 0), PLSND_OK);
  render(512);
  const Levels at = render(4410);
  EXPECT_NEAR(at.left, ahead.left, ahead.left * 0.05);
  EXPECT_NEAR(at.right, ahead.right, ahead.right * 0.05);
}

TEST_F(PlSnd, BuffersShareDataAndCopyOnlyWhatFits) {
  std::vector<uint8_t> data = square(100, 10);
  int r = -1;
  const uint32_t b = plsndCreateBuffer(&kMono16, data.data(), 200, PLSND_LAYOUT_PANNED, &r);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(plsndBufferSize(b), 200u);
  const uint8_t more[300] = {1, 2, 3};
  EXPECT_EQ(plsndWriteBuffer(b, 150, more, sizeof more), 50u);
  uint8_t back[8] = {};
  EXPECT_EQ(plsndReadBuffer(b, 198, back, 4), 4u);  // wraps round the end
  EXPECT_EQ(back[2], data[0]);
  EXPECT_EQ(back[3], data[1]);
  const uint32_t v1 = plsndCreateVoice(b, &r), v2 = plsndCreateVoice(b, &r);
  EXPECT_NE(v1, 0u);
  EXPECT_NE(v2, v1);
  plsndDestroyBuffer(b);
  uint32_t st = 0;
  EXPECT_EQ(plsndVoiceGetStatus(v1, &st), PLSND_ERR_BAD_HANDLE);
  const PlSndFormat odd = {1, 24, kRate, 3};
  EXPECT_EQ(plsndCreateBuffer(&odd, nullptr, 30, PLSND_LAYOUT_3D, &r), 0u);
  EXPECT_EQ(r, PLSND_ERR_BAD_FORMAT);
}

// 8-bit unsigned and 16-bit signed data of the same wave sound alike; a stereo file heard
// positioned is its two sides mixed.
TEST_F(PlSnd, EightBitAndStereoData) {
  std::vector<uint8_t> eight(kRate);
  for (uint32_t i = 0; i < kRate; ++i) eight[i] = (i % 50) < 25 ? 0xC0 : 0x40;
  const PlSndFormat mono8 = {1, 8, kRate, 1};
  const uint32_t a = voiceOn(square(kRate, 50), PLSND_LAYOUT_PANNED);
  ASSERT_EQ(plsndVoicePlay(a, 1), PLSND_OK);
  render(512);
  const Levels ref = render(4410);
  plsndVoiceStop(a);
  const uint32_t b = voiceOn(eight, PLSND_LAYOUT_PANNED, mono8);
  ASSERT_EQ(plsndVoicePlay(b, 1), PLSND_OK);
  render(512);
  const Levels got = render(4410);
  EXPECT_NEAR(got.left, ref.left, ref.left * 0.01);
  EXPECT_NEAR(got.right, ref.right, ref.right * 0.01);
  plsndVoiceStop(b);
  // Left only, right silent: positioned at the listener it is half the wave on both sides.
  std::vector<uint8_t> stereo(kRate * 4, 0);
  const std::vector<uint8_t> mono = square(kRate, 50);
  for (uint32_t i = 0; i < kRate; ++i) {
    stereo[i * 4] = mono[i * 2];
    stereo[i * 4 + 1] = mono[i * 2 + 1];
  }
  const PlSndFormat st16 = {2, 16, kRate, 4};
  const uint32_t c = voiceOn(stereo, PLSND_LAYOUT_3D, st16);
  PlSnd3dParams p{};
  p.insideConeAngle = p.outsideConeAngle = 360;
  p.minDistance = 1;
  p.maxDistance = 100;
  p.mode = 2;
  ASSERT_EQ(plsndVoiceSet3d(c, &p, 0), PLSND_OK);
  const uint32_t d = voiceOn(mono, PLSND_LAYOUT_3D);
  ASSERT_EQ(plsndVoiceSet3d(d, &p, 0), PLSND_OK);
  ASSERT_EQ(plsndVoicePlay(d, 1), PLSND_OK);
  render(512);
  const Levels full = render(4410);
  plsndVoiceStop(d);
  ASSERT_EQ(plsndVoicePlay(c, 1), PLSND_OK);
  render(512);
  const Levels half = render(4410);
  EXPECT_NEAR(dB(half.left / full.left), -6.02, 0.5);
  uint32_t pos = 0;
  plsndVoiceStop(c);
  plsndVoiceGetCursor(c, &pos);
  EXPECT_EQ(pos % 4, 0u);  // cursors count the file's own four-byte frames
}

TEST_F(PlSnd, ManyVoicesUntilThePoolRunsOut) {
  const std::vector<uint8_t> data = square(64, 8);
  int r = -1;
  const uint32_t b = plsndCreateBuffer(&kMono16, data.data(), 128, PLSND_LAYOUT_PANNED, &r);
  ASSERT_NE(b, 0u);
  int made = 0;
  while (plsndCreateVoice(b, &r) != 0) ++made;
  EXPECT_GE(made, 256);
  EXPECT_EQ(r, PLSND_ERR_NO_VOICE);
}

// A worker that refills a stream between its Stop and its next Play must find no block played:
// a stopped source would count the new queue as played and the refills would skip the music.
TEST_F(PlSnd, BlocksQueuedAfterStopWaitForThePlay) {
  constexpr uint32_t kBlock = 4096;
  const std::vector<uint8_t> data = square(kBlock / 2, 16);
  int r = -1;
  const uint32_t s = plsndStreamCreate(&kMono16, kBlock, &r);
  ASSERT_NE(s, 0u) << plsndErrorName(r);
  uint32_t taken = 99, queued = 0, status = 9;
  int stopped = 9;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new stream" : "after Stop");
    for (uint32_t b = 0; b < PLSND_STREAM_BLOCKS; ++b) ASSERT_EQ(plsndStreamQueue(s, data.data(), kBlock), PLSND_OK);
    ASSERT_EQ(plsndStreamTakeProcessed(s, &taken), PLSND_OK);
    EXPECT_EQ(taken, 0u);
    ASSERT_EQ(plsndStreamQueued(s, &queued), PLSND_OK);
    EXPECT_EQ(queued, PLSND_STREAM_BLOCKS);
    ASSERT_EQ(plsndStreamStatus(s, &status, &stopped), PLSND_OK);
    EXPECT_EQ(stopped, 0);
    ASSERT_EQ(plsndStreamPlay(s), PLSND_OK);
    // One block and a half played: one block comes back.
    render(kBlock / 2 * 3 / 2);
    ASSERT_EQ(plsndStreamTakeProcessed(s, &taken), PLSND_OK);
    EXPECT_EQ(taken, 1u);
    ASSERT_EQ(plsndStreamStop(s), PLSND_OK);
  }
  plsndStreamDestroy(s);
}

TEST(PlSndReverb, AbsentWithoutTheExtensionAndLoadsPresets) {
  ASSERT_EQ(plsndOpenLoopback(1), PLSND_OK);
  EXPECT_NE(plsndReverbCreate(), PLSND_OK);
  EXPECT_EQ(plsndReverbActive(), 0);
  EXPECT_NE(plsndReverbSetEnvironment(3), PLSND_OK);
  ASSERT_EQ(plsndOpenLoopback(0), PLSND_OK);
  ASSERT_EQ(plsndReverbCreate(), PLSND_OK);
  EXPECT_EQ(plsndReverbActive(), 1);
  for (int n : {0, 15, 25}) EXPECT_EQ(plsndReverbSetEnvironment(n), PLSND_OK) << n;
  EXPECT_EQ(plsndReverbSetEnvironment(26), PLSND_ERR_INVALID_VALUE);
  EXPECT_EQ(plsndReverbSetAirAbsorptionHF(-0.1f), PLSND_OK);
  plsndTestFailReverb(1);
  EXPECT_NE(plsndReverbSetEnvironment(4), PLSND_OK);
  plsndTestFailReverb(0);
  plsndCloseDevice();
  EXPECT_EQ(plsndIsOpen(), 0);
}

}  // namespace
