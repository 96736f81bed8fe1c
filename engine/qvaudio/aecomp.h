// The compressed-music driver: each instance decodes its file on a stream player's worker; the
// end of the file posts the player's event (WM_USER + 200) with the instance's token, and
// EventHandler then releases the instance's decoder on the main thread. A later Play rebuilds it.
#pragma once
#include <cstdint>

struct SS;

// 1 while the instance has a decoder (built by Load or Play, released by its end).
int aeCompHasDecoder(SS* ss, int32_t instance);
// 1 while the instance's worker plays.
int aeCompPlaying(SS* ss, int32_t instance);
// Test-only: forgets that the driver could not start.
void aeCompResetForTests();
