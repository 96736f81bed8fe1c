// The 2-D and 3-D sample drivers through players' banks on the loopback device: loading and
// duplicates, volume, pan, frequency, cursors, status, 3-D levels and deferred commits.
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aelist.h"
#include "tests/qvaudio_ds/ds_fixture.h"

namespace {
using dstest::crossings;
using dstest::dB;
using dstest::DsTest;
using dstest::kRate;
using dstest::render;
using dstest::settled;
using dstest::square;
using dstest::wave;

aeDsDesc* descOf(SS* ss) { return static_cast<aeDsDesc*>(ss->description); }

struct AeDsSample : DsTest {
  bankset* set = nullptr;
  aeDriver* d = nullptr;
  SS* s = nullptr;
  // One sound of a type in player "p"; loaded, its driver and record at hand.
  void one(int type, int inst, const std::string& file) {
    player("p", {{"snd", type, inst, file}});
    ASSERT_EQ(load("p", &set), 0);
    s = sound(set, 1);
    d = aeGetDriver(type);
    ASSERT_NE(d, nullptr);
  }
  int32_t status(int32_t instance = 0) {
    int32_t st = -1;
    EXPECT_EQ(d->GetStatus(s, instance, &st), 0);
    return st;
  }
  // Takes every voice of the open device but two, on a 3-D buffer of its own; returns that buffer.
  uint32_t leaveTwoVoices() {
    const PlSndFormat f = {1, 16, kRate, 2};
    int r = 0;
    const uint32_t filler = plsndCreateBuffer(&f, nullptr, 64, PLSND_LAYOUT_3D, &r);
    std::vector<uint32_t> taken;
    for (uint32_t v; (v = plsndCreateVoice(filler, &r)) != 0;) taken.push_back(v);
    EXPECT_GE(taken.size(), 2u);
    if (taken.size() >= 2) {
      plsndDestroyVoice(taken.back());
      plsndDestroyVoice(taken[taken.size() - 2]);
    }
    return filler;
  }
};

TEST_F(AeDsSample, FourInstancesShareOneBuffer) {
  one(aeTYPE_SAMP3D, 4, wave(square(2205, 50), 1, kRate));
  aeDsDesc* desc = descOf(s);
  ASSERT_NE(desc, nullptr);
  EXPECT_NE(desc->buffer, 0u);
  EXPECT_EQ(desc->dataSize, 4410u);
  EXPECT_EQ(desc->file, nullptr);  // not resident: the file is released after loading
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(desc->instances[i].voice, 0u);
    EXPECT_EQ(desc->instances[i].kind, aeKIND_PANNED);  // spatialisation missing: panned
    EXPECT_EQ(s->instChannels[i], 0);
    EXPECT_EQ(s->instStartTimes[i], 0xFFFFFFFFu);
    uint32_t caps = 0;
    EXPECT_EQ(d->GetCaps(s, i, &caps), 0);
    EXPECT_EQ(caps, aeKIND_PANNED);
  }
  EXPECT_NE(desc->instances[0].voice, desc->instances[3].voice);
  uint32_t v = 0;
  EXPECT_EQ(d->GetSize(s, &v), 0);
  EXPECT_EQ(v, 4410u);
  EXPECT_EQ(d->GetDuration(s, &v), 0);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(d->GetRecordedFreq(s, &v), 0);
  EXPECT_EQ(v, kRate);
  EXPECT_EQ(d->GetBytesPerSec(s, &v), 0);
  EXPECT_EQ(v, kRate * 2);
  // Data sizes whose thousandfold passes 32 bits still give the right length.
  desc->dataSize = 5000000;
  EXPECT_EQ(d->GetDuration(s, &v), 0);
  EXPECT_EQ(v, 113378u);
  EXPECT_EQ(d->Unload(s), 0);
  EXPECT_EQ(desc->instances[0].voice, 0u);
  EXPECT_EQ(d->Stop(s, 0), 202);
}

