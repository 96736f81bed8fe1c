// Archives: every member read back by load, open, seek and stream; the search order; second files
// and old-style indexes; the path hash; malformed archives; the stack and descriptor limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvio/xfs.h"
#include "tests/qvio/fs_support.h"

using fstest::bytesOf;
using fstest::FsTest;
namespace fs = std::filesystem;

namespace {
// The bytes depend only on n and seed, so expected data can be rebuilt instead of stored. Bytes 0
// to 63 are letters in runs of seven (bytes 0 to 6 are 'a', 7 to 13 are 'b', and 35 is back to
// 'a'). Bytes 64 to 127 come from bits 16 to 23 of the seed, and so on in turn. The seed advances
// on letter bytes too.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 214013u + 2531011u;
    // Half noise, half runs: some members compress, some do not.
    v[i] = (i / 64) % 2 ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>('a' + (i / 7) % 5);
  }
  return v;
}

// The set covers a member far larger than the read buffers, a single byte, an empty member, and
// names with capitals and both kinds of slash. Other tests depend on its order and size: one marks
// members 1 and 2 by position, another expects the text "2 of 5 members".
std::vector<XfsarMember> sampleMembers(int method) {
  std::vector<XfsarMember> m;
  m.push_back({"Scripts\\Vehicles.txt", bytesOf("VEHICLE truck\r\nVEHICLE buggy\r\n"), method, false});
  m.push_back({"sounds/engine.wav", pattern(70000, 1), method, false});
  m.push_back({"tiny.bin", {7}, method, false});
  m.push_back({"empty.txt", {}, method, false});
  m.push_back({"textures\\mud.bmp", pattern(1500, 2), method, false});
  return m;
}

// Reads a file every way the file system offers and checks each against the expected bytes.
void expectEveryRead(const char* name, const std::vector<uint8_t>& want, bool streamable) {
  SCOPED_TRACE(name);
  ASSERT_EQ(qvfsFileSize(name), static_cast<int>(want.size()));
  // The 2 asks for two spare bytes after the data, and both are checked for zero below. An empty
  // member must still give a block, since null means the load failed.
  auto* block = static_cast<uint8_t*>(qvfsLoad(name, 2));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), block));
  EXPECT_EQ(block[want.size()] | block[want.size() + 1], 0);
  qvfsUnloadAddr(block);

  FSHANDLE h = qvfsOpen(name, QVFS_READ);
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> got;
  uint8_t buf[999];
  // 999 does not divide 70000, so the large member takes 70 full reads and a last one of 70 bytes.
  // Each read continues where the one before stopped, and 0 ends the loop.
  for (int n; (n = qvfsRead(h, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
  EXPECT_EQ(got, want);
  int size = static_cast<int>(want.size());
  // Origin 2 counts from the end, 1 from the current position and 0 from the start. The result is
  // the new absolute position, so a seek to the end also gives the size.
  EXPECT_EQ(qvfsSeek(h, 0, 2), size);
  if (size > 1) {
    EXPECT_EQ(qvfsSeek(h, -1, 2), size - 1);
    // Ten bytes are asked for with one left: the read must be cut at the member's end and not run
    // on into whatever follows it in the archive.
    EXPECT_EQ(qvfsRead(h, buf, 10), 1);
    EXPECT_EQ(buf[0], want.back());
    EXPECT_EQ(qvfsSeek(h, 1, 0), 1);
    EXPECT_EQ(qvfsSeek(h, 0, 1), 1);
  }
  qvfsClose(h);

  h = qvfsStreamOpen(name, QVFS_READ);
  if (!streamable) {
    EXPECT_EQ(h, 0u);
    return;
  }
  ASSERT_NE(h, 0u);
  got.clear();
  // With 300-byte reads the 1500-byte member ends exactly on a buffer boundary, so a sixth read
  // has to return 0 for the loop to stop.
  for (int n; (n = qvfsStreamRead(h, buf, 300)) > 0;) got.insert(got.end(), buf, buf + n);
  EXPECT_EQ(got, want);
  if (size > 2) {
    EXPECT_EQ(qvfsStreamSeek(h, -2, 2), size - 2);
    EXPECT_EQ(qvfsStreamRead(h, buf, 10), 2);
    // Going back to offset 1 after reading to the end shows that a stream can be rewound and that
    // offsets count from the member's first byte, not the archive's.
    EXPECT_EQ(qvfsStreamSeek(h, 1, 0), 1);
    EXPECT_EQ(qvfsStreamRead(h, buf, 1), 1);
    EXPECT_EQ(buf[0], want[1]);
  }
  qvfsStreamClose(h);
}
}  // namespace

TEST(XfsHash, WorkedValues) {
  EXPECT_EQ(xfsNameHash(""), 0u);
  EXPECT_EQ(xfsNameHash("a"), 0u);
  // By hand: (97)(116)(104)(97) + (99)(117)(104)(97) = 113512736 + 116845848... summed mod 2^32.
  EXPECT_EQ(xfsNameHash("ab"), 0xDBB01B8u);
  EXPECT_EQ(xfsNameHash("scripts\\vehicles.txt"), 0x6FB17F04u);
  EXPECT_EQ(xfsNameHash("datlist.txt"), 0xB2E490F4u);
  EXPECT_EQ(xfsNameHash("\xe9\xff"), 0x8440u);  // signed characters
}

TEST(XfsHash, IndexSearchUsesSignedOrder) {
  // Hashes with the top bit set sort before the small ones.
  DATINDEXENTRY index[] = {{0x90000000u, 1}, {0xF0000000u, 2}, {0x00000005u, 3}, {0x7FFFFFFFu, 4}, {0, 0}};
  // As signed numbers the four hashes are -1879048192, -268435456, 5 and 2147483647, which is
  // ascending order. An unsigned comparison would see them out of order and a binary search could
  // miss some. The last element lies outside the count of 4 passed to the search, and its zero
  // offset makes the loop skip it.
  for (const DATINDEXENTRY& e : index) {
    if (e.offset) {
      const DATINDEXENTRY* f = xfsFindEntry(index, 4, e.hash);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->offset, e.offset);
    }
  }
  // The three misses differ: 0x80000000 is the lowest signed value and sorts before the first
  // entry, 6 falls in the gap after 5, and a count of 0 must find nothing even though the array
  // holds 5.
  EXPECT_EQ(xfsFindEntry(index, 4, 0x80000000u), nullptr);
  EXPECT_EQ(xfsFindEntry(index, 4, 6), nullptr);
  EXPECT_EQ(xfsFindEntry(index, 0, 5), nullptr);
}

