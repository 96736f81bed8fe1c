// Placeholder file system until archives exist: plain files below the data folder only.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {
std::string g_appDataVar = "QENAPPDATA";
std::string g_root, g_sub;
std::string g_logName;
// Slot i belongs to handle i | 0x40000000. Slot 0 stays empty, since a handle of 0 means failure,
// so at most 63 files are open at once.
FILE* g_files[64];

// Reads the environment on every call, so a new variable name applies from the next call on. With
// the variable unset, "Maps\A.TXT" becomes "./maps/a.txt".
std::string resolve(const char* name) {
  std::string n = name ? name : "";
  for (char& c : n) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const char* root = getenv(g_appDataVar.c_str());
  std::string base = root ? root : ".";
  return base + "/" + n;
}

// Gives null for a handle without bit 30, an index outside 1 to 63 or a closed slot; callers turn
// that null into their own failure value.
FILE* fileOf(FSHANDLE h) {
  uint32_t i = h & ~0x40000000u;
  if (!(h & 0x40000000u) || i == 0 || i >= 64) return nullptr;
  return g_files[i];
}
}  // namespace

void qvfsInit(const char*) {}
int qvfsPushDatFileList(const char*) { return 0; }

FSHANDLE qvfsOpen(const char* name, int mode) {
  // Write is tested before append, so a mode with both bits empties the file.
  const char* m = (mode & QVFS_WRITE) ? "w+b" : (mode & QVFS_APPEND) ? "a+b" : "rb";
  FILE* f = fopen(resolve(name).c_str(), m);
  if (!f) return 0;
  // The lowest free slot wins, so a closed handle's number is soon given out again and must not be
  // kept.
  for (uint32_t i = 1; i < 64; ++i) {
    if (!g_files[i]) {
      g_files[i] = f;
      return i | 0x40000000u;
    }
  }
  fclose(f);
  return 0;
}

void qvfsClose(FSHANDLE h) {
  if (FILE* f = fileOf(h)) {
    fclose(f);
    // Emptying the slot frees it for the next open and makes a repeated close do nothing until
    // then.
    g_files[h & ~0x40000000u] = nullptr;
  }
}

int qvfsRead(FSHANDLE h, void* buffer, int count) {
  FILE* f = fileOf(h);
  // The count is tested before the cast, because a negative one would become a huge size_t.
  return (f && count > 0) ? static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), f)) : 0;
}

int qvfsWrite(FSHANDLE h, const void* buffer, int count) {
  FILE* f = fileOf(h);
  return (f && count > 0) ? static_cast<int>(fwrite(buffer, 1, static_cast<size_t>(count), f)) : 0;
}

int qvfsPrintf(FSHANDLE h, const char* format, ...) {
  char buf[3072];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return 0;
  // vsnprintf returns the length the whole text needed, so strlen is used to count what really
  // fits: 5000 characters are cut to 3071.
  return qvfsWrite(h, buf, static_cast<int>(strlen(buf)));
}

int qvfsSeek(FSHANDLE h, int offset, int origin) {
  FILE* f = fileOf(h);
  if (!f || fseek(f, offset, origin) != 0) return -1;
  return static_cast<int>(ftell(f));
}

FSHANDLE qvfsStreamOpen(const char* name, int mode) { return qvfsOpen(name, mode); }
int qvfsStreamRead(FSHANDLE h, void* buffer, int count) { return qvfsRead(h, buffer, count); }
int qvfsStreamSeek(FSHANDLE h, int offset, int origin) { return qvfsSeek(h, offset, origin); }
void qvfsStreamClose(FSHANDLE h) { qvfsClose(h); }

int qvfsFileSize(const char* name) {
  FILE* f = fopen(resolve(name).c_str(), "rb");
  if (!f) return -1;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return static_cast<int>(n);
}

void* qvfsLoad(const char* name, int extra) {
  int size = qvfsFileSize(name);
  if (size < 0 || extra < 0) return nullptr;
  FILE* f = fopen(resolve(name).c_str(), "rb");
  if (!f) return nullptr;
  char* block = static_cast<char*>(GetMem(static_cast<uint32_t>(size + extra)));
  size_t got = fread(block, 1, static_cast<size_t>(size), f);
  fclose(f);
  // Zeroing starts at got, not size, so a short read leaves no uninitialised bytes. With 10 bytes
  // read and extra 2, bytes 10 and 11 become zero.
  memset(block + got, 0, static_cast<size_t>(size + extra) - got);
  return block;
}

int qvfsUnloadAddr(void* address) {
  FreeMem(address);
  return 1;
}

int qvfsSetFdb(int) { return 0; }
int qvfsGetRefCount(const char*) { return 0; }
void* qvfsGetLoadedAddr(const char*) { return nullptr; }
int qvfsAddRefName(const char*, void*) { return 0; }
int qvfsReleaseAddr(void*) { return 0; }
int qvfsGetRefCountAddr(void*) { return 0; }
int qvfsSetLocalDir(int) { return 1; }
void qvfsSetAppDataVar(const char* name) { g_appDataVar = name ? name : ""; }
// The pointer looks into the global string and holds only until the next qvfsSetAppDataVar.
const char* qvfsGetAppDataVar() { return g_appDataVar.c_str(); }
void qvfsSetDataDir(const char* root, const char* sub) {
  g_root = root ? root : "";
  g_sub = sub ? sub : "";
}
void qvfsGetDataDir(const char** outRoot, const char** outSub) {
  // Either output may be null. The pointers handed out hold only until the next qvfsSetDataDir.
  if (outRoot) *outRoot = g_root.c_str();
  if (outSub) *outSub = g_sub.c_str();
}
void qvfsBuildPath(char* target, const char* name, int targetSize) {
  snprintf(target, static_cast<size_t>(targetSize), "%s", resolve(name).c_str());
}
void qvfsRegGetString(const char*, const char*, char* out) { out[0] = 0; }
void qvfsSetLogName(const char* fileName) { g_logName = fileName ? fileName : ""; }
