// The sample data's last step: packs every generated file into "torvane.xfs" with our archiver
// and removes the loose copies, so that the game reads its data from the archive.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/sampledata/sampledata.h"
#include "tools/xfsar/xfsar.h"

namespace fs = std::filesystem;

int sdPackArchive(const std::string& outDir) {
  std::vector<XfsarMember> members;
  std::string error;
  if (!xfsarCollectFolder(outDir, {"torvane.xfs"}, &members, &error)) {
    fprintf(stderr, "torvane-sampledata: pack: %s\n", error.c_str());
    return 1;
  }
  // Each member is compressed where that makes it smaller, else stored. The disc's FLAC tracks
  // are stored: they are read piecewise while they play, which only a stored member allows
  // without unpacking it whole, and they are compressed already.
  for (XfsarMember& m : members) {
    const bool flac = m.name.size() > 5 && m.name.compare(m.name.size() - 5, 5, ".flac") == 0;
    m.method = flac ? XFSAR_STORE : XFSAR_AUTO;
  }
  if (!xfsarPack(outDir + "/torvane.xfs", members, {}, &error)) {
    fprintf(stderr, "torvane-sampledata: pack: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  for (const XfsarMember& m : members) {
    std::string rel = m.name;
    for (char& c : rel) {
      if (c == '\\') c = '/';
    }
    fs::remove(fs::path(outDir) / rel, ec);
  }
  // Folders left empty by the packing go too.
  std::vector<fs::path> dirs;
  for (const auto& e : fs::recursive_directory_iterator(outDir, ec)) {
    if (e.is_directory()) dirs.push_back(e.path());
  }
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
  }
  printf("torvane-sampledata: %zu files packed into torvane.xfs\n", members.size());
  return 0;
}
