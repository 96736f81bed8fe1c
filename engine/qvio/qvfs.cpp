// The engine file system: canonical names, handle dispatch between plain files and archive
// members, shared loads through the file-name table, the data folder and the virtual current folder.
#include "engine/qvio/qvfs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/fdb.h"
#include "engine/qvio/hfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xfs.h"
#include "platform/sys/plfile.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {
constexpr uint32_t kPlainBit = 0x40000000u;
const char* const kEngineKey = "Software\\Pelmora\\Quenda";

std::string g_appDataVar = "QENAPPDATA";
std::string g_cacheFolder;  // the resolved data folder (operating-system form, no trailing "/")
std::string g_cacheVar;     // the variable it was resolved for
bool g_fallback = false;
int g_rootMode = 1;  // 1 application data folder, 0 local folder
std::string g_root;  // as given to qvfsSetDataDir: an operating-system path keeps its case
std::string g_sub;   // as given to qvfsSetDataDir, lower-cased
std::string g_current;      // the virtual current folder below the data root: "" or "a\b\"
bool g_fdbOn = false;
bool g_xfsOn = false;
std::string g_logName;

std::string lowerAscii(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string osForm(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string stripTrailing(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Joins components under a base, resolving "." and ".."; false when ".." climbs above the base.
bool resolveInto(const std::string& path, std::string& out) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (out.empty()) return false;
      size_t cut = out.rfind('\\', out.size() - 1);
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      if (!out.empty()) out += '\\';
      out += part;
    }
    i = j + 1;
  }
  return true;
}

