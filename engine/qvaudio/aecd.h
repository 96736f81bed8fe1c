// The CD-audio driver. The disc is a drive or disc image named by its path in the "Preferred CD
// Device" setting (the system's default drive when nothing is stored); where no drive or no audio
// disc is found, a folder of track files stands for it: "cd\" in the data folder, or the folder
// the setting names; tracks "track01.<ext>", "track02.<ext>" ... in any format the decoder reads.
#pragma once
#include <cstdint>
#include <string>

struct SS;

enum : uint32_t { aeCD_DEVICE_ID = 1 };
// Where the open disc's tracks come from.
enum : int { aeCD_SOURCE_NONE = 0, aeCD_SOURCE_DRIVE = 1, aeCD_SOURCE_FOLDER = 2 };

// Opens the disc once: 0, or 801 when neither a drive nor a folder holds 2 tracks or more.
int InitCD();
// The file of track n in a folder of the file system ("cd\" ...), as the driver looks for it:
// "track01.wav", "track01.flac" ... ; "" when there is none. The settings tool asks the same.
std::string aeCDFolderTrackPath(const char* folder, uint32_t n);
// True when the folder holds the two tracks a disc needs at least.
bool aeCDFolderIsDisc(const char* folder);
// The start of a track on the open disc in MSF; 0 outside the table.
uint32_t aeCDTrackStart(uint32_t track);
// aeCD_SOURCE_*, and the path of the open drive or image ("" for a folder).
int aeCDSource();
const char* aeCDDrivePath();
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
