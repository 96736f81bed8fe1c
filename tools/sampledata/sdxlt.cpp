// Sample translation table: "foreign\russian.xlt", the default language, in Windows-1251.
#include <string>

#include "tools/sampledata/sampledata.h"

namespace {

// Each line: a label, the English text, a label, the Russian text (cp1251 bytes).
const char* const kPairs[][2] = {
    {"Start Race", "\xcd\xe0\xf7\xe0\xf2\xfc \xe3\xee\xed\xea\xf3"},
    {"Options", "\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8"},
    {"Quit", "\xc2\xfb\xf5\xee\xe4"},
    {"Back", "\xcd\xe0\xe7\xe0\xe4"},
    {"Yes", "\xc4\xe0"},
    {"No", "\xcd\xe5\xf2"},
    {"Lap", "\xca\xf0\xf3\xe3"},
    {"Best Lap", "\xcb\xf3\xf7\xf8\xe8\xe9 \xea\xf0\xf3\xe3"},
    {"Position", "\xcf\xee\xe7\xe8\xf6\xe8\xff"},  // ends in 0xFF, the letter "ya"
    {"Paused", "\xcf\xe0\xf3\xe7\xe0"},
    {"IN USE", "\xc7\xc0\xcd\xdf\xd2\xce"},  // the control page's refusal
};

int makeTranslations(const std::string&, const std::string& outDir) {
  std::string text = "; English texts and their Russian translations\n";
  for (const auto& pair : kPairs) text += std::string("eng \"") + pair[0] + "\" rus \"" + pair[1] + "\"\n";
  return sdWriteFile(outDir + "/foreign/russian.xlt", text.data(), text.size());
}

SdRegister reg("xlt", makeTranslations);

}  // namespace
