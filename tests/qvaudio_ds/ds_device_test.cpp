// The sample drivers' device: the choice from the settings store, the 3-D mode, the volume table,
// the reverb environments, the error reporter, restoring a buffer and the shutdown.
#include "tests/qvaudio_ds/ds_fixture.h"

namespace {
using dstest::DsTest;
using dstest::kRate;

// The table holds hundredths of a decibel, so a halving takes off 1000. The entries follow 1000 *
// log2(index / 127), rounded: 64 gives -989 and 1 gives -6989. Index 0 has no logarithm and holds
// the floor of -10000.
TEST(AeVolumeTable, TenDecibelsPerHalving) {
  aeFillVolumeTable();
  const struct {
    int index;
    int16_t value;
  } rows[] = {{0, -10000}, {1, -6989}, {2, -5989}, {63, -1011}, {64, -989}, {126, -11}, {127, 0}};
  for (const auto& r : rows) EXPECT_EQ(aeVolumeTable[r.index], r.value) << r.index;
}

using AeDsDevice = DsTest;

// The stored choice decides between no sound (501), the default device and a named one; a named
// device that cannot be opened, and the A3D choice, give the default output.
TEST_F(AeDsDevice, ChoiceFromTheSettingsStore) {
  // Sixteen zero bytes mean no sound even beside a device name, while sixteen 0xFF bytes mean the
  // default device unless the name is None.
  uint8_t zero[16] = {}, ff[16];
  memset(ff, 0xFF, sizeof ff);
  const PlSndDeviceId nullOutput = plsndDeviceIdFromName("No Output");
  const PlSndDeviceId unknown = plsndDeviceIdFromName("Nowhere Card 9");
  const struct {
    const char* what;
    const uint8_t* guid;
    const char* name;
    int result;
  } cases[] = {
      {"missing keys", nullptr, nullptr, 0},
      {"sixteen 0xFF", ff, nullptr, 0},
      {"sixteen 0xFF with a name", ff, "Nowhere Card 9", 0},
      {"all zero", zero, nullptr, 501},
      {"all zero with a name", zero, "No Output", 501},
      {"None", ff, "None", 501},
      {"None without a device value", nullptr, "None", 501},
      {"a named device", nullOutput.data(), "No Output", 0},
      {"an unknown name", unknown.data(), "Nowhere Card 9", 0},
      {"the A3D choice", unknown.data(), "Aureal A3d", 0},
  };
  aedsSetTestLoopback(0, 0);  // the real opening, on the null back end
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A device that stayed open would be shared by the next initialisation, so each row drops it
    // and the stored choice is read anew.
    aedsResetForTests();
    for (const char* value : {"Preferred Audio Device", "Preferred Audio Device Name"}) {
      // choose() skips null arguments, so a value left by the row before would still count.
      // PLREG_NOT_FOUND is fine because a row may have stored only one of the two, or neither.
      const int r = plregDeleteValue("SOFTWARE\\Pelmora\\Torvane", value);
      ASSERT_TRUE(r == PLREG_OK || r == PLREG_NOT_FOUND) << r;
    }
    uint32_t size = 16;
    uint8_t left[16];
    // An answer of 0 shows that the settings store, too, no longer sees the value deleted through
    // plreg.
    ASSERT_EQ(regReadBinary("Preferred Audio Device", left, &size), 0);
    choose(c.guid, c.name);
    bank b{};
    EXPECT_EQ(aeSamp3dInitDevice(&b), c.result);
    EXPECT_EQ(aedsHasDevice(), c.result == 0);
    // The second reset makes InitSamplePlayer open a device from the same stored choice instead of
    // joining the one just opened.
    aedsResetForTests();
    EXPECT_EQ(InitSamplePlayer(), c.result);
  }
}

// A stored device that is gone is named in a trace, and sound comes from the default output.
TEST_F(AeDsDevice, AGoneDeviceIsTracedAndTheDefaultOutputPlays) {
  const PlSndDeviceId gone = plsndDeviceIdFromName("Nowhere Card 9");
  aedsSetTestLoopback(0, 0);
  for (int twoD = 0; twoD < 2; ++twoD) {
    SCOPED_TRACE(twoD ? "2-D" : "3-D");
    aedsResetForTests();
    choose(gone.data(), "Nowhere Card 9");
    // The trace goes to stderr, so the capture brackets the opening alone; the result is checked
    // once the capture has ended.
    testing::internal::CaptureStderr();
    bank b{};
    const int r = twoD ? InitSamplePlayer() : aeSamp3dInitDevice(&b);
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(aedsHasDevice(), 1);
    EXPECT_NE(traced.find("Nowhere Card 9"), std::string::npos) << traced;
  }
}

