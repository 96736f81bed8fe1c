// The MIDI synthesiser: General MIDI songs rendered to 16-bit stereo samples with a sound font.
// One synthesiser per process; its calls are locked, so that a stream worker renders while the
// main thread starts and stops songs.
#pragma once
#include <cstdint>

enum : int {
  PLSND_MIDI_OK = 0,
  PLSND_MIDI_NO_SYNTH = 1,  // the synthesiser or its sound font cannot be opened
  PLSND_MIDI_BAD_SONG = 2,  // not a Standard MIDI File
};

// The General MIDI font of the system's sound-font package.
const char* plsndMidiDefaultFont();
// Opens the synthesiser at rate with the font (null: the default); PLSND_MIDI_OK or NO_SYNTH.
int plsndMidiOpen(const char* soundFont, uint32_t rate);
// 1 while the synthesiser is open.
int plsndMidiIsOpen();
// Starts a song from its file's bytes (copied), from the beginning, looping for ever when loop;
// any song playing before is stopped. PLSND_MIDI_OK or BAD_SONG.
int plsndMidiPlay(const void* data, uint32_t bytes, int loop);
// Stops the song and silences every note.
void plsndMidiStop();
// 1 while a song plays (it has not reached its end).
int plsndMidiPlaying();
// Renders frames of interleaved 16-bit stereo (silence when no song plays).
void plsndMidiRender(int16_t* out, uint32_t frames);
// Closes the synthesiser.
void plsndMidiClose();
