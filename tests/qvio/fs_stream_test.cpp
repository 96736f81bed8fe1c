// Streams on worker threads: two workers read members piecewise while the main thread opens,
// reads and closes files and grows the descriptor table (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvio/xfs.h"
#include "tests/qvio/fs_support.h"

using fstest::FsTest;

TEST_F(FsTest, WorkersStreamWhileMainThreadOpensAndCloses) {
  std::vector<XfsarMember> members;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> bytes(200000 + 1000 * static_cast<size_t>(i));
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * (i + 3) + k / 251);
    members.push_back({"sound" + std::to_string(i) + ".wav", bytes, XFSAR_STORE, i == 3});
  }
  members.push_back({"menu.txt", fstest::bytesOf("menu text"), XFSAR_COMPRESS, false});
  XfsarOptions options;
  options.secondFile = "torvane2.xfs";
  pack("torvane.xfs", members, options);
  put("loose.txt", "loose");
  qvfsInit("torvane.xfs");

  std::atomic<int> failures{0};
  // As the sound layer does, the main thread opens the streams and hands them to the workers.
  FSHANDLE streams[4] = {qvfsStreamOpen(members[0].name.c_str(), QVFS_READ), 0, 0,
                         qvfsStreamOpen(members[3].name.c_str(), QVFS_READ)};
  ASSERT_NE(streams[0], 0u);
  ASSERT_NE(streams[3], 0u);
  auto worker = [&](int which) {
    const XfsarMember& m = members[static_cast<size_t>(which)];
    FSHANDLE h = streams[which];
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<uint8_t> got;
      uint8_t buf[4096];
      if (qvfsStreamSeek(h, 0, 0) != 0) ++failures;
      for (int n; (n = qvfsStreamRead(h, buf, static_cast<int>(sizeof buf) - pass * 100)) > 0;) got.insert(got.end(), buf, buf + n);
      if (got != m.data) ++failures;
    }
  };
  std::thread a(worker, 0), b(worker, 3);
  for (int round = 0; round < 200; ++round) {
    std::vector<FSHANDLE> open;
    for (int i = 0; i < 20; ++i) open.push_back(qvfsOpen(i % 4 ? "menu.txt" : "loose.txt", QVFS_READ));
    for (FSHANDLE h : open) {
      if (!h) ++failures;
      qvfsClose(h);
    }
  }
  a.join();
  b.join();
  qvfsStreamClose(streams[0]);
  qvfsStreamClose(streams[3]);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(xfsDescriptorCapacity(), 32);
}
