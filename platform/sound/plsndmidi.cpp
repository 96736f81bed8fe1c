// The MIDI synthesiser over FluidSynth, rendering by fluid_synth_write_s16 so that its samples go
// through the same stream engine (and device) as every other sound.
#include "platform/sound/plsndmidi.h"

#include <fluidsynth.h>

#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
fluid_settings_t* g_settings = nullptr;
fluid_synth_t* g_synth = nullptr;
fluid_player_t* g_player = nullptr;
std::vector<uint8_t> g_song;
bool g_loop = false;
// Frames rendered between two looks at the player, so that a loop starts again within this many.
constexpr uint32_t kSlice = 64;

void dropPlayer() {
  if (!g_player) return;
  fluid_player_stop(g_player);
  delete_fluid_player(g_player);
  g_player = nullptr;
  if (g_synth) fluid_synth_system_reset(g_synth);
}

void closeLocked() {
  dropPlayer();
  if (g_synth) delete_fluid_synth(g_synth);
  if (g_settings) delete_fluid_settings(g_settings);
  g_synth = nullptr;
  g_settings = nullptr;
}

// FluidSynth reports through its own log; the game's traces say what matters.
void quietLog(int, const char*, void*) {}

// A player for the song's bytes, playing it once from the beginning; false when it cannot start.
bool startPlayerLocked() {
  g_player = new_fluid_player(g_synth);
  if (!g_player || fluid_player_add_mem(g_player, g_song.data(), g_song.size()) != FLUID_OK) {
    if (g_player) delete_fluid_player(g_player);
    g_player = nullptr;
    return false;
  }
  // The player's own looping starts a song it cannot read, or one without length, again and again
  // within one render call, which never returns: looping is done here, once per end.
  fluid_player_set_loop(g_player, 1);
  if (fluid_player_play(g_player) != FLUID_OK) {
    dropPlayer();
    return false;
  }
  return true;
}

// A looping song starts again once its ticks pass its length, as the player's own looping would;
// a song that could not be read, or has no length, has nothing to loop and ends.
void loopLocked() {
  if (!g_loop || !g_player) return;
  const int total = fluid_player_get_total_ticks(g_player);
  if (total <= 0) {
    if (fluid_player_get_status(g_player) == FLUID_PLAYER_DONE) g_loop = false;
    return;
  }
  if (fluid_player_get_status(g_player) == FLUID_PLAYER_PLAYING && fluid_player_get_current_tick(g_player) < total) return;
  fluid_player_stop(g_player);
  delete_fluid_player(g_player);
  g_player = nullptr;
  startPlayerLocked();
}

}  // namespace

const char* plsndMidiDefaultFont() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

int plsndMidiOpen(const char* soundFont, uint32_t rate) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (g_synth) return PLSND_MIDI_OK;
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, quietLog, nullptr);
  g_settings = new_fluid_settings();
  if (!g_settings) return PLSND_MIDI_NO_SYNTH;
  fluid_settings_setnum(g_settings, "synth.sample-rate", static_cast<double>(rate));
  // The game renders on its own worker: no audio driver, no extra threads.
  fluid_settings_setint(g_settings, "synth.cpu-cores", 1);
  g_synth = new_fluid_synth(g_settings);
  const char* font = soundFont ? soundFont : plsndMidiDefaultFont();
  if (!g_synth || fluid_synth_sfload(g_synth, font, 1) == FLUID_FAILED) {
    closeLocked();
    return PLSND_MIDI_NO_SYNTH;
  }
  return PLSND_MIDI_OK;
}

int plsndMidiIsOpen() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_synth ? 1 : 0;
}

int plsndMidiPlay(const void* data, uint32_t bytes, int loop) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!g_synth) return PLSND_MIDI_NO_SYNTH;
  dropPlayer();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The player takes any bytes; only a file that starts as a Standard MIDI File is a song.
  if (!p || bytes < 14 || p[0] != 'M' || p[1] != 'T' || p[2] != 'h' || p[3] != 'd') return PLSND_MIDI_BAD_SONG;
  g_song.assign(p, p + bytes);
  g_loop = loop != 0;
  return startPlayerLocked() ? PLSND_MIDI_OK : PLSND_MIDI_BAD_SONG;
}

void plsndMidiStop() {
  std::lock_guard<std::mutex> lk(g_lock);
  dropPlayer();
  if (g_synth) fluid_synth_all_sounds_off(g_synth, -1);
}

int plsndMidiPlaying() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_player && fluid_player_get_status(g_player) == FLUID_PLAYER_PLAYING ? 1 : 0;
}

void plsndMidiRender(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!g_synth) {
    for (uint32_t i = 0; i < frames * 2; ++i) out[i] = 0;
    return;
  }
  for (uint32_t at = 0; at < frames; at += kSlice) {
    const uint32_t n = frames - at < kSlice ? frames - at : kSlice;
    int16_t* slice = out + static_cast<size_t>(at) * 2;
    fluid_synth_write_s16(g_synth, static_cast<int>(n), slice, 0, 2, slice, 1, 2);
    loopLocked();
  }
}

void plsndMidiClose() {
  std::lock_guard<std::mutex> lk(g_lock);
  closeLocked();
}