TEST_F(AeDsDevice, NullBankOnlyAnswersAndTheTwoInitialisationsShareTheDevice) {
  // A null bank gets the answer 0 without opening anything, so the voice query below still answers
  // 1 and sets voices to 0.
  EXPECT_EQ(aeSamp3dInitDevice(nullptr), 0);
  EXPECT_EQ(aedsHasDevice(), 0);
  aeHWVoices hw = {24, -1};
  EXPECT_EQ(aeSamp3dGetHWVoices(&hw), 1);
  EXPECT_EQ(hw.voices, 0);
  ASSERT_EQ(InitSamplePlayer(), 0);
  EXPECT_EQ(aedsHasDevice(), 1);
  // Index 0 is the 2-D player's flag and index 1 that of the 3-D side. Both are kept apart from
  // the device itself: it is open here, yet the 3-D side still counts as uninitialised.
  EXPECT_EQ(aedsInitialised(0), 1);
  EXPECT_EQ(aedsInitialised(1), 0);
  bank b{};
  ASSERT_EQ(aeSamp3dInitDevice(&b), 0);
  EXPECT_EQ(aedsInitialised(1), 1);
  // Once the 3-D side has joined the open device, the query answers 0 and reports 24 voices.
  EXPECT_EQ(aeSamp3dGetHWVoices(&hw), 0);
  EXPECT_EQ(hw.voices, 24);
}

TEST_F(AeDsDevice, SpatialisationFourPansEveryOtherValuePositions) {
  const struct {
    int32_t method;  // -1: missing
    int32_t mode;
  } cases[] = {{-1, aeMODE_PANNED}, {4, aeMODE_PANNED}, {0, aeMODE_3D}, {3, aeMODE_3D}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    aedsResetForTests();
    // The mode is settled when the device is initialised, so the method has to be stored after the
    // reset and before aeSamp3dInitDevice. A missing value pans, just as 4 does.
    if (c.method >= 0) spatialisation(static_cast<uint32_t>(c.method));
    bank b{};
    ASSERT_EQ(aeSamp3dInitDevice(&b), 0);
    EXPECT_EQ(aeSamp3dGetMode(), c.mode);
    EXPECT_EQ(aedsHas3dBuffers(), c.mode == aeMODE_3D);
    EXPECT_EQ(aedsHardwarePlayFlag(), 0u);
  }
}

// A player whose device cannot open leaves the drivers unavailable for the run.
TEST_F(AeDsDevice, NoDeviceMakesTheDriversUnavailable) {
  uint8_t zero[16] = {};
  choose(zero, nullptr);
  player("p", {{"beep", aeTYPE_SAMP3D, 1, dstest::wave(dstest::square(100, 10), 1, kRate)},
               {"click", aeTYPE_SAMPLE, 1, dstest::wave(dstest::square(100, 10), 1, kRate)}});
  bankset* set = nullptr;
  // The 3-D sound comes first in the bank: its Load fails, the bank loading answers 400 and stops,
  // and the 2-D sound behind it is not loaded.
  EXPECT_EQ(load("p", &set), 400);
  aeDriver* d3 = aeGetDriver(aeTYPE_SAMP3D);
  aeDriver* d2 = aeGetDriver(aeTYPE_SAMPLE);
  EXPECT_EQ(d3->HWIsAvailable(nullptr), 701);
  EXPECT_EQ(d2->HWIsAvailable(nullptr), 0);  // its Load never ran
  SS s{};
  s.type = aeTYPE_SAMP3D;
  EXPECT_EQ(d3->Load(nullptr, &s), 501);
  EXPECT_EQ(d3->Stop(&s, 0), 501);
  // The pointer starts out non-null, so the null check below proves that GetWFMT cleared it on
  // failure.
  const aeWaveFormat* f = reinterpret_cast<const aeWaveFormat*>(&s);
  EXPECT_EQ(d3->GetWFMT(&s, &f), 1);
  EXPECT_EQ(f, nullptr);
  s.type = aeTYPE_SAMPLE;
  bank b{};
  EXPECT_EQ(d2->Load(&b, &s), 501);
  // The 2-D driver learns of the missing device at its own first Load, just above. From then on it
  // answers 501 here, where the 3-D driver answers 701.
  EXPECT_EQ(d2->HWIsAvailable(nullptr), 501);
  EXPECT_EQ(d2->GetWFMT(&s, &f), 400);
  EXPECT_EQ(aedsHasDevice(), 0);
}

