// The MIDI driver: its states over a recording backend (play twice, the state kept after the
// music, Stop, the instruments downloaded again before a Play after Stop, not ready), the
// auxiliary value, and FluidSynth rendering a song on the loopback device.
#include <string>
#include <vector>

#include "engine/qvaudio/aemidi.h"
#include "tests/qvaudio_music/music_fixture.h"
#include "tools/sampledata/sdmusic.h"

namespace {
using musictest::MusicTest;

// Backend calls in the order they were made. Tests compare the whole vector, so an additional,
// missing or reordered call fails them.
std::vector<std::string> g_calls;
int g_openResult = 0;
// Entries are positional and must follow the member order of aeMidiBackend. The load entry returns
// the data's own address as the handle.
const aeMidiBackend kRecording{
    [] { g_calls.push_back("open"); return g_openResult; },
    [](const void* data, uint32_t) -> void* { g_calls.push_back("load"); return const_cast<void*>(data); },
    [](void*) { g_calls.push_back("download"); return 0; },
    [](void*) { g_calls.push_back("unload"); return 0; },
    [](void*, int loop) { g_calls.push_back(loop ? "play loop" : "play"); return 0; },
    [] { g_calls.push_back("stop"); return 0; },
    [](void*) { g_calls.push_back("release"); },
    [] { g_calls.push_back("close"); },
};

struct AeMidi : MusicTest {
  bankset* set = nullptr;
  aeDriver* d = nullptr;
  SS* s = nullptr;
  void SetUp() override {
    MusicTest::SetUp();
    aeMidiResetForTests();
    g_calls.clear();
    g_openResult = 0;
  }
  void TearDown() override {
    if (set) aeFreeBankset(set);
    aeMidiResetForTests();
    aeMidiSetBackend(nullptr);
    MusicTest::TearDown();
  }
  // The backend has to be set first: loading the bank already opens it, loads the tune and
  // downloads its instruments.
  void midiPlayer(const aeMidiBackend* backend, int inst = 1) {
    aeMidiSetBackend(backend);
    player("p", {{"tune", aeTYPE_MIDI, inst, ""}});
    write("p/mid/tune.mid", sdMidiSong());
    ASSERT_EQ(load("p", &set), 0);
    s = sound(set, 1);
    d = aeGetDriver(aeTYPE_MIDI);
  }
  // Starts from -1 so that a GetStatus that writes nothing is not mistaken for the stopped state
  // 0.
  int32_t status() {
    int32_t st = -1;
    EXPECT_EQ(d->GetStatus(s, 0, &st), 0);
    return st;
  }
};

TEST_F(AeMidi, StatesFollowPlayAndStopAndStopsDownloadAgain) {
  midiPlayer(&kRecording, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open", "load", "download"}));
  EXPECT_EQ(d->HWIsAvailable(s), 0);
  EXPECT_EQ(status(), 0);
  g_calls.clear();
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(status(), 3);
  // A second Play while playing does nothing; the state outlives the music.
  ASSERT_EQ(d->Play(nullptr, s, 1, nullptr), 0);
  EXPECT_EQ(status(), 3);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(d->Stop(s, 0), 0);
  ASSERT_EQ(d->SetTrigger(s, 1, 1), 0);
  ASSERT_EQ(d->Play(nullptr, s, 1, nullptr), 0);
  EXPECT_EQ(status(), 4);
  // The second Play and the second Stop add no call; unload and download fall between the stop and
  // the next play. The trigger makes that Play a looped one, hence its status 4 instead of 3.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"play", "stop", "unload", "download", "play loop"}));
  g_calls.clear();
  ASSERT_EQ(d->Destroy(s), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop", "unload", "release"}));
  // No auxiliary device: the volume is left as it was.
  int32_t v = -2500;
  ASSERT_EQ(d->SetVolume(s, 0, &v, 127), 0);
  EXPECT_EQ(v, -2500);
}

TEST_F(AeMidi, WithoutASynthesiserTheDriverIsNotReady) {
  // Set before midiPlayer, since open runs during the load; the load itself still returns 0.
  g_openResult = 601;
  midiPlayer(&kRecording);
  EXPECT_EQ(aeMidiReady(), 0);
  EXPECT_EQ(d->HWIsAvailable(s), 400);
  EXPECT_EQ(d->Play(nullptr, s, 0, nullptr), 601);
  int32_t st = 0;
  EXPECT_EQ(d->GetStatus(s, 0, &st), 601);
  EXPECT_EQ(d->Stop(s, 0), 601);
}

// One step is 65535 / 127, about 516.02, so 1 gives 516. 117 comes to 60374.76 and expects 60375,
// which tells rounding to the nearest from cutting off. Inputs outside 0 to 127 clamp to the ends.
TEST(AeMidiAux, VolumesMapLinearlyOntoSixteenBits) {
  const struct {
    int32_t v;
    uint32_t value;
  } cases[] = {{-5, 0}, {0, 0}, {1, 516}, {117, 60375}, {127, 65535}, {300, 65535}};
  for (const auto& c : cases) EXPECT_EQ(aeMidiAuxValue(c.v), c.value) << c.v;
}

TEST_F(AeMidi, FluidSynthRendersTheSongOnTheSharedDevice) {
  midiPlayer(nullptr);
  ASSERT_EQ(aeMidiReady(), 1) << "the General MIDI sound font is missing";
  EXPECT_LT(renderLevel(dstest::kRate / 4), 1e-6);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_GT(renderLevel(dstest::kRate * 2), 0.005);
  ASSERT_EQ(d->Stop(s, 0), 0);
  // This quarter second is rendered and dropped so that notes still dying away after Stop do not
  // count in the level measured next.
  renderLevel(dstest::kRate / 4);
  EXPECT_LT(renderLevel(dstest::kRate / 4), 1e-6);
}

}  // namespace
