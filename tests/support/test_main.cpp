// The main of every test program: headless defaults, per-build folders, and the leak
// suppressions for the drivers' own allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern "C" {
// The sanitizer runtime asks these before main runs.
const char* __lsan_default_suppressions() {
  return
#include "lsan_supp.inc"
      ;
}
// Races ThreadSanitizer reports inside libraries that are not built for it (tests/tsan.supp).
const char* __tsan_default_suppressions() {
  return
#include "tsan_supp.inc"
      ;
}
#ifdef TORVANE_TEST_DISPLAY
// Window tests that never draw unwind slowly so that the unloaded drivers' frames are seen; tests
// that draw on the software rasteriser must not (its JIT holds the unwinder's lock in malloc).
const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
}

int main(int argc, char** argv) {
  // Tests never open a real display, never play sound, and keep their per-user files in the
  // build folder.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The software rasteriser draws on the calling thread: no driver thread is left running when
  // the leak check stops the world at exit.
  setenv("LP_NUM_THREADS", "0", 0);
  const std::string home = TORVANE_TEST_HOME;
  // Its compiled shaders are kept in one cache for every test of the build (and every game the
  // tests start), never in the real home: compiling them again in each process was a fifth of a
  // sanitized game's time, most of it the compiler's allocations through the sanitizer's.
  setenv("MESA_SHADER_CACHE_DIR", (home + "/mesa-shader-cache").c_str(), 0);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
