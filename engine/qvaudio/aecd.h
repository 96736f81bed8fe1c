// The CD-audio driver over a folder of track files that stands for the disc: "cd\" in the data
// folder, or the folder named by the "Preferred CD Device" setting; tracks "track01.<ext>",
// "track02.<ext>" ... in any format the decoder reads.
#pragma once
#include <cstdint>

struct SS;

enum : uint32_t { aeCD_DEVICE_ID = 1 };

// Opens the disc once: 0, or 801 when there is no folder or it holds fewer than 2 tracks.
int InitCD();
// The track lengths of the open disc in MSF (minutes in the low byte, then seconds, then frames
// of 1/75 s); 0 outside 1..count.
uint32_t aeCDTrackLength(uint32_t track);
uint32_t aeCDTrackCount();
// The track an instance of a CD sound plays (0 without one).
uint32_t aeCDInstanceTrack(SS* ss, int32_t instance);
// The attenuation the "CD" mixer line gives the drive's stream.
int32_t aeCDLineGain();
// Test-only: closes the disc and forgets every track and the track numbering.
void aeCDResetForTests();
