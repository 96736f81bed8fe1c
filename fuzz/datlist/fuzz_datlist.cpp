// Fuzz target: a datlist.txt and the archive images it names, written into a data folder of their
// own, pushed through the file system, then every probe name read back every way.
//
// The input is cut at each "|@@|" into the files below, in this order; a missing piece is a missing
// file. The list names archives by these file names (the seeds show how).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/xfs.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kSeparator = "|@@|";
// datlist.txt, a new-style archive, an old-style archive and its index, and a second file.
const char* const kFiles[] = {"datlist.txt", "a.xfs", "b.dat", "b.ndx", "a2.xfs"};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
// Names the seeds' archives hold, and two that none does.
const char* const kProbes[] = {"m.txt", "s.txt", "o.txt", "x", "sub\\deep.bin", "datlist.txt", "none.txt"};
// The list stays below the parser's line limit, past which a line is a fatal report by design.
constexpr size_t kMaxList = 8000;

std::string g_root, g_data;

void removeRoot() {
  std::error_code ec;
  if (!g_root.empty()) fs::remove_all(g_root, ec);
}

bool writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  // A new file each time: truncating one in place makes some file systems flush it to disk on close.
  unlink(path.c_str());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || fwrite(bytes, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// Reads a name every way the file system offers: size, shared load, whole open with seeks, stream.
void probe(const char* name) {
  qvfsFileSize(name);
  if (void* block = qvfsLoad(name, 1)) qvfsUnloadAddr(block);
  uint8_t buffer[512];
  if (FSHANDLE h = qvfsOpen(name, QVFS_READ)) {
    while (qvfsRead(h, buffer, sizeof buffer) > 0) {
    }
    // Seeks stay inside the file: a plain file's seek before its start is a fatal report by design.
    int end = qvfsSeek(h, 0, 2);
    if (end > 0) qvfsSeek(h, end / 2, 0);
    qvfsRead(h, buffer, 4);
    qvfsClose(h);
  }
  if (FSHANDLE h = qvfsStreamOpen(name, QVFS_READ)) {
    while (qvfsStreamRead(h, buffer, sizeof buffer) > 0) {
    }
    int end = qvfsStreamSeek(h, 0, 2);
    if (end > 0) qvfsStreamSeek(h, end / 2, 0);
    qvfsStreamRead(h, buffer, 4);
    qvfsStreamClose(h);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing is printed: a trace per failed push would drown the fuzzer's own output.
  qvSetTraceLevel(-1);
  char root[] = "/tmp/fuzz_datlist_XXXXXX";
  if (!mkdtemp(root)) {
    perror("fuzz_datlist: mkdtemp");
    abort();
  }
  g_root = root;
  g_data = g_root + "/data";
  fs::create_directories(g_data);
  // The per-user folders stay inside the temporary folder too.
  setenv("QENAPPDATA", g_data.c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root + "/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (g_root + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  atexit(&removeRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t i = 0; i < kFileCount; ++i) {
    std::string path = g_data + "/" + kFiles[i];
    if (start > input.size()) {
      unlink(path.c_str());
      continue;
    }
    size_t end = input.find(kSeparator, start);
    if (end == std::string_view::npos) end = input.size();
    size_t length = end - start;
    if (i == 0 && length > kMaxList) length = kMaxList;
    if (!writeFile(path, data + start, length)) abort();
    start = end + kSeparator.size();
  }
  qvfsInit("");
  qvfsPushDatFileList("datlist.txt");
  for (const char* name : kProbes) probe(name);
  qvfsShutdown();
  return 0;
}
