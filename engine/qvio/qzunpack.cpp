// The archive decompressor: reads a QZ stream of interleaved raw bytes and bits and rebuilds the member.
#include "engine/qvio/qzunpack.h"

#include <bit>
#include <cstring>

namespace {
constexpr int kInputSize = 512;
// A tree of 2N entries for N up to 255; the distance tree is limited to 32 entries.
constexpr int kTreeEntries = 510;
constexpr int kDistanceEntries = 32;
// Codes up to this many bits decode in one table look-up; longer ones finish with a walk.
constexpr int kLookupBits = 12;
// A look-up entry is either a leaf, (code length << 8) | symbol, or kFollow | the node reached
// after the table's bits, from which the walk goes on.
constexpr uint16_t kFollow = 0x8000;
// Peeks read the input eight bytes at a time and need that many left in the window.
constexpr long kPeekBytes = 8;
// Whole sequences decode on the fast path while the output holds a run and the longest match
// with room for wide steps, and the window holds a peek and, once the run is known, its bytes
// with room for a wide step and the peeks after them.
constexpr uint32_t kFastRoom = 255 + 1278 + 64;
constexpr long kFastTail = 32;

struct QzTree {
  uint8_t leaf[kTreeEntries];
  uint8_t value[kTreeEntries];  // a leaf's symbol or a link's node number
  int shift;                    // 64 less the look-up's bits: a peek shifted right by it indexes lookup
  uint16_t lookup[1 << kLookupBits];
};

// The bit reader's place: the unread bytes start at next; hold keeps the bit buffer's unread
// bits, left-aligned with zeros below (the rest of the byte the last bit read fetched), which
// are read before any byte at next. Raw reads take bytes from next, after that byte.
struct QzBits {
  const uint8_t* next;
  uint64_t hold;
  int bitsLeft;  // 0 to 8
};

// One decode's state, on the caller's stack: decodes never share anything.
struct QzState {
  QZREADFN read;  // null when the window is the whole input, held by the caller
  void* context;
  uint32_t size;
  QzBits b;
  const uint8_t* end;  // the end of the input window
  bool bad;            // the input ended or a count was out of range: every later read gives 0
  uint8_t input[kInputSize];
};

// Refills the input buffer once the window is used up, with one read of min(512, size) bytes.
void refill(QzState& s) {
  if (!s.read) {
    s.bad = true;
    return;
  }
  int want = s.size < static_cast<uint32_t>(kInputSize) ? static_cast<int>(s.size) : kInputSize;
  int got = want > 0 ? s.read(s.context, s.input, want) : 0;
  if (got > want) got = want;
  if (got <= 0) {
    got = 0;
    s.bad = true;
  }
  s.b.next = s.input;
  s.end = s.input + got;
}

inline int rawByte(QzState& s) {
  if (s.b.next == s.end) {
    if (s.bad) return 0;
    refill(s);
    if (s.bad) return 0;
  }
  return *s.b.next++;
}

inline int rawWord(QzState& s) {
  int lo = rawByte(s);
  return lo | (rawByte(s) << 8);
}

inline uint32_t bit(QzState& s) {
  if (s.b.bitsLeft == 0) {
    s.b.hold = static_cast<uint64_t>(rawByte(s)) << 56;
    s.b.bitsLeft = 8;
  }
  uint32_t v = static_cast<uint32_t>(s.b.hold >> 63);
  s.b.hold <<= 1;
  --s.b.bitsLeft;
  return v;
}

inline bool canPeek(const QzState& s) { return s.end - s.b.next >= kPeekBytes; }

// The next 64 bits, most significant first: the held bits, then eight bytes from next, which
// must be in the window.
[[gnu::always_inline]] inline uint64_t peek(const QzBits& b) {
  uint64_t w;
  memcpy(&w, b.next, sizeof w);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return b.hold | (w >> b.bitsLeft);
}

// Takes n (1 to 56) bits of a peek: the whole bytes they use up, and the rest of the last one is
// held, as n single bit reads would leave it.
[[gnu::always_inline]] inline void consume(QzBits& b, uint64_t peeked, int n) {
  int fresh = n - b.bitsLeft;  // bits taken from bytes not fetched yet; -7 or more
  int bytes = (fresh + 7) >> 3;
  b.next += bytes;
  b.bitsLeft = 8 * bytes - fresh;
  b.hold = (peeked << n) & ~(~uint64_t{0} >> b.bitsLeft);
}

inline uint64_t bits(QzState& s, int n) {
  if (n > 0 && canPeek(s)) {
    uint64_t p = peek(s.b);
    consume(s.b, p, n);
    return p >> (64 - n);
  }
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | bit(s);
  return v;
}

// The depth of the deepest leaf below node, reached after depth bits, up to kLookupBits (also
// where links loop back).
int deepest(const QzTree& t, int node, int depth) {
  int most = 0;
  for (int e = 2 * node; e < 2 * node + 2; ++e) {
    int d = depth + 1;
    if (!t.leaf[e]) d = d == kLookupBits ? d : deepest(t, t.value[e], d);
    if (d > most) most = d;
    if (most == kLookupBits) break;
  }
  return most;
}

// Fills the look-up slots below node, reached by prefix after depth bits; recursion stops at
// the table's bits, so links that loop back end there too.
void fillLookup(QzTree& t, int lookupBits, int node, int depth, uint32_t prefix) {
  for (int b = 0; b < 2; ++b) {
    int e = 2 * node + b;
    uint32_t code = prefix << 1 | static_cast<uint32_t>(b);
    int d = depth + 1;
    if (t.leaf[e]) {
      uint16_t entry = static_cast<uint16_t>(d << 8 | t.value[e]);
      uint32_t first = code << (lookupBits - d), last = (code + 1) << (lookupBits - d);
      for (uint32_t i = first; i < last; ++i) t.lookup[i] = entry;
    } else if (d == lookupBits) {
      t.lookup[code] = static_cast<uint16_t>(kFollow | t.value[e]);
    } else {
      fillLookup(t, lookupBits, t.value[e], d, code);
    }
  }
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
  if (s.bad) return false;
  // A table no deeper than the tree's codes: small trees (and small members) build quickly.
  int lookupBits = deepest(t, 0, 0);
  t.shift = 64 - lookupBits;
  fillLookup(t, lookupBits, 0, 0, 0);
  return true;
}

// Walks the tree one bit per step from node; -1 when the input ends on the way.
[[gnu::noinline]] int walk(QzState& s, const QzTree& t, int node) {
  for (;;) {
    int e = 2 * node + static_cast<int>(bit(s));
    if (s.bad) return -1;
    if (t.leaf[e]) return t.value[e];
    node = t.value[e];
  }
}

// Decodes one symbol: a table look-up while eight bytes are at hand, else (near the end of the
// window, or past the table's depth) a walk; -1 when the input ends on the way.
inline int symbol(QzState& s, const QzTree& t) {
  if (!canPeek(s)) return walk(s, t, 0);
  uint64_t p = peek(s.b);
  uint16_t entry = t.lookup[p >> t.shift];
  if (entry & kFollow) {
    consume(s.b, p, 64 - t.shift);
    return walk(s, t, entry & 0xFF);
  }
  consume(s.b, p, entry >> 8);
  return entry & 0xFF;
}

// Copies length bytes from src to dst in steps of Step bytes; the last step may write up to
// Step - 1 bytes past the end, which the caller has room for. Each step's source lies wholly
// before its destination when dst - src >= Step, so overlapping copies come out as byte by byte.
template <size_t Step>
[[gnu::always_inline]] inline void copyWide(uint8_t* dst, const uint8_t* src, size_t length) {
  for (size_t i = 0; i < length; i += Step) memcpy(dst + i, src + i, Step);
}

// Copies a match of length bytes from distance (1 or more, no further back than the output's
// start) before dst; room is how many bytes of the output block follow dst. Overlapping copies
// repeat their pattern, as a byte-by-byte copy does.
inline void copyMatch(uint8_t* dst, size_t distance, size_t length, size_t room) {
  const uint8_t* src = dst - distance;
  if (distance == 1) {
    memset(dst, *src, length);
    return;
  }
  if (length + 15 <= room) {
    if (distance >= 16) {
      copyWide<16>(dst, src, length);
      return;
    }
    if (distance < 8) {
      // Output that repeats every distance bytes also repeats every multiple of it: copy the
      // first stretch byte by byte, then in wide steps from the nearest multiple of 8 or more.
      size_t step = distance * ((8 + distance - 1) / distance);
      size_t head = length < step ? length : step;
      for (size_t i = 0; i < head; ++i) dst[i] = src[i];
      if (length == head) return;
      dst += head;
      length -= head;
      src = dst - step;
    }
    copyWide<8>(dst, src, length);
    return;
  }
  for (size_t i = 0; i < length; ++i) dst[i] = src[i];
}

// Decodes sequences first to count of a block while the window and the output have the fast
// path's margins and every code is in the tables, with the reader's place in registers: a
// sequence that needs more is left undone (its literals may already be copied; the slow path
// copies them again) for the slow path. Returns the next sequence, or -1 on a bad stream.
int fastSequences(QzState& s, const QzTree& lengths, const QzTree& runs, const QzTree& distances,
                  uint8_t* __restrict out, uint32_t& posRef, uint32_t size, int first, int count) {
  const uint8_t* end = s.end;
  QzBits b = s.b;
  uint32_t pos = posRef;
  int k = first;
  for (; k < count && end - b.next >= kPeekBytes && size - pos >= kFastRoom; ++k) {
    QzBits t = b;  // the sequence's reads, kept only once it is whole
    uint64_t p = peek(t);
    uint16_t entry = runs.lookup[p >> runs.shift];
    if (entry & kFollow) break;
    // used counts the bits of the peek p that the sequence has taken so far: with no literals
    // between them, the run's and the match's codes come from one peek.
    int used = entry >> 8;
    uint32_t run = entry & 0xFFu;
    if (end - t.next < static_cast<long>(run) + kFastTail) break;
    if (run > 0) {
      consume(t, p, used);
      copyWide<16>(out + pos, t.next, run);
      t.next += run;
      p = peek(t);
      used = 0;
    }
    uint32_t at = pos + run;
    entry = lengths.lookup[(p << used) >> lengths.shift];
    if (entry & kFollow) break;
    used += entry >> 8;
    uint32_t match = entry & 0xFFu;
    if (match == 0) {
      consume(t, p, used);
      b = t;
      pos = at;
      continue;
    }
    if (match == 255) {
      consume(t, p, used);
      p = peek(t);
      consume(t, p, 2);
      match = 255 + static_cast<uint32_t>(p >> 62) * 256 + *t.next++;
      p = peek(t);
      used = 0;
    }
    entry = distances.lookup[(p << used) >> distances.shift];
    if (entry & kFollow) break;
    used += entry >> 8;
    int code = entry & 0xFF;
    if (code > 32) return -1;
    uint64_t v = static_cast<uint64_t>(code);
    if (code >= 2) {
      if (used + code - 1 > 56) {
        consume(t, p, used);
        p = peek(t);
        used = 0;
      }
      v = (uint64_t{1} << (code - 1)) + ((p << used) >> (65 - code));
      used += code - 1;
    }
    consume(t, p, used);
    if (v + 1 > at) return -1;
    copyMatch(out + at, static_cast<size_t>(v + 1), match, size - at);
    pos = at + match;
    b = t;
  }
  s.b = b;
  posRef = pos;
  return k;
}

// Decodes the blocks after the header into out; 1 or 0.
int decode(QzState& s, uint8_t* out, uint32_t size, uint16_t checksum) {
  // A member of no bytes never decodes: its refills would ask for nothing.
  if (size == 0) return 0;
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
      k = fastSequences(s, lengths, runs, distances, out, pos, size, k, count);
      if (k < 0) return 0;
      if (k == count) break;
      // One sequence a read at a time, refilling as needed.
      int run = symbol(s, runs);
      if (run < 0 || static_cast<uint32_t>(run) > size - pos) return 0;
      while (run > 0) {
        if (s.b.next == s.end) {
          refill(s);
          if (s.bad) return 0;
        }
        int chunk = s.end - s.b.next < run ? static_cast<int>(s.end - s.b.next) : run;
        memcpy(out + pos, s.b.next, static_cast<size_t>(chunk));
        s.b.next += chunk;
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
      copyMatch(out + pos, static_cast<size_t>(distance), static_cast<size_t>(match), size - pos);
      pos += static_cast<uint32_t>(match);
    }
    uint32_t more = bit(s);
    if (s.bad) return 0;
    if (!more) break;
  }
  if (pos != size) return 0;
  return qzChecksum(out, size) == checksum ? 1 : 0;
}

