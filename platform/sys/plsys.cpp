// System services over POSIX and the compiler's CPUID support.
#include "platform/sys/plsys.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#define PLSYS_X86 1
#endif

namespace {
std::atomic<int> g_debugQuiet{0};
std::atomic<int> g_debugTraces{1};
// Number for the next temporary file name; the atomic add gives each rewrite in this process its
// own, even when several threads rewrite the same target.
std::atomic<uint32_t> g_tempSerial{0};
}  // namespace

void plsysSetDebugOutputQuiet(int quiet) { g_debugQuiet.store(quiet != 0, std::memory_order_relaxed); }

void plsysDebugOutput(const char* text) {
  if (text && !g_debugQuiet.load(std::memory_order_relaxed)) {
    fputs(text, stderr);
    fflush(stderr);
  }
}

// Traces pass two switches: turning them off leaves other debugger output alone, while the quiet
// flag checked in plsysDebugOutput silences both.
void plsysDebugTrace(const char* text) {
  if (g_debugTraces.load(std::memory_order_relaxed)) plsysDebugOutput(text);
}

void plsysSetDebugTraces(int on) { g_debugTraces.store(on != 0, std::memory_order_relaxed); }

int plsysBreakIntoDebugger() {
  // A tracer shows up in /proc/self/status; without one a breakpoint would kill the process.
  FILE* f = fopen("/proc/self/status", "r");
  int traced = 0;
  if (f) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      if (strncmp(line, "TracerPid:", 10) == 0) {
        // The prefix is 10 characters long, and atoi skips the blank after it; a pid of 0 means no
        // tracer. If the status file cannot be opened, traced stays 0 and no signal is raised.
        traced = atoi(line + 10) != 0;
        break;
      }
    }
    fclose(f);
  }
  if (!traced) return 0;
  raise(SIGTRAP);
  return 1;
}

int plsysCpuid(uint32_t leaf, uint32_t regs[4]) {
#ifdef PLSYS_X86
  unsigned a, b, c, d;
  // The top bit picks the range to ask about: leaf 0x80000004 is checked against the highest
  // extended leaf, leaf 7 against the highest basic one. A leaf beyond the maximum gives zeroed
  // registers, since the processor may answer it with another leaf's data, yet still returns 1
  // because CPUID itself works.
  unsigned maxLeaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (maxLeaf == 0 || leaf > maxLeaf) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return maxLeaf != 0;
  }
  __cpuid(leaf, a, b, c, d);
  regs[0] = a; regs[1] = b; regs[2] = c; regs[3] = d;
  return 1;
#else
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  (void)leaf;
  return 0;
#endif
}

uint32_t plsysGetMxcsr() {
#ifdef PLSYS_X86
  return _mm_getcsr();
#else
  return 0;
#endif
}

void plsysSetMxcsr(uint32_t value) {
#ifdef PLSYS_X86
  _mm_setcsr(value);
#else
  (void)value;
#endif
}

double plsysSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint32_t plsysMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and then cut to 32, so the value wraps after about 49.7 days;
  // unsigned differences stay right across one wrap. For example, 5 s and 250000000 ns give 5250.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void plsysSleep(uint32_t ms) {
  // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns. An
  // interrupted nanosleep writes the remaining time back into ts, so the loop sleeps only the
  // rest.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Opens and locks one lock file in a folder: a positive descriptor, 0 when another process holds
// it, -1 when it cannot be made or locked. *detail gets the path, and on -1 the reason.
static int lockInFolder(const std::string& dir, const char* name, std::string* detail) {
  plsysMakeDirs(dir);
  std::string path = dir + "/" + name + ".lock";
  if (detail) *detail = path;
  // The lock belongs to the open file description, so a descriptor inherited across an exec could
  // keep it held after this process ends; O_CLOEXEC prevents that.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (detail) *detail += std::string(": ") + strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close, which may change errno; the value decides between "held elsewhere" and a
    // real failure.
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return 0;
    if (detail) *detail += std::string(": ") + strerror(err);
    return -1;
  }
  // Descriptor 0 is never handed out as a token: 0 means "held elsewhere".
  if (fd == 0) {
    // The duplicate takes the lowest free descriptor from 1 up and shares the open file
    // description, so the lock survives closing descriptor 0.
    int dup = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    fd = dup;
    if (fd < 0) return -1;
  }
  return fd;
}

