// The mixer searches over a fake line list: exact names, volume controls only, types by name.
#include <gtest/gtest.h>

#include "engine/qvaudio/aemixer.h"

namespace {

std::vector<aeMixerLine> g_fake;
std::string g_setName;
uint32_t g_setValue = 0;

// Copies the list at each call, so a test can change g_fake without setting the source again.
void fakeLines(std::vector<aeMixerLine>* out) { *out = g_fake; }
int fakeSet(const char* name, uint32_t value, uint32_t) {
  g_setName = name;
  g_setValue = value;
  return 1;
}

struct AeMixer : testing::Test {
  // The switch stands before CD with the same type, so a search by type that ignored the volume
  // flag would stop at the wrong line.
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
    // The row before may have chosen a line, so an empty name also shows that no earlier choice is
    // carried over.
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
  // Values are clamped to 0 and 65535: -5 gives 0 and 70000 gives 65535, while 127 * 516 = 65532
  // lies just inside and passes unchanged.
  for (const auto& [in, out] : std::vector<std::pair<int64_t, uint32_t>>{{-5, 0}, {32768, 32768}, {127 * 516, 65532}, {70000, 65535}}) {
    EXPECT_EQ(aeMixerSetVolume(in), 1);
    EXPECT_EQ(g_setName, "CD");
    EXPECT_EQ(g_setValue, out);
  }
}

uint32_t g_ownValue = 0;
int ownSet(const char*, uint32_t value, uint32_t) {
  g_ownValue = value;
  return 1;
}

TEST_F(AeMixer, TheProgramsOwnLineIsFoundFirstAndTakesItsVolume) {
  aeMixerSetOwnLine("CD", aeMIXER_SRC_COMPACTDISC, ownSet);
  // SetUp does not clear this name. It has to start empty, because its staying empty below proves
  // that fakeSet was not called, although the list has a line of the same name and type.
  g_setName.clear();
  for (const bool byName : {true, false}) {
    g_ownValue = 0;
    ASSERT_EQ(byName ? aeMixerFindLineByName("CD") : aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC), 1);
    EXPECT_EQ(aeMixerSetVolume(1000), 1);
    EXPECT_EQ(g_ownValue, 1000u);
    EXPECT_EQ(g_setName, "");
  }
  // The system's lines are still found by their own names; removing the own line unchooses it.
  ASSERT_EQ(aeMixerFindLineByName("Aux"), 1);
  EXPECT_EQ(aeMixerSetVolume(5), 1);
  EXPECT_EQ(g_setName, "Aux");
  ASSERT_EQ(aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC), 1);
  // The own line is the chosen one here, so the next volume has no target and returns -1. A new
  // search by type then reaches the CD of the list, and 7 arrives through fakeSet.
  aeMixerSetOwnLine(nullptr, 0, nullptr);
  EXPECT_EQ(aeMixerSetVolume(5), -1);
  ASSERT_EQ(aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC), 1);
  EXPECT_EQ(aeMixerSetVolume(7), 1);
  EXPECT_EQ(g_setValue, 7u);
}

}  // namespace
