// The settings file's keys and values: the file is read when it changed on disk and rewritten
// whole, atomically and under a lock, after every change, so a crash leaves the old file or the
// new one and two programs writing at once keep both their changes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"

namespace {

constexpr const char* kRoot = "HKEY_CURRENT_USER\\";

struct Cache {
  bool valid = false;
  std::string path;
  std::string text;       // the file's bytes as last read or written
  PLREGFILE file;
  bool exists = false;    // a plain file was read
  bool replaceable = true;  // false for a folder, FIFO or device of that name: never replaced
  bool readOnly = false;  // a plain file nobody may write: never rewritten
  bool damaged = false;   // the bytes did not read cleanly: kept as ".bad" before they are replaced
};
Cache g_cache;

// Names are written back as one line each, so control bytes are refused.
bool printable(std::string_view s) {
  for (char c : s) {
    if (static_cast<uint8_t>(c) < 0x20) return false;
  }
  return true;
}

// A key path: non-empty components, no leading '-' or trailing ']' (the file's key-line marks).
bool validKeyPath(const char* keyPath) {
  if (!keyPath || !*keyPath) return false;
  std::string_view s = keyPath;
  return printable(s) && s.front() != '\\' && s.back() != '\\' && s.back() != ']' && s.front() != '-' &&
         s.find("\\\\") == std::string_view::npos;
}

void trace(const char* format, const char* detail) {
  char line[256];
  snprintf(line, sizeof line, format, detail);
  plsysDebugOutput(line);
}

// Text that is no .reg text at all: binary bytes, or UTF-16 (whose ASCII letters come with zeros).
bool unreadableText(std::string_view text) {
  if (text.size() >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff')))
    return true;
  return text.find('\0') != std::string_view::npos;
}

// Brings the records up to date with the file, which another program may have rewritten. The file
// is read whole every time; it is parsed again only when its bytes changed. Anything but a plain
// file of that name reads as no file and is never replaced. False when the file exists but cannot
// be read: it is then never overwritten.
bool load() {
  std::string path = plregFilePath();
  std::string text;
  bool exists = false, replaceable = true, readOnly = false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      trace("settings file: cannot be read (%s), left as it is\n", strerror(errno));
      g_cache.valid = false;
      return false;
    }
  } else {
    // Opened without blocking: a FIFO put in its place after the check must not hang the program.
    int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (S_ISREG(st.st_mode) && fd < 0) {
      trace("settings file: cannot be read (%s), left as it is\n", strerror(errno));
      g_cache.valid = false;
      return false;
    }
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) {
      replaceable = false;
    } else {
      exists = true;
      readOnly = (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
      if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
      char chunk[65536];
      for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          trace("settings file: cannot be read (%s), left as it is\n", strerror(errno));
          close(fd);
          g_cache.valid = false;
          return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
      }
      close(fd);
    }
  }
  if (g_cache.valid && g_cache.path == path && g_cache.exists == exists && g_cache.replaceable == replaceable &&
      g_cache.text == text) {
    g_cache.readOnly = readOnly;
    return true;
  }
  // Said once per path: every read would say it again.
  static std::string tracedNotPlain;
  if (!replaceable && tracedNotPlain != path) {
    plsysDebugOutput("settings file: not a plain file, read as none and never replaced\n");
    tracedNotPlain = path;
  }
  g_cache.valid = true;
  g_cache.path = path;
  g_cache.text = std::move(text);
  g_cache.exists = exists;
  g_cache.replaceable = replaceable;
  g_cache.readOnly = readOnly;
  if (unreadableText(g_cache.text)) {
    plsysDebugOutput("settings file: binary or UTF-16, not .reg text: read as empty\n");
    g_cache.file.keys.clear();
    g_cache.damaged = true;
  } else {
    g_cache.damaged = plregParseText(g_cache.text, &g_cache.file) > 0;
  }
  return true;
}