void startState(QzState& s, QZREADFN read, void* context, uint32_t size, const uint8_t* window, size_t windowSize) {
  s.read = read;
  s.context = context;
  s.size = size;
  s.b.next = window;
  s.end = window + windowSize;
  s.b.hold = 0;
  s.b.bitsLeft = 0;
  s.bad = false;
}

int fileRead(void* context, uint8_t* buffer, int count) {
  return hfsReadBlock(buffer, count, *static_cast<HFSHANDLE*>(context));
}
}  // namespace

uint16_t qzChecksum(const uint8_t* data, size_t size) {
  // Both sums are kept modulo 256, so byte i adds (size - i) * data[i] to the second, and that
  // weight repeats every 256 bytes: sum the bytes into 256 wrapping byte lanes (a vector add per
  // block) and weigh the lanes once at the end.
  uint8_t lane[256] = {};
  size_t i = 0;
  for (; i + 256 <= size; i += 256) {
    for (int r = 0; r < 256; ++r) lane[r] = static_cast<uint8_t>(lane[r] + data[i + static_cast<size_t>(r)]);
  }
  for (int r = 0; i + static_cast<size_t>(r) < size; ++r) lane[r] = static_cast<uint8_t>(lane[r] + data[i + static_cast<size_t>(r)]);
  uint32_t s1 = 0, s2 = 0;
  for (uint32_t r = 0; r < 256; ++r) {
    s1 += lane[r];
    s2 += (static_cast<uint32_t>(size) - r) * lane[r];
  }
  return static_cast<uint16_t>((s2 & 0xFFu) << 8 | (s1 & 0xFFu));
}

