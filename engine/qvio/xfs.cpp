// Archives and the search stack: parsing of "KUV DAT" images, member reads and the descriptor
// table shared by the main thread and the stream workers.
#include "engine/qvio/xfs.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qzunpack.h"

namespace {
// No compressed stream yields more than about 790 bytes per byte read (a 1278-byte match costs
// 13 bits at best): a size beyond this bound is a lie about the member.
constexpr int64_t kMaxExpansion = 800;
constexpr uint32_t kMaxMember = XFS_MAX_MEMBER;

bool readExact(XFSREADFN read, void* context, void* buffer, int count, int64_t offset) {
  return read(context, buffer, count, offset) == count;
}

bool readWord(XFSREADFN read, void* context, int64_t offset, uint32_t* out) {
  uint8_t b[4];
  if (!readExact(read, context, b, 4, offset)) return false;
  *out = xfsGetU32(b);
  return true;
}

// Reads count little-endian u32 words at an offset into native values, a piece at a time through
// a byte buffer: file bytes are decoded, never taken as records.
bool readWords(XFSREADFN read, void* context, int64_t offset, uint32_t* out, int64_t count) {
  constexpr int64_t kPieceWords = 1024;
  uint8_t piece[4 * kPieceWords];
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < kPieceWords ? count - done : kPieceWords;
    if (!readExact(read, context, piece, static_cast<int>(4 * n), offset + 4 * done)) return false;
    for (int64_t i = 0; i < n; ++i) out[done + i] = xfsGetU32(piece + 4 * i);
    done += n;
  }
  return true;
}

// Reads count index records at an offset into native records.
bool readIndex(XFSREADFN read, void* context, int64_t offset, DATINDEXENTRY* out, int64_t count) {
  constexpr int64_t kPieceRecords = 512;
  uint8_t piece[XFS_INDEX_RECORD_SIZE * kPieceRecords];
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < kPieceRecords ? count - done : kPieceRecords;
    if (!readExact(read, context, piece, static_cast<int>(XFS_INDEX_RECORD_SIZE * n), offset + 8 * done)) return false;
    for (int64_t k = 0; k < n; ++k) {
      out[done + k].hash = xfsGetU32(piece + XFS_INDEX_RECORD_SIZE * k);
      out[done + k].offset = xfsGetU32(piece + XFS_INDEX_RECORD_SIZE * k + 4);
    }
    done += n;
  }
  return true;
}

// A reader of the decompressor that walks forward through an image from an offset.
struct ImageCursor {
  XFSREADFN read;
  void* context;
  int64_t pos;
};

int cursorRead(void* context, uint8_t* buffer, int count) {
  auto* c = static_cast<ImageCursor*>(context);
  int got = c->read(c->context, buffer, count, c->pos);
  if (got > 0) c->pos += got;
  return got > 0 ? got : 0;
}

int fileReadAt(void* context, void* buffer, int count, int64_t offset) {
  return hfsReadAt(*static_cast<HFSHANDLE*>(context), buffer, count, offset);
}

struct DatLayer {
  char name[64];
  HFSHANDLE file;  // 0 for the folder layer
  int64_t fileSize;
  XFSARCHIVE a;
};

enum { XFS_FREE = 0, XFS_MEMBER = 1, XFS_STREAM = 2 };

struct XFSDESC {
  int kind;
  int layer;
  const DATINDEXENTRY* entry;
  HFSHANDLE streamFile;
  int64_t streamStart;
  uint32_t position;
  uint32_t size;
  uint8_t* data;
};

// Descriptors live in chunks that never move: growing the table adds chunks, so a stream worker's
// descriptor stays where it is while the main thread opens further members.
constexpr int kChunk = 16;
constexpr int kMaxChunks = 4096;

bool g_inited = false;
DatLayer g_layers[XFS_MAX_LAYERS];
int g_layerCount = 0;
HFSHANDLE g_extFile = 0;
int64_t g_extSize = 0;
uint32_t g_extSplit = 0;
int g_extOwner = -1;

std::mutex g_descLock;
XFSDESC* g_chunks[kMaxChunks];
int g_capacity = 0;

XFSDESC* descAt(int i) { return &g_chunks[i / kChunk][i % kChunk]; }

