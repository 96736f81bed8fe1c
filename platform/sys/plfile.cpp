// Plain files over POSIX descriptors.
#include "platform/sys/plfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace {
int kindOf(mode_t mode) {
  if (S_ISREG(mode)) return PLFILE_OK;
  return S_ISDIR(mode) ? PLFILE_FOLDER : PLFILE_SPECIAL;
}
}  // namespace

int plfileOpenRead(const char* path, int* why) {
  int dummy;
  if (!why) why = &dummy;
  *why = PLFILE_MISSING;
  if (!path || !*path) return -1;
  // Opening a FIFO for reading waits for a writer, and opening a device may act on it: look
  // first, and open without blocking in case the name is swapped between the look and the open.
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  if ((*why = kindOf(st.st_mode)) != PLFILE_OK) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *why = PLFILE_MISSING;
    return -1;
  }
  if (fstat(fd, &st) != 0 || (*why = kindOf(st.st_mode)) != PLFILE_OK) {
    if (*why == PLFILE_OK) *why = PLFILE_MISSING;
    close(fd);
    return -1;
  }
  // A regular file never blocks anyway; reads keep their ordinary meaning.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int64_t plfileRead(int fd, void* buffer, size_t count) {
  ssize_t n;
  do n = read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t plfileReadAt(int fd, void* buffer, size_t count, int64_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t n;
  do n = pread(fd, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t plfileWrite(int fd, const void* buffer, size_t count) {
  ssize_t n;
  do n = write(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t plfileSeek(int fd, int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) {
    errno = EINVAL;
    return -1;
  }
  return lseek(fd, static_cast<off_t>(offset), whence);
}

int64_t plfileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int plfileClose(int fd) { return fd >= 0 && close(fd) == 0; }

int plfileExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

std::string plfileCurrentFolder() {
  // Grown until the path fits, so that a deep folder is not cut.
  std::vector<char> buf(512);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}
