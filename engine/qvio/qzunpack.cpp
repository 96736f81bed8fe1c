// The archive decompressor: reads a QZ stream byte by byte and bit by bit and rebuilds the member.
#include "engine/qvio/qzunpack.h"

#include <cstring>

namespace {
constexpr int kInputSize = 512;
// A tree of 2N entries for N up to 255; the distance tree is limited to 32 entries.
constexpr int kTreeEntries = 510;
constexpr int kDistanceEntries = 32;

struct QzTree {
  uint8_t leaf[kTreeEntries];
  uint8_t value[kTreeEntries];  // a leaf's symbol or a link's node number
};

// One decode's state, on the caller's stack: decodes never share anything.
struct QzState {
  QZREADFN read;
  void* context;
  uint32_t size;
  uint8_t input[kInputSize];
  int inPos;
  int inLen;
  uint32_t bitBuffer;
  int bitsLeft;
  bool bad;  // the input ended or a count was out of range: every later read gives 0
};

void refill(QzState& s) {
  int want = s.size < static_cast<uint32_t>(kInputSize) ? static_cast<int>(s.size) : kInputSize;
  int got = want > 0 ? s.read(s.context, s.input, want) : 0;
  if (got > want) got = want;
  s.inPos = 0;
  s.inLen = got > 0 ? got : 0;
  if (s.inLen == 0) s.bad = true;
}

inline int rawByte(QzState& s) {
  if (s.inPos == s.inLen) {
    if (s.bad) return 0;
    refill(s);
    if (s.bad) return 0;
  }
  return s.input[s.inPos++];
}

inline int rawWord(QzState& s) {
  int lo = rawByte(s);
  return lo | (rawByte(s) << 8);
}

inline uint32_t bit(QzState& s) {
  if (s.bitsLeft == 0) {
    s.bitBuffer = static_cast<uint32_t>(rawByte(s));
    s.bitsLeft = 8;
  }
  --s.bitsLeft;
  return (s.bitBuffer >> s.bitsLeft) & 1u;
}

inline uint64_t bits(QzState& s, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | bit(s);
  return v;
}

// Reads one code tree of at most maxEntries entries; links must name nodes 1 to N-1.
bool readTree(QzState& s, QzTree& t, int maxEntries) {
  int n = rawByte(s);
  if (s.bad || n == 0 || 2 * n > maxEntries) return false;
  int linkWidth = static_cast<int>(bits(s, 3)) + 1;
  int valueWidth = static_cast<int>(bits(s, 3)) + 1;
  for (int e = 0; e < 2 * n; ++e) {
    if (bit(s)) {
      t.leaf[e] = 1;
      t.value[e] = static_cast<uint8_t>(bits(s, valueWidth));
    } else {
      uint64_t node = bits(s, linkWidth);
      if (node == 0 || node >= static_cast<uint64_t>(n)) return false;
      t.leaf[e] = 0;
      t.value[e] = static_cast<uint8_t>(node);
    }
  }
  return !s.bad;
}

// Walks the tree one bit per step; -1 when the input ends on the way.
inline int symbol(QzState& s, const QzTree& t) {
  int node = 0;
  for (;;) {
    int e = 2 * node + static_cast<int>(bit(s));
    if (s.bad) return -1;
    if (t.leaf[e]) return t.value[e];
    node = t.value[e];
  }
}

struct MemReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int memRead(void* context, uint8_t* buffer, int count) {
  auto* m = static_cast<MemReader*>(context);
  size_t left = m->size - m->pos;
  size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
  if (n) memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

int fileRead(void* context, uint8_t* buffer, int count) {
  return hfsReadBlock(buffer, count, *static_cast<HFSHANDLE*>(context));
}
}  // namespace

uint16_t qzChecksum(const uint8_t* data, size_t size) {
  uint32_t s1 = 0, s2 = 0;
  for (size_t i = 0; i < size; ++i) {
    s1 = (s1 + data[i]) & 0xFFu;
    s2 = (s2 + s1) & 0xFFu;
  }
  return static_cast<uint16_t>(s2 << 8 | s1);
}

int qzUnpackFrom(void* output, uint32_t size, QZREADFN read, void* context) {
  QzState s;
  s.read = read;
  s.context = context;
  s.size = size;
  s.inPos = s.inLen = 0;
  s.bitBuffer = 0;
  s.bitsLeft = 0;
  s.bad = false;
  uint8_t header[12];
  if (read(context, header, 12) != 12) return 0;
  uint32_t headerSize = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  uint16_t checksum = static_cast<uint16_t>(header[10] | header[11] << 8);
  if (headerSize != size) return 0;
  auto* out = static_cast<uint8_t*>(output);
  uint32_t pos = 0;
  QzTree lengths, runs, distances;
  if (!bit(s) || s.bad) return 0;
  for (;;) {
    int count = rawWord(s);
    if (s.bad || count == 0) return 0;
    if (!readTree(s, lengths, kTreeEntries) || !readTree(s, runs, kTreeEntries) ||
        !readTree(s, distances, kDistanceEntries))
      return 0;
    for (int k = 0; k < count; ++k) {
      int run = symbol(s, runs);
      if (run < 0 || static_cast<uint32_t>(run) > size - pos) return 0;
      while (run > 0) {
        if (s.inPos == s.inLen) {
          refill(s);
          if (s.bad) return 0;
        }
        int chunk = s.inLen - s.inPos < run ? s.inLen - s.inPos : run;
        memcpy(out + pos, s.input + s.inPos, static_cast<size_t>(chunk));
        s.inPos += chunk;
        pos += static_cast<uint32_t>(chunk);
        run -= chunk;
      }
      int match = symbol(s, lengths);
      if (match < 0) return 0;
      if (match == 255) {
        int high = static_cast<int>(bits(s, 2));
        match = 255 + high * 256 + rawByte(s);
      }
      if (s.bad) return 0;
      if (match == 0) continue;
      int code = symbol(s, distances);
      if (code < 0 || code > 32) return 0;
      uint64_t v = code < 2 ? static_cast<uint64_t>(code) : (uint64_t{1} << (code - 1)) + bits(s, code - 1);
      uint64_t distance = v + 1;
      if (s.bad || distance > pos || static_cast<uint32_t>(match) > size - pos) return 0;
      const uint8_t* from = out + pos - distance;
      if (distance >= static_cast<uint64_t>(match)) {
        memcpy(out + pos, from, static_cast<size_t>(match));
      } else {
        for (int i = 0; i < match; ++i) out[pos + static_cast<uint32_t>(i)] = from[i];
      }
      pos += static_cast<uint32_t>(match);
    }
    uint32_t more = bit(s);
    if (s.bad) return 0;
    if (!more) break;
  }
  if (pos != size) return 0;
  return qzChecksum(out, size) == checksum ? 1 : 0;
}

int qzUnpack(void* output, uint32_t size, HFSHANDLE file) { return qzUnpackFrom(output, size, &fileRead, &file); }

int qzUnpackBuffer(void* output, uint32_t size, const void* input, size_t inputSize) {
  MemReader m{static_cast<const uint8_t*>(input), inputSize, 0};
  return qzUnpackFrom(output, size, &memRead, &m);
}
