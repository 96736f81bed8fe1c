// The QZ decompressor: hand-laid streams of the format's corner cases, codes longer than the
// look-up tables, malformed streams, refill sizes and short reads, the checksum, and round trips
// through the archiver's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/qvio/qzunpack.h"
#include "tests/qvio/fs_support.h"
#include "tools/xfsar/xfsar.h"

using fstest::QzWriter;

namespace {
uint16_t sum(const std::string& s) { return qzChecksum(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// The checksum one byte at a time, as the stream defines it.
uint16_t bytewiseSum(const uint8_t* data, size_t size) {
  uint32_t s1 = 0, s2 = 0;
  for (size_t i = 0; i < size; ++i) {
    s1 = (s1 + data[i]) & 0xFFu;
    s2 = (s2 + s1) & 0xFFu;
  }
  return static_cast<uint16_t>(s2 << 8 | s1);
}

// Decodes through a reader that hands out the header whole, then at most maxChunk bytes per call; 1 or 0.
int unpackStreamed(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out, int maxChunk) {
  struct Reader {
    const std::vector<uint8_t>* stream;
    size_t pos;
    int maxChunk;
  } r{&stream, 0, maxChunk};
  auto read = [](void* context, uint8_t* buffer, int count) {
    auto* rd = static_cast<Reader*>(context);
    size_t most = rd->pos == 0 ? static_cast<size_t>(count) : static_cast<size_t>(rd->maxChunk);  // the header is one read
    size_t n = std::min({static_cast<size_t>(count), most, rd->stream->size() - rd->pos});
    memcpy(buffer, rd->stream->data() + rd->pos, n);
    rd->pos += n;
    return static_cast<int>(n);
  };
  return qzUnpackFrom(out.data(), static_cast<uint32_t>(out.size()), read, &r);
}

// A chain of nodes: node k's bit 0 is the leaf symbols[k] and its bit 1 leads to node k + 1,
// whose last one's bit 1 is the leaf symbols[nodes]. Symbol i's code is i ones and a zero (the
// last one's, nodes ones), so a chain of n nodes has codes of every length up to n bits.
void chainTree(QzWriter& w, const std::vector<uint8_t>& symbols) {
  int nodes = static_cast<int>(symbols.size()) - 1;
  w.raw(static_cast<uint8_t>(nodes));
  w.bits(7, 3);
  w.bits(7, 3);
  for (int k = 0; k < nodes; ++k) {
    w.bit(1);
    w.bits(symbols[static_cast<size_t>(k)], 8);
    if (k + 1 < nodes) {
      w.bit(0);
      w.bits(static_cast<uint32_t>(k + 1), 8);
    } else {
      w.bit(1);
      w.bits(symbols[static_cast<size_t>(nodes)], 8);
    }
  }
}

void chainCode(QzWriter& w, int index, int nodes) {
  for (int b = 0; b < index; ++b) w.bit(1);
  if (index < nodes) w.bit(0);
}

int unpack(const std::vector<uint8_t>& stream, uint32_t size, std::string* out = nullptr) {
  std::vector<uint8_t> buffer(size ? size : 1);
  int r = qzUnpackBuffer(buffer.data(), size, stream.data(), stream.size());
  if (out) out->assign(buffer.begin(), buffer.begin() + size);
  return r;
}

// One block, one sequence of literals only: lengths {0,1}, runs {text length, 0}, distances {0,1}.
std::vector<uint8_t> literalStream(const std::string& text, uint32_t headerSize, uint16_t checksum) {
  QzWriter w;
  w.header(headerSize, checksum);
  w.bit(1);
  w.word(1);
  w.pairTree(0, 1);
  w.pairTree(static_cast<uint8_t>(text.size()), 0);
  w.pairTree(0, 1);
  w.bit(0);
  for (char c : text) w.raw(static_cast<uint8_t>(c));
  w.bit(0);
  w.bit(0);
  return w.out;
}
}  // namespace

TEST(QzUnpack, LiteralsOnly) {
  std::string out;
  ASSERT_EQ(unpack(literalStream("hello", 5, sum("hello")), 5, &out), 1);
  EXPECT_EQ(out, "hello");
}

TEST(QzUnpack, LongestMatchAtDistanceOneRepeatsOneByte) {
  QzWriter w;
  std::string expect(1279, 'x');
  w.header(1279, sum(expect));
  w.bit(1);
  w.word(1);
  w.pairTree(255, 0);  // match lengths: bit 0 is the escape
  w.pairTree(1, 0);    // literal runs
  w.pairTree(0, 1);    // distance classes: 0 means distance 1
  w.bit(0);
  w.raw('x');
  w.bit(0);
  w.bits(3, 2);  // both extra bits set ...
  w.raw(255);    // ... and byte 255: 255 + 3 * 256 + 255 = 1278
  w.bit(0);
  w.bit(0);
  std::string out;
  ASSERT_EQ(unpack(w.out, 1279, &out), 1);
  EXPECT_EQ(out, expect);
}

TEST(QzUnpack, SecondBlockRefersIntoFirst) {
  QzWriter w;
  w.header(8, sum("abcdabcd"));
  w.bit(1);
  w.word(1);
  w.pairTree(0, 1);
  w.pairTree(4, 0);
  w.pairTree(0, 1);
  w.bit(0);
  for (char c : std::string("abcd")) w.raw(static_cast<uint8_t>(c));
  w.bit(0);
  w.bit(1);  // another block, with new trees
  w.word(1);
  w.pairTree(4, 0);
  w.pairTree(0, 1);
  w.pairTree(2, 0);  // class 2: v = 2 + one extra bit
  w.bit(0);          // run 0
  w.bit(0);          // match 4
  w.bit(0);          // class 2
  w.bit(1);          // v = 3, distance 4
  w.bit(0);
  std::string out;
  ASSERT_EQ(unpack(w.out, 8, &out), 1);
  EXPECT_EQ(out, "abcdabcd");
}

TEST(QzUnpack, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    uint32_t size;
    std::function<void(QzWriter&)> body;
  };
  auto block = [](QzWriter& w, uint8_t run, uint8_t match, uint8_t cls) {
    w.bit(1);
    w.word(1);
    w.pairTree(match, 0);
    w.pairTree(run, 0);
    w.pairTree(cls, 0);
  };
  std::vector<Case> cases = {
      {"first bit 0", 1, [](QzWriter& w) { w.header(1, 0); w.bit(0); }},
      {"header size differs", 4, [](QzWriter& w) { for (uint8_t b : literalStream("abcd", 5, sum("abcd"))) w.raw(b); }},
      {"sequence count 0", 1, [](QzWriter& w) { w.header(1, 0); w.bit(1); w.word(0); }},
      {"tree of no nodes", 1, [](QzWriter& w) { w.header(1, 0); w.bit(1); w.word(1); w.raw(0); }},
      {"distance tree of 34 entries", 1,
       [](QzWriter& w) {
         w.header(1, 0); w.bit(1); w.word(1); w.pairTree(0, 1); w.pairTree(1, 0);
         w.raw(17); w.bits(4, 3); w.bits(0, 3);
         for (int e = 0; e < 34; ++e) { w.bit(1); w.bit(0); }
       }},
      {"link to node 0", 1,
       [](QzWriter& w) { w.header(1, 0); w.bit(1); w.word(1); w.raw(2); w.bits(1, 3); w.bits(0, 3); w.bit(0); w.bits(0, 2); }},
      {"link past the table", 1,
       [](QzWriter& w) { w.header(1, 0); w.bit(1); w.word(1); w.raw(2); w.bits(1, 3); w.bits(0, 3); w.bit(0); w.bits(2, 2); }},
      {"distance code of 33 bits", 10,
       [&](QzWriter& w) { w.header(10, 0); block(w, 1, 3, 33); w.bit(0); w.raw('a'); w.bit(0); w.bit(0); }},
      {"distance before the start", 10,
       [&](QzWriter& w) { w.header(10, 0); block(w, 1, 3, 1); w.bit(0); w.raw('a'); w.bit(0); w.bit(0); }},
      {"match past the size", 3,
       [&](QzWriter& w) { w.header(3, 0); block(w, 1, 3, 0); w.bit(0); w.raw('a'); w.bit(0); w.bit(0); }},
      {"run past the size", 4, [](QzWriter& w) { for (uint8_t b : literalStream("abcde", 4, 0)) w.raw(b); }},
      {"end before the size", 5, [](QzWriter& w) { for (uint8_t b : literalStream("hell", 5, sum("hell"))) w.raw(b); }},
      {"checksum differs", 5, [](QzWriter& w) { for (uint8_t b : literalStream("hello", 5, sum("hello") ^ 1)) w.raw(b); }},
      {"a code that loops for ever", 1,
       [](QzWriter& w) {
         w.header(1, 0); w.bit(1); w.word(1); w.pairTree(0, 1);
         // runs: node 0 is leaf 1 or node 1; both of node 1's bits lead back to node 1
         w.raw(2); w.bits(0, 3); w.bits(7, 3); w.bit(1); w.bits(1, 8); w.bit(0); w.bits(1, 1); w.bit(0); w.bits(1, 1); w.bit(0); w.bits(1, 1);
         w.pairTree(0, 1);
         for (int i = 0; i < 600; ++i) w.bit(1);
       }},
  };
  for (const Case& c : cases) {
    QzWriter w;
    c.body(w);
    EXPECT_EQ(unpack(w.out, c.size), 0) << c.what;
  }
}

TEST(QzUnpack, FlippedSourceByteFailsTheChecksumAndEveryTruncationFails) {
  std::vector<uint8_t> stream = literalStream("hello", 5, sum("hello"));
  ASSERT_EQ(unpack(stream, 5), 1);
  std::vector<uint8_t> flipped = stream;
  for (size_t i = 0; i < flipped.size(); ++i) {
    if (flipped[i] == 'e') flipped[i] = 'E';
  }
  EXPECT_EQ(unpack(flipped, 5), 0);
  for (size_t n = 0; n < stream.size(); ++n) {
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(n));
    EXPECT_EQ(unpack(cut, 5), 0) << n;
  }
}