TEST_F(AeDsDevice, GetWFMTBeforeTheFirstLoad) {
  aeDriver* d2 = aeGetDriver(aeTYPE_SAMPLE);
  SS s{};
  s.type = aeTYPE_SAMPLE;
  const aeWaveFormat* f = reinterpret_cast<const aeWaveFormat*>(&s);
  EXPECT_EQ(d2->GetWFMT(&s, &f), 400);
  EXPECT_EQ(f, nullptr);
  s.type = aeTYPE_SAMP3D;
  // The type is checked before the load state: with nothing loaded yet, a 3-D sound handed to the
  // 2-D driver gets 2 and not 400.
  EXPECT_EQ(d2->GetWFMT(&s, &f), 2);
}

TEST_F(AeDsDevice, EnvironmentsAndTheProbe) {
  // Before any probe there is no reverb to switch.
  EXPECT_EQ(aeSamp3dSetEnvironment(3), 702);
  // Without a stored method the sound would be panned and there would be no reverb. It has to be
  // stored before the load opens the device.
  spatialisation(0);
  player("p", {{"hum", aeTYPE_SAMP3D, 1, dstest::wave(dstest::square(100, 10), 1, kRate)}});
  bankset* set = nullptr;
  ASSERT_EQ(load("p", &set), 0);
  // The first 3-D sound probed the reverb and made environment 0 current.
  EXPECT_EQ(plsndReverbActive(), 1);
  // The answer 702 covers both a missing reverb and a request for the environment that is already
  // current; 0 is a change made and 703 a change that failed.
  EXPECT_EQ(aeSamp3dSetEnvironment(0), 702);
  EXPECT_EQ(aeSamp3dSetEnvironment(15), 0);
  EXPECT_EQ(aeSamp3dSetEnvironment(15), 702);
  plsndTestFailReverb(1);
  EXPECT_EQ(aeSamp3dSetEnvironment(8), 703);
  plsndTestFailReverb(0);
  EXPECT_EQ(aeSamp3dSetEnvironment(8), 702);  // current even though the change failed
  EXPECT_EQ(aeSamp3dSetEnvironment(25), 0);
  int set1 = -1;
  // The probe answers 0 and writes 1 when there is a reverb; without the effects extension it
  // answers 1 and writes 0.
  EXPECT_EQ(aeEAXProbe(&set1), 0);
  EXPECT_EQ(set1, 1);
}

TEST_F(AeDsDevice, WithoutTheEffectsExtensionThereIsNoReverb) {
  // The second argument takes the effects extension away while the first keeps the loopback
  // device. This replaces the fixture's (1, 0) and must come before the load opens the device.
  aedsSetTestLoopback(1, 1);
  spatialisation(0);
  player("p", {{"hum", aeTYPE_SAMP3D, 1, dstest::wave(dstest::square(100, 10), 1, kRate)}});
  bankset* set = nullptr;
  ASSERT_EQ(load("p", &set), 0);
  EXPECT_EQ(plsndReverbActive(), 0);
  int ps = -1;
  EXPECT_EQ(aeEAXProbe(&ps), 1);
  EXPECT_EQ(ps, 0);
  EXPECT_EQ(aeSamp3dSetEnvironment(3), 702);
}

TEST_F(AeDsDevice, PannedModeHasNoReverbAndNoListener) {
  // No spatialisation method is stored, so this load opens the device in the panned mode.
  player("p", {{"hum", aeTYPE_SAMP3D, 1, dstest::wave(dstest::square(100, 10), 1, kRate)}});
  bankset* set = nullptr;
  ASSERT_EQ(load("p", &set), 0);
  EXPECT_EQ(aeSamp3dGetMode(), aeMODE_PANNED);
  EXPECT_EQ(plsndReverbActive(), 0);
  EXPECT_EQ(aeSamp3dSetEnvironment(3), 702);
  aeDs3dListener block{};
  block.distanceFactor = 10.0f;
  aeSamp3dSetListenerParams(&block);
  float pos[3] = {10, 20, 30};
  const float front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  aeSamp3dUpdateListener(pos, front, up);
  EXPECT_EQ(pos[0], 10.0f);  // nothing happens in the panned mode
}

