// Translations: exact lookup, the newest pair and language winning, missing tables and freeing.
#include <gtest/gtest.h>

#include <string>

#include "engine/qvio/xlt.h"
#include "tests/qvio/par_fixture.h"

namespace {

// Translation tables and the current language outlive a single test, so each test starts by
// freeing what is there and switching translations on, and ends by freeing again.
struct Translations : testing::Test {
  void SetUp() override {
    parTestDataDir();  // the file system needs its data folder before the first open
    parFreeTranslations();
    parInitTranslations();
  }
  void TearDown() override { parFreeTranslations(); }
};

// Covers a table's whole path: it is loaded under a language name, made current, and only then
// searched. A length of 0 means the full string is the key, so "Star" finds nothing.
TEST_F(Translations, NewestPairWinsAndMatchingIsExact) {
  parTestWrite("foreign/lang1.xlt",
               "; a comment\n"
               "english \"Quit game\" foreign \"\xc2\xfb\xf5\xee\xe4\"\n"
               "e Start f one\n"
               "  e Start f two ; the later line wins\n"
               "e \"$$$$Key\" f kept\n"
               "e \";) Smile\" f \";-)\" ; quoted texts may begin with ';'\n");
  LANGUAGE* lang = parLoadTranslations("lang1", "Lang");
  ASSERT_NE(lang, nullptr);
  EXPECT_STREQ(parLanguageName(lang), "Lang");
  EXPECT_EQ(parTranslate("Start", 0), nullptr);  // loading does not make it current
  EXPECT_EQ(parSetLanguage("Lang"), lang);
  uint32_t length = 0;
  EXPECT_STREQ(parTranslate("Quit game", 0, &length), "\xc2\xfb\xf5\xee\xe4");
  EXPECT_EQ(length, 5u);
  EXPECT_STREQ(parTranslate("Start", 5), "two");
  // Only the first 5 characters form the key, so "Start here" is looked up as "Start".
  EXPECT_STREQ(parTranslate("Start here", 5), "two");  // the caller's length counts
  EXPECT_EQ(parTranslate("start", 0), nullptr);
  EXPECT_EQ(parTranslate("Star", 0), nullptr);
  // The table's own keys are read untranslated, which drops their prefix.
  EXPECT_STREQ(parTranslate("Key", 0), "kept");
  EXPECT_STREQ(parTranslate(";) Smile", 0), ";-)");
}

TEST_F(Translations, LanguagesByExactNameNewestFirst) {
  parTestWrite("foreign/old.xlt", "e Hello f old\n");
  parTestWrite("foreign/new.xlt", "e Hello f new\n");
  ASSERT_NE(parLoadTranslations("old", "russian"), nullptr);
  ASSERT_NE(parLoadTranslations("new", "russian"), nullptr);
  ASSERT_NE(parSetLanguage("russian"), nullptr);
  EXPECT_STREQ(parTranslate("Hello", 0), "new");
  // Names are case-sensitive, and a failed choice leaves no current language instead of keeping
  // the previous one, so "Hello" is no longer found.
  EXPECT_EQ(parSetLanguage("Russian"), nullptr);
  EXPECT_EQ(parTranslate("Hello", 0), nullptr);
}

TEST_F(Translations, MissingTableOnlyTracesAndOffLoadsNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(parLoadTranslations("absent", "absent"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to load translation file"), std::string::npos);
  // Switching off comes before the load: off.xlt exists, so the null result is due to the state,
  // not to a missing file.
  parFreeTranslations();
  parTestWrite("foreign/off.xlt", "e Hello f x\n");
  EXPECT_EQ(parLoadTranslations("off", "off"), nullptr);
  EXPECT_EQ(parTranslationsOn(), 0);
}

}  // namespace