// Lower-cases and turns "/" into "\"; refuses absolute names and drive letters.
bool plainForm(const char* name, std::string& out, const char* who) {
  if (!name) return false;
  size_t n = strnlen(name, QVFS_MAXNAME);
  if (n >= static_cast<size_t>(QVFS_MAXNAME)) {
    QV_TRACE(3, "%s: name longer than %d characters refused", who, QVFS_MAXNAME - 1);
    return false;
  }
  out = lowerAscii(name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  bool drive = out.size() >= 2 && out[1] == ':' && out[0] >= 'a' && out[0] <= 'z';
  if (!out.empty() && (out[0] == '\\' || drive)) {
    QV_TRACE(3, "%s: absolute name '%s' refused", who, name);
    return false;
  }
  return true;
}

std::string parentOfWorkingFolder() {
  std::string s = plfileCurrentFolder();
  size_t cut = s.rfind('/');
  if (cut == std::string::npos) QV_FATAL("Cannot set QenAppData local directory");
  return cut == 0 ? "/" : s.substr(0, cut);
}

// The data folder of the current root mode, resolved once per variable name.
const std::string& dataFolder() {
  static std::string local;
  if (g_rootMode == 0) {
    local = parentOfWorkingFolder();
    return local;
  }
  if (!g_cacheFolder.empty() && g_cacheVar == g_appDataVar) return g_cacheFolder;
  g_cacheVar = g_appDataVar;
  std::string folder;
  if (const char* env = getenv(g_appDataVar.c_str()); env && *env) {
    folder = env;
  } else {
    QV_TRACE(4, "Could not obtain entry %s from Environment", g_appDataVar.c_str());
    char value[512];
    qvfsRegGetString(kEngineKey, g_appDataVar.c_str(), value);
    folder = value;
  }
  if (folder.empty()) {
    g_fallback = true;
    QV_FATAL("Could not obtain '%s' from Environment nor '%s' in Registry", g_appDataVar.c_str(), kEngineKey);
  }
  g_cacheFolder = stripTrailing(osForm(folder));
  return g_cacheFolder;
}

void logOpen(const char* key) {
  if (!g_logName.empty()) qvLogPrintf(g_logName.c_str(), "%s", key);
}

// Marks a plain-file handle with bit 30; a handle that already has it is fatal.
FSHANDLE markPlain(HFSHANDLE h) {
  if (h & kPlainBit) QV_FATAL("qvfsOpen : cannot maks hfs handle (%d) - bits already used\n", static_cast<int>(h));
  return h | kPlainBit;
}

// The table slot of a name, claimed when new; a full table is a fatal report (-1 should it return).
int claimSlot(const char* key, int extra) {
  int slot = fdbGetIdName(key, extra);
  if (slot < 0) qvFatalAt("Fatal Error", QV_LOC)("fdbGetIdName : Hash table is full. HASH_TABLE_SIZE should be increased.");
  return slot;
}

// The table slot of a registered block, or -1 (traced).
int slotOfAddr(const void* address) {
  int slot = fdbGetIdAddr(address);
  if (slot < 0) QV_TRACE(7, "fdbGetIdAddr : Could not find matching data\n");
  return slot;
}

// The files open for reading, newest last, and the last one closed or read whole, so that a fatal
// report made while a reader works on one, or on what it just read, names it. Streams (music and
// video, open for as long as they play) are left out: they are not what a reader works on.
struct Reading {
  FSHANDLE handle;
  bool stream;
  char key[QVFS_MAXNAME];
};
std::mutex g_readingLock;
Reading g_reading[32];
int g_readingCount = 0;
char g_lastLoaded[QVFS_MAXNAME] = "";

int fileBeingRead(char* out, int size, int* open) {
  std::unique_lock<std::mutex> lock(g_readingLock, std::try_to_lock);
  if (!lock.owns_lock() || size <= 0) return 0;
  *open = g_readingCount > 0;
  snprintf(out, static_cast<size_t>(size), "%s", *open ? g_reading[g_readingCount - 1].key : g_lastLoaded);
  return out[0] != 0;
}

void startReading(FSHANDLE h, bool stream, const char* key) {
  std::lock_guard<std::mutex> lock(g_readingLock);
  // A reader that never closes its files leaves the oldest to drop out of the list.
  if (g_readingCount == static_cast<int>(std::size(g_reading))) {
    std::memmove(g_reading, g_reading + 1, sizeof g_reading - sizeof g_reading[0]);
    --g_readingCount;
  }
  Reading& r = g_reading[g_readingCount++];
  r.handle = h;
  r.stream = stream;
  snprintf(r.key, sizeof r.key, "%s", key);
}

void stopReading(FSHANDLE h, bool stream) {
  std::lock_guard<std::mutex> lock(g_readingLock);
  for (int i = g_readingCount - 1; i >= 0; --i) {
    if (g_reading[i].handle != h || g_reading[i].stream != stream) continue;
    snprintf(g_lastLoaded, sizeof g_lastLoaded, "%s", g_reading[i].key);
    std::memmove(g_reading + i, g_reading + i + 1, sizeof g_reading[0] * static_cast<size_t>(g_readingCount - i - 1));
    --g_readingCount;
    return;
  }
}

int sizeOf(const char* key) { return g_xfsOn ? xfsFileSize(key) : hfsFileSize(key); }

void* loadFile(const char* key, int extra) {
  void* block = g_xfsOn ? xfsLoad(key, extra) : hfsLoad(key, extra);
  if (block) {
    {
      std::lock_guard<std::mutex> lock(g_readingLock);
      snprintf(g_lastLoaded, sizeof g_lastLoaded, "%s", key);
    }
    // Shown at every trace level, as the race runs at 0: no data file the game reads is empty.
    if (sizeOf(key) == 0) QV_TRACE(0, "qvfs: %s is empty", key);
  }
  return block;
}

FSHANDLE openWith(const char* name, int mode, bool stream) {
  char key[QVFS_MAXNAME];
  if (!qvfsMakeKey(name, key)) return 0;
  int isArchive = 0;
  uint32_t h;
  if (g_xfsOn) {
    h = stream ? xfsStreamOpen(key, mode, &isArchive) : xfsOpen(key, mode, &isArchive);
  } else {
    h = hfsOpen(key, mode);
  }
  if (!h) return 0;
  if (!isArchive) h = markPlain(h);
  logOpen(key);
  if (mode & 1) {
    if (!stream) startReading(h, stream, key);
    if (sizeOf(key) == 0) QV_TRACE(0, "qvfs: %s is empty", key);
  }
  return h;
}

}  // namespace