TEST_F(FsTest, StoredAndCompressedMembersReadBackEveryWay) {
  for (int method : {XFSAR_STORE, XFSAR_COMPRESS}) {
    SCOPED_TRACE(method);
    // The second pass packs the same archive name again, so the file system that has the first
    // pass's archive pushed is shut down before the file is replaced.
    qvfsShutdown();
    auto members = sampleMembers(method);
    pack("torvane.xfs", members);
    // The engine has to find members through the hash index alone, without a list of names beside
    // the archive.
    fs::remove(data + "/torvane.xfs.names");
    qvfsInit("Torvane.xfs");
    // One layer is the loose files and the other is the archive. If the push had failed, the count
    // would be 1.
    ASSERT_EQ(xfsLayerCount(), 2);
    for (const XfsarMember& m : members) {
      // Compressed members are refused as streams; the empty one is always stored.
      expectEveryRead(m.name.c_str(), m.data, method == XFSAR_STORE || m.data.empty());
    }
    FSHANDLE h = qvfsOpen("tiny.bin", QVFS_READ);
    // Bit 30 marks handles of plain files. A member's handle must not carry it, or later calls
    // would take it for a plain file.
    EXPECT_EQ(h & 0x40000000u, 0u);
    EXPECT_EQ(qvfsWrite(h, "x", 1), 0);
    EXPECT_EQ(qvfsPrintf(h, "x"), 0);
    // The member is one byte long, so offset 2 lies past its end and -1 before its start. Both are
    // refused with -1.
    EXPECT_EQ(qvfsSeek(h, 2, 0), -1);
    EXPECT_EQ(qvfsSeek(h, -1, 0), -1);
    qvfsClose(h);
  }
}

