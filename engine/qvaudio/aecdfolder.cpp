// The folder of track files that stands for a disc: how its tracks are named and found through
// the file system (loose files, the overlay and the archives alike).
#include <cstdio>

#include "engine/qvaudio/aecd.h"
#include "engine/qvio/qvfs.h"

namespace {
const char* const kExtensions[] = {"wav", "flac", "ogg", "mp3", "wma", "opus"};
}

std::string aeCDFolderTrackPath(const char* folder, uint32_t n) {
  for (const char* ext : kExtensions) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02u.%s", n, ext);
    const std::string path = std::string(folder ? folder : "") + name;
    if (qvfsFileSize(path.c_str()) >= 0) return path;
  }
  return {};
}

bool aeCDFolderIsDisc(const char* folder) {
  return !aeCDFolderTrackPath(folder, 1).empty() && !aeCDFolderTrackPath(folder, 2).empty();
}
