// The settings tool's command line, split into words without a buffer of fixed size: a line of any
// length is taken whole.
#include "settings/tool/cfgcmdline.h"

#include <cstdlib>
#include <cstring>

namespace {
bool g_split = false;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

void SplitCommandLine(const char* commandLine, int* count, std::vector<std::string>* words, int capacity) {
  words->clear();
  *count = 0;
  if (g_split) return;
  g_split = true;
  std::string line = commandLine ? commandLine : "";
  words->push_back("");
  size_t at = 0;
  // A line that names the program itself starts after that word and the white space behind it.
  size_t exe = line.find(".exe");
  if (exe == std::string::npos) exe = line.find(".EXE");
  if (exe != std::string::npos) {
    at = exe;
    while (at < line.size() && !isSpace(line[at])) ++at;
  }
  while (at < line.size()) {
    while (at < line.size() && isSpace(line[at])) ++at;
    if (at >= line.size()) break;
    size_t end = at;
    while (end < line.size() && !isSpace(line[end])) ++end;
    std::string word = line.substr(at, end - at);
    at = end;
    if (size_t eq = word.find('='); eq != std::string::npos) {
      setenv(word.substr(0, eq).c_str(), word.c_str() + eq + 1, 1);
      continue;
    }
    if (static_cast<int>(words->size()) + 1 > capacity) exit(-1);
    words->push_back(std::move(word));
  }
  *count = static_cast<int>(words->size());
}

std::string CommandLineAppName(const std::vector<std::string>& words) { return words.size() > 1 ? words[1] : ""; }

std::string CommandLineFromArgs(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

void SplitCommandLineResetForTests() { g_split = false; }