TEST_F(FsTest, LaterArchivesWinOverEarlierOnesAndLooseFiles) {
  put("same.txt", "loose");
  put("only_loose.txt", "loose only");
  pack("torvane.xfs", {{"same.txt", bytesOf("main"), XFSAR_STORE, false}, {"main.txt", bytesOf("m"), XFSAR_AUTO, false}});
  pack("extra\\b.xfs", {{"Same.TXT", bytesOf("later"), XFSAR_COMPRESS, false}});
  pack("c.xfs", {{"c.txt", bytesOf("c"), XFSAR_STORE, false}});
  // The list mixes a comment, a blank line, leading spaces, both line endings and a last line
  // without one. The archive that does not exist must not stop c.xfs after it from being pushed,
  // and the call still returns 1.
  put("datlist.txt", "; archives pushed after the main one\r\n\r\n   extra\\b.xfs\r\nmissing.xfs\nc.xfs");
  qvfsInit("Torvane.xfs");
  ASSERT_EQ(qvfsPushDatFileList("DatList.txt"), 1);
  EXPECT_EQ(xfsLayerCount(), 4);
  // Three copies of this name exist: loose, in the main archive and in b.xfs. The copy pushed last
  // wins, although its name is spelled with other capitals there.
  EXPECT_EQ(load("same.txt"), "later");
  EXPECT_EQ(load("main.txt"), "m");
  EXPECT_EQ(load("c.txt"), "c");
  EXPECT_EQ(load("only_loose.txt"), "loose only");
  EXPECT_EQ(load("nowhere.txt"), "<missing>");
  EXPECT_EQ(qvfsPushDatFileList("nolist.txt"), 0);
  // A write of a member's name lands in the overlay, which is searched first from then on.
  FSHANDLE h = qvfsOpen("same.txt", QVFS_WRITE);
  ASSERT_NE(h, 0u);
  qvfsWrite(h, "mine", 4);
  qvfsClose(h);
  EXPECT_EQ(load("same.txt"), "mine");
}

TEST_F(FsTest, SecondFileMembersReadBackEveryWay) {
  auto members = sampleMembers(XFSAR_STORE);
  // The large member and the one-byte member move to the second file while the rest stay in the
  // main one, so reads must choose the right file member by member.
  members[1].inSecondFile = true;
  members[2].inSecondFile = true;
  members.push_back({"packed_second.txt", pattern(5000, 9), XFSAR_COMPRESS, true});
  XfsarOptions options;
  options.secondFile = "Torvane2.xfs";
  pack("torvane.xfs", members, options);
  ASSERT_TRUE(fs::exists(data + "/torvane2.xfs"));
  qvfsInit("torvane.xfs");
  ASSERT_EQ(xfsLayerCount(), 2);
  for (const XfsarMember& m : members) expectEveryRead(m.name.c_str(), m.data, m.name != "packed_second.txt");
  // A second extended archive cannot take the one slot; the first stays usable.
  pack("other.xfs", {{"other.txt", bytesOf("o"), XFSAR_STORE, true}}, options);
  EXPECT_EQ(qvFsPushDatFile("other.xfs"), 0);
  // The refused push must leave no partly added layer behind.
  EXPECT_EQ(xfsLayerCount(), 2);
  expectEveryRead("sounds\\engine.wav", members[1].data, true);
}

TEST_F(FsTest, OldStyleArchiveWithIndex) {
  auto members = sampleMembers(XFSAR_AUTO);
  XfsarOptions options;
  options.oldStyle = true;
  pack("old.dat", members, options);
  // An old-style archive keeps its index in a separate file with the same stem and the extension
  // .ndx.
  ASSERT_TRUE(fs::exists(data + "/old.ndx"));
  qvfsInit("Old.dat");
  ASSERT_EQ(xfsLayerCount(), 2);
  for (const XfsarMember& m : members) {
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> got;
    auto* block = static_cast<uint8_t*>(qvfsLoad(m.name.c_str(), 0));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), block));
    qvfsUnloadAddr(block);
  }
  std::vector<XfsarEntry> listed;
  std::string error;
  ASSERT_EQ(xfsarList(data + "/old.dat", &listed, &error), 1) << error;
  EXPECT_EQ(listed.size(), members.size());
  // The archive file itself is intact, but without its index there is no way to locate members, so
  // a new push is refused.
  fs::remove(data + "/old.ndx");
  EXPECT_EQ(qvFsPushDatFile("old.dat"), 0);
}

