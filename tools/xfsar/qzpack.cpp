// The archiver's QZ encoder: LZ77 over a 64 KB window with hash chains, then per block three
// Huffman code trees (match lengths, literal runs, distance classes) in the decoder's layout.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <queue>
#include <vector>

#include "engine/qvio/qzunpack.h"
#include "tools/xfsar/xfsar.h"

namespace {
constexpr int kWindow = 65536;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 1278;
constexpr int kHashBits = 16;
constexpr int kChainLimit = 96;
// Blocks this size keep the Huffman codes below 32 bits whatever the frequencies.
constexpr size_t kBlockSequences = 32768;

struct Seq {
  uint16_t run;
  uint16_t match;
  uint32_t distance;
};

// Bits go into a byte reserved at the moment the decoder would fetch it; raw bytes follow at the
// end, so raw and bit reads interleave exactly as the decoder makes them.
struct BitWriter {
  std::vector<uint8_t>& out;
  size_t bitByte = 0;
  int bitsLeft = 0;
  void bit(uint32_t b) {
    if (bitsLeft == 0) {
      bitByte = out.size();
      out.push_back(0);
      bitsLeft = 8;
    }
    --bitsLeft;
    if (b) out[bitByte] = static_cast<uint8_t>(out[bitByte] | (1u << bitsLeft));
  }
  void bits(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit(static_cast<uint32_t>((v >> i) & 1u));
  }
  void raw(uint8_t b) { out.push_back(b); }
};

int widthOf(uint32_t v) {
  int w = 1;
  while (w < 32 && (v >> w) != 0) ++w;
  return w;
}

struct HuffTree {
  int internal = 0;
  std::vector<uint8_t> leaf, value;
  uint64_t code[256] = {};
  int length[256] = {};
};

HuffTree buildTree(const uint32_t* freq, int symbols) {
  struct Node {
    uint64_t weight;
    int symbol;  // >= 0 leaf
    int left, right;
  };
  std::vector<Node> nodes;
  for (int s = 0; s < symbols; ++s) {
    if (freq[s]) nodes.push_back({freq[s], s, -1, -1});
  }
  if (nodes.empty()) nodes.push_back({1, 0, -1, -1});
  if (nodes.size() == 1) nodes.push_back({0, nodes[0].symbol, -1, -1});
  using Item = std::pair<uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) heap.push({nodes[i].weight, i});
  while (heap.size() > 1) {
    Item a = heap.top();
    heap.pop();
    Item b = heap.top();
    heap.pop();
    nodes.push_back({a.first + b.first, -1, a.second, b.second});
    heap.push({a.first + b.first, static_cast<int>(nodes.size()) - 1});
  }
  HuffTree t;
  // Internal nodes are numbered breadth first from the root (0); node k owns entries 2k, 2k+1.
  std::vector<int> order{heap.top().second};
  std::vector<uint64_t> codes{0};
  std::vector<int> depths{0};
  for (size_t k = 0; k < order.size(); ++k) {
    const Node& n = nodes[static_cast<size_t>(order[k])];
    int children[2] = {n.left, n.right};
    for (int side = 0; side < 2; ++side) {
      const Node& c = nodes[static_cast<size_t>(children[side])];
      uint64_t code = codes[k] << 1 | static_cast<uint64_t>(side);
      int depth = depths[k] + 1;
      if (c.symbol >= 0) {
        t.leaf.push_back(1);
        t.value.push_back(static_cast<uint8_t>(c.symbol));
        if (t.length[c.symbol] == 0) {
          t.code[c.symbol] = code;
          t.length[c.symbol] = depth;
        }
      } else {
        t.leaf.push_back(0);
        t.value.push_back(static_cast<uint8_t>(order.size()));
        order.push_back(children[side]);
        codes.push_back(code);
        depths.push_back(depth);
      }
    }
  }
  t.internal = static_cast<int>(order.size());
  return t;
}

void writeTree(BitWriter& w, const HuffTree& t) {
  w.raw(static_cast<uint8_t>(t.internal));
  uint32_t maxValue = 0;
  for (size_t e = 0; e < t.leaf.size(); ++e) {
    if (t.leaf[e]) maxValue = std::max<uint32_t>(maxValue, t.value[e]);
  }
  int linkWidth = widthOf(static_cast<uint32_t>(t.internal - 1));
  int valueWidth = widthOf(maxValue);
  w.bits(static_cast<uint32_t>(linkWidth - 1), 3);
  w.bits(static_cast<uint32_t>(valueWidth - 1), 3);
  for (size_t e = 0; e < t.leaf.size(); ++e) {
    w.bit(t.leaf[e]);
    w.bits(t.value[e], t.leaf[e] ? valueWidth : linkWidth);
  }
}

void writeSymbol(BitWriter& w, const HuffTree& t, int s) { w.bits(t.code[s], t.length[s]); }

int distanceClass(uint32_t distance, uint32_t* extra, int* extraBits) {
  uint32_t v = distance - 1;
  if (v < 2) {
    *extra = 0;
    *extraBits = 0;
    return static_cast<int>(v);
  }
  int n = widthOf(v);
  *extraBits = n - 1;
  *extra = v - (1u << (n - 1));
  return n;
}

// The newest position of each hash, made once per thread: an archive packs thousands of files, and
// a table filled afresh for each was most of the packing time of a small file. Its entries count
// positions over every input this thread packed; those below the current input's start are from
// earlier inputs and stand for none.
struct HashHeads {
  std::vector<int64_t> at = std::vector<int64_t>(size_t{1} << kHashBits, -1);
  int64_t start = 0;
};

