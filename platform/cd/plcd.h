// CD drives and disc images: the drives the system has, a disc's track table and its audio
// sectors (16-bit stereo at 44100 Hz, little-endian, 2352 bytes a sector), read with error
// correction. A disc image (CUE/BIN, NRG, TOC) opens as a drive. One open disc belongs to one
// thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
  PLCD_OK = 0,
  PLCD_ERR_NO_DRIVE = 1,   // nothing at that path opens as a drive or a disc image
  PLCD_ERR_NO_DISC = 2,    // the drive holds no readable disc
  PLCD_ERR_READ = 3,       // sectors outside the disc, or a read that failed
  PLCD_ERR_GONE = 4,       // the drive or image is no longer there (ejected, unplugged, deleted)
  PLCD_ERR_UNSUPPORTED = 5 // built without a CD library
};

enum : uint32_t {
  PLCD_SECTOR_BYTES = 2352,
  PLCD_SECTOR_FRAMES = 588,  // stereo sample frames in one sector
  PLCD_SECTORS_PER_SECOND = 75,
  PLCD_RATE = 44100,
};

struct PlCdTrack {
  uint32_t number;       // as the disc numbers it
  uint32_t firstSector;  // from the start of the disc's program area
  uint32_t sectors;
  int audio;             // 1 for an audio track, 0 for data
};

struct PlCd;

// 1 when drives and images can be opened at all (the CD library was there at build time).
int plcdSupported();
// Appends the system's CD drives (device paths such as "/dev/sr0"), then the disc images that the
// image drivers find in the current folder (as absolute paths), until out holds max entries.
void plcdListDrives(std::vector<std::string>* out, size_t max);
// The system's default drive, or "" when it has none.
std::string plcdDefaultDrive();
// Opens a drive or a disc image by path; null with *result set when it does not open or holds no
// disc.
PlCd* plcdOpen(const char* path, int* result);
void plcdClose(PlCd* cd);
// 1 for a disc image, 0 for a drive.
int plcdIsImage(const PlCd* cd);
// The track table in disc order.
int plcdTracks(PlCd* cd, std::vector<PlCdTrack>* out);
// Reads count audio sectors from sector first into out (count × 2352 bytes).
int plcdReadAudio(PlCd* cd, uint32_t first, uint32_t count, uint8_t* out);