TEST_F(FsTest, ArchiverRefusesCollidingNamesAndExtractsWhatItPacked) {
  std::string error;
  std::vector<XfsarMember> clash = {{"track13883.dat", {1}, XFSAR_STORE, false}, {"track15287.dat", {2}, XFSAR_STORE, false}};
  // This checks the test's own premise: the two names really do collide. The index holds hashes
  // and not names, so an archive with both could not tell them apart.
  ASSERT_EQ(xfsNameHash("track13883.dat"), xfsNameHash("track15287.dat"));
  EXPECT_EQ(xfsarPack(data + "/x.xfs", clash, {}, &error), 0);
  EXPECT_NE(error.find("track13883.dat"), std::string::npos);
  EXPECT_NE(error.find("track15287.dat"), std::string::npos);
  auto members = sampleMembers(XFSAR_AUTO);
  pack("x.xfs", members);
  ASSERT_EQ(xfsarExtract(data + "/x.xfs", base + "/out", &error), 1) << error;
  for (const XfsarMember& m : members) {
    // Extraction writes canonical names, and the backslashes in them become folders on disk.
    std::string path = base + "/out/" + xfsarCanonName(m.name);
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(fstest::readAll(path), m.data) << m.name;
  }
}

TEST_F(FsTest, MalformedArchivesAreRefused) {
  auto members = sampleMembers(XFSAR_COMPRESS);
  pack("good.xfs", members);
  std::vector<uint8_t> good = fstest::readAll(data + "/good.xfs");
  // Reads a little-endian 32-bit value. The top byte is cast before its shift because a byte of
  // 0x80 or more, shifted left by 24 as an int, would not fit.
  auto word = [&](const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  auto setWord = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  uint32_t sections = word(good, 12);
  // The section count is at offset 12 and the records start at 16, eight bytes each: a type, then
  // the section's offset. A result of 0 means not found, which cannot be confused with a real
  // section because the header occupies offset 0.
  auto sectionAt = [&](uint32_t type) {
    for (uint32_t i = 0; i < sections; ++i) {
      if (word(good, 16 + 8 * i) == type) return static_cast<size_t>(word(good, 20 + 8 * i));
    }
    return size_t{0};
  };
  size_t info = sectionAt(0), index = sectionAt(2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool pushes;  // the index is sound but a member is not
  };
  std::vector<Case> cases;
  // The later cuts fall inside fields: 14 splits the section count, 20 separates the first
  // record's type from its offset, info + 6 splits the entry count, and index + 4 leaves the first
  // entry's hash without its offset.
  for (size_t n : {size_t{4}, size_t{10}, size_t{14}, size_t{20}, info + 6, index + 4})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), false});
  std::vector<uint8_t> b = good;
  // At eight bytes a record this count needs 0xFFFFFFF8 bytes. Adding the 16 bytes before the
  // table wraps to 8 in 32 bits, so a bounds check done in 32-bit arithmetic would accept it.
  setWord(b, 12, 0x1FFFFFFF);
  cases.push_back({"section count beyond the file", b, false});
  b = good;
  setWord(b, 12, 0);
  cases.push_back({"no sections", b, false});
  b = good;
  setWord(b, info + 4, 0xFFFFFFFF);
  cases.push_back({"entry count overflows", b, false});
  b = good;
  // This many eight-byte entries would fill nearly the whole file by themselves. The index starts
  // after the header, so it must run past the end without any arithmetic overflow.
  setWord(b, info + 4, static_cast<uint32_t>(good.size() / 8));
  cases.push_back({"entry count beyond the file", b, false});
  b = good;
  setWord(b, 24, 0);  // the second record becomes a second information section
  cases.push_back({"duplicate information", b, false});
  b = good;
  setWord(b, 20, static_cast<uint32_t>(good.size() + 100));
  cases.push_back({"information beyond the file", b, false});
  b = good;
  // Without the signature the file is tried as an old-style archive, which needs an .ndx file, and
  // none exists for this name.
  b[0] = 'X';
  cases.push_back({"bad signature and no index", b, false});
  for (uint32_t k = 0; k < members.size(); ++k) {
    size_t entry = word(good, index + 8 * k + 4);
    b = good;
    // A member begins with eight bytes, its size and then its method. Only four bytes remain at
    // this offset, so even that header cannot be read whole.
    setWord(b, index + 8 * k + 4, static_cast<uint32_t>(good.size() - 4));
    cases.push_back({"member offset at the end", b, true});
    b = good;
    // The value is still positive as a signed int, so a test for negative sizes would not catch
    // it. It has to be compared with the file's length.
    setWord(b, entry, 0x7FFFFFF0);
    cases.push_back({"member size beyond the file", b, true});
    b = good;
    setWord(b, entry + 4, 7);
    cases.push_back({"unknown method", b, true});
    // Method 1 is a compressed member. The two cases below alter its size against the stream
    // header and the stream's checksum, which stored members do not have; the empty member is
    // stored, so it is skipped here.
    if (word(good, entry + 4) == 1) {
      b = good;
      setWord(b, entry, word(good, entry) + 1);
      cases.push_back({"size differs from the stream header", b, true});
      b = good;
      b[entry + 8 + 10] ^= 0x40;  // the stream's checksum
      cases.push_back({"checksum differs", b, true});
    }
  }
  qvfsInit("");
  int layers = xfsLayerCount();
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "bad" + std::to_string(i++) + ".xfs";
    fstest::FsTest::putBytes(name, c.bytes);
    int pushed = qvFsPushDatFile(name.c_str());
    ASSERT_EQ(pushed, c.pushes ? 1 : 0);
    if (!pushed) {
      EXPECT_EQ(xfsLayerCount(), layers);
      continue;
    }
    // Every member either reads back whole or fails; none crashes or comes back wrong.
    for (const XfsarMember& m : members) {
      auto* block = static_cast<uint8_t*>(qvfsLoad(m.name.c_str(), 0));
      if (block) {
        EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), block)) << m.name;
        qvfsUnloadAddr(block);
      }
      FSHANDLE h = qvfsOpen(m.name.c_str(), QVFS_READ);
      if (h) qvfsClose(h);
    }
    // Keep the stack from filling: start again for the next case.
    qvfsShutdown();
    qvfsInit("");
  }
}

