// The settings tool tests' fixture: a fresh settings folder, the recording back end, the fakes.
#include "tests/settings_tool/tool_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"
#include "settings/tool/cfgcmdline.h"

namespace {
// The helpers below build their key here, so what the setters write is what the readers look up.
std::string keyOf(const std::string& app) { return "SOFTWARE\\Pelmora\\" + app; }
}  // namespace

// The id is computed from the name, so two fakes with the same name also share an id.
PLSNDDEVICE fakeDevice(const char* name, int hardware3d, uint32_t methods) {
  PLSNDDEVICE d;
  d.name = name;
  d.driverName = "fake";
  d.id = plsndDeviceIdFromName(name);
  d.hardware3d = hardware3d;
  d.methods = methods;
  return d;
}

void ToolTest::SetUp() {
  std::string tmpl = testing::TempDir() + "tool_XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl must be writable and holds the real folder name
  // afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir = tmpl;
  // The new folder is set before the cache is flushed and the store reset, so that nothing held
  // from an earlier test's folder is carried into this one.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  plregFlushCache();
  regResetForTests();
  SplitCommandLineResetForTests();
  plsysSetDebugOutputQuiet(1);
  plgfxSetBackend(PLGFX_BACKEND_REC);
  plgfxRecSetMachine(nullptr, 0);
}

void ToolTest::TearDown() {
  plgfxRecSetMachine(nullptr, 0);
  regResetForTests();
  plregFlushCache();
  // With an error code remove_all reports failure there instead of throwing, so a failed cleanup
  // does not fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// With configurable false the key still exists but lacks the "Configurable" value. A failed ASSERT
// here or in the setters leaves only the helper; the calling test goes on.
void ToolTest::addApp(const std::string& app, bool configurable) {
  ASSERT_EQ(plregCreateKey(keyOf(app).c_str(), nullptr), PLREG_OK);
  if (configurable) setNumber(app, "Configurable", 1);
}

void ToolTest::setNumber(const std::string& app, const char* name, uint32_t value) {
  // The low byte goes first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12,
  // which number() puts together again.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)};
  ASSERT_EQ(plregCreateKey(keyOf(app).c_str(), nullptr), PLREG_OK);
  ASSERT_EQ(plregSetValue(keyOf(app).c_str(), name, PLREG_DWORD, b, 4), PLREG_OK);
}

void ToolTest::setBinary(const std::string& app, const char* name, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(plregCreateKey(keyOf(app).c_str(), nullptr), PLREG_OK);
  ASSERT_EQ(plregSetValue(keyOf(app).c_str(), name, PLREG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size())),
            PLREG_OK);
}

void ToolTest::setString(const std::string& app, const char* name, const char* text) {
  ASSERT_EQ(plregCreateKey(keyOf(app).c_str(), nullptr), PLREG_OK);
  // The extra byte stores the terminating zero, where text() cuts.
  ASSERT_EQ(plregSetValue(keyOf(app).c_str(), name, PLREG_SZ, text, static_cast<uint32_t>(strlen(text) + 1)), PLREG_OK);
}

// The first query passes no buffer and gets only the size; the second fills the bytes. A missing
// value and an empty one both return an empty vector, so use has() to tell them apart.
std::vector<uint8_t> ToolTest::value(const std::string& app, const char* name) {
  uint32_t size = 0;
  if (plregQueryValue(keyOf(app).c_str(), name, nullptr, nullptr, &size) != PLREG_OK) return {};
  std::vector<uint8_t> bytes(size);
  if (size && plregQueryValue(keyOf(app).c_str(), name, nullptr, bytes.data(), &size) != PLREG_OK) return {};
  return bytes;
}

bool ToolTest::has(const std::string& app, const char* name) {
  uint32_t size = 0;
  return plregQueryValue(keyOf(app).c_str(), name, nullptr, nullptr, &size) == PLREG_OK;
}

// A missing value reads as 0, a short one is zero-extended and bytes after the fourth are ignored:
// {0x01, 0x02} gives 0x0201, or 513.
uint32_t ToolTest::number(const std::string& app, const char* name) {
  std::vector<uint8_t> b = value(app, name);
  uint32_t v = 0;
  for (size_t i = 0; i < b.size() && i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  return v;
}

std::string ToolTest::text(const std::string& app, const char* name) {
  std::vector<uint8_t> b = value(app, name);
  std::string s(b.begin(), b.end());
  // Without a zero byte find gives npos, and substr then keeps the whole string.
  return s.substr(0, s.find('\0'));
}

std::unique_ptr<TConfig> ToolTest::start(const std::string& appName) {
  auto t = std::make_unique<TConfig>(&box, &audio);
  // The name is set first because FormCreate runs with it; the model points to the fixture's box
  // and audio, so it must not outlive the test.
  t->appName = appName;
  t->FormCreate();
  return t;
}

PLGFXRECADAPTER recAdapter(bool primary, uint8_t guidByte, std::vector<PLGFXMODE> modes) {
  PLGFXRECADAPTER a = plgfxRecDefaultAdapter();
  a.info.primary = primary;
  // A primary adapter gets 0xFF in every guid byte and guidByte is ignored.
  memset(a.info.guid, primary ? 0xFF : guidByte, sizeof a.info.guid);
  snprintf(a.info.description, sizeof a.info.description, "%s card", primary ? "First" : "Second");
  // Starting again from zero makes the given modes replace those of the default adapter.
  a.modeCount = 0;
  for (const PLGFXMODE& m : modes) a.modes[a.modeCount++] = m;
  return a;
}

void useMachine(std::vector<PLGFXRECADAPTER> adapters) {
  plgfxRecSetMachine(adapters.data(), static_cast<int>(adapters.size()));
}
