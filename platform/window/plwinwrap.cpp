// Text broken into lines for a message box, so that a long report fits the screen it is shown on.
#include <cstring>
#include <string>

#include "platform/window/plwin.h"

namespace {
// A byte that continues a UTF-8 sequence: a line is never broken before one, nor counted for one.
bool continues(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string plwinWrapText(const char* text, int columns) {
  std::string out;
  if (!text) return out;
  if (columns < 1) columns = 1;
  const char* p = text;
  while (*p) {
    // One line of the text as it was given.
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    const char* line = p;
    while (line < end) {
      // The first `columns` characters of what is left of the line.
      const char* cut = line;
      int count = 0;
      while (cut < end && (count < columns || continues(static_cast<unsigned char>(*cut)))) {
        if (!continues(static_cast<unsigned char>(*cut))) ++count;
        ++cut;
      }
      if (cut == end) {
        out.append(line, end);
        break;
      }
      // At the last blank within them, or after the last path separator where the blank would
      // leave a short line; else where they end.
      const char* blank = nullptr;
      const char* separator = nullptr;
      for (const char* q = cut; q > line && !blank; --q) {
        if (*q == ' ') blank = q;
        else if (!separator && (q[-1] == '/' || q[-1] == '\\')) separator = q;
      }
      const char* next = cut;
      if (blank && (blank - line > columns / 3 || !separator)) next = blank;
      else if (separator) next = separator;
      const char* stop = next;
      while (stop > line && stop[-1] == ' ') --stop;
      out.append(line, stop);
      out += '\n';
      while (next < end && *next == ' ') ++next;
      line = next;
    }
    if (*end == '\n') {
      out += '\n';
      p = end + 1;
    } else {
      p = end;
    }
  }
  return out;
}