TEST(QzUnpack, RefillsAreOfTheMemberSizeBelow512) {
  struct Recorder {
    std::vector<uint8_t> stream;
    size_t pos = 0;
    std::vector<int> asked;
  };
  for (uint32_t size : {300u, 5000u}) {
    std::vector<uint8_t> data(size);
    for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 13);
    Recorder r;
    r.stream = xfsarQzPack(data.data(), data.size());
    std::vector<uint8_t> out(size);
    auto read = [](void* context, uint8_t* buffer, int count) {
      auto* rec = static_cast<Recorder*>(context);
      rec->asked.push_back(count);
      size_t n = std::min<size_t>(static_cast<size_t>(count), rec->stream.size() - rec->pos);
      memcpy(buffer, rec->stream.data() + rec->pos, n);
      rec->pos += n;
      return static_cast<int>(n);
    };
    ASSERT_EQ(qzUnpackFrom(out.data(), size, read, &r), 1);
    EXPECT_EQ(out, data);
    ASSERT_GE(r.asked.size(), 2u);
    EXPECT_EQ(r.asked[0], 12);
    for (size_t i = 1; i < r.asked.size(); ++i) EXPECT_EQ(r.asked[i], size < 512 ? static_cast<int>(size) : 512);
  }
}

TEST(QzUnpack, EncoderRoundTrips) {
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 214013u + 2531011u) >> 16; };
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({42});
  inputs.push_back(fstest::bytesOf("a short text, shorter than one refill, a short text"));
  std::vector<uint8_t> noise(100000);
  for (auto& b : noise) b = static_cast<uint8_t>(next());
  inputs.push_back(noise);
  inputs.push_back(std::vector<uint8_t>(300000, 'z'));
  // Words from a small vocabulary make far more than one block's worth of sequences.
  const char* words[] = {"gravel ", "mud ", "ridge ", "ford ", "dune ", "rut ", "scree ", "bog "};
  std::string text;
  while (text.size() < 600000) {
    text += words[next() % 8];
    if (next() % 5 == 0) text += static_cast<char>('0' + next() % 10);
  }
  inputs.push_back(fstest::bytesOf(text));
  for (const auto& in : inputs) {
    std::vector<uint8_t> packed = xfsarQzPack(in.data(), in.size());
    ASSERT_FALSE(packed.empty());
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), packed.data(), packed.size()), 1) << in.size();
    EXPECT_EQ(out, in);
  }
  EXPECT_TRUE(xfsarQzPack(nullptr, 0).empty());
}