TEST_F(FsTest, StackAndDescriptorLimits) {
  pack("m.xfs", {{"m.txt", bytesOf("member"), XFSAR_STORE, false}});
  qvfsInit("");
  // The loose files already take one layer, so fifteen pushes fill the stack of sixteen. The same
  // archive may be pushed repeatedly.
  for (int i = 1; i < XFS_MAX_LAYERS; ++i) ASSERT_EQ(qvFsPushDatFile("m.xfs"), 1) << i;
  EXPECT_EQ(xfsLayerCount(), 16);
  EXPECT_EQ(qvFsPushDatFile("m.xfs"), 0);
  EXPECT_EQ(xfsLayerCount(), 16);
  EXPECT_EQ(xfsDescriptorCapacity(), 16);
  std::vector<FSHANDLE> open;
  // The seventeenth open exceeds the first sixteen descriptors and makes the table double to 32.
  // Its handle is 17 because handles count from 1, leaving 0 to mean failure.
  for (int i = 0; i < 17; ++i) open.push_back(qvfsOpen("m.txt", QVFS_READ));
  EXPECT_EQ(xfsDescriptorCapacity(), 32);
  EXPECT_EQ(open[16], 17u);
  char buf[8] = {};
  // The first handle was opened before the table grew, so this read also shows that growth keeps
  // existing descriptors working.
  EXPECT_EQ(qvfsRead(open[0], buf, 8), 6);
  for (FSHANDLE h : open) qvfsClose(h);
  EXPECT_EQ(qvfsRead(open[0], buf, 8), 0);  // a closed descriptor reads nothing
  FSHANDLE m = qvfsOpen("m.txt", QVFS_READ);
  ASSERT_NE(m, 0u);
  // The call ends the process, so it runs in a child and the handle stays open here. The dots in
  // the pattern match any character, which covers the quotes around the word.
  EXPECT_EXIT(qvfsSeek(m, 0, 7), testing::ExitedWithCode(255), "invalid parameter .origin.");
  qvfsClose(m);
}