// The 2-D driver's Play sets the player's volume, the stored pan and frequency every time.
TEST_F(AeDsSample, PanLawAndVolumeThroughPlay) {
  one(aeTYPE_SAMPLE, 1, wave(square(kRate, 50), 1, kRate));
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const dstest::Levels ref = settled();
  ASSERT_GT(ref.left, 0.1);
  const struct {
    int32_t pan, instVolume;
    double left, right;  // dB against centred full volume; -200 for silence
  } cases[] = {{-10000, 0, 0, -200}, {-3000, 0, 0, -30}, {0, 0, 0, 0}, {3000, 0, -30, 0},
               {10000, 0, -200, 0},  {0, -600, -6, -6},  {0, -10000, -200, -200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.instVolume);
    ASSERT_EQ(d->Stop(s, 0), 0);
    ASSERT_EQ(d->SetPan(s, 0, c.pan), 0);  // set while idle: heard at the next Play
    s->instVolumes[0] = c.instVolume;
    ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
    const dstest::Levels got = settled();
    for (int side = 0; side < 2; ++side) {
      const double want = side == 0 ? c.left : c.right;
      const double level = side == 0 ? got.left : got.right;
      if (want <= -200) EXPECT_LT(level, 1e-6);
      else EXPECT_NEAR(dB(level / ref.left), want, 0.5);
    }
  }
  // -600 is an amplitude of 10^-0.3.
  s->instVolumes[0] = -600;
  ASSERT_EQ(d->SetPan(s, 0, 0), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_NEAR(settled().left / ref.left, std::pow(10.0, -0.3), 0.01);
  // A quieter player through the table: volume 64 is -989.
  aedsSetPlayerAccess([](const aePlayer*) { return 64; }, nullptr);
  s->instVolumes[0] = 0;
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_NEAR(dB(settled().left / ref.left), -9.89, 0.5);
}

TEST_F(AeDsSample, SetVolumeAddsThePlayerVolumeAndClamps) {
  const struct {
    int type;
    int32_t attenuation, master, expected;
  } cases[] = {
      {aeTYPE_SAMP3D, -500, 127, -500}, {aeTYPE_SAMP3D, -500, 0, -10000}, {aeTYPE_SAMP3D, 200, 127, 0},
      {aeTYPE_SAMPLE, 300, 127, 0},     {aeTYPE_SAMPLE, -9000, 1, -10000}, {aeTYPE_SAMPLE, -11, 126, -22},
  };
  player("p", {{"three", aeTYPE_SAMP3D, 1, wave(square(100, 10), 1, kRate)},
               {"two", aeTYPE_SAMPLE, 1, wave(square(100, 10), 1, kRate)}});
  ASSERT_EQ(load("p", &set), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.attenuation << " " << c.master);
    SS* ss = sound(set, c.type == aeTYPE_SAMP3D ? 1 : 2);
    aeDriver* drv = aeGetDriver(c.type);
    int32_t v = c.attenuation;
    ASSERT_EQ(drv->SetVolume(ss, 0, &v, c.master), 0);
    EXPECT_EQ(v, c.expected);
    int32_t back = 1;
    ASSERT_EQ(drv->GetVolume(ss, 0, &back), 0);
    EXPECT_EQ(back, c.expected);
  }
}

TEST_F(AeDsSample, FrequencyDoublesAndOutOfRangeValuesAreIgnored) {
  one(aeTYPE_SAMP3D, 1, wave(square(kRate * 2, 100), 1, kRate));
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  render(512);
  const int base = crossings(11025);
  for (int32_t hz : {99, 100001}) EXPECT_EQ(d->SetFreq(s, 0, hz), 0);
  int32_t got = 0;
  EXPECT_EQ(d->GetFreq(s, 0, &got), 0);
  EXPECT_EQ(got, static_cast<int32_t>(kRate));
  EXPECT_EQ(d->SetFreq(s, 0, kRate * 2), 0);
  render(512);
  EXPECT_NEAR(static_cast<double>(crossings(11025)) / base, 2.0, 0.02);
  EXPECT_EQ(d->GetFreq(s, 0, &got), 0);
  EXPECT_EQ(got, static_cast<int32_t>(kRate * 2));
}

