// A writer killed by SIGKILL in the middle of its saves, for the tests of the files that must read
// back whole after any crash: the control bindings and the settings file.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace killtest {

// Runs save(0), save(1), save(2) ... in a child process, which reports each save that returned
// true, and ends at the first that returns false. Once the first save has gone through, the child
// is killed at a random moment (rand(), up to 4 ms) in the saves that follow: inside one, or
// between two. *lastDone is then the number of the last save it reported. A failed step fails the
// caller (ASSERT_NO_FATAL_FAILURE).
inline void killDuringSaves(const std::function<bool(uint32_t)>& save, uint32_t* lastDone) {
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(progress[0]);
    for (uint32_t n = 0;; ++n) {
      if (!save(n)) _exit(1);
      if (write(progress[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(1);
    }
  }
  close(progress[1]);
  ASSERT_EQ(read(progress[0], lastDone, sizeof *lastDone), static_cast<ssize_t>(sizeof *lastDone));
  usleep(static_cast<useconds_t>(rand() % 4000));
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  for (uint32_t n; read(progress[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) *lastDone = n;
  close(progress[0]);
}

}  // namespace killtest
