// The hook entries that a run of the real game reports as reached unfilled ("Hook not filled:
// TABLE.ENTRY" lines of its log): the game fills every entry it reaches, so any is a fault.
#pragma once

#include <set>
#include <sstream>
#include <string>

namespace unfilledhooks {

// Whether the line is a report of an entry reached unfilled; the entry goes to *entry.
inline bool isReport(const std::string& line, std::string* entry = nullptr) {
  static const std::string mark = "Hook not filled: ";
  const size_t at = line.find(mark);
  if (at == std::string::npos) return false;
  if (entry) *entry = line.substr(at + mark.size());
  return true;
}

// The entries the log reports as reached unfilled.
inline std::set<std::string> unexpected(const std::string& log) {
  std::set<std::string> out;
  std::istringstream lines(log);
  std::string entry;
  for (std::string line; std::getline(lines, line);)
    if (isReport(line, &entry)) out.insert(entry);
  return out;
}

}  // namespace unfilledhooks
