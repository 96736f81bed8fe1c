// The main of a fuzz target outside the fuzz build: runs every file named on the command line, or
// found in a folder named there, through the target once, as libFuzzer would, in name order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional in a target: a weak reference is null where the target does not define it.
__attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// The sanitizer runtime asks this before main runs: the same driver suppressions as the tests.
const char* __lsan_default_suppressions() {
  return
#include "lsan_supp.inc"
      ;
}
}

namespace fs = std::filesystem;

namespace {
// Reads a whole file; false when it cannot be read.
bool readFile(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

int main(int argc, char** argv) {
  // Like the tests: no display, no sound, and per-user files below the build folder.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string home = TORVANE_TEST_HOME;
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

  // A path that does not exist holds nothing: not every target has a corpus or reproducers yet.
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const fs::path arg = argv[i];
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> found;
      for (const auto& e : fs::recursive_directory_iterator(arg, ec)) {
        if (e.is_regular_file()) found.push_back(e.path());
      }
      if (ec) {
        fprintf(stderr, "replay: cannot list %s: %s\n", argv[i], ec.message().c_str());
        return 1;
      }
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else if (fs::exists(arg, ec)) {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "replay: no inputs: the target needs at least a seed\n");
    return 1;
  }

  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& path : inputs) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 1;
    }
    // The name goes out first, so that a crash report follows the name of the input that made it.
    fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    fflush(stderr);
    // A block of exactly the input's size, as libFuzzer passes it, so that a read past its end is
    // caught by AddressSanitizer.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
  }
  fprintf(stderr, "replay: %zu inputs ran\n", inputs.size());
  return 0;
}
