// Pattern searches for tests, over the C library's extended regular expressions: std::regex took
// a quarter of a minute to compile in each test file that included it, and the death tests'
// messages are this same kind of expression.
#pragma once

#include <regex.h>

#include <string>
#include <vector>

namespace textmatch {

// Whether the extended regular expression `pattern` matches somewhere in `text` ("." and "[^...]"
// never cross a line end; "^" and "$" match at each line's). With groups given, they receive the
// whole match and every parenthesised group ("" for one that took no part). A pattern that does
// not compile matches nothing.
inline bool search(const std::string& text, const std::string& pattern, std::vector<std::string>* groups = nullptr) {
  regex_t re;
  if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NEWLINE) != 0) return false;
  std::vector<regmatch_t> m(re.re_nsub + 1);
  const bool found = regexec(&re, text.c_str(), m.size(), m.data(), 0) == 0;
  if (found && groups) {
    groups->clear();
    for (const regmatch_t& g : m)
      groups->push_back(g.rm_so < 0 ? std::string() : text.substr(static_cast<size_t>(g.rm_so), static_cast<size_t>(g.rm_eo - g.rm_so)));
  }
  regfree(&re);
  return found;
}

}  // namespace textmatch