TEST_F(AeDsSample, StatusCursorsPauseAndTrigger) {
  one(aeTYPE_SAMP3D, 2, wave(square(kRate, 50), 1, kRate));  // one second
  EXPECT_EQ(status(), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(status(), 3);
  EXPECT_NE(s->instStartTimes[0], 0xFFFFFFFFu);
  for (int i = 0; i < 11025 / 64; ++i) render(64);
  render(11025 % 64);
  uint32_t pos = 0;
  ASSERT_EQ(d->GetPos(s, 0, &pos), 0);
  EXPECT_NEAR(static_cast<double>(pos), 22050.0, 128.0);  // bytes: half a second of 16-bit mono
  // Looping turned on while it plays: status 4 and it stays so past the end.
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  int32_t trig = 0;
  EXPECT_EQ(d->GetTrigger(s, 0, &trig), 0);
  EXPECT_EQ(trig, 1);
  EXPECT_EQ(status(), 4);
  render(kRate);
  EXPECT_EQ(status(), 4);
  // Pause keeps the cursor as the position; Resume goes on from it.
  ASSERT_EQ(d->Pause(s, 0), 0);
  EXPECT_EQ(status(), 0);
  aeDsInstance& in = descOf(s)->instances[0];
  const uint32_t kept = in.position;
  render(2205);
  ASSERT_EQ(d->GetPos(s, 0, &pos), 0);
  EXPECT_EQ(pos, kept);
  ASSERT_EQ(d->Resume(s, 0), 0);
  EXPECT_EQ(status(), 4);
  // A one-shot runs to its end: 3, then 0.
  ASSERT_EQ(d->SetTrigger(s, 0, 0), 0);
  EXPECT_EQ(status(), 3);
  render(kRate);
  EXPECT_EQ(status(), 0);
  // SetPos stores where Play begins; a position past the end is refused.
  ASSERT_EQ(d->SetPos(s, 1, 1000), 0);
  ASSERT_EQ(d->GetPos(s, 1, &pos), 0);
  EXPECT_EQ(pos, 1000u);
  EXPECT_EQ(d->SetPos(s, 1, kRate * 4), 1);
  ASSERT_EQ(d->Lock(s, 1), 0);
  EXPECT_EQ(s->reservedMask, 2u);
  ASSERT_EQ(d->Unlock(s, 1), 0);
  EXPECT_EQ(s->reservedMask, 0u);
}

// The positioned mode: a sound at +x is louder right; levels by min / distance, clamped at max.
TEST_F(AeDsSample, PositionedLevelsFollowTheDistanceModel) {
  aedsSetTestLoopback(1, 1);  // the direct sound alone, without the reverb's tail
  spatialisation(0);
  one(aeTYPE_SAMP3D, 1, wave(square(kRate, 50), 1, kRate));
  ASSERT_EQ(descOf(s)->instances[0].kind, aeKIND_3D);
  aeDs3dListener lb{};
  lb.distanceFactor = 1.0f;
  aeSamp3dSetListenerParams(&lb);
  const float front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  float lp[3] = {0, 0, 0};
  aeSamp3dUpdateListener(lp, front, up);
  aeDs3dBuffer b{};
  b.size = 64;
  b.insideConeAngle = b.outsideConeAngle = 360;
  b.coneOrientation.z = 1;
  b.minDistance = 10;
  b.maxDistance = 40;
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const struct {
    float x, z;
    double dBToMin;
  } cases[] = {{0, 10, 0}, {0, 20, -6.02}, {0, 40, -12.04}, {0, 90, -12.04}};
  double atMin = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    b.position.x = c.x;
    b.position.z = c.z;
    ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
    const dstest::Levels got = settled();
    if (atMin == 0) atMin = got.left;
    EXPECT_NEAR(dB(got.left / atMin), c.dBToMin, 0.5);
  }
  b.position.x = 10;
  b.position.z = 0;
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
  const dstest::Levels right = settled();
  EXPECT_GT(right.right, 2 * right.left);
}

