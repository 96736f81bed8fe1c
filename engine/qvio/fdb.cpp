// The file-name table: a fixed open-addressed table probed linearly from the name's hash. Each slot
// keeps the whole name, so two files whose names end alike are never handed the same block.
#include "engine/qvio/fdb.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {
constexpr int32_t kCheckModulus = 0xFFFFB;

struct FDBSLOT {
  int32_t check;  // the name's hash modulo 1,048,571
  int32_t count;  // references; 0 = free
  void* address;
  int32_t extra;  // spare zeroed bytes behind the file in the block
  char name[QVFS_MAXNAME];
};

FDBSLOT* g_table = nullptr;

bool valid(int slot) { return g_table && slot >= 0 && slot < FDB_TABLE_SIZE; }

int probe(const char* name, int extra, bool claim) {
  if (!g_table || !name) return -1;
  int32_t check = fdbHash(name, kCheckModulus);
  int32_t start = fdbHash(name, FDB_TABLE_SIZE);
  if (start < 0) start += FDB_TABLE_SIZE;
  for (int i = 0; i < FDB_TABLE_SIZE; ++i) {
    int slot = (start + i) % FDB_TABLE_SIZE;
    FDBSLOT& s = g_table[slot];
    if (s.count == 0) {
      if (!claim) return -1;
      s.check = check;
      s.address = nullptr;
      s.extra = 0;
      snprintf(s.name, sizeof s.name, "%s", name);
      return slot;
    }
    // A block with fewer spare bytes than this caller needs is passed over: the caller gets its own.
    if (s.check == check && strcmp(s.name, name) == 0 && s.extra >= extra) return slot;
  }
  return -1;
}
}  // namespace

void fdbInit() {
  if (!g_table) {
    g_table = static_cast<FDBSLOT*>(GetMem(static_cast<uint32_t>(sizeof(FDBSLOT) * FDB_TABLE_SIZE)));
    qvAddExitFunction(&fdbFree);
  }
  for (int i = 0; i < FDB_TABLE_SIZE; ++i) new (&g_table[i]) FDBSLOT{};
}

void fdbFree() {
  if (g_table) FreeMem(g_table);
  g_table = nullptr;
}

int fdbGetIdName(const char* name, int extra) { return probe(name, extra, true); }

int fdbFindIdName(const char* name) { return probe(name, 0, false); }

int fdbGetIdAddr(const void* address) {
  if (!g_table || !address) return -1;
  for (int i = 0; i < FDB_TABLE_SIZE; ++i) {
    if (g_table[i].count != 0 && g_table[i].address == address) return i;
  }
  return -1;
}

int fdbGetCount(int slot) { return valid(slot) ? g_table[slot].count : 0; }
int fdbAddRef(int slot) { return valid(slot) ? ++g_table[slot].count : 0; }
int fdbRelease(int slot) { return valid(slot) && g_table[slot].count > 0 ? --g_table[slot].count : 0; }
void fdbSetAddr(int slot, void* address, int extra) {
  if (!valid(slot)) return;
  g_table[slot].address = address;
  g_table[slot].extra = extra;
}
void* fdbGetAddr(int slot) { return valid(slot) ? g_table[slot].address : nullptr; }

int32_t fdbHash(const char* s, int32_t m) {
  size_t n = strlen(s);
  if (n == 0 || m <= 0) return 0;
  const char* k = n > 16 ? s + (n - 16) : s;
  size_t len = n > 16 ? 16 : n;
  int32_t h = static_cast<signed char>(k[0]);
  for (size_t i = 1; i < len; ++i) h = (static_cast<signed char>(k[i]) + 32 * h) % m;
  return h;
}