TEST(QzUnpack, ChecksumMatchesTheBytewiseSums) {
  std::vector<uint8_t> data(70000);
  uint32_t seed = 99;
  for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16);
  for (size_t size : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{511}, size_t{4099}, data.size()}) {
    EXPECT_EQ(qzChecksum(data.data(), size), bytewiseSum(data.data(), size)) << size;
  }
  std::vector<uint8_t> ones(1000, 0xFF);
  EXPECT_EQ(qzChecksum(ones.data(), ones.size()), bytewiseSum(ones.data(), ones.size()));
}

// Codes of every length up to the deepest tree the stream allows, on both sides of the look-up
// tables' depth, with match escapes and extra distance bits, decode from memory and through
// one-byte reads (which never leave eight bytes at hand).
TEST(QzUnpack, CodesLongerThanTheTablesDecode) {
  uint32_t seed = 5;
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16); };
  for (int depth : {1, 2, 11, 12, 13, 16, 40, 255}) {
    int distanceNodes = std::min(depth, 16);
    std::vector<uint8_t> runSymbols, lengthSymbols, classSymbols;
    for (int i = 0; i <= depth; ++i) {
      runSymbols.push_back(static_cast<uint8_t>(i == 0 ? 200 : (i * 37) % 256));
      lengthSymbols.push_back(static_cast<uint8_t>(i == depth ? 255 : i % 3 == 1 ? 0 : 3 + (i * 13) % 200));
    }
    for (int j = 0; j <= distanceNodes; ++j) classSymbols.push_back(static_cast<uint8_t>(j % 6));
    QzWriter body;
    std::vector<uint8_t> expect;
    std::vector<int> picks = {0, 1, depth / 2, depth - 1, depth, 0};
    body.bit(1);
    body.word(static_cast<uint16_t>(picks.size()));
    chainTree(body, lengthSymbols);
    chainTree(body, runSymbols);
    chainTree(body, classSymbols);
    for (int i : picks) {
      chainCode(body, i, depth);
      for (int r = 0; r < runSymbols[static_cast<size_t>(i)]; ++r) {
        uint8_t c = next();
        body.raw(c);
        expect.push_back(c);
      }
      chainCode(body, i, depth);
      int match = lengthSymbols[static_cast<size_t>(i)];
      if (match == 255) {
        body.bits(2, 2);
        body.raw(7);
        match = 255 + 2 * 256 + 7;
      }
      if (match == 0) continue;
      int j = std::min(i, distanceNodes);
      chainCode(body, j, distanceNodes);
      int cls = classSymbols[static_cast<size_t>(j)];
      size_t distance = static_cast<size_t>(cls < 2 ? cls + 1 : (2 << (cls - 1)));  // all extra bits set
      if (cls >= 2) body.bits((1u << (cls - 1)) - 1, cls - 1);
      for (int m = 0; m < match; ++m) expect.push_back(expect[expect.size() - distance]);
    }
    body.bit(0);
    QzWriter w;
    w.header(static_cast<uint32_t>(expect.size()), bytewiseSum(expect.data(), expect.size()));
    for (uint8_t b : body.out) w.raw(b);
    std::vector<uint8_t> out(expect.size());
    ASSERT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), w.out.data(), w.out.size()), 1) << depth;
    EXPECT_EQ(out, expect) << depth;
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(unpackStreamed(w.out, out, 1), 1) << depth;
    EXPECT_EQ(out, expect) << depth;
  }
}

