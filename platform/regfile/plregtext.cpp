// The .reg export syntax: tolerant reading into key and value records, and writing them back.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"

namespace {

constexpr int kMaxTracedLines = 10;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads a quoted string with \\ and \" escapes from the start of s; false when unterminated.
bool readQuoted(std::string_view* s, std::string* out) {
  if (s->empty() || s->front() != '"') return false;
  out->clear();
  for (size_t i = 1; i < s->size(); ++i) {
    char c = (*s)[i];
    if (c == '\\' && i + 1 < s->size()) {
      out->push_back((*s)[++i]);
    } else if (c == '"') {
      s->remove_prefix(i + 1);
      return true;
    } else {
      out->push_back(c);
    }
  }
  return false;
}

// A comma-separated list of bytes of one or two hex digits; an empty list is valid.
bool readHexList(std::string_view s, std::vector<uint8_t>* out) {
  out->clear();
  s = trim(s);
  if (s.empty()) return true;
  for (;;) {
    size_t comma = s.find(',');
    std::string_view item = trim(s.substr(0, comma));
    if (item.empty() || item.size() > 2) return false;
    int v = 0;
    for (char c : item) {
      int d = hexValue(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out->push_back(static_cast<uint8_t>(v));
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// Parses the data after '='; *remove is set for "-" (delete the value).
bool readData(std::string_view s, PLREGVALUE* v, bool* remove) {
  *remove = false;
  s = trim(s);
  if (s == "-") {
    *remove = true;
    return true;
  }
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!readQuoted(&s, &text) || !trim(s).empty()) return false;
    v->type = PLREG_SZ;
    v->data.assign(text.begin(), text.end());
    v->data.push_back(0);
    return true;
  }
  if (s.size() >= 6 && plregSameName(s.substr(0, 6), "dword:")) {
    std::string_view digits = trim(s.substr(6));
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = hexValue(c);
      if (d < 0) return false;
      n = (n << 4) | static_cast<uint32_t>(d);
    }
    v->type = PLREG_DWORD;
    v->data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
               static_cast<uint8_t>(n >> 24)};
    return true;
  }
  if (s.size() >= 3 && plregSameName(s.substr(0, 3), "hex")) {
    s.remove_prefix(3);
    uint32_t type = PLREG_BINARY;
    if (!s.empty() && s.front() == '(') {
      size_t close = s.find(')');
      if (close == std::string_view::npos || close < 2 || close > 9) return false;
      type = 0;
      for (char c : s.substr(1, close - 1)) {
        int d = hexValue(c);
        if (d < 0) return false;
        type = (type << 4) | static_cast<uint32_t>(d);
      }
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') return false;
    v->type = type;
    return readHexList(s.substr(1), &v->data);
  }
  return false;
}

// A hash of a name that ignores ASCII case, as names compare.
uint64_t nameHash(std::string_view s, uint64_t seed) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  return h ^ (h >> 29);
}

// An open-addressed table of entry numbers by hash, kept at most half full so that a lookup
// costs the same however many names there are. The caller compares the names.
struct NameIndex {
  std::vector<uint32_t> slots;   // entry number + 1; 0 for an empty slot
  std::vector<uint64_t> hashes;  // by entry number

  // The slot that holds an entry for which same(entry) is true, or the empty slot where it goes.
  template <class Same>
  uint32_t& slotFor(uint64_t hash, Same same) {
    if (slots.empty()) slots.assign(16, 0);
    size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint32_t e = slots[i];
      if (e == 0 || (hashes[e - 1] == hash && same(e - 1))) return slots[i];
    }
  }
  // Adds entry number hashes.size() in the given empty slot; grows the table when half full.
  void add(uint32_t& slot, uint64_t hash) {
    hashes.push_back(hash);
    slot = static_cast<uint32_t>(hashes.size());
    if (hashes.size() * 2 <= slots.size()) return;
    std::vector<uint32_t> grown(slots.size() * 2, 0);
    size_t mask = grown.size() - 1;
    for (uint32_t e : slots) {
      if (e == 0) continue;
      size_t i = hashes[e - 1] & mask;
      while (grown[i] != 0) i = (i + 1) & mask;
      grown[i] = e;
    }
    slots = std::move(grown);
  }
};

