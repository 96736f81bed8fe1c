// The settings file: tolerant reading of hand-edited files, whole rewrites, and atomic replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/regfile/plreg.h"
#include "tests/settings_store/settings_fixture.h"

namespace {

using RegFile = SettingsTest;

// Builds the number from its bytes, lowest first, so the result does not hang on the byte order of
// the machine. A failed query is recorded without stopping the test; the buffer starts as zeros.
uint32_t queryNumber(const char* key, const char* name) {
  uint8_t b[4] = {};
  uint32_t size = 4;
  EXPECT_EQ(plregQueryValue(key, name, nullptr, b, &size), PLREG_OK) << name;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Hands back the stored bytes as they are, so a text comes with its closing zero and expected
// strings must count it. Any status but PLREG_OK gives "<missing>", which includes a value too
// large for the 256-byte buffer.
std::string queryBytes(const char* key, const char* name, uint32_t* type = nullptr) {
  char buf[256];
  uint32_t size = sizeof buf;
  if (plregQueryValue(key, name, type, buf, &size) != PLREG_OK) return "<missing>";
  return std::string(buf, size);
}

TEST_F(RegFile, GarbledAndTruncatedFileLoadsWhatIsValidAndIsRewrittenWhole) {
  // A line that cannot be read costs only itself, and reading goes on after it. The second Torvane
  // header adds to the key begun earlier, while "=-" and "[-" undo what earlier lines set.
  writeFile(
      "\"orphan\"=dword:00000001\n"                        // before any key, and no header
      "[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\r\n"  // CR LF line ends
      "\"Preferred Width\"=dword:00000400\r\n"
      "\"Short\"=dword:2a\n"
      "\"Bad number\"=dword:12345678z\n"
      "no equals sign here\n"
      "  ; a comment\n"
      "\"Name\"=\"say \\\"hi\\\" c:\\\\x\"\n"
      "\"Long\"=hex:01,02,\\\n"
      "  03,04\n"
      "@=\"default\"\n"
      "\"Gone\"=\"x\"\n"
      "\"Gone\"=-\n"
      "[HKEY_CURRENT_USER\\Software\\Pelmora\\Removed]\n"
      "\"v\"=dword:00000001\n"
      "[-HKEY_CURRENT_USER\\Software\\Pelmora\\Removed]\n"
      "[broken key\n"
      "\"After broken\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n"
      "\"Unterminated\"=\"abc\n"
      "\"Cut\"=hex:01,02,\\\n");
  const char* key = "Software\\Pelmora\\Torvane";
  EXPECT_EQ(queryNumber(key, "preferred width"), 1024u);  // names match without regard to case
  EXPECT_EQ(queryNumber(key, "Short"), 42u);
  // The explicit length keeps the closing zero, which a plain literal would lose: 13 characters
  // once the escapes are undone, plus one.
  EXPECT_EQ(queryBytes(key, "Name"), std::string("say \"hi\" c:\\x\0", 14));
  EXPECT_EQ(queryBytes(key, "Long"), "\x01\x02\x03\x04");
  EXPECT_EQ(queryBytes(key, ""), std::string("default\0", 8));
  // Each is absent for its own reason: a stray character after eight digits, a later deletion, no
  // closing quote, a list that promises another line at the end of the text, and a header that
  // never closes.
  for (const char* missing : {"Bad number", "Gone", "Unterminated", "Cut", "After broken"}) {
    EXPECT_EQ(queryBytes(key, missing), "<missing>") << missing;
  }
  EXPECT_EQ(plregOpenKey("Software\\Pelmora\\Removed"), PLREG_NOT_FOUND);

  // Taken before the set call, since that one change rewrites the whole file.
  std::string original = readFile();
  uint8_t one = 1;
  ASSERT_EQ(plregSetValue(key, "Mix Method", PLREG_BINARY, &one, 1), PLREG_OK);
  // What could not be read is kept aside before the rewrite drops it.
  std::ifstream bad(filePath() + ".bad", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), original);
  // The rewrite has one form for everything: CR is gone, 2a is padded to 0000002a, the wrapped
  // list is joined, both Torvane sections are one, and the new value comes last.
  EXPECT_EQ(readFile(),
            "REGEDIT4\n\n"
            "[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n"
            "\"Preferred Width\"=dword:00000400\n"
            "\"Short\"=dword:0000002a\n"
            "\"Name\"=\"say \\\"hi\\\" c:\\\\x\"\n"
            "\"Long\"=hex:01,02,03,04\n"
            "@=\"default\"\n"
            "\"Mix Method\"=hex:01\n\n");
}

TEST_F(RegFile, EveryKindOfValueRoundTripsThroughTheText) {
  PLREGFILE f;
  std::string big(100, '\x7f');
  // These include data that its type's usual form does not fit, such as a text with no closing
  // zero, a dword of two bytes and a type given only by number. Type and bytes must still come
  // back exactly.
  f.keys.push_back({"HKEY_CURRENT_USER\\A", {
      {"text", PLREG_SZ, {0xcf, 0xff, 0}},                       // cp1251 bytes, 0xFF among them
      {"lines", PLREG_SZ, {'a', '\n', 'b', 0}},                      // not one line: written as hex(1)
      {"unterminated", PLREG_SZ, {'a', 'b'}},
      {"dword", PLREG_DWORD, {1, 2, 3, 4}},
      {"odd dword", PLREG_DWORD, {1, 2}},
      {"empty", PLREG_BINARY, {}},
      {"big", PLREG_BINARY, std::vector<uint8_t>(big.begin(), big.end())},
      {"multi", 7, {'a', 0, 0}},
      {"q\"uo\\te", PLREG_SZ, {0}},
  }});
  // A key without values, under another root, must survive as well.
  f.keys.push_back({"HKEY_LOCAL_MACHINE\\Kept", {}});
  std::string text = plregFormatText(f);
  PLREGFILE back;
  EXPECT_EQ(plregParseText(text, &back), 0) << text;
  ASSERT_EQ(back.keys.size(), 2u);
  // Stops here on a mismatch, because the loop indexes both lists by the same position.
  ASSERT_EQ(back.keys[0].values.size(), f.keys[0].values.size());
  for (size_t i = 0; i < f.keys[0].values.size(); ++i) {
    EXPECT_EQ(back.keys[0].values[i].name, f.keys[0].values[i].name);
    EXPECT_EQ(back.keys[0].values[i].type, f.keys[0].values[i].type) << f.keys[0].values[i].name;
    EXPECT_EQ(back.keys[0].values[i].data, f.keys[0].values[i].data) << f.keys[0].values[i].name;
  }
  // Formatting what was parsed gives the same text again, so repeated rewrites do not drift.
  EXPECT_EQ(plregFormatText(back), text);
  EXPECT_NE(text.find("\"lines\"=hex(1):61,0a,62,00\n"), std::string::npos);
  EXPECT_NE(text.find(",\\\n  "), std::string::npos);  // the long list wraps
}

TEST_F(RegFile, FailedRenameLeavesTheOldFileIntact) {
  const char* key = "Software\\Pelmora\\Torvane";
  ASSERT_EQ(plregCreateKey(key, nullptr), PLREG_OK);
  uint8_t v[4] = {1, 0, 0, 0};
  ASSERT_EQ(plregSetValue(key, "Windowed", PLREG_DWORD, v, 4), PLREG_OK);
  std::string before = readFile();

  // While this is set, changing an existing value and creating a key must both report the failed
  // write.
  g_failRename = true;
  v[0] = 0;
  EXPECT_EQ(plregSetValue(key, "Windowed", PLREG_DWORD, v, 4), PLREG_WRITE_FAULT);
  EXPECT_EQ(plregCreateKey("Software\\Pelmora\\New", nullptr), PLREG_WRITE_FAULT);
  g_failRename = false;

  EXPECT_EQ(readFile(), before);
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/pelmora")) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "settings.reg" || name == "settings.reg.lock") << name;  // no temporary file left behind
  }
  // What failed to reach the file is not kept in memory either.
  EXPECT_EQ(queryNumber(key, "Windowed"), 1u);
  EXPECT_EQ(plregOpenKey("Software\\Pelmora\\New"), PLREG_NOT_FOUND);
}