// Grows the table to capacity (under the lock); false when the table is at its limit.
bool growTo(int capacity) {
  if (capacity > kMaxChunks * kChunk) return false;
  for (int c = g_capacity / kChunk; c < capacity / kChunk; ++c) {
    g_chunks[c] = static_cast<XFSDESC*>(GetMem(sizeof(XFSDESC) * kChunk));
    for (int i = 0; i < kChunk; ++i) g_chunks[c][i] = XFSDESC{};
  }
  g_capacity = capacity;
  return true;
}

// Claims the first free descriptor, doubling the table when all are in use; -1 at the limit.
int claimDesc(int kind, int layer, const DATINDEXENTRY* entry, bool stream) {
  std::lock_guard<std::mutex> lock(g_descLock);
  int found = -1;
  for (int i = 0; i < g_capacity && found < 0; ++i) {
    if (descAt(i)->kind == XFS_FREE) found = i;
  }
  if (found < 0) {
    int old = g_capacity;
    if (stream) {
      QV_TRACE(0, "xfsStreamOpen : no more file descriptors increasing to %d\n", old * 2);
    } else {
      QV_TRACE(0, "xfsOpen : no more file descriptors\n");
    }
    if (!growTo(old * 2)) return -1;
    found = old;
  }
  XFSDESC* d = descAt(found);
  *d = XFSDESC{};
  d->kind = kind;
  d->layer = layer;
  d->entry = entry;
  return found;
}

// The descriptor of a handle if it is of the given kind, else null (checked under the lock).
XFSDESC* descOf(uint32_t h, int kind) {
  std::lock_guard<std::mutex> lock(g_descLock);
  if (h == 0 || h > static_cast<uint32_t>(g_capacity)) return nullptr;
  XFSDESC* d = descAt(static_cast<int>(h - 1));
  return d->kind == kind ? d : nullptr;
}

void releaseDesc(XFSDESC* d) {
  std::lock_guard<std::mutex> lock(g_descLock);
  *d = XFSDESC{};
}

// Where an entry lies: the second file below the split, else the archive file past it.
void mapEntry(int layer, uint32_t offset, HFSHANDLE* file, int64_t* fileSize, uint32_t* physical) {
  const DatLayer& l = g_layers[layer];
  if (l.a.extended && g_extOwner == layer && static_cast<int32_t>(offset) < static_cast<int32_t>(g_extSplit)) {
    *file = g_extFile;
    *fileSize = g_extSize;
    *physical = offset;
    return;
  }
  *file = l.file;
  *fileSize = l.fileSize;
  *physical = l.a.extended && g_extOwner == layer ? offset - g_extSplit : offset;
}

// Reads a member's 8-byte entry header; false when it lies outside its file.
bool readEntryHeader(int layer, const DATINDEXENTRY* e, HFSHANDLE* file, uint32_t* start, uint32_t* size, uint32_t* method) {
  int64_t fileSize;
  uint32_t physical;
  mapEntry(layer, e->offset, file, &fileSize, &physical);
  uint8_t b[XFS_ENTRY_HEADER_SIZE];
  constexpr int kHead = static_cast<int>(XFS_ENTRY_HEADER_SIZE);
  if (static_cast<int64_t>(physical) + kHead > fileSize || hfsReadAt(*file, b, kHead, physical) != kHead) return false;
  *start = physical + kHead;
  *size = xfsGetU32(b);
  *method = xfsGetU32(b + 4);
  return true;
}

void* uncompressMember(int layer, const DATINDEXENTRY* e, int extra, uint32_t* outSize, const char* key) {
  HFSHANDLE file;
  int64_t fileSize;
  uint32_t physical;
  mapEntry(layer, e->offset, &file, &fileSize, &physical);
  void* block = xfsReadMember(&fileReadAt, &file, fileSize, physical, extra, outSize, nullptr);
  // A member the index lists but that cannot be read whole means a damaged archive: say which.
  if (!block) QV_TRACE(0, "xfs: member '%s' of archive '%s' is damaged and cannot be read", key, g_layers[layer].name);
  return block;
}

// The hit of a lookup: an archive member (layer >= 0) or an open plain handle.
struct Hit {
  int layer;
  const DATINDEXENTRY* entry;
  HFSHANDLE plain;
};