// The records of a parse, indexed by name so that each line costs the same however large the
// file is. Removed keys and values are marked, and dropped at the end.
struct ParseState {
  PLREGFILE* out;
  NameIndex keys;    // entry number = key index
  NameIndex values;  // entry number indexes valueAt
  std::vector<std::pair<uint32_t, uint32_t>> valueAt;  // (key index, value index)
  std::vector<bool> keyGone;
  std::vector<std::vector<bool>> valueGone;

  size_t keyFor(std::string_view path) {
    uint64_t h = nameHash(path, 0);
    uint32_t& slot = keys.slotFor(h, [&](uint32_t e) { return plregSameName(out->keys[e].path, path); });
    if (slot != 0 && !keyGone[slot - 1]) return slot - 1;
    if (slot != 0) {
      // Removed earlier and named again: a new, empty key at the end, reached by the same slot.
      slot = static_cast<uint32_t>(out->keys.size()) + 1;
      keys.hashes.push_back(h);
    } else {
      keys.add(slot, h);
    }
    out->keys.push_back({std::string(path), {}});
    keyGone.push_back(false);
    valueGone.emplace_back();
    return out->keys.size() - 1;
  }
  // Removes the key and its subkeys. Such lines are rare; each looks at every key.
  void removeKey(std::string_view path) {
    for (size_t i = 0; i < out->keys.size(); ++i) {
      const std::string& p = out->keys[i].path;
      if (!keyGone[i] && (plregSameName(p, path) || plregIsSubPath(p, path))) keyGone[i] = true;
    }
  }
  uint32_t& valueSlot(size_t key, std::string_view name, uint64_t h) {
    return values.slotFor(h, [&](uint32_t e) {
      return valueAt[e].first == key && plregSameName(out->keys[key].values[valueAt[e].second].name, name);
    });
  }
  void setValue(size_t key, PLREGVALUE&& v) {
    uint64_t h = nameHash(v.name, key + 1);
    uint32_t& slot = valueSlot(key, v.name, h);
    PLREGKEY& k = out->keys[key];
    if (slot != 0 && !valueGone[key][valueAt[slot - 1].second]) {
      k.values[valueAt[slot - 1].second] = std::move(v);
      return;
    }
    k.values.push_back(std::move(v));
    valueGone[key].push_back(false);
    auto at = std::make_pair(static_cast<uint32_t>(key), static_cast<uint32_t>(k.values.size() - 1));
    if (slot != 0) {
      // Removed earlier and set again: the new value goes at the end, reached by the same slot.
      valueAt[slot - 1] = at;
    } else {
      valueAt.push_back(at);
      values.add(slot, h);
    }
  }
  void removeValue(size_t key, std::string_view name) {
    uint32_t slot = valueSlot(key, name, nameHash(name, key + 1));
    if (slot != 0) valueGone[key][valueAt[slot - 1].second] = true;
  }
  // Drops what was removed, keeping file order.
  void finish() {
    std::vector<PLREGKEY> kept;
    kept.reserve(out->keys.size());
    for (size_t i = 0; i < out->keys.size(); ++i) {
      if (keyGone[i]) continue;
      PLREGKEY& k = out->keys[i];
      size_t n = 0;
      for (size_t j = 0; j < k.values.size(); ++j) {
        if (!valueGone[i][j]) {
          if (n != j) k.values[n] = std::move(k.values[j]);
          ++n;
        }
      }
      k.values.resize(n);
      kept.push_back(std::move(k));
    }
    out->keys = std::move(kept);
  }
};

// The next physical line of text from *pos, without its end, blanks trimmed.
std::string_view nextLine(std::string_view text, size_t* pos) {
  size_t eol = text.find('\n', *pos);
  std::string_view line = text.substr(*pos, eol == std::string_view::npos ? std::string_view::npos : eol - *pos);
  *pos = eol == std::string_view::npos ? text.size() : eol + 1;
  return trim(line);
}

void appendQuoted(std::string* out, std::string_view s) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// A string value is written as text when it is one terminated run of printable bytes.
bool isPlainString(const PLREGVALUE& v) {
  if (v.type != PLREG_SZ || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i) {
    uint8_t c = v.data[i];
    if (c < 0x20 && c != '\t') return false;
  }
  return true;
}

}  // namespace

