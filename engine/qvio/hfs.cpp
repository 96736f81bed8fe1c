// The plain-file layer over POSIX descriptors: lookups in the overlay and the data folder, atomic
// writes, and reads that stream workers may make beside the main thread.
#include "engine/qvio/hfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "platform/sys/plfile.h"
#include "platform/sys/plsys.h"

namespace {
// Descriptors this layer opened, so that a stale or made-up handle never reaches another file.
constexpr int kMaxDescriptors = 16384;
std::atomic<uint8_t> g_open[kMaxDescriptors];

// Writes in progress: the platform's atomic rewrite, whose temporary file replaces the target on close.
std::mutex g_pendingLock;
PLSYSATOMICFILE g_pending[64];

int fdOf(HFSHANDLE h) {
  if (h == 0 || h > static_cast<HFSHANDLE>(kMaxDescriptors)) return -1;
  int fd = static_cast<int>(h - 1);
  return g_open[fd].load(std::memory_order_acquire) ? fd : -1;
}

HFSHANDLE adopt(int fd) {
  if (fd < 0) return 0;
  if (fd >= kMaxDescriptors) {
    plfileClose(fd);
    QV_TRACE(1, "hfsOpen : descriptor %d beyond the table", fd);
    return 0;
  }
  g_open[fd].store(1, std::memory_order_release);
  return static_cast<HFSHANDLE>(fd) + 1;
}

int openRead(const std::string& path) {
  int why = PLFILE_OK;
  int fd = plfileOpenRead(path.c_str(), &why);
  // A folder of that name is no file. A FIFO or device would block the open or feed the reader
  // endless bytes: it is missing too, and said so, since someone put it there by mistake.
  if (why == PLFILE_SPECIAL) QV_TRACE(1, "hfsOpen : '%s' is not a regular file, treated as missing", path.c_str());
  return fd;
}

bool copyInto(int to, const std::string& from) {
  int src = openRead(from);
  if (src < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(src, buf, sizeof buf);
    if (n <= 0) break;
    if (write(to, buf, static_cast<size_t>(n)) != n) {
      close(src);
      return false;
    }
  }
  close(src);
  return true;
}

// Opens a write: a temporary file beside the target, filled with the old contents for appends.
// Temporary files that writers killed before their close left beside it are removed first.
int openWrite(const std::string& target, const std::string& seed, int mode) {
  plsysRemoveStaleTemps(plsysResolveLinks(target));
  PLSYSATOMICFILE w;
  int fd = plsysAtomicBegin(target, &w);
  if (fd < 0) return -1;
  if (mode & QVFS_APPEND) {
    if (!copyInto(fd, w.target) && !seed.empty()) copyInto(fd, seed);
    lseek(fd, 0, SEEK_END);
  }
  std::lock_guard<std::mutex> lock(g_pendingLock);
  for (PLSYSATOMICFILE& p : g_pending) {
    if (p.fd < 0) {
      p = std::move(w);
      return fd;
    }
  }
  plsysAtomicAbort(&w);
  QV_TRACE(1, "hfsOpen : too many files open for writing");
  return -1;
}

// The OS path of a key in the overlay and in the data folder.
std::string overlayPath(const char* key) { return qvfsOverlayFilePath(key); }
std::string dataPath(const char* key) { return qvfsDataFilePath(key); }

// Reads up to count bytes, piece by piece through readSome(fd, target, bytes, bytes read so far),
// until the end of the file; a failing read is fatal.
template <class ReadSome>
int readUpTo(HFSHANDLE h, void* buffer, int count, ReadSome readSome) {
  if (count <= 0) return 0;
  int fd = fdOf(h);
  int total = 0;
  while (total < count) {
    int64_t n = fd < 0 ? -1 : readSome(fd, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total), total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) QV_FATAL("Could not read from file: %d, error %ld", static_cast<int>(h), static_cast<long>(fd < 0 ? EBADF : errno));
    if (n == 0) break;
    total += static_cast<int>(n);
  }
  return total;
}
}  // namespace

int hfsInit() {
  std::lock_guard<std::mutex> lock(g_pendingLock);
  for (PLSYSATOMICFILE& p : g_pending) p = PLSYSATOMICFILE{};
  return 1;
}

HFSHANDLE hfsOpenFile(const char* key, int mode) {
  if (!key || !*key) return 0;
  std::string overlay = overlayPath(key);
  std::string data = dataPath(key);
  if (mode & (QVFS_WRITE | QVFS_APPEND)) {
    // Every write of the game lands in the per-user overlay: the data folder may be read-only.
    int fd = openWrite(overlay, data, (mode & QVFS_APPEND) ? QVFS_APPEND : QVFS_WRITE);
    if (fd < 0) QV_TRACE(7, "Could not find '%s', returning INVALID_HANDLE", key);
    return adopt(fd);
  }
  int fd = openRead(overlay);
  if (fd < 0) {
    QV_TRACE(7, " Could not find '%s', trying '%s'", overlay.c_str(), data.c_str());
    fd = openRead(data);
  }
  if (fd < 0) {
    QV_TRACE(7, "Could not find '%s', returning INVALID_HANDLE", key);
    return 0;
  }
  return adopt(fd);
}

HFSHANDLE hfsOpenOverlay(const char* key) { return key && *key ? adopt(openRead(overlayPath(key))) : 0; }

