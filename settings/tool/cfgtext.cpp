// Windows-1251 to and from UTF-8 by table: 0xC0..0xFF are the Cyrillic capitals and small letters
// in order, 0x80..0xBF a table of their own.
#include "settings/tool/cfgtext.h"

#include <cstdint>

namespace {

// Characters of the bytes 0x80..0xBF.
const uint16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Gives the code point of one byte in three ranges; the arithmetic one maps 0xC0 to 0x0410 and
// 0xFF to 0x044F.
uint32_t charOf(uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410u + (b - 0xC0u);
  return kHigh[b - 0x80];
}

// Three bytes are the longest form needed, since no value from charOf exceeds 0xFFFD. For example,
// 0x0410 is written as D0 90 and 0x20AC as E2 82 AC.
void appendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Inverse of charOf, with a linear search of kHigh for what the two computed ranges don't cover.
char byteOf(uint32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  for (int i = 0; i < 64; ++i) {
    // U+FFFD is skipped although the table holds it, so byte 0x98 comes back from a round trip as
    // '?'.
    if (kHigh[i] == c && c != 0xFFFD) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string CfgTextToUtf8(const std::string& cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) appendUtf8(&out, charOf(static_cast<uint8_t>(ch)));
  return out;
}

std::string CfgTextFromUtf8(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<uint8_t>(utf8[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
    // continuation byte or an invalid lead.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size() + (extra == 0)) {  // cut short
      out.push_back('?');
      ++i;
      continue;
    }
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3Fu);
    }
    if (!ok) {
      out.push_back('?');
      // Only the lead byte is dropped, so the bytes after it are decoded afresh: D0 followed by
      // 'A' gives "?A".
      ++i;
      continue;
    }
    // A well-formed four-byte character above U+FFFF matches nothing in byteOf and yields a single
    // '?'.
    out.push_back(byteOf(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}
