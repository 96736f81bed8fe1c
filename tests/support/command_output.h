// What a shell command prints on its standard output, for tests that run the project's tools.
#pragma once

#include <array>
#include <cstdio>
#include <string>

// The whole output; a command that fails adds "(exit N)" on a line of its own, so that a test
// comparing outputs sees the failure in its message.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (rc != 0) out += "\n(exit " + std::to_string(rc) + ")";
  return out;
}
