// Logical controls: processing records, link order, skip and stop, change calls, fatal paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/qvctrl/dii.h"

namespace {
// Drives logical controls with hand-made input devices, without a window or real hardware. A test
// links a control, attaches devices to it through processing records with a priority, writes the
// device values directly and calls ProcessInput with a time step; the outcome is then read from
// the control's bits or value. The fixture empties the device registry and registers three devices
// before a test, and the control it shares must be unlinked before it is used for another
// scenario.
IPDEV makeDevice(const char* name, int32_t value = 0, int32_t centre = 0, int32_t range = 0) {
  IPDEV d{};
  snprintf(d.name, sizeof d.name, "%s", name);
  d.kind = IPDEV_BUTTON;
  d.value = value;
  d.centre = centre;
  d.range = range;
  return d;
}

int g_changes = 0;
void countChange(ALG*) { ++g_changes; }

class DiiTest : public testing::Test {
 protected:
  // diiInit has to come first: it drops the devices of the previous test, and registering a name
  // that is still known ends the process.
  void SetUp() override {
    diiInit(nullptr);
    a = makeDevice("KEY_A");
    b = makeDevice("KEY_B");
    axis = makeDevice("STICK_X", 0, 32767, 32767);
    RegisterIPDEV(&a);
    RegisterIPDEV(&b);
    RegisterIPDEV(&axis);
    g_changes = 0;
  }
  // ProcessInput finds controls through the list algLink puts them in, so the fixture's control
  // must leave it before the fixture is destroyed. A test may have unlinked it already; a second
  // unlink does nothing.
  void TearDown() override { algUnlink(&c); }
  IPDEV a{}, b{}, axis{};
  ALG c{};
};

TEST_F(DiiTest, OrOfTheSameKeyTwiceIsOne) {
  algLink(&c, nullptr, ALG_BITS);
  algAddDevice(&c, 1, &diiProcess[IPP_OR], &a);
  algAddDevice(&c, 1, &diiProcess[IPP_OR], &a);
  // The device value is ORed in by both links: 1 | 1 is 1, where adding would give 2.
  a.value = 1;
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 1u);
}

TEST_F(DiiTest, ThrottleRampReachesOneInTwoThirdsOfASecondAndFallsInAThird) {
  algLink(&c, nullptr, ALG_ANALOG);
  algAddNamedDevice(&c, 1, &diiProcess[IPP_RAMP_UP], "key_a");  // names match without regard to case
  a.value = 1;
  // The ramp climbs 1.5 per second: a third of a second brings it to 0.5, and 0.5 squared is 0.25.
  ProcessInput(1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.value, 0.25f);  // the value is the square of the ramp
  ProcessInput(1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.value, 1.0f);
  ProcessInput(0.5f);
  EXPECT_FLOAT_EQ(c.value, 1.0f);
  a.value = 0;
  // The fall runs at 3 per second, twice the climb: a sixth of a second takes the ramp from 1 to
  // 0.5, so the value is 0.25 again.
  ProcessInput(1.0f / 6.0f);
  EXPECT_FLOAT_EQ(c.value, 0.25f);
  // The small extra time keeps rounding from leaving the ramp just above zero.
  ProcessInput(1.0f / 6.0f + 1e-4f);
  EXPECT_FLOAT_EQ(c.value, 0.0f);
}

TEST_F(DiiTest, RampDownSubtracts) {
  algLink(&c, nullptr, ALG_ANALOG);
  algAddDevice(&c, 1, &diiProcess[IPP_RAMP_DOWN], &a);
  a.value = 1;
  ProcessInput(1.0f);
  EXPECT_FLOAT_EQ(c.value, -1.0f);
}

