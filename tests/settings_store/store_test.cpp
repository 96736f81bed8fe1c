// The settings store: typed values, the default key, deleting by name and bounded strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"
#include "tests/settings_store/settings_fixture.h"

namespace {

using Store = SettingsTest;

// Both opens return 1, so only the lines on stderr tell a created key from one that was already
// there.
TEST_F(Store, ValuesRoundTripThroughTheFile) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("Key was added to the registry.\n"), std::string::npos);
  EXPECT_NE(lines.find("Key already existed in the registry.\n"), std::string::npos);

  uint32_t width = 1024;
  // The bytes are picked to break text handling: a zero would end a C string, and a raw newline
  // would split a line of the settings file.
  const uint8_t device[16] = {0xff, 0, 1, 2, '\n', 0x1a, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x80};
  const char* name = "\xc7\xe2\xf3\xea \xff";  // cp1251, ending in 0xFF
  ASSERT_EQ(regWriteNumber("Preferred Width", &width), 1);
  ASSERT_EQ(regWriteBinary("Preferred Audio Device", device, sizeof device), 1);
  ASSERT_EQ(regWriteString("Preferred Audio Device Name", name), 1);
  ASSERT_EQ(regWriteString("Two Lines", "a\r\nb"), 1);

  plregFlushCache();  // as another process would read it
  uint32_t n = 0;
  EXPECT_EQ(regReadNumber("Preferred Width", &n), 1);
  EXPECT_EQ(n, 1024u);
  uint8_t got[16] = {};
  // The size goes in as the buffer's capacity and comes back as the number of bytes stored.
  uint32_t size = sizeof got;
  EXPECT_EQ(regReadBinary("Preferred Audio Device", got, &size), 1);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(memcmp(got, device, 16), 0);
  char text[512];
  size = sizeof text;
  EXPECT_EQ(regReadString("Preferred Audio Device Name", text, &size), 1);
  EXPECT_STREQ(text, name);
  // The terminating zero is counted: six characters give 7.
  EXPECT_EQ(size, strlen(name) + 1);
  size = sizeof text;
  EXPECT_EQ(regReadString("Two Lines", text, &size), 1);
  EXPECT_STREQ(text, "a\r\nb");
  // 1024 is 0x400, written as eight hex digits. The value has to follow its key's header directly,
  // as the first one written.
  EXPECT_NE(readFile().find("[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Torvane]\n\"Preferred Width\"=dword:00000400\n"),
            std::string::npos);
}

