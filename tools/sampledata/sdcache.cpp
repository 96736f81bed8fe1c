// A store of sets already made, for test runs: dozens of test programs each make the same sample
// set from the same sources with the same builder, which under the sanitizers costs them seconds
// to a minute each. With TORVANE_SAMPLE_CACHE naming a folder, the first of them makes the set and
// keeps a copy there under a key of the builder and every source file's name and bytes; the others
// wait for it and copy the archive. Without the variable nothing changes.
#include "tools/sampledata/sdcache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeep = 4;  // sets kept; older ones go when a new one is stored

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void add(const std::string& s) {
    add(s.data(), s.size());
    add("\0", 1);
  }
};

// The builder itself (its size and time: a rebuilt builder makes a new key) and the sources.
bool keyOf(const std::string& src, std::string* key) {
  Fnv f;
  struct stat self{};
  if (stat("/proc/self/exe", &self) != 0) return false;
  f.add(&self.st_size, sizeof self.st_size);
  f.add(&self.st_mtim.tv_sec, sizeof self.st_mtim.tv_sec);
  f.add(&self.st_mtim.tv_nsec, sizeof self.st_mtim.tv_nsec);
  std::error_code ec;
  std::vector<std::string> files;
  if (fs::is_directory(src, ec)) {
    for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), src, ec).generic_string());
    }
    if (ec) return false;
  }
  std::sort(files.begin(), files.end());
  for (const std::string& rel : files) {
    std::ifstream in(fs::path(src) / rel, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    f.add(rel);
    f.add(bytes);
  }
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(f.h));
  *key = hex;
  return true;
}

bool copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path part = to.string() + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(part, to, ec);
  if (ec) fs::remove(part, ec);
  return !ec;
}

void pruneOld(const fs::path& dir) {
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> sets;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".xfs") sets.emplace_back(fs::last_write_time(e.path(), ec), e.path());
  }
  if (sets.size() <= kKeep) return;
  std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeep; i < sets.size(); ++i) fs::remove(sets[i].second, ec);
}

}  // namespace

int sdCachedBuild(const std::string& src, const std::string& out, const std::function<int()>& build) {
  const char* dirEnv = std::getenv("TORVANE_SAMPLE_CACHE");
  std::error_code ec;
  std::string key;
  // Only a set made into an empty folder is the same set every time.
  const bool emptyOut = !fs::exists(out, ec) || fs::is_empty(out, ec);
  if (!dirEnv || !*dirEnv || !emptyOut || !keyOf(src, &key)) return build();
  const fs::path dir = dirEnv;
  fs::create_directories(dir, ec);
  const fs::path stored = dir / (key + ".xfs");
  const fs::path archive = fs::path(out) / "torvane.xfs";
  const std::string lockPath = (dir / (key + ".lock")).string();
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return build();
  // One maker per key; the others wait here and then find the set stored.
  int locked = flock(lock, LOCK_EX);
  while (locked != 0 && errno == EINTR) locked = flock(lock, LOCK_EX);
  if (locked != 0) {
    close(lock);
    return build();
  }
  int r = 0;
  fs::create_directories(out, ec);
  if (fs::exists(stored, ec) && copyFile(stored, archive)) {
    printf("torvane-sampledata: the set of these sources, from %s\n", stored.c_str());
  } else {
    r = build();
    if (r == 0 && copyFile(archive, stored)) pruneOld(dir);
  }
  flock(lock, LOCK_UN);
  close(lock);
  return r;
}