TEST_F(FsTest, ArchiverPacksOneCharacterNamesThatTheEngineReads) {
  // One-character names hash to 0, like the empty name: one of them per archive is found.
  std::string src = base + "/src";
  fs::create_directories(src + "/sub");
  std::ofstream(src + "/x", std::ios::binary) << "one letter";
  std::ofstream(src + "/sub/Y", std::ios::binary) << "below";
  std::ofstream(src + "/ab", std::ios::binary) << "two letters";
  std::vector<XfsarMember> members;
  std::string error;
  ASSERT_EQ(xfsarCollectFolder(src, {}, &members, &error), 1) << error;
  ASSERT_EQ(xfsarPack(data + "/t.xfs", members, {}, &error), 1) << error;
  qvfsInit("t.xfs");
  EXPECT_EQ(load("x"), "one letter");
  EXPECT_EQ(load("X"), "one letter");
  EXPECT_EQ(load("sub\\y"), "below");
  EXPECT_EQ(load("ab"), "two letters");
  std::vector<uint8_t> got;
  ASSERT_EQ(xfsarReadMember(data + "/t.xfs", "x", &got, &error), 1) << error;
  EXPECT_EQ(got, bytesOf("one letter"));
  // Two of them would share the hash: refused, naming both.
  std::ofstream(src + "/z", std::ios::binary) << "other";
  members.clear();
  ASSERT_EQ(xfsarCollectFolder(src, {}, &members, &error), 1) << error;
  EXPECT_EQ(xfsarPack(data + "/u.xfs", members, {}, &error), 0);
  EXPECT_NE(error.find("'x' and 'z'"), std::string::npos) << error;
}

