// Shared loads: the file-name table's counts, whole names, spare bytes, fullness and its hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/qvio/fdb.h"
#include "engine/qvio/qvfs.h"
#include "tests/qvio/fs_support.h"

using fstest::FsTest;

TEST_F(FsTest, SharedLoadsAreCountedByName) {
  put("mesh.bmf", "mesh");
  qvfsInit("");
  void* a = qvfsLoad("Mesh.BMF", 0);
  void* b = qvfsLoad("mesh.bmf", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qvfsGetRefCount("mesh.bmf"), 2);
  EXPECT_EQ(qvfsGetLoadedAddr("MESH.bmf"), a);
  EXPECT_EQ(qvfsGetRefCountAddr(a), 2);
  EXPECT_EQ(qvfsUnloadAddr(a), 1);
  EXPECT_EQ(qvfsUnloadAddr(a), 1);
  EXPECT_EQ(qvfsGetRefCount("mesh.bmf"), 0);
  EXPECT_EQ(qvfsUnloadAddr(a), 0);  // only traced
  // With the database off each load is a block of its own.
  EXPECT_EQ(qvfsSetFdb(0), 1);
  void* c = qvfsLoad("mesh.bmf", 0);
  void* d = qvfsLoad("mesh.bmf", 0);
  EXPECT_NE(c, d);
  EXPECT_EQ(qvfsUnloadAddr(c), 1);
  EXPECT_EQ(qvfsUnloadAddr(d), 1);
  EXPECT_EQ(qvfsSetFdb(1), 0);
}

TEST_F(FsTest, NamesWithTheSameLast16CharactersAreDifferentFiles) {
  put("cars\\red\\body_texture.bmp", "red");
  put("cars\\blu\\body_texture.bmp", "blue");
  qvfsInit("");
  void* red = qvfsLoad("cars\\red\\body_texture.bmp", 1);
  void* blue = qvfsLoad("cars\\blu\\body_texture.bmp", 1);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_NE(red, blue);
  EXPECT_STREQ(static_cast<char*>(red), "red");
  EXPECT_STREQ(static_cast<char*>(blue), "blue");
  qvfsUnloadAddr(red);
  qvfsUnloadAddr(blue);
}

TEST_F(FsTest, LaterLoadGetsTheSpareBytesItAsksFor) {
  put("text.txt", "abc");
  qvfsInit("");
  void* a = qvfsLoad("text.txt", 0);
  auto* b = static_cast<char*>(qvfsLoad("text.txt", 16));
  ASSERT_NE(b, nullptr);
  // Reading all 16 spare bytes stays inside the block (AddressSanitizer checks) and they are zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[3 + i], 0);
  EXPECT_EQ(memcmp(b, "abc", 3), 0);
  void* c = qvfsLoad("text.txt", 4);  // the bigger block serves smaller requests
  EXPECT_TRUE(c == a || c == b);
  qvfsUnloadAddr(a);
  qvfsUnloadAddr(b);
  qvfsUnloadAddr(c);
}

TEST_F(FsTest, AddRefNameSharesCallersBlocks) {
  qvfsInit("");
  int object = 0, other = 0;
  EXPECT_EQ(qvfsAddRefName("Models\\Car.dmf", &object), 1);
  EXPECT_EQ(qvfsAddRefName("models\\car.dmf", &other), 2);  // the name keeps its first block
  EXPECT_EQ(qvfsGetLoadedAddr("models\\car.dmf"), &object);
  EXPECT_EQ(qvfsReleaseAddr(&object), 1);
  EXPECT_EQ(qvfsReleaseAddr(&object), 0);
  EXPECT_EQ(qvfsReleaseAddr(&other), 0);
  EXPECT_EQ(qvfsSetFdb(0), 1);
  EXPECT_EQ(qvfsAddRefName("x", &object), 0);
}

TEST(Fdb, HashAndFullTable) {
  EXPECT_EQ(fdbHash("", 7001), 0);
  EXPECT_EQ(fdbHash("a", 7001), 97);
  EXPECT_EQ(fdbHash("ab", 0xFFFFB), 98 + 32 * 97);
  EXPECT_EQ(fdbHash("\xff", 7001), -1);  // characters are signed
  EXPECT_EQ(fdbHash("\xff\xff", 7001), (-1 + 32 * -1) % 7001);
  // Only the last 16 characters count.
  EXPECT_EQ(fdbHash("zzzz0123456789abcdef", 0xFFFFB), fdbHash("0123456789abcdef", 0xFFFFB));
  fdbInit();
  char name[32];
  for (int i = 0; i < FDB_TABLE_SIZE; ++i) {
    snprintf(name, sizeof name, "file%05d.dat", i);
    int slot = fdbGetIdName(name);
    ASSERT_GE(slot, 0) << i;
    fdbAddRef(slot);
  }
  EXPECT_EQ(fdbGetIdName("one.more"), -1);
  EXPECT_EQ(fdbFindIdName("one.more"), -1);
  EXPECT_GE(fdbFindIdName("file00042.dat"), 0);
  fdbInit();
  EXPECT_GE(fdbGetIdName("one.more"), 0);
}