// Finds a canonical name: the overlay first, then the layers from the top down. A folder layer
// opens the plain file when asked to; an archive member ends the search.
Hit lookup(const char* key, bool openPlain) {
  Hit hit{-1, nullptr, 0};
  if (openPlain) {
    hit.plain = hfsOpenOverlay(key);
    if (hit.plain) return hit;
  }
  uint32_t hash = xfsNameHash(key);
  for (int i = g_layerCount - 1; i >= 0; --i) {
    const DatLayer& l = g_layers[i];
    if (!l.file) {
      if (!openPlain) continue;
      hit.plain = hfsOpenData(key);
      if (hit.plain) return hit;
      continue;
    }
    if (const DATINDEXENTRY* e = xfsFindEntry(l.a.index, l.a.count, hash)) {
      hit.layer = i;
      hit.entry = e;
      return hit;
    }
  }
  return hit;
}

// The lookup of an open. Writes go to the per-user overlay, which every lookup searches before the
// archives: members themselves stay read-only, and the written copy shadows them from then on.
// A write or a plain file comes back as its handle; only a member leaves a layer.
Hit lookupForOpen(const char* key, int mode, int* outIsArchive) {
  if (outIsArchive) *outIsArchive = 0;
  if (mode & (QVFS_WRITE | QVFS_APPEND)) return Hit{-1, nullptr, hfsOpen(key, mode)};
  return lookup(key, true);
}

// The position a seek counts from; another origin is fatal.
int64_t seekBase(const XFSDESC* d, int origin) {
  if (origin == 0) return 0;
  if (origin == 1) return static_cast<int64_t>(d->position);
  if (origin == 2) return static_cast<int64_t>(d->size);
  QV_FATAL("xfsSeek : invalid parameter 'origin'\n");
}

void closeLayer(DatLayer& l) {
  xfsFreeArchive(&l.a);
  if (l.file) hfsClose(l.file);
  l = DatLayer{};
}
}  // namespace