int qvfsMakeKey(const char* name, char* key) {
  std::string plain;
  key[0] = 0;
  if (!plainForm(name, plain, "qvfs")) return 0;
  std::string out;
  if (!resolveInto(g_current + plain, out)) {
    QV_TRACE(3, "qvfs: name '%s' above the data folder refused", name);
    return 0;
  }
  if (out.empty() || out.size() >= static_cast<size_t>(QVFS_MAXNAME)) {
    if (!out.empty()) QV_TRACE(3, "qvfs: name '%s' too long below the current folder", name);
    return 0;
  }
  memcpy(key, out.c_str(), out.size() + 1);
  return 1;
}

void qvfsClearSubDirectory() {
  g_current.clear();
  g_sub.clear();
}

std::string qvfsDataFilePath(const char* key) { return dataFolder() + "/" + osForm(key); }

std::string qvfsOverlayFilePath(const char* key) { return plsysDataOverlayDir() + "/" + osForm(key); }

void qvfsInit(const char* archiveName) {
  qvSetFatalFileSource(&fileBeingRead);
  {
    std::lock_guard<std::mutex> lock(g_readingLock);
    g_readingCount = 0;
    g_lastLoaded[0] = 0;
  }
  fdbInit();
  hfsInit();
  g_xfsOn = xfsInit(archiveName) == 1;
  g_fdbOn = true;
}

void qvfsShutdown() {
  xfsShutdown();
  g_xfsOn = false;
  g_fdbOn = false;
  g_current.clear();
  g_root.clear();
  g_sub.clear();
  g_cacheFolder.clear();
  g_cacheVar.clear();
  g_fallback = false;
  g_rootMode = 1;
}

int qvfsPushDatFileList(const char* listName) {
  FSHANDLE h = qvfsOpen(listName, QVFS_READ);
  if (!h) {
    QV_TRACE(4, "qvfsPushDatFileList(): Failed to open Dat file list - '%s'", listName ? listName : "");
    return 0;
  }
  PARSER* parser = parOpen(h);
  if (!parser) {
    QV_TRACE(4, "qvfsPushDatFileList(): Failed to open dat file list parser '%s'", listName ? listName : "");
    qvfsClose(h);
    return 0;
  }
  for (parReadLine(parser); parser->line[0]; parReadLine(parser)) {
    // The whole line names the archive; only line-end blanks are dropped. A name too long for the
    // file system is refused by the push with its reason, never cut into another name.
    std::string name = parser->line;
    while (!name.empty() && std::string_view(" \t\r\n").find(name.back()) != std::string_view::npos) name.pop_back();
    if (!qvFsPushDatFile(name.c_str())) {
      QV_TRACE(3, "qvfsPushDatFileList(): Failed to push dat file - '%s'", name.c_str());
    }
  }
  parClose(parser);
  qvfsClose(h);
  return 1;
}

FSHANDLE qvfsOpen(const char* name, int mode) { return openWith(name, mode, false); }

int qvfsClose(FSHANDLE h) {
  stopReading(h, false);
  return (h & kPlainBit) ? hfsClose(h & ~kPlainBit) : xfsClose(h);
}

int qvfsRead(FSHANDLE h, void* buffer, int count) {
  return (h & kPlainBit) ? hfsRead(h & ~kPlainBit, buffer, count) : xfsRead(h, buffer, count);
}

int qvfsWrite(FSHANDLE h, const void* buffer, int count) {
  if (h & kPlainBit) return hfsWrite(h & ~kPlainBit, buffer, count);
  QV_TRACE(1, "Warning : Attempt to write to xfsFile system!");
  return 0;
}

int qvfsPrintf(FSHANDLE h, const char* format, ...) {
  if (!(h & kPlainBit)) {
    QV_TRACE(1, "Warning : Attempt to write to xfsFile system!");
    return 0;
  }
  char text[3072];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return 0;
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  return hfsWrite(h & ~kPlainBit, text, n);
}

