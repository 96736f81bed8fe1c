// The form's text conversion between the game's Windows-1251 bytes and the widgets' UTF-8.
#include <gtest/gtest.h>

#include "settings/tool/cfgtext.h"

namespace {

TEST(Text, Cp1251AndUtf8BothWays) {
  struct Case {
    const char* cp1251;
    const char* utf8;
  };
  const Case cases[] = {
      {"OK", "OK"},
      {"\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0", "Настройка"},
      {"\xA8\xB8\xFF\xC0", "ЁёяА"},
      {"\x96\xB9\x80", "–№Ђ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CfgTextToUtf8(c.cp1251), c.utf8) << c.utf8;
    EXPECT_EQ(CfgTextFromUtf8(c.utf8), c.cp1251) << c.utf8;
  }
  EXPECT_EQ(CfgTextToUtf8("\x98"), "\xEF\xBF\xBD");
  // Characters without a byte, cut or malformed sequences become '?'.
  EXPECT_EQ(CfgTextFromUtf8("a€b"), "a\x88" "b");
  EXPECT_EQ(CfgTextFromUtf8("中"), "?");
  EXPECT_EQ(CfgTextFromUtf8("\xD0"), "?");
  EXPECT_EQ(CfgTextFromUtf8("\xFF" "a"), "?a");
  EXPECT_EQ(CfgTextFromUtf8("\xE4\xB8" "a"), "??a");
}

}  // namespace