TEST_F(AeDsSample, DeferredBlocksWaitForTheListenerStepAndPositionsScaleInPlace) {
  aedsSetTestLoopback(1, 1);  // the direct sound alone, without the reverb's tail
  spatialisation(2);
  one(aeTYPE_SAMP3D, 1, wave(square(kRate, 50), 1, kRate));
  aeDs3dListener lb{};
  lb.distanceFactor = 10.0f;
  aeSamp3dSetListenerParams(&lb);
  const float front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  float lp[3] = {0, 0, 0};
  aeSamp3dUpdateListener(lp, front, up);
  aeDs3dBuffer b{};
  b.insideConeAngle = b.outsideConeAngle = 360;
  b.minDistance = 1;
  b.maxDistance = 1000;
  b.position.z = 10;  // 1 unit ahead after scaling
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
  EXPECT_FLOAT_EQ(b.position.z, 1.0f);  // scaled in the caller's block
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const dstest::Levels ahead = settled();
  b.position.x = 50;
  b.position.z = 0;
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 1), 0);  // deferred
  const dstest::Levels before = settled();
  EXPECT_NEAR(before.right, ahead.right, 1e-4);
  EXPECT_NEAR(before.left, ahead.left, 1e-4);
  aeSamp3dUpdateListener(lp, front, up);
  const dstest::Levels after = settled();
  EXPECT_GT(after.right, 2 * after.left);
  // Mode 2 is at the listener wherever the listener goes.
  b.mode = 2;
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
  float far[3] = {5000, 0, 0};
  aeSamp3dUpdateListener(far, front, up);
  const dstest::Levels at = settled();
  EXPECT_NEAR(at.left, ahead.left, ahead.left * 0.05);
  EXPECT_NEAR(at.right, at.left, at.left * 0.01);
}

// The engine shifts the frequency itself: a velocity in the block changes no pitch.
TEST_F(AeDsSample, NoDopplerOfTheSoundLayer) {
  aedsSetTestLoopback(1, 1);  // the direct sound alone, without the reverb's tail
  spatialisation(0);
  one(aeTYPE_SAMP3D, 1, wave(square(kRate * 2, 100), 1, kRate));
  aeDs3dBuffer b{};
  b.insideConeAngle = b.outsideConeAngle = 360;
  b.minDistance = 1;
  b.maxDistance = 1000;
  b.position.z = 5;
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  render(512);
  const int still = crossings(11025);
  b.velocity.z = -150.0f;  // towards the listener, fast
  ASSERT_EQ(d->Set3dParams(s, 0, &b, 0), 0);
  render(512);
  EXPECT_NEAR(crossings(11025), still, 2);
}

TEST_F(AeDsSample, PannedThreeDSoundsOnlyScaleTheBlock) {
  one(aeTYPE_SAMP3D, 1, wave(square(200, 10), 1, kRate));
  aeDs3dListener lb{};
  lb.distanceFactor = 4.0f;
  aeSamp3dSetListenerParams(&lb);
  aeDs3dBuffer b{};
  b.position.x = 8;
  b.velocity.x = 8;
  b.minDistance = 8;
  EXPECT_EQ(d->Set3dParams(s, 0, &b, 1), 0);
  EXPECT_FLOAT_EQ(b.position.x, 2.0f);
  EXPECT_FLOAT_EQ(b.velocity.x, 8.0f);
  EXPECT_FLOAT_EQ(b.minDistance, 8.0f);
  EXPECT_EQ(d->SetPan(s, 0, -2000), 0);
  int32_t pan = 0;
  EXPECT_EQ(d->GetPan(s, 0, &pan), 0);
  EXPECT_EQ(pan, -2000);
  // The 2-D driver has no 3-D slot.
  SS two{};
  two.type = aeTYPE_SAMPLE;
  qvSetTraceLevel(0);
  EXPECT_EQ(aeGetDriver(aeTYPE_SAMPLE)->Set3dParams(&two, 0, &b, 0), 1);
}