TEST_F(AeDsDevice, ListenerBlockAndStep) {
  spatialisation(1);
  bank b{};
  ASSERT_EQ(aeSamp3dInitDevice(&b), 0);
  aeDs3dListener block{};
  aeSamp3dSetListenerParams(&block);
  EXPECT_EQ(block.distanceFactor, 1.0f);  // 0 becomes 1.0 in the block
  block.distanceFactor = 10.0f;
  aeSamp3dSetListenerParams(&block);
  // The scale is the reciprocal of the distance factor, 1 / 10 = 0.1, so the position below
  // reaches the device as 1, 2, 3. A factor of 0 has no reciprocal, hence its replacement above.
  EXPECT_FLOAT_EQ(aedsDistanceScale(), 0.1f);
  float pos[3] = {10, 20, 30};
  const float front[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  aeSamp3dUpdateListener(pos, front, up);
  // The listener is scaled on its way to the device; the engine's own position stays in world units.
  EXPECT_FLOAT_EQ(pos[0], 10.0f);
  EXPECT_FLOAT_EQ(pos[2], 30.0f);
}

TEST_F(AeDsDevice, ErrorReports) {
  testing::internal::CaptureStderr();
  // The last argument decides what follows the report: with 0 the call returns, with 1 the process
  // exits with code 255.
  aeDSError(PLSND_ERR_INVALID_VALUE, "Volume", 12, 0);
  // Of the codes tried here, only the missing device prints nothing.
  aeDSError(PLSND_ERR_NO_DEVICE, "Ignored", 13, 0);
  aeDSError(PLSND_ERR_OUT_OF_MEMORY, "getcaps", 14, 0);
  // Taking the text ends the capture before the exit checks, which run in child processes and
  // match the stderr of those.
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Volume line 12 : AL_INVALID_VALUE"), std::string::npos) << text;
  EXPECT_EQ(text.find("Ignored"), std::string::npos);
  EXPECT_NE(text.find("getcaps line 14 : AL_OUT_OF_MEMORY"), std::string::npos) << text;
  EXPECT_EXIT(aeDSError(PLSND_ERR_INVALID_OPERATION, "aeSamp3dLoad", 99, 1), testing::ExitedWithCode(255),
              "aeSamp3dLoad line 99 : AL_INVALID_OPERATION");
  // A code without a name, such as 77, is reported with a fixed text and is just as fatal.
  EXPECT_EXIT(aeDSError(77, "Play", 1, 1), testing::ExitedWithCode(255), "Play line 1 : UNDEFINED ERROR");
}

TEST_F(AeDsDevice, RestoreCopiesNoMoreThanTheBufferHolds) {
  ASSERT_EQ(InitSamplePlayer(), 0);
  std::vector<int16_t> samples(50);
  // The values run from 1 to 50, so a 0 read back cannot come from the file.
  for (int i = 0; i < 50; ++i) samples[i] = static_cast<int16_t>(i + 1);
  write("r/wav/r.wav", dstest::wave(samples, 1, kRate));
  const PlSndFormat f = {1, 16, kRate, 2};
  int r = 0;
  // Mono 16-bit samples take 2 bytes, so 40 bytes hold the first 20 of the file's 50 samples; the
  // whole file would need 100.
  const uint32_t small = plsndCreateBuffer(&f, nullptr, 40, PLSND_LAYOUT_PANNED, &r);
  ASSERT_NE(small, 0u);
  EXPECT_EQ(aeRestoreDSBuffer(small, 40, "audio\\r\\wav\\r.wav"), 0);
  int16_t back[20] = {};
  ASSERT_EQ(plsndReadBuffer(small, 0, back, 40), 40u);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[19], 20);
  // A byte count above the file's data copies the data only.
  const uint32_t big = plsndCreateBuffer(&f, nullptr, 400, PLSND_LAYOUT_PANNED, &r);
  EXPECT_EQ(aeRestoreDSBuffer(big, 400, "audio\\r\\wav\\r.wav"), 0);
  int16_t tail[2] = {-1, -1};
  // Byte 98 is the last sample, 49 * 2, and byte 100 lies past the file's data. It reads 0 instead
  // of the -1 set above, so the buffer is silent there.
  plsndReadBuffer(big, 98, tail, 4);
  EXPECT_EQ(tail[0], 50);
  EXPECT_EQ(tail[1], 0);
  // Handle 0 is what a failed plsndCreateBuffer gives; restoring it is answered with 1.
  EXPECT_EQ(aeRestoreDSBuffer(0, 40, "audio\\r\\wav\\r.wav"), 1);
}

