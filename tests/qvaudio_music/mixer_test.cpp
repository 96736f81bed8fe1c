// The mixer searches over a fake line list: exact names, volume controls only, types by name.
#include <gtest/gtest.h>

#include "engine/qvaudio/aemixer.h"

namespace {

std::vector<aeMixerLine> g_fake;
std::string g_setName;
uint32_t g_setValue = 0;

void fakeLines(std::vector<aeMixerLine>* out) { *out = g_fake; }
int fakeSet(const char* name, uint32_t value) {
  g_setName = name;
  g_setValue = value;
  return 1;
}

struct AeMixer : testing::Test {
  void SetUp() override {
    g_fake = {{"CD Switch", aeMIXER_SRC_COMPACTDISC, 0},  // a mute switch: no volume
              {"Line", 0, 1},
              {"CD", aeMIXER_SRC_COMPACTDISC, 1},
              {"Aux", aeMIXER_SRC_AUXILIARY, 1}};
    aeMixerSetSource(fakeLines, fakeSet);
  }
  void TearDown() override { aeMixerSetSource(nullptr, nullptr); }
};

TEST_F(AeMixer, SearchesTakeOnlyLinesWithAVolume) {
  const struct {
    const char* name;  // null: search by type
    uint32_t type;
    int result;
    const char* chosen;
  } cases[] = {{"CD", 0, 1, "CD"},       {"cd", 0, -1, ""},         {"CD Switch", 0, -1, ""},
               {"Lin", 0, -1, ""},       {"Line", 0, 1, "Line"},    {nullptr, aeMIXER_SRC_COMPACTDISC, 1, "CD"},
               {nullptr, aeMIXER_SRC_AUXILIARY, 1, "Aux"}, {nullptr, 0x1234, -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "by type");
    aeMixerSetSource(fakeLines, fakeSet);
    EXPECT_EQ(c.name ? aeMixerFindLineByName(c.name) : aeMixerFindLineByType(c.type), c.result);
    EXPECT_STREQ(aeMixerChosenLine(), c.chosen);
  }
}

TEST_F(AeMixer, NoLinesNoVolumeAndClampedValues) {
  g_fake.clear();
  EXPECT_EQ(aeMixerFindLineByName("CD"), -1);
  EXPECT_EQ(aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC), -1);
  EXPECT_EQ(aeMixerSetVolume(100), -1);
  EXPECT_EQ(InitMixer(0x40), -1);
  SetUp();
  ASSERT_EQ(aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC), 1);
  for (const auto& [in, out] : std::vector<std::pair<int64_t, uint32_t>>{{-5, 0}, {32768, 32768}, {127 * 516, 65532}, {70000, 65535}}) {
    EXPECT_EQ(aeMixerSetVolume(in), 1);
    EXPECT_EQ(g_setName, "CD");
    EXPECT_EQ(g_setValue, out);
  }
}

}  // namespace