// Holds the exclusive lock on "settings.reg.lock" beside the file for one read, change and
// rewrite, so that two programs never lose each other's changes. Temporary files that a killed
// writer left are removed while it is held. Readers take no lock: they see the old file or the
// new one, never a half.
struct WriteLock {
  int fd = -1;
  WriteLock() {
    std::string path = plregFilePath();
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) plsysMakeDirs(path.substr(0, slash));
    fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file the folder is unwritable and the rewrite reports it.
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd);
        fd = -1;
        return;
      }
    }
    plsysRemoveStaleTemps(plsysResolveLinks(path));
  }
  ~WriteLock() {
    if (fd >= 0) close(fd);  // closing the descriptor releases the lock
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
};

// Rewrites the whole file from the records; on failure the records are read again next time.
int save() {
  if (!g_cache.replaceable) {
    plsysDebugOutput("settings file: not a plain file, left as it is; the change is not saved\n");
    g_cache.valid = false;
    return PLREG_ACCESS;
  }
  if (g_cache.exists && g_cache.readOnly) {
    plsysDebugOutput("settings file: read-only, not rewritten; the change is not saved\n");
    g_cache.valid = false;
    return PLREG_WRITE_FAULT;
  }
  if (g_cache.exists && g_cache.damaged) {
    // The one backup holds the latest file that could not be read whole.
    std::string bad = g_cache.path + ".bad";
    if (!plsysWriteFileAtomic(bad, g_cache.text.data(), g_cache.text.size())) {
      trace("settings file: could not be read whole and could not be kept as settings.reg.bad (%s): left as it "
            "is, the change is not saved\n", strerror(errno));
      g_cache.valid = false;
      return PLREG_WRITE_FAULT;
    }
    plsysDebugOutput("settings file: could not be read whole, kept as settings.reg.bad; a fresh one is written\n");
  }
  std::string text = plregFormatText(g_cache.file);
  if (!plsysWriteFileAtomic(g_cache.path, text.data(), text.size())) {
    if (g_cache.exists) {
      trace("settings file: could not be rewritten (%s), the old one is kept\n", strerror(errno));
    } else {
      trace("settings file: could not be written (%s), there is none and the change is not saved\n",
            strerror(errno));
    }
    g_cache.valid = false;
    return PLREG_WRITE_FAULT;
  }
  g_cache.text = std::move(text);
  g_cache.exists = true;
  g_cache.damaged = false;
  return PLREG_OK;
}

std::string fullPath(const char* keyPath) { return std::string(kRoot) + keyPath; }

PLREGKEY* findKey(const std::string& full) {
  for (PLREGKEY& k : g_cache.file.keys) {
    if (plregSameName(k.path, full)) return &k;
  }
  return nullptr;
}

bool keyExists(const std::string& full) {
  for (const PLREGKEY& k : g_cache.file.keys) {
    if (plregSameName(k.path, full) || plregIsSubPath(k.path, full)) return true;
  }
  return false;
}

PLREGVALUE* findValue(PLREGKEY* key, const char* name) {
  for (PLREGVALUE& v : key->values) {
    if (plregSameName(v.name, name)) return &v;
  }
  return nullptr;
}

// Looks a key up for a value operation; creates its record when it exists only as a parent.
int keyFor(const char* keyPath, const char* valueName, PLREGKEY** out) {
  if (!validKeyPath(keyPath) || !valueName || !printable(valueName)) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  std::string full = fullPath(keyPath);
  *out = findKey(full);
  if (*out) return PLREG_OK;
  if (!keyExists(full)) return PLREG_NOT_FOUND;
  g_cache.file.keys.push_back({full, {}});
  *out = &g_cache.file.keys.back();
  return PLREG_OK;
}

}  // namespace

std::string plregFilePath() { return plsysConfigDir() + "/pelmora/settings.reg"; }