TEST_F(RegFile, ChangesByAnotherProgramAreSeen) {
  const char* key = "Software\\Pelmora\\Torvane";
  ASSERT_EQ(plregCreateKey(key, nullptr), PLREG_OK);
  std::string text = readFile();
  // The new key's header ends the file, so the appended line falls under that key.
  text += "\"Filter\"=dword:00000002\n";
  std::filesystem::path tmp = filePath() + ".other";
  { std::ofstream(tmp, std::ios::binary) << text; }
  // The stream has closed by now, so a complete file takes the old one's place. No cache flush
  // follows: the query itself has to notice the change.
  std::filesystem::rename(tmp, filePath());
  EXPECT_EQ(queryNumber(key, "filter"), 2u);
}

TEST_F(RegFile, UnreadableFileIsNeverOverwritten) {
  std::filesystem::create_directories(filePath());  // a folder where the file should be
  // A path that cannot be read must not count as a missing file, which creating a key would simply
  // start afresh.
  EXPECT_EQ(plregCreateKey("Software\\Pelmora\\Torvane", nullptr), PLREG_ACCESS);
  EXPECT_TRUE(std::filesystem::is_directory(filePath()));
}

TEST_F(RegFile, KeysNamesAndSizes) {
  int created = -1;
  EXPECT_EQ(plregCreateKey("Software\\Pelmora\\Torvane", &created), PLREG_OK);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(plregCreateKey("SOFTWARE\\pelmora\\TORVANE", &created), PLREG_OK);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(plregOpenKey("Software\\Pelmora"), PLREG_OK);  // a parent exists implicitly
  // Torvane still lies beneath this key, so the deletion is refused.
  EXPECT_EQ(plregDeleteKey("Software\\Pelmora"), PLREG_ACCESS);
  // Empty parts between separators are refused, as are characters that would break the one-line
  // bracketed header.
  for (const char* bad : {"", "\\Lead", "Trail\\", "Two\\\\Seps", "New\nLine", "-Dash", "Bracket]"}) {
    EXPECT_EQ(plregCreateKey(bad, nullptr), PLREG_BAD_NAME) << bad;
  }
  EXPECT_EQ(plregSetValue("Software\\Pelmora\\Torvane", "a\nb", PLREG_SZ, "x", 2), PLREG_BAD_NAME);
  // Setting a value does not create its key.
  EXPECT_EQ(plregSetValue("Software\\Pelmora\\Missing", "a", PLREG_SZ, "x", 2), PLREG_NOT_FOUND);

  ASSERT_EQ(plregSetValue("Software\\Pelmora\\Torvane", "s", PLREG_SZ, "hello", 6), PLREG_OK);
  char buf[8] = "zzzzzzz";
  // The size goes in as the room available and comes out as the room needed: 3 in, 6 out for
  // "hello" and its zero. The buffer stays untouched when it is too small.
  uint32_t size = 3;
  EXPECT_EQ(plregQueryValue("Software\\Pelmora\\Torvane", "s", nullptr, buf, &size), PLREG_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(buf, "zzzzzzz");
  // Without a buffer the call only asks for the size, and that succeeds even with zero room.
  size = 0;
  EXPECT_EQ(plregQueryValue("Software\\Pelmora\\Torvane", "s", nullptr, nullptr, &size), PLREG_OK);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(plregDeleteValue("Software\\Pelmora\\Torvane", "S"), PLREG_OK);
  EXPECT_EQ(plregDeleteValue("Software\\Pelmora\\Torvane", "S"), PLREG_NOT_FOUND);
}

}  // namespace

