// The MIDI synthesiser over the system's General MIDI sound font: a looping song starts again at
// its end, and a looping song that cannot be read or has no length ends instead of looping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sound/plsndmidi.h"

namespace {
constexpr uint32_t kMidiRate = 44100;

// A Standard MIDI File of one track at 96 ticks a quarter: the given events, then its end.
std::string song(const std::string& events) {
  std::string track = events + std::string("\x00\xFF\x2F\x00", 4);
  std::string s("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
  s += "MTrk";
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((track.size() >> shift) & 0xFF);
  return s + track;
}

// The mean absolute level of frames rendered now.
double level(uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  plsndMidiRender(out.data(), frames);
  double sum = 0;
  for (int16_t v : out) sum += std::fabs(v / 32768.0);
  return sum / static_cast<double>(out.size());
}

class PlsndMidi : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plsndMidiOpen(nullptr, kMidiRate), PLSND_MIDI_OK) << "the General MIDI sound font is missing";
  }
  void TearDown() override { plsndMidiClose(); }
  int play(const std::string& bytes, int loop) {
    return plsndMidiPlay(bytes.data(), static_cast<uint32_t>(bytes.size()), loop);
  }
};

TEST_F(PlsndMidi, ALoopingSongStartsAgainAtItsEnd) {
  // Middle C held for a quarter (half a second at the default tempo).
  const std::string tune = song(std::string("\x00\x90\x3C\x64\x60\x80\x3C\x00", 8));
  for (int loop : {0, 1}) {
    SCOPED_TRACE(loop);
    ASSERT_EQ(play(tune, loop), PLSND_MIDI_OK);
    EXPECT_GT(level(kMidiRate / 4), 0.001);
    // The synthesiser ends a song a little after its last note has died away.
    level(kMidiRate * 5);
    EXPECT_EQ(plsndMidiPlaying(), loop);
    if (loop) {
      EXPECT_GT(level(kMidiRate / 4), 0.001);
    }
    plsndMidiStop();
  }
}

TEST_F(PlsndMidi, ALoopingSongWithNothingToPlayEnds) {
  // A header naming tracks the file does not hold, and a track of nothing but its end: looped by
  // the player itself, either would start again for ever within one render.
  const std::string unreadable("MThd\x00\x00\x00\x06\x60\x00\x91\x24\x64\x00\x99\x24\x6e\x00", 18);
  for (const std::string& bytes : {unreadable, song("")}) {
    SCOPED_TRACE(bytes.size());
    if (play(bytes, 1) != PLSND_MIDI_OK) continue;
    EXPECT_LT(level(kMidiRate * 5), 1e-4);  // silence, but for the output's dither
    EXPECT_EQ(plsndMidiPlaying(), 0);
    plsndMidiStop();
  }
}

}  // namespace
