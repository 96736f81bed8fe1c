// The music drivers' tests: the loopback fixture, a post function that keeps what the workers
// post (to hand it to the window procedure's handlers on the test's thread), and rendering.
#pragma once
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/qvaudio/aenotify.h"
#include "engine/qvaudio/aestreamfeed.h"
#include "tests/qvaudio_ds/ds_fixture.h"

namespace musictest {

struct Posted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
inline std::mutex g_postLock;
inline std::vector<Posted> g_posted;
inline int post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lk(g_postLock);
  g_posted.push_back(Posted{message, wParam, lParam});
  return 1;
}
inline std::vector<Posted> takePosted() {
  std::lock_guard<std::mutex> lk(g_postLock);
  std::vector<Posted> out;
  out.swap(g_posted);
  return out;
}

struct MusicTest : dstest::DsTest {
  void SetUp() override {
    DsTest::SetUp();
    takePosted();
    aeSetPostFunction(post);
    aeFeedSetPollInterval(1);
  }
  void TearDown() override {
    aeSetPostFunction(nullptr);
    DsTest::TearDown();
  }
  // Renders frames in short steps so that the workers keep up; the left channel's energy.
  static double renderLevel(uint32_t frames) {
    double sum = 0;
    std::vector<float> buf;
    for (uint32_t done = 0; done < frames;) {
      const uint32_t n = std::min<uint32_t>(frames - done, 2048);
      buf.assign(n * 2, 0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      plsndRender(buf.data(), n);
      for (uint32_t i = 0; i < n; ++i) sum += buf[i * 2] * buf[i * 2];
      done += n;
    }
    return std::sqrt(sum / frames);
  }
  // Renders until a worker has posted (a bounded while); what was posted.
  static std::vector<Posted> renderUntilPosted(uint32_t maxFrames) {
    std::vector<Posted> got;
    for (uint32_t done = 0; done < maxFrames && got.empty(); done += 2048) {
      renderLevel(2048);
      got = takePosted();
    }
    for (int i = 0; i < 200 && got.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      got = takePosted();
    }
    return got;
  }
};

}  // namespace musictest