HFSHANDLE hfsOpenData(const char* key) { return key && *key ? adopt(openRead(dataPath(key))) : 0; }

HFSHANDLE hfsOpen(const char* key, int mode) {
  QV_TRACE(10, "hfsOpen : %s ", key ? key : "");
  HFSHANDLE h = hfsOpenFile(key, mode);
  QV_TRACE(10, "%d\n", static_cast<int>(h));
  return h;
}

HFSHANDLE hfsOpenPath(const char* path, int mode) {
  if (!path || !*path) return 0;
  if (mode & (QVFS_WRITE | QVFS_APPEND)) return adopt(openWrite(path, "", (mode & QVFS_APPEND) ? QVFS_APPEND : QVFS_WRITE));
  return adopt(openRead(path));
}

int hfsClose(HFSHANDLE h) {
  QV_TRACE(10, "hfsClose : %d\n", static_cast<int>(h));
  int fd = fdOf(h);
  if (fd < 0) return 0;
  g_open[fd].store(0, std::memory_order_release);
  PLSYSATOMICFILE w;
  {
    std::lock_guard<std::mutex> lock(g_pendingLock);
    for (PLSYSATOMICFILE& p : g_pending) {
      if (p.fd == fd) {
        w = std::move(p);
        p = PLSYSATOMICFILE{};
        break;
      }
    }
  }
  if (w.fd >= 0) {
    // Flushed before the rename, so that a crash leaves either the old file or the whole new one.
    // A write that never reached its file is the caller's to report: it must not pass for saved.
    if (plsysAtomicCommit(&w)) return 1;
    QV_TRACE(1, "hfsClose : could not replace '%s', error %d", w.target.c_str(), errno);
    return 0;
  }
  plfileClose(fd);
  return 1;
}

int hfsRead(HFSHANDLE h, void* buffer, int count) {
  QV_TRACE(10, "hfsRead : %d\n", static_cast<int>(h));
  return readUpTo(h, buffer, count, [](int fd, char* to, size_t n, int) { return plfileRead(fd, to, n); });
}

int hfsReadBlock(void* buffer, int count, HFSHANDLE h) { return hfsRead(h, buffer, count); }

int hfsReadAt(HFSHANDLE h, void* buffer, int count, int64_t offset) {
  if (offset < 0) return 0;
  return readUpTo(h, buffer, count, [offset](int fd, char* to, size_t n, int done) { return plfileReadAt(fd, to, n, offset + done); });
}

int hfsWrite(HFSHANDLE h, const void* buffer, int count) {
  QV_TRACE(10, "hfsWrite : %d\n", static_cast<int>(h));
  if (count <= 0) return 0;
  int fd = fdOf(h);
  int total = 0;
  while (total < count) {
    int64_t n = fd < 0 ? -1 : plfileWrite(fd, static_cast<const char*>(buffer) + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) QV_FATAL("Could not write to file: %d, error %ld", static_cast<int>(h), static_cast<long>(fd < 0 ? EBADF : errno));
    total += static_cast<int>(n);
  }
  return total;
}

int hfsSeek(HFSHANDLE h, int offset, int origin) {
  QV_TRACE(10, "hfsSeek : %d\n", static_cast<int>(h));
  if (origin < 0 || origin > 2) QV_FATAL("hfsSeek : invalid parameter origin\n");
  int fd = fdOf(h);
  int64_t pos = fd < 0 ? -1 : plfileSeek(fd, offset, origin);
  if (pos < 0 || pos > INT_MAX)
    QV_FATAL("hfsSeek : Could not set file pointer: %d, error %ld", static_cast<int>(h), static_cast<long>(fd < 0 ? EBADF : errno));
  return static_cast<int>(pos);
}

int64_t hfsSizeOf(HFSHANDLE h) {
  int fd = fdOf(h);
  return fd < 0 ? -1 : plfileSize(fd);
}

void* hfsLoad(const char* key, int extra) {
  if (extra < 0) return nullptr;
  HFSHANDLE h = hfsOpenFile(key, QVFS_READ);
  return h ? hfsLoadHandle(h, extra, key) : nullptr;
}

void* hfsLoadHandle(HFSHANDLE h, int extra, const char* key) {
  if (extra < 0) {
    hfsClose(h);
    return nullptr;
  }
  int64_t size = hfsSizeOf(h);
  if (size < 0 || size > INT_MAX - 64 || size + extra > UINT32_MAX - 64)
    QV_FATAL("Could not read file: %s, error %ld", key, static_cast<long>(EFBIG));
  auto* block = static_cast<char*>(GetMem(static_cast<uint32_t>(size + extra)));
  int got = hfsRead(h, block, static_cast<int>(size));
  hfsClose(h);
  if (got != size) QV_FATAL("Unexpected EOF in file %s", key);
  memset(block + size, 0, static_cast<size_t>(extra));
  return block;
}

int hfsFileSize(const char* key) {
  HFSHANDLE h = hfsOpenFile(key, QVFS_READ);
  if (!h) return -1;
  int64_t size = hfsSizeOf(h);
  hfsClose(h);
  if (size < 0 || size > INT_MAX) QV_FATAL("Could not read file: %s, error %ld", key, static_cast<long>(EFBIG));
  return static_cast<int>(size);
}