std::vector<Seq> tokenise(const uint8_t* data, size_t size) {
  std::vector<Seq> seqs;
  thread_local HashHeads heads;
  const int64_t start = heads.start;
  heads.start += static_cast<int64_t>(size);
  std::vector<int32_t> prev(size, -1);
  auto headOf = [&](uint32_t h) {
    const int64_t at = heads.at[h];
    return at >= start ? static_cast<int32_t>(at - start) : -1;
  };
  auto hashAt = [&](size_t p) {
    uint32_t v = data[p] | data[p + 1] << 8 | static_cast<uint32_t>(data[p + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t p) {
    if (p + 2 >= size) return;
    uint32_t h = hashAt(p);
    prev[p] = headOf(h);
    heads.at[h] = start + static_cast<int64_t>(p);
  };
  // How many bytes from c equal those from p, up to limit: eight at a time, then the first that
  // differs (the low byte of a little-endian word comes first).
  auto matchLength = [&](size_t c, size_t p, int limit) {
    int len = 0;
    for (; len + 8 <= limit; len += 8) {
      uint64_t a, b;
      memcpy(&a, data + c + static_cast<size_t>(len), 8);
      memcpy(&b, data + p + static_cast<size_t>(len), 8);
      if (a != b) return len + std::countr_zero(a ^ b) / 8;
    }
    while (len < limit && data[c + static_cast<size_t>(len)] == data[p + static_cast<size_t>(len)]) ++len;
    return len;
  };
  auto find = [&](size_t p, uint32_t* distance) {
    int best = 0;
    if (p + 2 >= size) return best;
    int limit = static_cast<int>(std::min<size_t>(kMaxMatch, size - p));
    int32_t cand = headOf(hashAt(p));
    for (int chain = 0; cand >= 0 && chain < kChainLimit; ++chain, cand = prev[static_cast<size_t>(cand)]) {
      size_t c = static_cast<size_t>(cand);
      if (p - c > static_cast<size_t>(kWindow)) break;
      if (data[c + static_cast<size_t>(best)] != data[p + static_cast<size_t>(best)]) continue;
      const int len = matchLength(c, p, limit);
      if (len > best) {
        best = len;
        *distance = static_cast<uint32_t>(p - c);
        if (len == limit) break;
      }
    }
    return best;
  };
  auto flushRun = [&](size_t run) {
    while (run > 255) {
      seqs.push_back({255, 0, 0});
      run -= 255;
    }
    return static_cast<uint16_t>(run);
  };
  size_t pos = 0, literalStart = 0;
  while (pos < size) {
    uint32_t distance = 0;
    int len = find(pos, &distance);
    if (len < kMinMatch) {
      insert(pos++);
      continue;
    }
    insert(pos);
    if (pos + 1 < size) {
      uint32_t d2 = 0;
      if (find(pos + 1, &d2) > len) {
        ++pos;
        continue;
      }
    }
    uint16_t run = flushRun(pos - literalStart);
    seqs.push_back({run, static_cast<uint16_t>(len), distance});
    for (size_t i = pos + 1; i < pos + static_cast<size_t>(len); ++i) insert(i);
    pos += static_cast<size_t>(len);
    literalStart = pos;
  }
  if (literalStart < size) {
    uint16_t run = flushRun(size - literalStart);
    if (run) seqs.push_back({run, 0, 0});
  }
  return seqs;
}
}  // namespace

std::vector<uint8_t> xfsarQzPack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size == 0 || size > 0x7FFFFF00u) return out;
  std::vector<Seq> seqs = tokenise(data, size);
  uint16_t checksum = qzChecksum(data, size);
  const uint8_t header[12] = {'Q', 'Z', '0', '1',
                              static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24),
                              0, 0, static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8)};
  out.assign(header, header + 12);
  BitWriter w{out};
  size_t cursor = 0;  // the next literal byte of the input
  for (size_t first = 0; first < seqs.size(); first += kBlockSequences) {
    size_t last = std::min(seqs.size(), first + kBlockSequences);
    uint32_t lengths[256] = {}, runs[256] = {}, distances[256] = {};
    for (size_t i = first; i < last; ++i) {
      const Seq& s = seqs[i];
      ++runs[s.run];
      ++lengths[s.match < 255 ? s.match : 255];
      if (s.match) {
        uint32_t extra;
        int bits;
        ++distances[distanceClass(s.distance, &extra, &bits)];
      }
    }
    HuffTree lengthTree = buildTree(lengths, 256), runTree = buildTree(runs, 256), distanceTree = buildTree(distances, 17);
    w.bit(1);
    uint32_t count = static_cast<uint32_t>(last - first);
    w.raw(static_cast<uint8_t>(count));
    w.raw(static_cast<uint8_t>(count >> 8));
    writeTree(w, lengthTree);
    writeTree(w, runTree);
    writeTree(w, distanceTree);
    for (size_t i = first; i < last; ++i) {
      const Seq& s = seqs[i];
      writeSymbol(w, runTree, s.run);
      for (int k = 0; k < s.run; ++k) w.raw(data[cursor++]);
      if (s.match < 255) {
        writeSymbol(w, lengthTree, s.match);
      } else {
        uint32_t e = s.match - 255u;
        writeSymbol(w, lengthTree, 255);
        w.bits(e >> 8, 2);
        w.raw(static_cast<uint8_t>(e));
      }
      if (s.match) {
        uint32_t extra;
        int bits;
        int cls = distanceClass(s.distance, &extra, &bits);
        writeSymbol(w, distanceTree, cls);
        w.bits(extra, bits);
        cursor += s.match;
      }
    }
  }
  w.bit(0);
  return out;
}
