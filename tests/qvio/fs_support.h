// Test support of the file-system tests: a fresh data folder and overlay per test, and a bit
// writer that lays out QZ streams by hand.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "tools/xfsar/xfsar.h"

namespace fstest {
namespace fs = std::filesystem;

inline std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data folder (with an upper-case letter in its path: only names below it are lower-cased)
// and a per-user overlay, both new for each test.
class FsTest : public testing::Test {
 protected:
  std::string base, data, overlay;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "qvfs_" + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
    fs::remove_all(base);
    data = base + "/Data";
    overlay = base + "/xdg/torvane";
    fs::create_directories(data);
    setenv("QENAPPDATA", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    qvfsShutdown();
  }
  void TearDown() override {
    qvfsShutdown();
    fs::remove_all(base);
  }
  void put(const std::string& rel, const std::string& content) { putBytes(rel, bytesOf(content)); }
  void putBytes(const std::string& rel, const std::vector<uint8_t>& content) {
    std::string r = rel;
    for (char& c : r) {
      if (c == '\\') c = '/';
    }
    fs::path p = fs::path(data) / r;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  void pack(const std::string& archive, const std::vector<XfsarMember>& members, const XfsarOptions& options = {}) {
    std::string error;
    std::string r = archive;
    for (char& c : r) {
      if (c == '\\') c = '/';
    }
    ASSERT_EQ(xfsarPack(data + "/" + r, members, options, &error), 1) << error;
  }
  // The whole file through qvfsLoad (size from qvfsFileSize); "<missing>" when it is nowhere.
  std::string load(const char* name) {
    int size = qvfsFileSize(name);
    void* block = qvfsLoad(name, 1);
    if (!block || size < 0) {
      if (block) qvfsUnloadAddr(block);
      return "<missing>";
    }
    std::string s(static_cast<const char*>(block), static_cast<size_t>(size));
    EXPECT_EQ(static_cast<const char*>(block)[size], 0);
    qvfsUnloadAddr(block);
    return s;
  }
};

// Lays out QZ streams bit by bit, in the decoder's reading order.
struct QzWriter {
  std::vector<uint8_t> out;
  size_t bitByte = 0;
  int bitsLeft = 0;
  void bit(int b) {
    if (bitsLeft == 0) {
      bitByte = out.size();
      out.push_back(0);
      bitsLeft = 8;
    }
    --bitsLeft;
    if (b) out[bitByte] = static_cast<uint8_t>(out[bitByte] | (1 << bitsLeft));
  }
  void bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  void raw(uint8_t b) { out.push_back(b); }
  void word(uint16_t w) {
    raw(static_cast<uint8_t>(w));
    raw(static_cast<uint8_t>(w >> 8));
  }
  void header(uint32_t size, uint16_t checksum) {
    for (int i = 0; i < 4; ++i) raw(0);
    for (int i = 0; i < 4; ++i) raw(static_cast<uint8_t>(size >> (8 * i)));
    raw(0);
    raw(0);
    word(checksum);
  }
  // A tree of one node whose two leaves are the symbols a (bit 0) and b (bit 1).
  void pairTree(uint8_t a, uint8_t b) {
    raw(1);
    bits(0, 3);
    bits(7, 3);
    bit(1);
    bits(a, 8);
    bit(1);
    bits(b, 8);
  }
};
}  // namespace fstest