int qzUnpackFrom(void* output, uint32_t size, QZREADFN read, void* context) {
  uint8_t header[12];
  if (read(context, header, 12) != 12) return 0;
  uint32_t headerSize = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  uint16_t checksum = static_cast<uint16_t>(header[10] | header[11] << 8);
  if (headerSize != size) return 0;
  QzState s;
  startState(s, read, context, size, s.input, 0);
  return decode(s, static_cast<uint8_t*>(output), size, checksum);
}

int qzUnpack(void* output, uint32_t size, HFSHANDLE file) { return qzUnpackFrom(output, size, &fileRead, &file); }

int qzUnpackBuffer(void* output, uint32_t size, const void* input, size_t inputSize) {
  // The input is all in memory: the window is the whole of it and never refills.
  if (inputSize < 12) return 0;
  const auto* in = static_cast<const uint8_t*>(input);
  uint32_t headerSize = in[4] | in[5] << 8 | in[6] << 16 | static_cast<uint32_t>(in[7]) << 24;
  uint16_t checksum = static_cast<uint16_t>(in[10] | in[11] << 8);
  if (headerSize != size) return 0;
  QzState s;
  startState(s, nullptr, nullptr, size, in + 12, inputSize - 12);
  return decode(s, static_cast<uint8_t*>(output), size, checksum);
}
