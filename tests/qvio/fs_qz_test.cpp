// The QZ decompressor: hand-laid streams of the format's corner cases, malformed streams, refill
// sizes, and round trips through the archiver's encoder.
#include <gtest/gtest.h>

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