int plsysLockName(const char* name, std::string* detail) {
  std::string first;
  int token = lockInFolder(plsysRuntimeDir(), name, &first);
  // Only a failure moves on to the state folder. A result of 0 is final: the name is already held,
  // and locking the second file would let two holders run side by side.
  if (token < 0) {
    // A runtime folder that cannot hold the file must not let a second copy run unchecked: every
    // copy with the same folders falls back to the same file in the state folder.
    std::string second;
    token = lockInFolder(plsysStateDir(), name, &second);
    first = token < 0 ? first + "; " + second : second;
  }
  if (detail) *detail = first;
  return token;
}

void plsysUnlockName(int token) {
  // Results of 0 and -1 hold nothing and are ignored, so whatever plsysLockName returned may be
  // passed here. The lock file itself stays on disk; its presence alone does not mean the name is
  // held.
  if (token > 0) {
    flock(token, LOCK_UN);
    close(token);
  }
}

std::string plsysUserName() {
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = getenv("USER")) return u;
  return {};
}

std::string plsysHostName() {
  char buf[256];
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  buf[sizeof buf - 1] = 0;
  return buf;
}

static std::string homeDir() {
  if (const char* h = getenv("HOME"); h && *h) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

static std::string xdgDir(const char* var, const char* fallback) {
  // A relative value is treated as unset, because it would name a different folder whenever the
  // current folder changed.
  if (const char* v = getenv(var); v && v[0] == '/') return v;
  return homeDir() + fallback;
}

std::string plsysStateDir() { return xdgDir("XDG_STATE_HOME", "/.local/state") + "/torvane"; }
std::string plsysDataOverlayDir() { return xdgDir("XDG_DATA_HOME", "/.local/share") + "/torvane"; }
std::string plsysConfigDir() { return xdgDir("XDG_CONFIG_HOME", "/.config"); }

std::string plsysRuntimeDir() {
  if (const char* v = getenv("XDG_RUNTIME_DIR"); v && v[0] == '/') return std::string(v) + "/torvane";
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  // The user id keeps the folders of different users apart in a shared temporary folder.
  return base + "/torvane-" + std::to_string(getuid());
}

int plsysMakeDirs(const std::string& path) {
  if (path.empty()) return 0;
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 steps over a leading slash: "/a/b" makes "/a", then "/a/b". Errors
    // from mkdir are ignored, since existing parents fail too; the final stat decides the result.
    size_t next = path.find('/', pos + 1);
    cur = path.substr(0, next);
    if (!cur.empty()) mkdir(cur.c_str(), 0700);
    pos = next;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string plsysResolveLinks(const std::string& path) {
  std::string cur = path;
  // A loop of links ends after as many steps as the system allows; the last name is used then.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Some links, such as those under /proc, report size 0, so 255 is assumed. The extra byte
    // exposes truncation: a completely filled buffer may hold a cut path, and the walk stops at
    // the current name.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(cur.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    link.resize(static_cast<size_t>(n));
    if (link[0] == '/') {
      cur = link;
    } else {
      size_t slash = cur.rfind('/');
      // A relative link counts from the folder holding it: "/a/b" pointing to "../c" becomes
      // "/a/../c".
      cur = slash == std::string::npos ? link : cur.substr(0, slash + 1) + link;
    }
  }
  return cur;
}

int plsysAtomicBegin(const std::string& path, PLSYSATOMICFILE* w) {
  w->fd = -1;
  w->temp.clear();
  w->target = plsysResolveLinks(path);
  size_t slash = w->target.rfind('/');
  if (slash != std::string::npos && slash > 0) plsysMakeDirs(w->target.substr(0, slash));
  // The new file keeps the old one's permission bits, so a rewrite never widens or narrows them.
  struct stat st;
  bool keepMode = stat(w->target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  char suffix[48];
  snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(getpid()), g_tempSerial.fetch_add(1));
  // The temporary file sits beside the resolved target because rename cannot cross file systems.
  // plsysRemoveStaleTemps parses this suffix, so the two must change together.
  w->temp = w->target + suffix;
  int fd = open(w->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process that had this pid.
    unlink(w->temp.c_str());
    fd = open(w->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    w->temp.clear();
    return -1;
  }
  // The mode given to open is narrowed by the umask, so the old bits are set explicitly; if that
  // fails, the rewrite is given up before any data is written.
  if (keepMode && fchmod(fd, st.st_mode & 07777) != 0) {
    int err = errno;
    close(fd);
    unlink(w->temp.c_str());
    w->temp.clear();
    errno = err;
    return -1;
  }
  w->fd = fd;
  return fd;
}

int plsysAtomicWrite(PLSYSATOMICFILE* w, const void* data, size_t size) {
  if (w->fd < 0) return 0;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(w->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write continues with the remainder, but a count of 0 is a failure, or the loop might
    // never end. The record stays open on failure, and the caller must abort it.
    if (n <= 0) return 0;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 1;
}

int plsysAtomicCommit(PLSYSATOMICFILE* w) {
  if (w->fd < 0) return 0;
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents. The close below comes first in its expression so that it runs even when
  // fsync failed.
  bool ok = fsync(w->fd) == 0;
  ok = close(w->fd) == 0 && ok;
  w->fd = -1;
  int err = 0;
  if (!ok || rename(w->temp.c_str(), w->target.c_str()) != 0) {
    err = errno;
    unlink(w->temp.c_str());
    ok = false;
  }
  w->temp.clear();
  if (!ok) errno = err;
  return ok ? 1 : 0;
}

void plsysAtomicAbort(PLSYSATOMICFILE* w) {
  // After a failed begin or a finished commit, fd is -1 and temp is empty, so this does nothing.
  if (w->fd >= 0) close(w->fd);
  if (!w->temp.empty()) unlink(w->temp.c_str());
  w->fd = -1;
  w->temp.clear();
}

int plsysRemoveStaleTemps(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name gives ".", "/a" gives "/" and "/x/a" gives "/x".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    // "<pid>" or "<pid>.<n>", digits only: anything else is not ours.
    std::string_view rest = name.substr(prefix.size());
    size_t dot = rest.find('.');
    std::string_view pidText = rest.substr(0, dot);
    // With the prefix "cfg.tmp", the name "cfg.tmp1234.7" gives pid 1234 and serial 7;
    // "cfg.tmp1234" has no serial and takes "0" to pass the same digit check.
    std::string_view serial = dot == std::string_view::npos ? std::string_view("0") : rest.substr(dot + 1);
    auto allDigits = [](std::string_view s) {
      if (s.empty() || s.size() > 10) return false;
      for (char c : s) {
        if (c < '0' || c > '9') return false;
      }
      return true;
    };
    if (!allDigits(pidText) || !allDigits(serial)) continue;
    long long pid = strtoll(std::string(pidText).c_str(), nullptr, 10);
    // A pid of 0 would make kill address the whole process group, and this process's own files may
    // belong to a rewrite still in progress on another thread.
    if (pid <= 0 || pid > INT32_MAX || pid == getpid()) continue;
    // Signal 0 only probes. Just ESRCH proves the process gone; EPERM means it runs under another
    // user, so its file is kept.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string full = dir + "/" + std::string(name);
    if (unlink(full.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

int plsysWriteFileAtomic(const std::string& path, const void* data, size_t size) {
  // A writer killed before its rename left its temporary file here: each rewrite clears those of
  // processes that no longer run, so that they never pile up.
  plsysRemoveStaleTemps(plsysResolveLinks(path));
  PLSYSATOMICFILE w;
  if (plsysAtomicBegin(path, &w) < 0) return 0;
  if (!plsysAtomicWrite(&w, data, size)) {
    // The close and unlink inside the abort may change errno, so the cause of the failed write is
    // put back for the caller.
    int err = errno;
    plsysAtomicAbort(&w);
    errno = err;
    return 0;
  }
  return plsysAtomicCommit(&w);
}