// The linear record gives (value - centre) / range, held within -1 and 1: 49150 gives 16383 /
// 32767, about 0.5. The cubic record cubes that, giving 0.125. The add record passes the raw value
// on and ignores centre and range.
TEST_F(DiiTest, AxisRecords) {
  struct Case {
    int record;
    int32_t value, centre, range;
    float expected;
  } cases[] = {
      {IPP_LINEAR, 0, 32767, 32767, -1.0f},     {IPP_LINEAR, 65535, 32767, 32767, 1.0f},
      {IPP_LINEAR, 32767, 32767, 32767, 0.0f},  {IPP_LINEAR, 49150, 32767, 32767, 0.5f},
      {IPP_LINEAR, 200000, 32767, 32767, 1.0f}, {IPP_LINEAR, -90000, 32767, 32767, -1.0f},
      {IPP_CUBIC, 49150, 32767, 32767, 0.125f}, {IPP_CUBIC, 0, 32767, 32767, -1.0f},
      {IPP_CUBIC, 99999, 32767, 32767, 1.0f},
      // A device that reports one position has no range: it reads 0, never NaN.
      {IPP_LINEAR, 5, 5, 0, 0.0f},              {IPP_CUBIC, 7, 5, 0, 0.0f},
      {IPP_LINEAR, 7, 5, -3, 0.0f},
      {IPP_ADD, 321, 0, 0, 321.0f},
  };
  for (const Case& k : cases) {
    algLink(&c, nullptr, ALG_ANALOG);
    algAddDevice(&c, 1, &diiProcess[k.record], &axis);
    axis.value = k.value;
    axis.centre = k.centre;
    axis.range = k.range;
    ProcessInput(0.02f);
    EXPECT_FALSE(std::isnan(c.value));
    EXPECT_NEAR(c.value, k.expected, 1e-4f) << "record " << k.record << " value " << k.value;
    algUnlink(&c);
  }
}

TEST_F(DiiTest, UnknownNameLinksNothingAndOverlongNameMatchesNothing) {
  algLink(&c, nullptr, ALG_BITS);
  EXPECT_EQ(algAddNamedDevice(&c, 1, &diiProcess[IPP_OR], "NO_SUCH_%d", 3), nullptr);
  EXPECT_EQ(c.links, nullptr);
  IPDEV longName = makeDevice("ABCDEFGHIJKLMNOPQRS");  // 19 characters: the longest name
  RegisterIPDEV(&longName);
  EXPECT_EQ(algAddNamedDevice(&c, 1, &diiProcess[IPP_OR], "%s", "ABCDEFGHIJKLMNOPQRS"), &longName);
  // One more character cannot be a device name, even though its first 19 match.
  EXPECT_EQ(algAddNamedDevice(&c, 1, &diiProcess[IPP_OR], "%sT", "ABCDEFGHIJKLMNOPQRS"), nullptr);
  // The link and the registry both point at longName, a local, so both must let go of it before
  // the test returns; TearDown would come too late.
  algUnlink(&c);
  diiInit(nullptr);
}

TEST_F(DiiTest, LinksRunInPriorityOrderNewestFirstAmongEquals) {
  // The cancel runs before the add when its priority is lower: the add survives.
  algLink(&c, nullptr, ALG_ANALOG);
  a.value = 5;
  b.value = 1;
  algAddDevice(&c, 2, &diiProcess[IPP_ADD], &a);
  algAddDevice(&c, 1, &diiProcess[IPP_CANCEL], &b);
  // The order comes from the priority, not from the order of adding: the cancel at 1 clears
  // nothing yet, then the add at 2 brings in 5.
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(c.value, 5.0f);
  algUnlink(&c);
  // Equal priorities: the newest link runs first, so the cancel added last runs before the add.
  algLink(&c, nullptr, ALG_ANALOG);
  algAddDevice(&c, 1, &diiProcess[IPP_CANCEL], &b);
  algAddDevice(&c, 1, &diiProcess[IPP_ADD], &a);
  // Here the add is the newer link, so it heads the list and brings in 5 before the cancel clears
  // it to 0.
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(c.value, 0.0f);
  ASSERT_NE(c.links, nullptr);
  EXPECT_EQ(c.links->device, &a);
}

TEST_F(DiiTest, StopIfDownFirstStopsEveryLaterLink) {
  algLink(&c, nullptr, ALG_BITS);
  algAddDevice(&c, 0, &diiProcess[IPP_STOP_IF_DOWN], &b);
  algAddDevice(&c, 1, &diiProcess[IPP_OR], &a);
  a.value = 1;
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 1u);
  b.value = 1;
  // The output is built afresh on each tick, so once the stop keeps the OR from running, the
  // earlier 1 is gone too.
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 0u);
}

TEST_F(DiiTest, SkipWorksForAnalogControlsOnly) {
  a.value = 3;
  b.value = 1;
  algLink(&c, nullptr, ALG_ANALOG);
  algAddDevice(&c, 0, &diiProcess[IPP_SKIP_IF_DOWN], &b);
  algAddDevice(&c, 1, &diiProcess[IPP_ADD], &a);
  algAddDevice(&c, 2, &diiProcess[IPP_ADD], &a);
  ProcessInput(0.02f);
  // Only the one link after the skip is passed over: 3, neither 6 nor 0.
  EXPECT_FLOAT_EQ(c.value, 3.0f);  // the first add was passed over
  algUnlink(&c);
  algLink(&c, nullptr, ALG_BITS);
  algAddDevice(&c, 0, &diiProcess[IPP_SKIP_IF_DOWN], &b);
  algAddDevice(&c, 1, &diiProcess[IPP_OR], &a);
  ProcessInput(0.02f);
  // All bits of the device value are taken, so 3 shows that the OR still ran after the skip.
  EXPECT_EQ(c.bits, 3u);
}