int plregCreateKey(const char* keyPath, int* created) {
  if (created) *created = 0;
  if (!validKeyPath(keyPath)) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  std::string full = fullPath(keyPath);
  if (keyExists(full)) return PLREG_OK;
  WriteLock lock;
  if (!load()) return PLREG_ACCESS;
  if (keyExists(full)) return PLREG_OK;
  g_cache.file.keys.push_back({full, {}});
  int rc = save();
  if (rc == PLREG_OK && created) *created = 1;
  return rc;
}

int plregOpenKey(const char* keyPath) {
  if (!validKeyPath(keyPath)) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  return keyExists(fullPath(keyPath)) ? PLREG_OK : PLREG_NOT_FOUND;
}

int plregQueryValue(const char* keyPath, const char* valueName, uint32_t* type, void* data, uint32_t* size) {
  if (!validKeyPath(keyPath) || !valueName) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  PLREGKEY* key = findKey(fullPath(keyPath));
  PLREGVALUE* v = key ? findValue(key, valueName) : nullptr;
  if (!v) return PLREG_NOT_FOUND;
  if (type) *type = v->type;
  auto need = static_cast<uint32_t>(v->data.size());
  if (!size) return data ? PLREG_BAD_NAME : PLREG_OK;
  if (!data || *size < need) {
    *size = need;
    return data ? PLREG_MORE_DATA : PLREG_OK;
  }
  if (need) memcpy(data, v->data.data(), need);
  *size = need;
  return PLREG_OK;
}

int plregSetValue(const char* keyPath, const char* valueName, uint32_t type, const void* data, uint32_t size) {
  if (size && !data) return PLREG_BAD_NAME;
  WriteLock lock;
  PLREGKEY* key = nullptr;
  if (int rc = keyFor(keyPath, valueName, &key); rc != PLREG_OK) return rc;
  PLREGVALUE* v = findValue(key, valueName);
  if (!v) {
    key->values.push_back({valueName, type, {}});
    v = &key->values.back();
  }
  v->type = type;
  const auto* bytes = static_cast<const uint8_t*>(data);
  v->data.assign(bytes, bytes + size);
  return save();
}

int plregDeleteValue(const char* keyPath, const char* valueName) {
  WriteLock lock;
  PLREGKEY* key = nullptr;
  if (int rc = keyFor(keyPath, valueName, &key); rc != PLREG_OK) return rc;
  size_t before = key->values.size();
  std::erase_if(key->values, [&](const PLREGVALUE& v) { return plregSameName(v.name, valueName); });
  if (key->values.size() == before) return PLREG_NOT_FOUND;
  return save();
}

int plregDeleteKey(const char* keyPath) {
  if (!validKeyPath(keyPath)) return PLREG_BAD_NAME;
  WriteLock lock;
  if (!load()) return PLREG_ACCESS;
  std::string full = fullPath(keyPath);
  if (!keyExists(full)) return PLREG_NOT_FOUND;
  for (const PLREGKEY& k : g_cache.file.keys) {
    if (plregIsSubPath(k.path, full)) return PLREG_ACCESS;
  }
  std::erase_if(g_cache.file.keys, [&](const PLREGKEY& k) { return plregSameName(k.path, full); });
  return save();
}

int plregEnumSubKeys(const char* keyPath, std::vector<std::string>* names) {
  if (!validKeyPath(keyPath) || !names) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  std::string full = fullPath(keyPath);
  if (!keyExists(full)) return PLREG_NOT_FOUND;
  names->clear();
  for (const PLREGKEY& k : g_cache.file.keys) {
    if (!plregIsSubPath(k.path, full)) continue;
    std::string_view rest = std::string_view(k.path).substr(full.size() + 1);
    std::string child(rest.substr(0, rest.find('\\')));
    bool seen = false;
    for (const std::string& n : *names) seen = seen || plregSameName(n, child);
    if (!seen) names->push_back(std::move(child));
  }
  return PLREG_OK;
}

void plregFlushCache() { g_cache = Cache{}; }
