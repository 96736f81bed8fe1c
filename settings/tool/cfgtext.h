// Windows-1251 text of the settings tool and the settings file, converted for the widgets (UTF-8).
#pragma once

#include <string>

// Every byte becomes its character; the one unassigned byte (0x98) becomes U+FFFD.
std::string CfgTextToUtf8(const std::string& cp1251);
// Every character with a Windows-1251 byte becomes it; any other (and malformed UTF-8) becomes '?'.
std::string CfgTextFromUtf8(const std::string& utf8);