// A duplicate that cannot be made leaves its instance without a voice; its Play is refused.
TEST_F(AeDsSample, MissingDuplicateAnswers704) {
  spatialisation(0);
  player("a", {{"first", aeTYPE_SAMP3D, 1, wave(square(200, 10), 1, kRate)}});
  bankset* first = nullptr;
  ASSERT_EQ(load("a", &first), 0);
  const uint32_t filler = leaveTwoVoices();
  player("b", {{"many", aeTYPE_SAMP3D, 4, wave(square(200, 10), 1, kRate)}});
  bankset* second = nullptr;
  ASSERT_EQ(load("b", &second), 0);
  SS* many = sound(second, 1);
  aeDriver* drv = aeGetDriver(aeTYPE_SAMP3D);
  aeDsDesc* desc = descOf(many);
  EXPECT_NE(desc->instances[1].voice, 0u);
  EXPECT_EQ(desc->instances[2].voice, 0u);
  EXPECT_EQ(drv->Play(nullptr, many, 0, nullptr), 0);
  EXPECT_EQ(drv->Play(nullptr, many, 2, nullptr), 704);
  EXPECT_EQ(drv->Start(many, 3, nullptr), 704);
  EXPECT_EQ(drv->Stop(many, 2), 202);
  plsndDestroyBuffer(filler);
}

// More voices asked than the device has, through the audio engine: the 3-D sound's instances
// without a duplicate are silent ones, which the engine's start of a channel (its position first)
// meets like any other and then plays virtually; the instances with a voice are heard.
TEST_F(AeDsSample, AnEngineOnInstancesWithoutAVoicePlaysThemVirtually) {
  spatialisation(0);
  one(aeTYPE_SAMP3D, 1, wave(square(200, 10), 1, kRate));  // opens the device
  const uint32_t filler = leaveTwoVoices();
  player("3d", {{"many", aeTYPE_SAMP3D, 4, wave(square(22050, 50), 1, kRate)}});
  aeEngine* en = nullptr;
  ASSERT_EQ(aeCreateEngine(&en, "3d", nullptr), 0);
  ASSERT_TRUE(aeIsEngineActive(en));
  aeEnableSound(en, 1);
  aePlayer* p = nullptr;
  ASSERT_EQ(aeGetPlayer(en, &p), 0);
  SSHandle h = 0;
  ASSERT_EQ(aeFindSSByName(p, "MANY", &h), 0);
  std::vector<emitter*> vars(4, nullptr);
  for (size_t i = 0; i < vars.size(); ++i) {
    aeCreateEmitter(en, &vars[i]);
    aeSetEmitterSound(en, vars[i], h);
    aeSetEmitterParam(en, vars[i], 0, 1);
    const DVEC3 at{100.0 * static_cast<double>(i + 1), 0, 0};
    aeSetEmitterParam(en, vars[i], 12, &at);
    aePlayEmitter(en, vars[i]);
  }
  const DVEC3 listener{0, 0, 0};
  for (int i = 0; i < 3; ++i) aeUpdate(en, &listener);
  int playing = 0, virtually = 0;
  for (emitter* e : vars) {
    playing += e->list == aePLAYING;
    virtually += e->list == aeTIMER;
  }
  EXPECT_EQ(playing, 2);
  EXPECT_EQ(virtually, 2);
  EXPECT_GT(settled().left, 0.001);  // heard, far off
  aeDestroyEngine(en);
  plsndDestroyBuffer(filler);
}