TEST_F(DiiTest, PressedFiresOncePerPressAndRequireGates) {
  algLink(&c, &countChange, ALG_BITS);
  algAddDevice(&c, 1, &diiProcess[IPP_PRESSED], &a);
  algAddDevice(&c, 2, &diiProcess[IPP_REQUIRE], &b);
  a.value = 1;
  b.value = 1;
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 1u);
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 0u);  // still held: no new press
  a.value = 0;
  // This tick lets the record see the key up; without it the next press would look like the same
  // one still held.
  ProcessInput(0.02f);
  a.value = 1;
  b.value = 0;
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 0u);  // pressed, but the required device is up
  EXPECT_EQ(g_changes, 2);  // 0 -> 1 and 1 -> 0 only
}

TEST_F(DiiTest, DelayedOutputsWhileItsCountIsSpent) {
  algLink(&c, nullptr, ALG_BITS);
  algAddDevice(&c, 1, &diiProcess[IPP_DELAYED], &a);
  a.value = 1;
  // The only link is the head of the list, and its state holds the count. Ticks one to three bring
  // it from 3 to 0 with no output; the fourth gives 1.
  diiState(c.links)->count = 3;  // a count left by a caller: three ticks to spend
  ProcessInput(0.02f);  // one tick spent
  ProcessInput(0.02f);
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 0u);
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 1u);
  a.value = 0;
  ProcessInput(0.02f);
  EXPECT_EQ(c.bits, 0u);
}

TEST_F(DiiTest, UnchangedValueGetsNoChangeCall) {
  algLink(&c, &countChange, ALG_ANALOG);
  algAddDevice(&c, 1, &diiProcess[IPP_ADD], &a);
  a.value = 2;
  ProcessInput(0.02f);
  ProcessInput(0.02f);
  ProcessInput(0.02f);
  // Only the first tick changes the value, from 0 to 2; the next two compute 2 again.
  EXPECT_EQ(g_changes, 1);
}

TEST_F(DiiTest, RelinkingAndUnlinkingTwiceKeepTheListWhole) {
  ALG other{};
  algLink(&other, nullptr, ALG_BITS);
  algAddDevice(&other, 1, &diiProcess[IPP_OR], &a);
  algLink(&c, nullptr, ALG_BITS);
  algAddDevice(&c, 1, &diiProcess[IPP_PRESSED], &a);
  algLink(&c, nullptr, ALG_BITS);  // a second link frees the old links
  EXPECT_EQ(c.links, nullptr);
  algUnlink(&c);
  algUnlink(&c);
  ALG never{};
  algUnlink(&never);
  a.value = 1;
  // The other control must still be reached after its neighbour was linked twice and unlinked
  // twice.
  ProcessInput(0.02f);
  EXPECT_EQ(other.bits, 1u);
  algUnlink(&other);
}

using DiiDeathTest = DiiTest;

// A record that allocates state on linking but has no function to free it; algAddDevice refuses
// such a record by ending the process.
void allocOnly(IPDEVLNK* link) { diiCreateState(link); }
const IPPROCESS kLeaky = {allocOnly, nullptr, nullptr};

// EXPECT_EXIT runs its statement in a child process, so the registry and the control here stay as
// SetUp left them.
TEST_F(DiiDeathTest, FatalPaths) {
  EXPECT_EXIT(RegisterIPDEV(&a), testing::ExitedWithCode(255), "device 'KEY_A' already registered");
  // Differs from KEY_B only in case, which counts as the same name, just as in lookups.
  IPDEV same = makeDevice("key_b");
  EXPECT_EXIT(RegisterIPDEV(&same), testing::ExitedWithCode(255), "already registered");
  EXPECT_EXIT(
      {
        algLink(&c, nullptr, ALG_BITS);
        algAddDevice(&c, 1, &kLeaky, &a);
      },
      testing::ExitedWithCode(255), "provides no destroy function");
  EXPECT_EXIT(
      {
        algLink(&c, nullptr, 7);
        ProcessInput(0.02f);
      },
      testing::ExitedWithCode(255), "unknown input type");
}
}  // namespace