int qvfsSeek(FSHANDLE h, int offset, int origin) {
  return (h & kPlainBit) ? hfsSeek(h & ~kPlainBit, offset, origin) : xfsSeek(h, offset, origin);
}

FSHANDLE qvfsStreamOpen(const char* name, int mode) { return openWith(name, mode, true); }

int qvfsStreamRead(FSHANDLE h, void* buffer, int count) {
  return (h & kPlainBit) ? hfsRead(h & ~kPlainBit, buffer, count) : xfsStreamRead(h, buffer, count);
}

int qvfsStreamSeek(FSHANDLE h, int offset, int origin) {
  return (h & kPlainBit) ? hfsSeek(h & ~kPlainBit, offset, origin) : xfsStreamSeek(h, offset, origin);
}

void qvfsStreamClose(FSHANDLE h) {
  if (h & kPlainBit) {
    hfsClose(h & ~kPlainBit);
  } else {
    xfsStreamClose(h);
  }
}

int qvfsFileSize(const char* name) {
  char key[QVFS_MAXNAME];
  if (!qvfsMakeKey(name, key)) return -1;
  return g_xfsOn ? xfsFileSize(key) : hfsFileSize(key);
}

void* qvfsLoad(const char* name, int extra) {
  char key[QVFS_MAXNAME];
  if (extra < 0 || !qvfsMakeKey(name, key)) return nullptr;
  if (!g_fdbOn) {
    void* block = loadFile(key, extra);
    if (block) logOpen(key);
    return block;
  }
  int slot = claimSlot(key, extra);
  if (slot < 0) return nullptr;
  if (fdbGetCount(slot) == 0) {
    void* block = loadFile(key, extra);
    if (!block) return nullptr;
    fdbSetAddr(slot, block, extra);
  }
  logOpen(key);
  int count = fdbAddRef(slot);
  QV_TRACE(7, "Load : %s - %d", key, count);
  return fdbGetAddr(slot);
}

int qvfsUnloadAddr(void* address) {
  if (!g_fdbOn) {
    if (!address) return 0;
    FreeMem(address);
    return 1;
  }
  int slot = slotOfAddr(address);
  if (slot < 0) return 0;
  if (fdbRelease(slot) == 0) {
    FreeMem(address);
    fdbSetAddr(slot, nullptr, 0);
  }
  return 1;
}

int qvfsSetFdb(int on) {
  int old = g_fdbOn ? 1 : 0;
  g_fdbOn = on != 0;
  return old;
}

int qvfsGetRefCount(const char* name) {
  char key[QVFS_MAXNAME];
  if (!g_fdbOn || !qvfsMakeKey(name, key)) return 0;
  int slot = fdbFindIdName(key);
  return slot < 0 ? 0 : fdbGetCount(slot);
}

void* qvfsGetLoadedAddr(const char* name) {
  char key[QVFS_MAXNAME];
  if (!g_fdbOn || !qvfsMakeKey(name, key)) return nullptr;
  int slot = fdbFindIdName(key);
  return slot < 0 || fdbGetCount(slot) == 0 ? nullptr : fdbGetAddr(slot);
}

int qvfsAddRefName(const char* name, void* address) {
  char key[QVFS_MAXNAME];
  if (!g_fdbOn || !qvfsMakeKey(name, key)) return 0;
  int slot = claimSlot(key, 0);
  if (slot < 0) return 0;
  if (fdbGetCount(slot) == 0) fdbSetAddr(slot, address, 0);
  return fdbAddRef(slot);
}

int qvfsReleaseAddr(void* address) {
  if (!g_fdbOn) return 0;
  int slot = slotOfAddr(address);
  if (slot < 0) return 0;
  return fdbRelease(slot);
}

int qvfsGetRefCountAddr(void* address) {
  if (!g_fdbOn) return 0;
  int slot = slotOfAddr(address);
  if (slot < 0) return 0;
  return fdbGetCount(slot);
}

