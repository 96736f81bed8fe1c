// System services over POSIX and the compiler's CPUID support.
#include "platform/sys/plsys.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#define PLSYS_X86 1
#endif

void plsysDebugOutput(const char* text) {
  if (text) {
    fputs(text, stderr);
    fflush(stderr);
  }
}

int plsysBreakIntoDebugger() {
  // A tracer shows up in /proc/self/status; without one a breakpoint would kill the process.
  FILE* f = fopen("/proc/self/status", "r");
  int traced = 0;
  if (f) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      if (strncmp(line, "TracerPid:", 10) == 0) {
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

void plsysUnmaskFpuExceptions(uint32_t bits) {
#ifdef PLSYS_X86
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>(cw & ~(bits & 0x3Fu));
  __asm__ volatile("fldcw %0" : : "m"(cw));
#else
  (void)bits;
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
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void plsysSleep(uint32_t ms) {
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
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (detail) *detail += std::string(": ") + strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return 0;
    if (detail) *detail += std::string(": ") + strerror(err);
    return -1;
  }
  // Descriptor 0 is never handed out as a token: 0 means "held elsewhere".
  if (fd == 0) {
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
  return base + "/torvane-" + std::to_string(getuid());
}

int plsysMakeDirs(const std::string& path) {
  if (path.empty()) return 0;
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    size_t next = path.find('/', pos + 1);
    cur = path.substr(0, next);
    if (!cur.empty()) mkdir(cur.c_str(), 0700);
    pos = next;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int plsysWriteFileAtomic(const std::string& path, const void* data, size_t size) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) plsysMakeDirs(path.substr(0, slash));
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      unlink(tmp.c_str());
      return 0;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  return 1;
}