// A link back to its own node makes codes of any length: 1, forty 0s and 1 is a run of 3.
TEST(QzUnpack, LoopingTreeCodesDecode) {
  QzWriter w;
  w.header(3, sum("abc"));
  w.bit(1);
  w.word(1);
  w.pairTree(0, 1);
  w.raw(2);  // runs: node 0 is leaf 5 or node 1; node 1 is node 1 again or leaf 3
  w.bits(0, 3);
  w.bits(7, 3);
  w.bit(1);
  w.bits(5, 8);
  w.bit(0);
  w.bits(1, 1);
  w.bit(0);
  w.bits(1, 1);
  w.bit(1);
  w.bits(3, 8);
  w.pairTree(0, 1);
  w.bit(1);
  for (int i = 0; i < 40; ++i) w.bit(0);
  w.bit(1);
  for (char c : std::string("abc")) w.raw(static_cast<uint8_t>(c));
  w.bit(0);
  w.bit(0);
  std::string out;
  ASSERT_EQ(unpack(w.out, 3, &out), 1);
  EXPECT_EQ(out, "abc");
}

// Matches of every copy width the decoder treats apart (distance 1, under 8, 8 to 15, 16 and
// more, the window's full 65536), ending where the output ends, from memory and through reads
// of every size around the eight-byte peek, and streams ending on a peek's and a refill's edge.
TEST(QzUnpack, EncoderRoundTripsAtCopyAndReadEdges) {
  uint32_t seed = 77;
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16); };
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t period : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 300}) {
    std::vector<uint8_t> d;
    for (int i = 0; i < 50; ++i) d.push_back(next());
    for (size_t i = 0; i < period; ++i) d.push_back(next());
    while (d.size() < 50 + 4000 + period % 7) d.push_back(d[d.size() - period]);
    inputs.push_back(d);
  }
  std::vector<uint8_t> far(65536);
  for (auto& b : far) b = next();
  // Runs of 99 bytes from exactly 65536 back, enough of them for that distance to get a short code.
  for (size_t i = 0; i < 30000; ++i) far.push_back(i % 100 == 99 ? static_cast<uint8_t>(~far[i]) : far[i]);
  inputs.push_back(far);
  // Noise packs to about its own size: find lengths whose stream after the header ends on an
  // eight-byte and on a 512-byte edge.
  std::vector<uint8_t> noise(2200);
  for (auto& b : noise) b = next();
  bool word = false, refill = false;
  for (size_t n = 1000; n < noise.size() && !(word && refill); ++n) {
    size_t body = xfsarQzPack(noise.data(), n).size() - 12;
    if ((body % 512 == 0 && !refill) || (body % 8 == 0 && body % 512 != 0 && !word)) {
      (body % 512 == 0 ? refill : word) = true;
      inputs.emplace_back(noise.begin(), noise.begin() + static_cast<long>(n));
    }
  }
  EXPECT_TRUE(word && refill);
  for (const auto& in : inputs) {
    std::vector<uint8_t> packed = xfsarQzPack(in.data(), in.size());
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), packed.data(), packed.size()), 1) << in.size();
    EXPECT_EQ(out, in) << in.size();
    for (int chunk : {1, 7, 8, 9, 511, 512}) {
      std::fill(out.begin(), out.end(), 0);
      ASSERT_EQ(unpackStreamed(packed, out, chunk), 1) << in.size() << " in reads of " << chunk;
      EXPECT_EQ(out, in) << in.size() << " in reads of " << chunk;
    }
    // Cut anywhere in its last bytes the stream fails; bytes after its end are never read.
    for (size_t cut = 1; cut <= 24 && cut < packed.size(); ++cut) {
      EXPECT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), packed.data(), packed.size() - cut), 0)
          << in.size() << " cut by " << cut;
    }
    packed.insert(packed.end(), 16, 0xFF);
    EXPECT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), packed.data(), packed.size()), 1) << in.size();
  }
}