TEST_F(Store, DefaultKeyServesUntilAnApplicationKeyIsOpened) {
  writeFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Default Config]\n\"Windowed\"=dword:00000001\n");
  uint32_t n = 0;
  // No key has been opened yet, so this read has to go to the default key.
  EXPECT_EQ(regReadNumber("Windowed", &n), 1);
  EXPECT_EQ(n, 1u);
  uint32_t seven = 7;
  ASSERT_EQ(regWriteNumber("filter", &seven), 1);  // written to the default key
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  // Neither key holds 99, so finding it unchanged proves that a failed read leaves the caller's
  // variable alone, which is how a preset default survives.
  n = 99;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regReadNumber("Windowed", &n), 0);  // a fresh key: every read fails, defaults apply
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to query numeric value.\n");
  EXPECT_EQ(n, 99u);
  // Each line ends where its message does; with traces off (the game at trace level 0) a value
  // not yet stored says nothing.
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regReadBinary("Mix Method", bytes, &size), 0);
  const std::string binary = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests for a prefix; what follows it in the message is left open.
  EXPECT_EQ(binary.rfind("Failed to query binary value. ", 0), 0u) << binary;
  EXPECT_EQ(std::count(binary.begin(), binary.end(), '\n'), 1) << binary;
  EXPECT_EQ(binary.back(), '\n') << binary;
  plsysSetDebugTraces(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(regReadNumber("Windowed", &n), 0);
  EXPECT_EQ(regReadBinary("Mix Method", bytes, &size), 0);
  EXPECT_EQ(regOpenAppKey("Torvane"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // SetUp does not touch the trace switch, so it is turned back on here; otherwise later tests
  // that look for these messages would find nothing.
  plsysSetDebugTraces(1);
  // Opening "Torvane" left the default key as it was, with the 7 written earlier placed after the
  // value already in the file.
  EXPECT_NE(readFile().find("[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Default Config]\n\"Windowed\"=dword:00000001\n"
                            "\"filter\"=dword:00000007\n"),
            std::string::npos);
}

// The read fails for want of a value, yet leaves the key behind. The check goes through
// plregOpenKey, which reports a missing key instead of adding it.
TEST_F(Store, AReadBeforeAnyOpenCreatesTheDefaultKey) {
  uint32_t n = 5;
  EXPECT_EQ(regReadNumber("Z Mode", &n), 0);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(plregOpenKey("SOFTWARE\\Pelmora\\Default Config"), PLREG_OK);
}

TEST_F(Store, DeletingAKeyRemovesThatKeyOnly) {
  uint32_t one = 1;
  // "Torvane" comes last so that it stays the open key. "Torvane Demo" begins with the same
  // letters, so a delete that matched by prefix would take it too.
  for (const char* app : {"Other", "Torvane Demo", "Torvane"}) {
    ASSERT_EQ(regOpenAppKey(app), 1);
    ASSERT_EQ(regWriteNumber("Configurable", &one), 1);
  }
  // "Torvane" is the open key; the named one goes.
  EXPECT_EQ(regDeleteKey("Other"), 1);
  EXPECT_EQ(plregOpenKey("SOFTWARE\\Pelmora\\Other"), PLREG_NOT_FOUND);
  EXPECT_EQ(plregOpenKey("SOFTWARE\\Pelmora\\Torvane Demo"), PLREG_OK);
  uint32_t n = 0;
  EXPECT_EQ(regReadNumber("Configurable", &n), 1);
  EXPECT_EQ(regDeleteKey("Other"), 0);
  EXPECT_EQ(regDeleteKey("Torvane"), 1);
  EXPECT_EQ(plregOpenKey("SOFTWARE\\Pelmora\\Torvane Demo"), PLREG_OK);
  EXPECT_EQ(regReadNumber("Configurable", &n), 0);  // the open key is gone
  // With its key deleted, a write fails and does not bring the key back, as the next check
  // confirms.
  EXPECT_EQ(regWriteNumber("Configurable", &n), 0);
  EXPECT_EQ(plregOpenKey("SOFTWARE\\Pelmora\\Torvane"), PLREG_NOT_FOUND);
}

TEST_F(Store, ReadsThatDoNotFitFailAndKeepTheBuffer) {
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  ASSERT_EQ(regWriteString("Preferred CD Device", "cdrom"), 1);
  uint8_t mix = 2;
  ASSERT_EQ(regWriteBinary("Mix Method", &mix, 1), 1);
  char buf[6] = "keep";
  // "cdrom" needs 6 bytes with its zero, so 5 is one short; the retry with 6 fits exactly.
  uint32_t size = 5;
  EXPECT_EQ(regReadString("Preferred CD Device", buf, &size), 0);
  EXPECT_EQ(size, 6u);  // the size it needs
  EXPECT_STREQ(buf, "keep");
  size = 6;
  EXPECT_EQ(regReadString("Preferred CD Device", buf, &size), 1);
  EXPECT_STREQ(buf, "cdrom");
  // A one-byte value fills the first byte of a larger buffer; a number needs exactly four.
  uint32_t method = 0xAABBCCDD;
  size = 4;
  EXPECT_EQ(regReadBinary("Mix Method", &method, &size), 1);
  EXPECT_EQ(size, 1u);
  // On a little-endian machine the first byte is the lowest, so only 0xDD turns into 0x02.
  EXPECT_EQ(method, 0xAABBCC02u);
  EXPECT_EQ(regReadNumber("Mix Method", &method), 0);
  uint8_t small[2];
  size = 2;
  EXPECT_EQ(regReadBinary("Preferred CD Device", small, &size), 0);
  EXPECT_EQ(size, 6u);
  // A string stored without its zero comes back terminated.
  ASSERT_EQ(regWriteBinary("Raw", "abc", 3), 1);
  char raw[4] = "zzz";
  size = 3;
  // The three stored bytes would fit, but the added zero needs a fourth.
  EXPECT_EQ(regReadString("Raw", raw, &size), 0);
  size = 4;
  EXPECT_EQ(regReadString("Raw", raw, &size), 1);
  EXPECT_STREQ(raw, "abc");
}

TEST_F(Store, JoinPathIsBoundedAndTheEngineKeyIsReadWithoutCreatingIt) {
  char dest[8];
  // 3 + 4 characters and the zero fill all 8 bytes. The next join needs 9 and leaves an empty
  // string, not a cut path.
  EXPECT_EQ(regJoinPath(dest, sizeof dest, "abc", "defg"), 1);
  EXPECT_STREQ(dest, "abcdefg");
  EXPECT_EQ(regJoinPath(dest, sizeof dest, "abcd", "efgh"), 0);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(regOpenAppKey(std::string(600, 'x').c_str()), 0);

  char value[64] = "";
  EXPECT_EQ(regReadKeyString("Software\\Pelmora\\Quenda", "QENAPPDATA", value, sizeof value), 0);
  EXPECT_EQ(plregOpenKey("Software\\Pelmora\\Quenda"), PLREG_NOT_FOUND);
  // Key and value are spelled in another case than in the lookup, which must find them all the
  // same. writeFile also flushes the cache, so the new text is seen.
  writeFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\PELMORA\\QUENDA]\n\"QenAppData\"=\"/srv/torvane/data\"\n");
  EXPECT_EQ(regReadKeyString("Software\\Pelmora\\Quenda", "QENAPPDATA", value, sizeof value), 1);
  EXPECT_STREQ(value, "/srv/torvane/data");
  char tiny[4] = "old";
  // The path needs 18 bytes with its zero. Unlike regJoinPath, a read that does not fit keeps the
  // old text.
  EXPECT_EQ(regReadKeyString("Software\\Pelmora\\Quenda", "QENAPPDATA", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "old");
}

}  // namespace
