// Small CD images for the tests that have no drive: a CUE sheet and its BIN of raw 2352-byte
// sectors, audio tracks as 16-bit stereo samples at 44100 Hz (each at a constant level of its own,
// so that the one playing is known by its level, or a tone of that amplitude), data tracks as
// zeroed raw sectors.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace cdimage {

struct Track {
  bool audio;
  uint32_t sectors;
  int16_t level;   // the audio track's sample value, both channels
  double hz = 0.0;  // not 0: a sine of this frequency and of amplitude level instead
};

constexpr uint32_t kSectorBytes = 2352;

// The CUE sheet's index of a sector: minutes, seconds and frames of 1/75 s.
inline std::string msf(uint32_t sector) {
  char out[16];
  std::snprintf(out, sizeof out, "%02u:%02u:%02u", sector / 75 / 60, sector / 75 % 60, sector % 75);
  return out;
}

// The sheet that names bin and lists the tracks one after the other.
inline std::string sheet(const std::string& bin, const std::vector<Track>& tracks) {
  std::string cue = "FILE \"" + bin + "\" BINARY\n";
  uint32_t at = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", i + 1, tracks[i].audio ? "AUDIO" : "MODE1/2352");
    cue += line;
    cue += "    INDEX 01 " + msf(at) + "\n";
    at += tracks[i].sectors;
  }
  return cue;
}

// The sectors of every track in order.
inline std::string sectors(const std::vector<Track>& tracks) {
  std::string bin;
  for (const Track& t : tracks) {
    std::string sector(kSectorBytes, '\0');
    if (t.audio) {
      const auto v = static_cast<uint16_t>(t.level);
      for (uint32_t i = 0; i < kSectorBytes; i += 2) {
        sector[i] = static_cast<char>(v & 0xFF);
        sector[i + 1] = static_cast<char>(v >> 8);
      }
    }
    if (t.audio && t.hz != 0.0) {
      const size_t frames = static_cast<size_t>(t.sectors) * (kSectorBytes / 4);
      for (size_t f = 0; f < frames; ++f) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(t.level * std::sin(6.283185307179586 * t.hz * f / 44100.0))));
        for (int c = 0; c < 2; ++c) {
          bin += static_cast<char>(v & 0xFF);
          bin += static_cast<char>(v >> 8);
        }
      }
      continue;
    }
    for (uint32_t s = 0; s < t.sectors; ++s) bin += sector;
  }
  return bin;
}

// Writes "<dir>/<name>.cue" and "<dir>/<name>.bin"; the sheet's path.
inline std::string write(const std::string& dir, const std::string& name, const std::vector<Track>& tracks) {
  std::ofstream(dir + "/" + name + ".bin", std::ios::binary) << sectors(tracks);
  std::ofstream(dir + "/" + name + ".cue", std::ios::binary) << sheet(name + ".bin", tracks);
  return dir + "/" + name + ".cue";
}

}  // namespace cdimage