int qvfsSetLocalDir(int mode) {
  int old = g_rootMode;
  if (mode == 0) {
    g_current.clear();
    g_sub.clear();
    g_rootMode = 1;
  } else if (mode == 1) {
    char viewer[512], dirMode[512];
    qvfsRegGetString(kEngineKey, "VIEWBMF", viewer);
    qvfsRegGetString(kEngineKey, "MODE", dirMode);
    if (viewer[0] || lowerAscii(dirMode) == "localdir") g_rootMode = 0;
  }
  return old;
}

void qvfsSetAppDataVar(const char* name) { g_appDataVar = name ? name : ""; }

const char* qvfsGetAppDataVar() { return g_appDataVar.c_str(); }

void qvfsSetDataDir(const char* root, const char* subDirectory) {
  // The data folder is an operating-system path: its letters keep their case, also in the copy that
  // callers take to set it back. Only names below it are lower-case on disk.
  g_root = root ? root : "";
  g_sub = lowerAscii(subDirectory);
  std::string rootPath = osForm(root ? root : "");
  std::string base;
  if (!rootPath.empty() && rootPath[0] == '/') {
    g_cacheFolder = stripTrailing(rootPath);
    g_cacheVar = g_appDataVar;
  } else if (!rootPath.empty()) {
    // A relative root names a folder below the current one.
    base = g_current;
    std::string plain;
    if (!plainForm(root, plain, "qvfsSetDataDir")) return;
    base += plain + "\\";
  }
  std::string plainSub, resolved;
  if (!plainForm(subDirectory ? subDirectory : "", plainSub, "qvfsSetDataDir") || !resolveInto(base + plainSub, resolved)) {
    QV_TRACE(3, "qvfsSetDataDir: folder '%s' refused", subDirectory ? subDirectory : "");
    return;
  }
  g_current = resolved.empty() ? "" : resolved + "\\";
}

void qvfsGetDataDir(const char** outRoot, const char** outSubDirectory) {
  if (outRoot) *outRoot = g_root.c_str();
  if (outSubDirectory) *outSubDirectory = g_sub.c_str();
}

void qvfsBuildPath(char* target, const char* name, int targetSize) {
  if (!target || targetSize <= 0) return;
  target[0] = 0;
  std::string path;
  if (g_fallback) {
    std::string plain;
    if (!plainForm(name, plain, "qvfsBuildPath")) return;
    size_t cut = plain.rfind('\\');
    path = plsysStateDir() + "/" + (cut == std::string::npos ? plain : plain.substr(cut + 1));
  } else {
    char key[QVFS_MAXNAME];
    if (!qvfsMakeKey(name, key)) return;
    path = qvfsOverlayFilePath(key);
    if (!plfileExists(path.c_str())) path = qvfsDataFilePath(key);
  }
  if (path.size() + 1 > static_cast<size_t>(targetSize)) QV_FATAL("Target string not big enough");
  memcpy(target, path.c_str(), path.size() + 1);
  QV_TRACE(7, "outstr: %s", target);
}

void qvfsRegGetString(const char* key, const char* value, char* out) {
  out[0] = 0;
  if (!regReadKeyString(key, value, out, 512)) out[0] = 0;
  out[511] = 0;
}

void qvfsSetLogName(const char* fileName) { g_logName = fileName ? fileName : ""; }

FSHANDLE qvfsOpenState(const char* fixedName, int mode) {
  std::string plain;
  if (!fixedName) return 0;
  plain = lowerAscii(fixedName);
  for (char& c : plain) {
    if (c == '/') c = '\\';
  }
  size_t cut = plain.rfind('\\');
  std::string file = cut == std::string::npos ? plain : plain.substr(cut + 1);
  if (file.size() >= 2 && file[1] == ':') file = file.substr(2);
  if (file.empty() || file == "." || file == "..") return 0;
  std::string dir = plsysStateDir();
  plsysMakeDirs(dir);
  HFSHANDLE h = hfsOpenPath((dir + "/" + file).c_str(), mode);
  return h ? markPlain(h) : 0;
}