int xfsParseArchive(XFSREADFN read, void* context, int64_t size, XFSARCHIVE* out, const char** message) {
  *out = XFSARCHIVE{};
  uint8_t head[XFS_SIGNATURE_SIZE];
  if (!readExact(read, context, head, XFS_SIGNATURE_SIZE, 0)) {
    *message = "Failed to read dat file signature from '%s'";
    return 0;
  }
  if (memcmp(head, XFS_SIGNATURE, XFS_SIGNATURE_SIZE) != 0) {
    *message = "Not a new-style dat file '%s'";
    return -1;
  }
  if (!readWord(read, context, XFS_CHECKSUM_AT, &out->checksum)) {
    *message = "Failed to read section table checksum from '%s'";
    return 0;
  }
  if (!readWord(read, context, XFS_SECTION_COUNT_AT, &out->sectionCount)) {
    *message = "Failed to read section table size from '%s'";
    return 0;
  }
  const int64_t tableBytes = static_cast<int64_t>(XFS_SECTION_RECORD_SIZE) * out->sectionCount;
  if (static_cast<int64_t>(XFS_SECTION_TABLE_AT) + tableBytes > size ||
      out->sectionCount > (UINT32_MAX - 64) / XFS_SECTION_RECORD_SIZE) {
    *message = "Failed to read section table from '%s'";
    return 0;
  }
  uint32_t s = out->sectionCount;
  {
    QV_ALLOC_TEXT("qvFsPushDatFile: GetMem() failed");
    out->sections = static_cast<uint32_t*>(GetMem(static_cast<uint32_t>(tableBytes) + 8));
  }
  bool haveInfo = false, haveIndex = false, haveData = false;
  if (!readWords(read, context, XFS_SECTION_TABLE_AT, out->sections, 2 * static_cast<int64_t>(s))) {
    *message = "Failed to read section table from '%s'";
    xfsFreeArchive(out);
    return 0;
  }
  const char* fail = nullptr;
  for (uint32_t i = 0; i < s && !fail; ++i) {
    uint32_t type = out->sections[2 * i];
    int64_t at = out->sections[2 * i + 1];
    switch (type) {
      case XFS_SECTION_INFO: {
        uint32_t length;
        uint8_t info[XFS_INFO_LENGTH];
        if (haveInfo) {
          fail = "Duplicate dat information in '%s'";
        } else if (!readWord(read, context, at, &length)) {
          fail = "Failed to read information section length from '%s'";
        } else if (!readExact(read, context, info, XFS_INFO_LENGTH, at + 4)) {
          fail = "Failed to dat information from '%s'";
        } else {
          out->count = xfsGetU32(info);
          out->info[0] = xfsGetU32(info + 4);
          out->info[1] = xfsGetU32(info + 8);
          haveInfo = true;
        }
        break;
      }
      case XFS_SECTION_INDEX: {
        int64_t records = static_cast<int64_t>(out->count) + 1;
        int64_t bytes = records * static_cast<int64_t>(XFS_INDEX_RECORD_SIZE);
        if (haveIndex) {
          fail = "Duplicate hash index in '%s'";
        } else if (!haveInfo) {
          fail = "Hash index before dat information in '%s'";
        } else if (at + bytes > size || bytes > static_cast<int64_t>(UINT32_MAX) - 64) {
          // A lying entry count: the index it claims does not fit in the file.
          fail = "Failed to read hash index from '%s'";
        } else {
          static_assert(sizeof(DATINDEXENTRY) == XFS_INDEX_RECORD_SIZE, "one native record per file record");
          {
            QV_ALLOC_TEXT("qvFsPushDatFile: GetMem() failed");
            out->index = static_cast<DATINDEXENTRY*>(GetMem(static_cast<uint32_t>(bytes)));
          }
          if (!readIndex(read, context, at, out->index, records)) fail = "Failed to read hash index from '%s'";
          haveIndex = true;
        }
        break;
      }
      case XFS_SECTION_DATA:
        if (haveData) {
          fail = "Duplicate data files section in '%s'";
        } else {
          out->dataOffset = static_cast<uint32_t>(at);
          haveData = true;
        }
        break;
      case XFS_SECTION_EXTENDED: {
        uint8_t length;
        if (out->extended) {
          fail = "Duplicate extended indexing in '%s'";
        } else if (!readWord(read, context, at, &out->splitSize)) {
          fail = "Failed to read extended dat size from '%s'";
        } else if (!readExact(read, context, &length, 1, at + 4)) {
          fail = "Failed to read extended dat filename length from '%s'";
        } else if (!readExact(read, context, out->secondName, length, at + 5)) {
          fail = "Failed to read extended dat filename from '%s'";
        } else {
          out->secondName[length] = 0;
          out->extended = 1;
        }
        break;
      }
      default:
        break;
    }
  }
  if (!fail && !haveInfo) fail = "Could not find information section in '%s'";
  if (!fail && !haveIndex) fail = "Could not find hash index section in '%s'";
  if (!fail && !haveData) fail = "Could not find data files section in '%s'";
  if (fail) {
    *message = fail;
    xfsFreeArchive(out);
    return 0;
  }
  return 1;
}

void xfsFreeArchive(XFSARCHIVE* a) {
  if (a->sections) FreeMem(a->sections);
  if (a->index) FreeMem(a->index);
  a->sections = nullptr;
  a->index = nullptr;
}

