// Fuzz target: arbitrary bytes as a command line through the splitter's non-fatal entry; every
// argument must be a whole word of the line and the table must never overrun.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvcmdline.h"
#include "engine/qvcore/qvfatal.h"

namespace {
constexpr int kMaximum = 20;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// NAME=VALUE words stay in the harness: the process environment would only grow.
void checkVar(const char* name, const char* value) {
  if (!name[0] || strchr(name, '=')) abort();
  for (const char* p = value; *p; ++p) {
    if (isSpace(*p)) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line ends at its first NUL, as a command line does.
  std::string line(reinterpret_cast<const char*>(data), size);
  line.resize(strlen(line.c_str()));
  qvResetCmdLineForTest();
  char* args[kMaximum + 1] = {};
  int count = -1;
  int result = qvSplitCmdLineChecked(line.c_str(), &count, args, kMaximum, &checkVar);
  if ((result == QVCMD_TOO_LONG) != (line.size() > static_cast<size_t>(QVCMD_MAX_LINE))) abort();
  if (result != QVCMD_OK) {
    if (result != QVCMD_TOO_LONG && result != QVCMD_TOO_MANY) abort();
    if (count != 0 || args[kMaximum]) abort();
    return 0;
  }
  if (count < 1 || count > kMaximum || args[0][0] || args[kMaximum]) abort();
  for (int i = 1; i < count; ++i) {
    size_t n = strlen(args[i]);
    if (n == 0 || strchr(args[i], '=') || line.find(args[i]) == std::string::npos) abort();
    for (size_t k = 0; k < n; ++k) {
      if (isSpace(args[i][k])) abort();
    }
  }
  // A non-empty line once split is not split again.
  if (line.empty()) return 0;
  int again = -1;
  if (qvSplitCmdLineChecked("-again", &again, args, kMaximum, &checkVar) != QVCMD_OK || again != 0) abort();
  return 0;
}