namespace {

// Only direct children count, and a deeper path implies them: Alpha has no header of its own.
// "torvane\Sub" repeats Torvane in another case, so the first spelling stands, and PelmoraX merely
// shares the leading letters.
TEST_F(RegFile, SubkeysAreListedOnceEachInFileOrder) {
  writeFile(
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Torvane]\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Alpha\\Deep\\Deeper]\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\torvane\\Sub]\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\PelmoraX\\Other]\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora]\n");
  // The leftover entry shows that the call replaces the list rather than adding to it.
  std::vector<std::string> names = {"stale"};
  ASSERT_EQ(plregEnumSubKeys("Software\\pelmora", &names), PLREG_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Torvane", "Alpha"}));
  ASSERT_EQ(plregEnumSubKeys("SOFTWARE\\Pelmora\\Alpha", &names), PLREG_OK);
  EXPECT_EQ(names, std::vector<std::string>{"Deep"});
  // A key with no children succeeds with an empty list, unlike a key that does not exist.
  ASSERT_EQ(plregEnumSubKeys("SOFTWARE\\Pelmora\\Torvane\\Sub", &names), PLREG_OK);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(plregEnumSubKeys("SOFTWARE\\Missing", &names), PLREG_NOT_FOUND);
  EXPECT_EQ(plregEnumSubKeys("SOFTWARE\\", &names), PLREG_BAD_NAME);
  EXPECT_EQ(plregEnumSubKeys("SOFTWARE", nullptr), PLREG_BAD_NAME);
}

}  // namespace
