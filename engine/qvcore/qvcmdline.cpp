// The command-line splitter: a saved copy marks the line as split, a working copy is cut in place.
#include "engine/qvcore/qvcmdline.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"

namespace {
constexpr size_t kBufferSize = QVCMD_MAX_LINE + 1;
char g_savedCmdLine[kBufferSize];
char g_workCmdLine[kBufferSize];

void putEnv(const char* name, const char* value) { setenv(name, value, 1); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

int qvSplitCmdLineChecked(const char* commandLine, int* count, char** args, int maximum, QVCMDSETVAR setVar) {
  if (count) *count = 0;
  if (g_savedCmdLine[0]) return QVCMD_OK;
  const char* src = commandLine ? commandLine : "";
  // A longer line would lose its last words, among them NAME=VALUE settings and arguments past
  // the table's limit: it is refused as a whole.
  size_t length = strnlen(src, kBufferSize);
  if (length >= kBufferSize) return QVCMD_TOO_LONG;
  memcpy(g_savedCmdLine, src, length + 1);
  memcpy(g_workCmdLine, src, length + 1);
  if (!setVar) setVar = &putEnv;
  static char empty[1] = "";
  int n = 0;
  if (maximum > 0) args[n++] = empty;
  char* p = g_workCmdLine;
  char* exe = strstr(p, ".exe");
  if (!exe) exe = strstr(p, ".EXE");
  if (exe) {
    p = exe;
    while (*p && *p != ' ' && *p != '\t') ++p;
    while (*p == ' ' || *p == '\t') ++p;
  }
  for (;;) {
    while (isSpace(*p)) ++p;
    if (!*p) break;
    char* token = p;
    while (*p && !isSpace(*p)) ++p;
    if (*p) *p++ = 0;
    if (char* eq = strchr(token, '=')) {
      std::string name(token, static_cast<size_t>(eq - token));
      if (!name.empty()) setVar(name.c_str(), eq + 1);
      continue;
    }
    // Checked before storing: the table holds maximum entries and no more.
    if (n >= maximum) return QVCMD_TOO_MANY;
    args[n++] = token;
  }
  if (count) *count = n;
  return QVCMD_OK;
}

void qvSplitCmdLine(const char* commandLine, int* count, char** args, int maximum) {
  if (qvSplitCmdLineChecked(commandLine, count, args, maximum, nullptr) != QVCMD_OK) QV_FATAL("Too many cmdline arguments!");
}

void qvResetCmdLineForTest() {
  g_savedCmdLine[0] = 0;
  g_workCmdLine[0] = 0;
}
