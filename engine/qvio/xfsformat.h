// The "KUV DAT" archive format as bytes: signature, section ids, record sizes, the path hash and
// the little-endian helpers shared by the engine's reader and the archiver. Standard library only,
// so that tools can include it without linking the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The first eight bytes of a new-style archive; any other start makes an old-style archive.
inline constexpr uint8_t XFS_SIGNATURE[8] = {'K', 'U', 'V', ' ', 'D', 'A', 'T', 0x1A};
constexpr size_t XFS_SIGNATURE_SIZE = 8;
// Header words after the signature: the section table's checksum and its record count.
constexpr size_t XFS_CHECKSUM_AT = 8;
constexpr size_t XFS_SECTION_COUNT_AT = 12;
// The section table starts here: one {u32 type, u32 file offset} record per section.
constexpr size_t XFS_SECTION_TABLE_AT = 16;
constexpr size_t XFS_SECTION_RECORD_SIZE = 8;

// Section types. Readers skip the ones they do not know (1, and 5 and above).
enum : uint32_t {
  XFS_SECTION_INFO = 0,      // u32 length (12), u32 entry count n, two further u32 words
  XFS_SECTION_INDEX = 2,     // n + 1 index records sorted by hash (signed order); the last one is never searched
  XFS_SECTION_DATA = 3,      // member entries
  XFS_SECTION_EXTENDED = 4,  // u32 split size, u8 name length L, L bytes of the second file's name
  XFS_SECTION_NAMES = 5,     // ours: u32 count, then {u32 hash, u16 length, bytes} per member name
};

// The information section: its length word and the 12 bytes it counts.
constexpr uint32_t XFS_INFO_LENGTH = 12;
constexpr size_t XFS_INFO_SIZE = 4 + XFS_INFO_LENGTH;
// One record of a hash index (in the archive or an old-style ".ndx" file): u32 hash, u32 entry offset.
constexpr size_t XFS_INDEX_RECORD_SIZE = 8;
// The record after the last member's in a new-style index.
constexpr uint32_t XFS_INDEX_END_HASH = 0xFFFFFFFFu;
// The extended section's name: a one-byte length, so at most 255 bytes.
constexpr size_t XFS_MAX_SECOND_NAME = 255;
// The longest hashed path (sub-folder and name) the format allows.
constexpr size_t XFS_MAX_PATH = 255;

// A member entry: u32 size after decompression, u32 method, then the bytes.
constexpr size_t XFS_ENTRY_HEADER_SIZE = 8;
enum : uint32_t { XFS_METHOD_STORED = 0, XFS_METHOD_QZ = 1 };
// The largest member either side accepts: sizes, offsets and spare bytes stay within 31 bits.
constexpr uint32_t XFS_MAX_MEMBER = 0x7FFFFF00u;
// Entry offsets are signed 32-bit values: an archive (with its second file) ends below this.
constexpr uint64_t XFS_MAX_OFFSET_SPACE = 0x7FFFFFFFu;

// An old-style archive's index: the archive's name with its last three characters replaced.
inline constexpr char XFS_OLD_INDEX_SUFFIX[] = "ndx";

// Little-endian u16 of the two bytes at p.
inline uint16_t xfsGetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Little-endian u32 of the four bytes at p.
inline uint32_t xfsGetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Stores v little-endian in the two bytes at p.
inline void xfsSetU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Stores v little-endian in the four bytes at p.
inline void xfsSetU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The u16 at offset at of a buffer of size bytes; false when it does not fit.
inline bool xfsLoadU16(const uint8_t* data, size_t size, size_t at, uint16_t* out) {
  if (at > size || size - at < 2) return false;
  *out = xfsGetU16(data + at);
  return true;
}
// The u32 at offset at of a buffer of size bytes; false when it does not fit.
inline bool xfsLoadU32(const uint8_t* data, size_t size, size_t at, uint32_t* out) {
  if (at > size || size - at < 4) return false;
  *out = xfsGetU32(data + at);
  return true;
}

// The hash of a path: the sum over i = 0 .. n-2 and j = i .. n-1 of
// (c[j] + j)(c[j] + 19)(c[i] + 7)(c[i] + i) with signed characters, wrapping in 32 bits, modulo
// 4,000,000,000. Empty and one-character strings give 0.
inline uint32_t xfsNameHash(const char* s) {
  size_t n = strlen(s);
  if (n < 2) return 0;
  // The double sum factors into each i's left term times the sum of right terms for j >= i;
  // unsigned arithmetic wraps the same either way.
  uint32_t suffix = 0, sum = 0;
  for (size_t k = n; k-- > 0;) {
    uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[k])));
    uint32_t kk = static_cast<uint32_t>(k);
    suffix += (c + kk) * (c + 19u);
    if (k <= n - 2) sum += (c + 7u) * (c + kk) * suffix;
  }
  return sum % 4000000000u;
}

// The checksum word our archives carry: FNV-1a over the section table's bytes. Readers ignore it.
inline uint32_t xfsSectionChecksum(const uint8_t* table, size_t bytes) {
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < bytes; ++i) sum = (sum ^ table[i]) * 16777619u;
  return sum;
}
