// The key under which the model layers share a loaded file: its name as asked for, without case
// and with "/" as "\", so that every spelling of one file finds the one copy.
#pragma once
#include <string>

inline std::string qvModelFileKey(const std::string& name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}
