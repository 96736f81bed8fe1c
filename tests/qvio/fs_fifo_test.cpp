// Names that are not regular files (a FIFO, a device) read as missing, with a trace, and never
// block the open: a data file, an overlay file and the main archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/xfs.h"
#include "tests/qvio/fs_support.h"

namespace {
using namespace fstest;

// Runs the call on a worker with a deadline. The old open blocked in the kernel until a writer
// came, so on a miss the FIFO is opened for writing, which releases the worker, before failing.
void runWithDeadline(const std::string& fifo, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the open blocked on " << fifo;
    int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    worker.join();
    if (w >= 0) close(w);
    return;
  }
  worker.join();
}

class SpecialFileTest : public FsTest {
 protected:
  // A FIFO at a path below the data folder or the overlay.
  std::string fifoAt(const std::string& root, const std::string& rel) {
    fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
    return p.string();
  }
};

TEST_F(SpecialFileTest, FifoOrDeviceNamedLikeADataFileIsMissingWithATrace) {
  struct Case {
    const char* what;
    const char* name;
    bool overlay;
    bool device;
  } cases[] = {
      {"FIFO in the data folder", "scripts\\model.txt", false, false},
      {"FIFO in the overlay, a loose file under it", "control.txt", true, false},
      {"link to a device", "sounds\\engine.wav", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rel = c.name;
    for (char& ch : rel) {
      if (ch == '\\') ch = '/';
    }
    if (c.overlay) put(rel, "loose");
    std::string path;
    if (c.device) {
      path = data + "/" + rel;
      fs::create_directories(fs::path(path).parent_path());
      fs::create_symlink("/dev/zero", path);
    } else {
      path = fifoAt(c.overlay ? overlay : data, rel);
    }
    qvfsInit("");
    std::string got;
    testing::internal::CaptureStderr();
    runWithDeadline(path, [&] { got = load(c.name); });
    std::string trace = testing::internal::GetCapturedStderr();
    // Under the overlay's FIFO the data folder's file is found, as for any missing overlay file.
    EXPECT_EQ(got, c.overlay ? "loose" : "<missing>");
    EXPECT_NE(trace.find("is not a regular file"), std::string::npos) << trace;
    EXPECT_NE(trace.find(path), std::string::npos) << trace;
    qvfsShutdown();
    fs::remove(path);
  }
}

TEST_F(SpecialFileTest, FifoNamedLikeTheArchiveLeavesStartUpOnLooseFiles) {
  std::string fifo = fifoAt(data, "torvane.xfs");
  put("menu.txt", "loose");
  testing::internal::CaptureStderr();
  runWithDeadline(fifo, [] { qvfsInit("Torvane.xfs"); });
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("is not a regular file"), std::string::npos) << trace;
  EXPECT_EQ(xfsLayerCount(), 1);
  EXPECT_EQ(load("menu.txt"), "loose");
}
}  // namespace
