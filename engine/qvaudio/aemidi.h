// The MIDI driver: state machine over a backend that loads songs, downloads their instruments
// and plays them. The FluidSynth backend renders into a stream player on the shared device; the
// null backend keeps only the states (tests install it, or their own).
#pragma once
#include <cstdint>

struct aeMidiBackend {
  // Opens the synthesiser: 0, or 601 (no synthesiser or sound font: the driver stays not ready).
  int (*Open)();
  // Makes a song of a file's bytes (the bytes stay valid until Release); null when not a song.
  void* (*LoadSong)(const void* data, uint32_t bytes);
  int (*Download)(void* song);  // the song's instruments to the synthesiser
  int (*Unload)(void* song);    // and back
  int (*Play)(void* song, int loop);
  int (*Stop)();  // stops everything that plays
  void (*Release)(void* song);
  void (*Close)();
};

// The null backend: every call succeeds and nothing sounds.
const aeMidiBackend* aeMidiNullBackend();
// Installs a backend (kept by pointer; null restores FluidSynth).
void aeMidiSetBackend(const aeMidiBackend* backend);
// The value 0..65535 of the auxiliary device for v = attenuation / 1000 + 127, linear and clamped.
uint32_t aeMidiAuxValue(int32_t v);
// 1 once a Load has made the driver ready.
int aeMidiReady();
// Test-only: forgets readiness and the backend's state, as a new process would.
void aeMidiResetForTests();