int plregParseText(std::string_view text, PLREGFILE* out) {
  out->keys.clear();
  ParseState state{out, {}, {}, {}, {}, {}};
  int bad = 0;
  int lineNumber = 0;
  bool sawHeader = false;
  bool sawAnything = false;
  bool haveKey = false;
  size_t current = 0;
  bool currentDeleted = false;
  auto skip = [&](int line, const char* why) {
    if (bad++ < kMaxTracedLines) {
      char msg[160];
      snprintf(msg, sizeof msg, "settings file line %d: %s, ignored\n", line, why);
      plsysDebugOutput(msg);
    }
  };

  std::string joined;  // a logical line made of several physical ones
  size_t pos = 0;
  while (pos < text.size()) {
    // One logical line: physical lines ending with '\' continue on the next.
    int firstLine = ++lineNumber;
    std::string_view line = nextLine(text, &pos);
    bool dangling = false;
    if (!line.empty() && line.back() == '\\' && line.front() != '[' && line.find('=') != std::string_view::npos) {
      joined.assign(line);
      while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        if (pos >= text.size()) {
          dangling = true;
          break;
        }
        ++lineNumber;
        joined += nextLine(text, &pos);
      }
      line = joined;
    }
    if (line.empty() || line.front() == ';') continue;
    if (!sawAnything) {
      sawAnything = true;
      if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00") {
        sawHeader = true;
        continue;
      }
    }
    if (dangling) {
      skip(firstLine, "value cut off at the end of the file");
      continue;
    }
    if (line.front() == '[') {
      size_t close = line.rfind(']');
      if (close == std::string_view::npos || close < 2 || !trim(line.substr(close + 1)).empty()) {
        skip(firstLine, "bad key line");
        haveKey = false;
        currentDeleted = false;
        continue;
      }
      std::string_view path = line.substr(1, close - 1);
      if (path.front() == '-') {
        // A removal line deletes the key and its subkeys.
        path.remove_prefix(1);
        state.removeKey(path);
        haveKey = false;
        currentDeleted = true;
        continue;
      }
      currentDeleted = false;
      current = state.keyFor(path);
      haveKey = true;
      continue;
    }
    PLREGVALUE v{};
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!readQuoted(&rest, &v.name)) {
      skip(firstLine, "bad value name");
      continue;
    }
    rest = trim(rest);
    bool remove = false;
    if (rest.empty() || rest.front() != '=' || !readData(rest.substr(1), &v, &remove)) {
      skip(firstLine, "bad value");
      continue;
    }
    if (!haveKey) {
      if (!currentDeleted) skip(firstLine, "value outside a key");
      continue;
    }
    if (remove) {
      state.removeValue(current, v.name);
    } else {
      state.setValue(current, std::move(v));
    }
  }
  state.finish();
  if (sawAnything && !sawHeader) plsysDebugOutput("settings file: no REGEDIT4 header, read anyway\n");
  if (bad > kMaxTracedLines) {
    char msg[96];
    snprintf(msg, sizeof msg, "settings file: %d lines ignored in all\n", bad);
    plsysDebugOutput(msg);
  }
  return bad;
}

std::string plregFormatText(const PLREGFILE& file) {
  std::string out = "REGEDIT4\n";
  for (const PLREGKEY& k : file.keys) {
    out += "\n[";
    out += k.path;
    out += "]\n";
    for (const PLREGVALUE& v : k.values) {
      size_t lineStart = out.size();
      if (v.name.empty()) {
        out += "@";
      } else {
        appendQuoted(&out, v.name);
      }
      out += "=";
      if (isPlainString(v)) {
        appendQuoted(&out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
      } else if (v.type == PLREG_DWORD && v.data.size() == 4) {
        char digits[16];
        uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
        snprintf(digits, sizeof digits, "dword:%08x", n);
        out += digits;
      } else {
        char head[24];
        if (v.type == PLREG_BINARY) {
          snprintf(head, sizeof head, "hex:");
        } else {
          snprintf(head, sizeof head, "hex(%x):", v.type);
        }
        out += head;
        static constexpr char kDigits[] = "0123456789abcdef";
        for (size_t i = 0; i < v.data.size(); ++i) {
          out += kDigits[v.data[i] >> 4];
          out += kDigits[v.data[i] & 15];
          if (i + 1 < v.data.size()) {
            out += ",";
            // Long lists wrap the way the export tool wraps them.
            if (out.size() - lineStart > 76) {
              out += "\\\n  ";
              lineStart = out.size() - 2;
            }
          }
        }
      }
      out += "\n";
    }
  }
  out += "\n";
  return out;
}

bool plregSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool plregIsSubPath(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         plregSameName(path.substr(0, parent.size()), parent);
}