const DATINDEXENTRY* xfsFindEntry(const DATINDEXENTRY* index, uint32_t count, uint32_t hash) {
  if (!index || count == 0) return nullptr;
  int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
  int32_t key = static_cast<int32_t>(hash);
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    int32_t h = static_cast<int32_t>(index[mid].hash);
    if (h == key) return &index[mid];
    if (key < h) {
      if (mid == 0) return nullptr;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

void* xfsReadMember(XFSREADFN read, void* context, int64_t imageSize, uint32_t offset, int extra,
                    uint32_t* outSize, uint32_t* outMethod) {
  uint8_t head[XFS_ENTRY_HEADER_SIZE];
  if (extra < 0 || static_cast<int64_t>(offset) + static_cast<int64_t>(XFS_ENTRY_HEADER_SIZE) > imageSize ||
      !readExact(read, context, head, XFS_ENTRY_HEADER_SIZE, offset)) {
    QV_TRACE(7, "xfsUncompress: Failed to read %d bytes from XFS file", static_cast<int>(XFS_ENTRY_HEADER_SIZE));
    return nullptr;
  }
  uint32_t size = xfsGetU32(head), method = xfsGetU32(head + 4);
  int64_t left = imageSize - offset - static_cast<int64_t>(XFS_ENTRY_HEADER_SIZE);
  if (outMethod) *outMethod = method;
  if (method != XFS_METHOD_STORED && method != XFS_METHOD_QZ) {
    QV_TRACE(7, "xfsUncompress: Unknown file compression type");
    return nullptr;
  }
  int64_t most = method == XFS_METHOD_STORED ? left : left * kMaxExpansion + 64;
  if (static_cast<int64_t>(size) > most || size > kMaxMember - static_cast<uint32_t>(extra > 64 ? 64 : extra) ||
      static_cast<int64_t>(size) + extra > static_cast<int64_t>(kMaxMember)) {
    QV_TRACE(7, "xfsUncompress: Failed to read %d bytes from XFS file", static_cast<int>(size));
    return nullptr;
  }
  uint8_t* block;
  {
    QV_ALLOC_TEXT("xfsUncompress: GetMem() failed");
    block = static_cast<uint8_t*>(GetMem(size + static_cast<uint32_t>(extra)));
  }
  bool ok;
  if (method == XFS_METHOD_STORED) {
    int64_t at = static_cast<int64_t>(offset) + static_cast<int64_t>(XFS_ENTRY_HEADER_SIZE);
    ok = size == 0 || read(context, block, static_cast<int>(size), at) == static_cast<int>(size);
    if (!ok) QV_TRACE(7, "xfsUncompress: Failed to read %d bytes from XFS file", static_cast<int>(size));
  } else {
    ImageCursor cursor{read, context, static_cast<int64_t>(offset) + static_cast<int64_t>(XFS_ENTRY_HEADER_SIZE)};
    ok = qzUnpackFrom(block, size, &cursorRead, &cursor) == 1;
    if (!ok) QV_TRACE(7, "xfsUncompress: Failed to QZ uncompress file");
  }
  if (!ok) {
    FreeMem(block);
    return nullptr;
  }
  memset(block + size, 0, static_cast<size_t>(extra));
  if (outSize) *outSize = size;
  return block;
}

int xfsInit(const char* archiveName) {
  if (g_inited) QV_FATAL("Can't xfsInit twice");
  g_inited = true;
  qvfsClearSubDirectory();
  g_layerCount = 0;
  g_extFile = 0;
  g_extOwner = -1;
  {
    std::lock_guard<std::mutex> lock(g_descLock);
    if (g_capacity == 0) growTo(kChunk);
  }
  qvFsPushDatFile(nullptr);
  if (archiveName && *archiveName) qvFsPushDatFile(archiveName);
  return 1;
}

void xfsShutdown() {
  {
    std::lock_guard<std::mutex> lock(g_descLock);
    for (int i = 0; i < g_capacity; ++i) {
      XFSDESC* d = descAt(i);
      if (d->data) FreeMem(d->data);
    }
    for (int c = 0; c < g_capacity / kChunk; ++c) {
      FreeMem(g_chunks[c]);
      g_chunks[c] = nullptr;
    }
    g_capacity = 0;
  }
  for (int i = 0; i < g_layerCount; ++i) closeLayer(g_layers[i]);
  g_layerCount = 0;
  if (g_extFile) hfsClose(g_extFile);
  g_extFile = 0;
  g_extOwner = -1;
  g_inited = false;
}

// Every reason a push fails is traced at level 4 or below, which the default trace level shows: a
// player whose datlist.txt names a broken archive sees why it was left out.
int qvFsPushDatFile(const char* name) {
  const char* shown = name ? name : "";
  if (g_layerCount >= XFS_MAX_LAYERS) {
    QV_TRACE(4, "Maximum number of Dat files on search stack exceeded with '%s'", shown);
    return 0;
  }
  DatLayer l{};
  if (!name || !*name) {
    g_layers[g_layerCount++] = l;
    return 1;
  }
  snprintf(l.name, sizeof l.name, "%s", name);
  char key[QVFS_MAXNAME];
  if (!qvfsMakeKey(name, key) || !(l.file = hfsOpen(key, QVFS_READ))) {
    QV_TRACE(4, "Failed to open dat file : %s", shown);
    return 0;
  }
  l.fileSize = hfsSizeOf(l.file);
  const char* message = nullptr;
  int parsed = xfsParseArchive(&fileReadAt, &l.file, l.fileSize, &l.a, &message);
  if (parsed < 0) {
    // Old style: a bare index beside the archive, named with "ndx" for the last three characters.
    char indexName[QVFS_MAXNAME];
    snprintf(indexName, sizeof indexName, "%s", key);
    size_t len = strlen(indexName);
    if (len >= 3) memcpy(indexName + len - 3, XFS_OLD_INDEX_SUFFIX, 3);
    HFSHANDLE ih = hfsOpen(indexName, QVFS_READ);
    int64_t isize = ih ? hfsSizeOf(ih) : -1;
    int64_t records = isize / static_cast<int64_t>(XFS_INDEX_RECORD_SIZE);
    bool ok = ih && isize >= 0 && records < (int64_t{INT32_MAX} - 64) / static_cast<int64_t>(XFS_INDEX_RECORD_SIZE);
    if (ok) {
      // One spare record, so that an empty index still has a block.
      l.a.count = static_cast<uint32_t>(records);
      {
        QV_ALLOC_TEXT("qvFsPushDatFile: GetMem() failed");
        l.a.index = static_cast<DATINDEXENTRY*>(GetMem(static_cast<uint32_t>(XFS_INDEX_RECORD_SIZE * (records + 1))));
      }
      l.a.index[records] = DATINDEXENTRY{XFS_INDEX_END_HASH, 0};
      ok = readIndex(&fileReadAt, &ih, 0, l.a.index, records);
    }
    if (ih) hfsClose(ih);
    if (!ok) {
      // There, but neither an archive nor one with its old-style index: damaged data, shown at
      // every trace level (the game runs at 0) so that a player learns which file it was.
      QV_TRACE(0, "xfs: archive '%s' is damaged and cannot be read", shown);
      QV_TRACE(4, "Failed to open compressed data index file : %s", indexName);
      QV_TRACE(4, "'%s' does not begin with the dat file signature, so it needs that index", shown);
      closeLayer(l);
      return 0;
    }
    g_layers[g_layerCount++] = l;
    return 1;
  }
  if (parsed == 0) {
    QV_TRACE(0, "xfs: archive '%s' is damaged and cannot be read", shown);
    QV_TRACE(4, message, shown);
    hfsClose(l.file);
    return 0;
  }
  if (l.a.extended) {
    char secondKey[QVFS_MAXNAME];
    HFSHANDLE second = 0;
    if (g_extFile) {
      QV_TRACE(2, "Extended dat file already in use '%s'", shown);
    } else if (!qvfsMakeKey(l.a.secondName, secondKey) || !(second = hfsOpen(secondKey, QVFS_READ))) {
      QV_TRACE(4, "Failed to open old-style dat file '%s'", l.a.secondName);
    }
    if (!second) {
      closeLayer(l);
      return 0;
    }
    g_extFile = second;
    g_extSize = hfsSizeOf(second);
    g_extSplit = l.a.splitSize;
    g_extOwner = g_layerCount;
  }
  g_layers[g_layerCount++] = l;
  return 1;
}

uint32_t xfsOpen(const char* key, int mode, int* outIsArchive) {
  Hit hit = lookupForOpen(key, mode, outIsArchive);
  if (hit.layer < 0) return hit.plain;
  uint32_t size = 0;
  auto* data = static_cast<uint8_t*>(uncompressMember(hit.layer, hit.entry, 0, &size, key));
  if (!data) {
    QV_TRACE(3, "xfsOpen: Failed to uncompress data file '%s' from dat file", key);
    return 0;
  }
  int i = claimDesc(XFS_MEMBER, hit.layer, hit.entry, false);
  if (i < 0) {
    FreeMem(data);
    return 0;
  }
  XFSDESC* d = descAt(i);
  d->data = data;
  d->size = size;
  if (outIsArchive) *outIsArchive = 1;
  return static_cast<uint32_t>(i) + 1;
}

uint32_t xfsStreamOpen(const char* key, int mode, int* outIsArchive) {
  Hit hit = lookupForOpen(key, mode, outIsArchive);
  if (hit.layer < 0) return hit.plain;
  HFSHANDLE file;
  uint32_t start, size, method;
  if (!readEntryHeader(hit.layer, hit.entry, &file, &start, &size, &method)) {
    QV_TRACE(4, "Failed to open dat file : %s", g_layers[hit.layer].name);
    return 0;
  }
  // A stream serves the bytes as they lie in the file: packed bytes would be noise to its reader.
  if (method != 0 || static_cast<int64_t>(start) + size > hfsSizeOf(file)) {
    QV_TRACE(3, "xfsStreamOpen: '%s' is not a stored member and cannot be streamed", key);
    return 0;
  }
  int i = claimDesc(XFS_STREAM, hit.layer, hit.entry, true);
  if (i < 0) return 0;
  QV_TRACE(0, "xfsStreamOpen : %d\n", i);
  XFSDESC* d = descAt(i);
  d->streamFile = file;
  d->streamStart = start;
  d->size = size;
  if (outIsArchive) *outIsArchive = 1;
  return static_cast<uint32_t>(i) + 1;
}

void* xfsLoad(const char* key, int extra) {
  Hit hit = lookup(key, true);
  if (hit.plain) return hfsLoadHandle(hit.plain, extra, key);
  if (hit.layer < 0) return nullptr;
  return uncompressMember(hit.layer, hit.entry, extra, nullptr, key);
}

int xfsFileSize(const char* key) {
  Hit hit = lookup(key, true);
  if (hit.plain) {
    int64_t size = hfsSizeOf(hit.plain);
    hfsClose(hit.plain);
    return size > INT_MAX ? -1 : static_cast<int>(size);
  }
  if (hit.layer < 0) return -1;
  HFSHANDLE file;
  uint32_t start, size, method;
  if (!readEntryHeader(hit.layer, hit.entry, &file, &start, &size, &method) || size > static_cast<uint32_t>(INT_MAX)) return -1;
  return static_cast<int>(size);
}

int xfsRead(uint32_t h, void* buffer, int count) {
  XFSDESC* d = descOf(h, XFS_MEMBER);
  if (!d || count <= 0) return 0;
  uint32_t left = d->size - d->position;
  uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
  if (n) memcpy(buffer, d->data + d->position, n);
  d->position += n;
  return static_cast<int>(n);
}

// Moves a member's or a stream's position; positions outside the member are refused.
static int seekDesc(XFSDESC* d, int offset, int origin) {
  if (!d) return -1;
  int64_t base = seekBase(d, origin);
  int64_t pos = base + offset;
  if (pos < 0 || pos > static_cast<int64_t>(d->size)) return -1;
  d->position = static_cast<uint32_t>(pos);
  return static_cast<int>(pos);
}

int xfsSeek(uint32_t h, int offset, int origin) { return seekDesc(descOf(h, XFS_MEMBER), offset, origin); }

int xfsClose(uint32_t h) {
  XFSDESC* d = descOf(h, XFS_MEMBER);
  if (!d) return 0;
  if (d->data) FreeMem(d->data);
  releaseDesc(d);
  return 1;
}

int xfsStreamRead(uint32_t h, void* buffer, int count) {
  XFSDESC* d = descOf(h, XFS_STREAM);
  if (!d || count <= 0) return 0;
  uint32_t left = d->size - d->position;
  uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
  int got = n ? hfsReadAt(d->streamFile, buffer, static_cast<int>(n), d->streamStart + d->position) : 0;
  d->position += static_cast<uint32_t>(got);
  return got;
}

int xfsStreamSeek(uint32_t h, int offset, int origin) { return seekDesc(descOf(h, XFS_STREAM), offset, origin); }

void xfsStreamClose(uint32_t h) {
  if (XFSDESC* d = descOf(h, XFS_STREAM)) releaseDesc(d);
}

int xfsLayerCount() { return g_layerCount; }

int xfsDescriptorCapacity() {
  std::lock_guard<std::mutex> lock(g_descLock);
  return g_capacity;
}
