// What the network tests share: the loopback address their machines meet on, and a wait on a
// condition that the network thread makes true, polled, with a generous limit so that a loaded
// machine only slows the test.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace nettest {

constexpr uint32_t kLoopback = 0x7F000001u;

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace nettest