TEST_F(AeDsSample, DataSizeBeforeLoadKeepsTheFile) {
  write("q/wav/late.wav", wave(square(300, 10), 1, kRate));
  aeDriver* drv = aeGetDriver(aeTYPE_SAMP3D);
  bank home{};
  snprintf(home.name, sizeof home.name, "q");
  SS ss{};
  ss.type = aeTYPE_SAMP3D;
  ss.homeBank = &home;
  snprintf(ss.name, sizeof ss.name, "LATE");
  uint32_t bytes = 0;
  EXPECT_EQ(drv->GetDataSize(&ss, &bytes), 0);
  EXPECT_EQ(bytes, 600u);
  aeDsDesc desc{};
  ss.description = &desc;
  EXPECT_EQ(drv->GetDataSize(&ss, &bytes), 0);
  EXPECT_EQ(bytes, 600u);
  EXPECT_NE(desc.file, nullptr);
  EXPECT_EQ(drv->Destroy(&ss), 0);
  EXPECT_EQ(desc.file, nullptr);
}

TEST_F(AeDsSample, StereoFileAt44100) {
  std::vector<int16_t> st(44100 * 2);
  for (size_t i = 0; i < st.size(); i += 2) {
    st[i] = (i / 2) % 100 < 50 ? 16384 : -16384;  // left only
    st[i + 1] = 0;
  }
  one(aeTYPE_SAMPLE, 1, wave(st, 2, 44100));
  uint32_t rate = 0;
  EXPECT_EQ(d->GetRecordedFreq(s, &rate), 0);
  EXPECT_EQ(rate, 44100u);
  ASSERT_EQ(d->SetTrigger(s, 0, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const dstest::Levels got = settled();
  EXPECT_GT(got.left, 0.1);
  EXPECT_LT(got.right, 1e-3);
  uint32_t pos = 0;
  render(kRate / 2);
  ASSERT_EQ(d->GetPos(s, 0, &pos), 0);
  // Bytes of the file's own format: four per frame, at 44100 frames a second.
  EXPECT_NEAR(static_cast<double>(pos), (512 + 4410 + 11025) * 2.0 * 4, 4 * 256.0);
}

// A file whose format the device refuses ends in a report that names it.
TEST_F(AeDsSample, AFormatTheDeviceRefusesNamesTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string twelveBits = wave(std::vector<int16_t>(100), 1, 22050);
  twelveBits[34] = 12;
  player("p", {{"snd", aeTYPE_SAMPLE, 1, twelveBits}});
  EXPECT_EXIT(load("p", &set), testing::ExitedWithCode(255), "aeSampleLoad line [0-9]+ : .*audio.p.wav.SND\\.wav");
}

}  // namespace

namespace {
// A sound made in memory: CreateNew sizes it, CopyData fills it (voices keep playing it), and
// GetOutputSamples reads from the cursor on.
TEST_F(AeDsSample, MadeInMemoryAndReadBack) {
  one(aeTYPE_SAMPLE, 2, wave(square(100, 10), 1, kRate));
  ASSERT_EQ(d->CreateNew(s, 2, 0), 0);  // seconds of the format
  EXPECT_EQ(descOf(s)->dataSize, kRate * 2 * 2);
  ASSERT_EQ(d->CreateNew(s, 400, 1), 0);  // bytes
  ASSERT_EQ(descOf(s)->dataSize, 400u);
  ASSERT_NE(descOf(s)->instances[1].voice, 0u);
  ASSERT_EQ(d->SetTrigger(s, 1, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 1, nullptr), 0);
  std::vector<int16_t> src(200);
  for (int i = 0; i < 200; ++i) src[i] = static_cast<int16_t>(i % 2 ? 16000 : -16000);
  ASSERT_EQ(d->CopyData(s, 0, src.data()), 0);
  EXPECT_EQ(status(1), 4);  // still playing, now the new data
  EXPECT_GT(settled().left, 0.1);
  std::vector<int16_t> out(200, 7);
  ASSERT_EQ(d->Stop(s, 1), 0);
  ASSERT_EQ(d->SetPos(s, 1, 0), 0);
  ASSERT_EQ(d->GetOutputSamples(s, 1, out.data(), 400), 0);
  EXPECT_EQ(out, src);
  // The device's own threads are running: the child starts afresh instead of forking them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(d->GetOutputSamples(s, 1, out.data(), 402), testing::ExitedWithCode(255), "Lock line [0-9]+ : AL_INVALID_VALUE");
}
}  // namespace
