// The settings file's keys and values: the file is read when it changed on disk and rewritten
// whole, atomically, after every change, so a crash leaves the old file or the new one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"

namespace {

constexpr const char* kRoot = "HKEY_CURRENT_USER\\";
constexpr size_t kMaxFileSize = 16u << 20;

struct Cache {
  bool valid = false;
  std::string path;
  std::string text;  // the file's bytes as last read or written
  PLREGFILE file;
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

// Brings the records up to date with the file, which another program may have rewritten. The file
// is small and read whole every time; it is parsed again only when its bytes changed. False when
// the file exists but cannot be read: it is then never overwritten.
bool load() {
  std::string path = plregFilePath();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd < 0) {
    if (errno != ENOENT) {
      plsysDebugOutput("settings file: cannot be read, left as it is\n");
      g_cache.valid = false;
      return false;
    }
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      plsysDebugOutput("settings file: not a plain file, left as it is\n");
      g_cache.valid = false;
      return false;
    }
    char chunk[16384];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
      if (text.size() > kMaxFileSize) {
        plsysDebugOutput("settings file: larger than 16 MB, only its start is read\n");
        text.resize(kMaxFileSize);
        break;
      }
    }
    close(fd);
  }
  if (g_cache.valid && g_cache.path == path && g_cache.text == text) return true;
  g_cache.valid = true;
  g_cache.path = path;
  g_cache.text = std::move(text);
  plregParseText(g_cache.text, &g_cache.file);
  return true;
}

// Rewrites the whole file from the records; on failure the records are read again next time.
int save() {
  std::string text = plregFormatText(g_cache.file);
  if (!plsysWriteFileAtomic(g_cache.path, text.data(), text.size())) {
    plsysDebugOutput("settings file: could not be rewritten, the old one is kept\n");
    g_cache.valid = false;
    return PLREG_WRITE_FAULT;
  }
  g_cache.text = std::move(text);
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
  PLREGKEY* key = nullptr;
  if (int rc = keyFor(keyPath, valueName, &key); rc != PLREG_OK) return rc;
  size_t before = key->values.size();
  std::erase_if(key->values, [&](const PLREGVALUE& v) { return plregSameName(v.name, valueName); });
  if (key->values.size() == before) return PLREG_NOT_FOUND;
  return save();
}

int plregDeleteKey(const char* keyPath) {
  if (!validKeyPath(keyPath)) return PLREG_BAD_NAME;
  if (!load()) return PLREG_ACCESS;
  std::string full = fullPath(keyPath);
  if (!keyExists(full)) return PLREG_NOT_FOUND;
  for (const PLREGKEY& k : g_cache.file.keys) {
    if (plregIsSubPath(k.path, full)) return PLREG_ACCESS;
  }
  std::erase_if(g_cache.file.keys, [&](const PLREGKEY& k) { return plregSameName(k.path, full); });
  return save();
}

void plregFlushCache() { g_cache = Cache{}; }