// Three 12-bit codes and 21 extra bits do not fit one 64-bit peek with what it holds already:
// a 3-byte match from over 2 MB back after run-and-match sequences that build the output.
TEST(QzUnpack, FarMatchAfterThreeLongCodesDecodes) {
  std::vector<uint8_t> runSymbols(13, 1), lengthSymbols(13, 255), classSymbols(13, 0);
  runSymbols[11] = 0;
  lengthSymbols[11] = 3;
  classSymbols[11] = 22;  // v = 2^21 + 21 extra bits
  const uint32_t extra = 0x155555;
  const size_t distance = (size_t{1} << 21) + extra + 1;
  const int fills = static_cast<int>(distance / 1279) + 1;
  QzWriter body;
  std::vector<uint8_t> expect;
  body.bit(1);
  body.word(static_cast<uint16_t>(fills + 3));
  chainTree(body, lengthSymbols);
  chainTree(body, runSymbols);
  chainTree(body, classSymbols);
  for (int f = 0; f < fills; ++f) {  // one literal, then 1278 copies of it
    uint8_t c = static_cast<uint8_t>(f * 7 + 1);
    chainCode(body, 0, 12);
    body.raw(c);
    chainCode(body, 0, 12);
    body.bits(3, 2);
    body.raw(255);
    chainCode(body, 0, 12);
    expect.insert(expect.end(), 1279, c);
  }
  chainCode(body, 11, 12);
  chainCode(body, 11, 12);
  chainCode(body, 11, 12);
  body.bits(extra, 21);
  for (int m = 0; m < 3; ++m) expect.push_back(expect[expect.size() - distance]);
  for (int f = 0; f < 2; ++f) {  // output after it, which leaves the output room for the fast path
    chainCode(body, 0, 12);
    body.raw(9);
    chainCode(body, 0, 12);
    body.bits(3, 2);
    body.raw(255);
    chainCode(body, 0, 12);
    expect.insert(expect.end(), 1279, 9);
  }
  body.bit(0);
  QzWriter w;
  w.header(static_cast<uint32_t>(expect.size()), bytewiseSum(expect.data(), expect.size()));
  for (uint8_t b : body.out) w.raw(b);
  w.out.insert(w.out.end(), 64, 0);  // bytes after the end, which leave the window room for the fast path
  std::vector<uint8_t> out(expect.size());
  ASSERT_EQ(qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), w.out.data(), w.out.size()), 1);
  EXPECT_EQ(out, expect);
}