TEST_F(AeDsDevice, ShutdownReleasesTheDeviceOnce) {
  bank b{};
  ASSERT_EQ(aeSamp3dInitDevice(&b), 0);
  // The 3-D side opened the device, yet the 2-D shutdown releases it because the two share it. The
  // calls after it meet a closed device and must leave it so.
  aeSampleShutdown();
  EXPECT_EQ(aedsHasDevice(), 0);
  aeSamp3dShutdown();
  aeSampleShutdown();
  EXPECT_EQ(aedsHasDevice(), 0);
}

}  // namespace

namespace {
// After a failed opening every slot of the 3-D driver answers 501, except those that never look
// at the device.
TEST_F(AeDsDevice, UnavailableThreeDDriverAnswers501) {
  uint8_t zero[16] = {};
  choose(zero, nullptr);
  aeDriver* d = aeGetDriver(aeTYPE_SAMP3D);
  bank b{};
  SS s{};
  s.type = aeTYPE_SAMP3D;
  // This failed Load puts the driver into the unavailable state, so it has to come before the
  // table of calls.
  ASSERT_EQ(d->Load(&b, &s), 501);
  uint32_t u = 0;
  int32_t i = 0;
  aeDs3dBuffer blk{};
  const aeWaveFormat* f = nullptr;
  // The calls sit in the initialiser, so they run in row order while the array is built, before
  // the first comparison. Play gets a null player and the sound has no description; 501 has to
  // come back regardless.
  const struct {
    const char* slot;
    int result;
    int got;
  } rows[] = {
      {"SSDescGetSize", 0, d->SSDescGetSize(&s, &u)},
      {"SSHWGetSize", 0, d->SSHWGetSize(&s, &u)},
      {"Destroy", 0, d->Destroy(&s)},
      {"GetType", 0, d->GetType(&s, &i)},
      {"HWIsAvailable", 701, d->HWIsAvailable(&s)},
      {"GetWFMT", 1, d->GetWFMT(&s, &f)},
      {"Load", 501, d->Load(&b, &s)},
      {"Unload", 501, d->Unload(&s)},
      {"Play", 501, d->Play(nullptr, &s, 0, nullptr)},
      {"Start", 501, d->Start(&s, 0, nullptr)},
      {"Pause", 501, d->Pause(&s, 0)},
      {"Resume", 501, d->Resume(&s, 0)},
      {"Lock", 501, d->Lock(&s, 0)},
      {"SetPos", 501, d->SetPos(&s, 0, 0)},
      {"GetPos", 501, d->GetPos(&s, 0, &u)},
      {"SetVolume", 501, d->SetVolume(&s, 0, &i, 127)},
      {"SetFreq", 501, d->SetFreq(&s, 0, 22050)},
      {"SetPan", 501, d->SetPan(&s, 0, 0)},
      {"SetTrigger", 501, d->SetTrigger(&s, 0, 1)},
      {"SetType", 501, d->SetType(&s, 0)},
      {"GetStatus", 501, d->GetStatus(&s, 0, &i)},
      {"GetUseCount", 501, d->GetUseCount(&s, &i)},
      {"IncFrameUseCount", 501, d->IncFrameUseCount(&s)},
      {"GetDuration", 501, d->GetDuration(&s, &u)},
      {"Set3dParams", 501, d->Set3dParams(&s, 0, &blk, 0)},
      {"GetCaps", 501, d->GetCaps(&s, 0, &u)},
      {"CreateNew", 501, d->CreateNew(&s, 10, 1)},
      {"CopyData", 501, d->CopyData(&s, 0, &blk)},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.result) << r.slot;
}
}  // namespace