TEST_F(FsTest, ListingADamagedArchiveShowsEveryMemberAndMarksTheCorruptOnes) {
  auto members = sampleMembers(XFSAR_COMPRESS);
  pack("d.xfs", members);
  std::string path = data + "/d.xfs", error;
  std::vector<XfsarEntry> good;
  ASSERT_EQ(xfsarList(path, &good, &error), 1) << error;
  ASSERT_EQ(good.size(), members.size());
  // The list command prints the listing to one stream and the reason to the other.
  auto run = [&](const std::string& archive, std::string* out, std::string* err) {
    char *o = nullptr, *e = nullptr;
    size_t on = 0, en = 0;
    FILE* fo = open_memstream(&o, &on);
    FILE* fe = open_memstream(&e, &en);
    int rc = xfsarPrintList(archive, fo, fe);
    fclose(fo);
    fclose(fe);
    *out = o;
    *err = e;
    free(o);
    free(e);
    return rc;
  };
  std::string out, err;
  EXPECT_EQ(run(path, &out, &err), 0);
  EXPECT_EQ(out.find("CORRUPT"), std::string::npos);
  EXPECT_EQ(err, "");

  // Damage two members: an unknown method, and a size the file cannot hold.
  std::vector<uint8_t> bytes = fstest::readAll(path);
  auto setWord = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // An unknown name records a failure but still returns an entry, because the lambda must return a
  // value and cannot use a fatal assertion.
  auto byName = [&](const char* name) {
    for (const XfsarEntry& e : good) {
      if (e.name == name) return e;
    }
    ADD_FAILURE() << name;
    return good[0];
  };
  // A listed offset points at the member's header, so the method is four bytes in and the size,
  // changed on the next line, is at the offset itself.
  setWord(byName("scripts\\vehicles.txt").offset + 4, 7);
  setWord(byName("textures\\mud.bmp").offset, 0x7FFFFFF0);
  putBytes("d.xfs", bytes);

  std::vector<XfsarEntry> listed;
  // The call reports failure yet still fills the list, so the sound members of a damaged archive
  // remain visible.
  EXPECT_EQ(xfsarList(path, &listed, &error), 0);
  EXPECT_NE(error.find("2 of 5 members"), std::string::npos) << error;
  ASSERT_EQ(listed.size(), good.size());
  for (const XfsarEntry& e : listed) {
    bool damaged = e.name == "scripts\\vehicles.txt" || e.name == "textures\\mud.bmp";
    EXPECT_EQ(e.corrupt, damaged) << e.name;
  }
  EXPECT_EQ(run(path, &out, &err), 1);
  for (const XfsarMember& m : members) {
    std::string name = xfsarCanonName(m.name);
    size_t at = out.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    // The mark must be the last seven characters of the member's own line. If its newline is at
    // position 60, characters 53 to 59 are compared.
    bool marked = out.compare(out.find('\n', at) - 7, 7, "CORRUPT") == 0;
    EXPECT_EQ(marked, name == "scripts\\vehicles.txt" || name == "textures\\mud.bmp") << name;
  }
  EXPECT_NE(err.find("are corrupt"), std::string::npos) << err;

  // An archive that cannot be read at all lists nothing and fails.
  putBytes("d.xfs", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(run(path, &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err, "");

  // Without its second file, the members kept there are the corrupt ones.
  XfsarOptions options;
  options.secondFile = "e2.xfs";
  pack("e.xfs", {{"main.txt", bytesOf("m"), XFSAR_STORE, false}, {"there.txt", bytesOf("s"), XFSAR_STORE, true}},
       options);
  fs::remove(data + "/e2.xfs");
  listed.clear();
  EXPECT_EQ(xfsarList(data + "/e.xfs", &listed, &error), 0);
  EXPECT_NE(error.find("cannot read second file"), std::string::npos) << error;
  ASSERT_EQ(listed.size(), 2u);
  for (const XfsarEntry& e : listed) EXPECT_EQ(e.corrupt, e.name == "there.txt") << e.name;
}

TEST_F(FsTest, DatListTracesWhyEachArchiveWasNotPushed) {
  // Run at the trace level the engine starts with: what a player sees without asking for more.
  pack("m.xfs", {{"m.txt", bytesOf("member"), XFSAR_STORE, false}});
  std::vector<uint8_t> good = fstest::readAll(data + "/m.xfs");
  // Fourteen bytes keep the signature but only two of the four bytes of the section count at
  // offset 12.
  putBytes("short.xfs", std::vector<uint8_t>(good.begin(), good.begin() + 14));
  std::vector<uint8_t> twice = good;
  twice[24] = 0;  // the second section record becomes another information section
  putBytes("twice.xfs", twice);
  std::vector<uint8_t> unsigned_ = good;
  unsigned_[0] = 'X';
  putBytes("nosig.dat", unsigned_);
  XfsarOptions second;
  second.secondFile = "two2.xfs";
  pack("two.xfs", {{"in_second.txt", bytesOf("s"), XFSAR_STORE, true}}, second);
  fs::remove(data + "/two2.xfs");
  std::string longName(300, 'n');
  struct Case {
    std::string line, reason;
  };
  // One failed push can trace several reasons, so an archive with two expected texts appears
  // twice. Each row also puts its name in the list once more, which does no harm because refused
  // archives take no layer.
  const std::vector<Case> cases = {
      {"missing.xfs", "Failed to open dat file : missing.xfs"},
      {"short.xfs", "Failed to read section table size from 'short.xfs'"},
      {"short.xfs", "xfs: archive 'short.xfs' is damaged and cannot be read"},
      {"nosig.dat", "xfs: archive 'nosig.dat' is damaged and cannot be read"},
      {"twice.xfs", "Duplicate dat information in 'twice.xfs'"},
      {"nosig.dat", "Failed to open compressed data index file : nosig.ndx"},
      {"nosig.dat", "'nosig.dat' does not begin with the dat file signature"},
      {"two.xfs", "Failed to open old-style dat file 'two2.xfs'"},
      {longName, "name longer than 255 characters refused"},
  };
  std::string list;
  for (const Case& c : cases) list += c.line + "\r\n";
  // Fifteen good pushes on top of the loose files fill the stack exactly, provided none of the
  // refused archives above used up a layer.
  for (int i = 1; i < XFS_MAX_LAYERS; ++i) list += "m.xfs\r\n";
  list += "M.xfs\r\n";  // the seventeenth layer
  put("datlist.txt", list);
  qvfsInit("");
  // Capture starts after the file system is up, so the text holds what the list itself caused.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qvfsPushDatFileList("datlist.txt"), 1);
  std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_EQ(xfsLayerCount(), XFS_MAX_LAYERS);
  for (const Case& c : cases) {
    EXPECT_NE(traced.find(c.reason), std::string::npos) << c.reason << "\n" << traced;
    EXPECT_NE(traced.find("Failed to push dat file - '" + c.line + "'"), std::string::npos) << c.line;
  }
  EXPECT_NE(traced.find("Maximum number of Dat files on search stack exceeded with 'M.xfs'"), std::string::npos)
      << traced;
  // A name too long is refused whole, never cut into a shorter name that might exist.
  EXPECT_EQ(traced.find("Failed to open dat file : " + std::string(255, 'n') + "\n"), std::string::npos);
}
