// The byte layouts of the player record and the car state, the message checks, the blending of
// received car states and the error names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/multplay/net.h"

namespace {

// Checks the bytes themselves and not only a round trip, which would also pass if both directions
// shared the same wrong order. The car is at byte 0, the time at 4, the name at 8 and the flags at
// 24.
TEST(GamenetPlayerData, LayoutIsLittleEndianFieldByField)
{
  NETPLAYERDATA d = {};
  d.car = 0x04030201;
  d.time = 1.5f;  // 0x3FC00000
  std::strcpy(d.name, "trk3");
  // Slot, state and host mark share one word, here 0x15F. A slot of -1 has to come back as -1, not
  // as a large positive number.
  d.flags = netMakeFlags(-1, NETSTATE_FINISHED, 1);
  uint8_t b[NETPLAYERDATA_SIZE];
  netEncodePlayerData(&d, b);
  const uint8_t want[28] = {1, 2, 3, 4, 0, 0, 0xC0, 0x3F, 't', 'r', 'k', '3', 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0x01, 0, 0};
  EXPECT_EQ(std::memcmp(b, want, 28), 0);
  NETPLAYERDATA back;
  ASSERT_EQ(netDecodePlayerData(b, 28, &back), 1);
  EXPECT_EQ(back.car, d.car);
  EXPECT_EQ(back.time, 1.5f);
  EXPECT_STREQ(back.name, "trk3");
  EXPECT_EQ(netFlagsSlot(back.flags), -1);
  EXPECT_EQ(netFlagsState(back.flags), NETSTATE_FINISHED);
  EXPECT_EQ(netFlagsHost(back.flags), 1);
  // A name field without a terminator is cut at byte 15; a wrong size gives a zero record.
  std::memset(b + 8, 'A', 16);
  ASSERT_EQ(netDecodePlayerData(b, 28, &back), 1);
  EXPECT_EQ(std::strlen(back.name), 15u);
  EXPECT_EQ(netDecodePlayerData(b, 27, &back), 0);
  EXPECT_EQ(back.car, 0u);
  // The size must be exactly 28: a longer record is refused just like a shorter one.
  EXPECT_EQ(netDecodePlayerData(b, 29, &back), 0);
  EXPECT_STREQ(netStateName(NETSTATE_LOADING), "LOADING");
  EXPECT_EQ(netStateName(6), nullptr);
  EXPECT_EQ(netStateName(-1), nullptr);
}

// Nearly every field gets its own value, so two swapped fields would show. Drive and steer travel
// as signed bytes scaled by 127, and of the revs only the low 16 bits are sent, so 0x12345 becomes
// 0x2345.
TEST(GamenetCarState, LayoutRoundTripsAndInputsRoundToTheLowByte)
{
  NETCARFIELDS car = {};
  for (int i = 0; i < 3; i++) {
    car.position[i] = 1.0f + i;
    car.velocity[i] = 10.0f + i;
    car.angles[i] = 0.5f * i;
    car.spin[i] = -1.0f * i;
  }
  for (int i = 0; i < 4; i++) car.wheels[i] = 0.25f * i;
  car.drive = -1.0f;
  car.steer = 0.5f;  // 63.5 rounds to 64
  car.revs = 0x12345;
  car.braking = 1;
  car.carType = 7;
  car.carIndex = 2;
  NETCARSTATE s;
  netFillCarState(&car, 0xDEADBEEF, 1, &s);
  EXPECT_EQ(s.drive, -127);
  EXPECT_EQ(s.steer, 64);
  EXPECT_EQ(s.revs, 0x2345);
  // Braking is bit 0 and paused is bit 1, so both together give 3.
  EXPECT_EQ(s.flags, 3u);
  uint8_t b[NETCARSTATE_SIZE];
  netEncodeCarState(&s, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 0xEF);
  EXPECT_EQ(b[7], 0xDE);
  EXPECT_EQ(b[8], 7);
  EXPECT_EQ(b[12], 2);
  // Copied out instead of read through a float pointer, which would break the aliasing rules and
  // might be misaligned.
  float x;
  std::memcpy(&x, b + 16, 4);
  EXPECT_EQ(x, 1.0f);
  // The wheels start at 64: a 16-byte head, then four vectors of 12 bytes each. Wheel 3 is 12
  // bytes further on and holds 3 x 0.25.
  std::memcpy(&x, b + 64 + 12, 4);
  EXPECT_EQ(x, 0.75f);
  EXPECT_EQ(static_cast<int8_t>(b[80]), -127);
  EXPECT_EQ(b[82], 0x45);
  EXPECT_EQ(b[83], 0x23);
  EXPECT_EQ(b[84], 3);
  NETCARSTATE back;
  ASSERT_EQ(netDecodeCarState(b, NETCARSTATE_SIZE, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  EXPECT_EQ(netDecodeCarState(b, NETCARSTATE_SIZE - 1, &back), 0);
  // The size is still right here, so it is the message type alone that makes the decoder refuse.
  b[0] = 2;
  EXPECT_EQ(netDecodeCarState(b, NETCARSTATE_SIZE, &back), 0);
  // Revs past 16 bits come back sign-extended, as the receiver reads them.
  car.revs = 0xFFFF;
  netFillCarState(&car, 1, 0, &s);
  EXPECT_EQ(s.revs, -1);
}

TEST(GamenetMessages, EachTypeHasItsExactSize)
{
  // Writes the type into the first four bytes, low byte first, and fills the rest with a non-zero
  // letter, so that a chat built this way has no terminator. The size check in the loop allows
  // messages shorter than the type itself.
  auto msg = [](uint32_t type, size_t size, int fill = 'a') {
    std::vector<uint8_t> b(size, static_cast<uint8_t>(fill));
    for (int i = 0; i < 4 && static_cast<size_t>(i) < size; i++) b[i] = static_cast<uint8_t>(type >> (8 * i));
    return b;
  };
  auto chat = [&](size_t size) {
    auto b = msg(0, size);
    b.back() = 0;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int want;
  };
  // Fixed messages must match their size to the byte. A chat may be 5 to 1096 bytes long, counting
  // the four type bytes and a final zero. The result is the type, or -1 for a refused message.
  const Case cases[] = {
      {"car state", msg(1, 88), 1},
      {"car state short", msg(1, 87), -1},
      {"car state long", msg(1, 89), -1},
      {"race start", msg(2, 4), 2},
      {"race start with a tail", msg(2, 5), -1},
      {"finish time", msg(3, 8), 3},
      {"finish time short", msg(3, 7), -1},
      {"chat", chat(10), 0},
      {"chat, only the terminator", chat(5), 0},
      {"chat filling the buffer", chat(1096), 0},
      {"chat over the buffer", chat(1097), -1},
      {"chat without its terminator", msg(0, 10), -1},
      {"chat without text", msg(0, 4), -1},
      {"unknown type", msg(4, 4), -1},
      {"type cut short", msg(1, 3), -1},
      {"nothing", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the empty case data() may be null, so the check must go by the size before it reads
    // anything.
    EXPECT_EQ(netCheckGameMessage(c.bytes.data(), static_cast<int>(c.bytes.size())), c.want);
  }
}

// One received state applied to a car that stands at the given place and angle.
struct Blend {
  const char* what;
  // Time since the last applied state, which also serves as the blend weight and is capped at 1:
  // 0.5 moves the car half way, 1.7 the whole way and not beyond.
  float timer;
  uint32_t lastTick;
  // 0 means that no state has arrived yet, so lastTick is not to be compared.
  int haveTick;
  uint32_t tick;
  int paused;
  float angleNow, angleGot;
  int applied;
  float wantX;      // position x after (car at 0, state at 10)
  float wantAngle;
};

TEST(GamenetCarState, BlendSnapAndStaleCases)
{
  // From 3.0 to -3.0 the plain difference is -6, and adding a full turn gives 0.283. The result
  // stays at 3.283 and is not folded back to -3.0.
  const float shortWay = 3.0f + (2.0f * 3.14159265f - 6.0f);  // current + d, d = 0.283...
  // Ticks are compared by their signed 32-bit difference, so the wrap does no harm: 0x10 minus
  // 0xFFFFFFF0 is 32, which is newer, and the reverse is -32, which is dropped. A first tick of
  // 0x80000010 would look older than 0, which is why haveTick is needed.
  const Blend cases[] = {
      {"paused sender: set at once", 0.1f, 100, 1, 150, 1, 0.0f, 1.0f, 1, 10.0f, 1.0f},
      {"half blended", 0.5f, 100, 1, 150, 0, 0.0f, 1.0f, 1, 5.0f, 0.5f},
      {"equal tick is applied", 0.5f, 100, 1, 100, 0, 0.0f, 1.0f, 1, 5.0f, 0.5f},
      {"older tick is dropped", 0.5f, 100, 1, 99, 0, 0.0f, 1.0f, 0, 0.0f, 0.0f},
      {"a second without states moves the whole way", 1.7f, 100, 1, 150, 0, 0.0f, 1.0f, 1, 10.0f, 1.0f},
      {"3.0 to -3.0 turns the short way", 1.0f, 100, 1, 150, 0, 3.0f, -3.0f, 1, 10.0f, shortWay},
      {"-3.0 to 3.0 turns the short way", 1.0f, 100, 1, 150, 0, -3.0f, 3.0f, 1, 10.0f, -shortWay},
      {"first state past 2^31 ms is taken", 1.0f, 0, 0, 0x80000010u, 0, 0.0f, 1.0f, 1, 10.0f, 1.0f},
      {"later state past 2^31 ms is taken", 1.0f, 0x80000010u, 1, 0x80000060u, 0, 0.0f, 1.0f, 1, 10.0f, 1.0f},
      {"the tick wraps round", 1.0f, 0xFFFFFFF0u, 1, 0x10u, 0, 0.0f, 1.0f, 1, 10.0f, 1.0f},
      {"older across the wrap is dropped", 1.0f, 0x10u, 1, 0xFFFFFFF0u, 0, 0.0f, 1.0f, 0, 0.0f, 0.0f},
  };
  for (const Blend& c : cases) {
    SCOPED_TRACE(c.what);
    NETCARFIELDS car = {};
    car.timer = c.timer;
    car.lastTick = c.lastTick;
    car.haveTick = c.haveTick;
    car.angles[1] = c.angleNow;
    NETCARSTATE s = {};
    s.type = NETMSG_CARSTATE;
    s.tick = c.tick;
    s.position[0] = 10.0f;
    s.angles[1] = c.angleGot;
    s.velocity[2] = 4.0f;
    s.wheels[3] = 0.5f;
    s.drive = -127;
    s.steer = 127;
    s.revs = -2;
    s.flags = (c.paused ? 2u : 0u) | 1u;
    EXPECT_EQ(netApplyCarState(&car, &s), c.applied);
    EXPECT_NEAR(car.position[0], c.wantX, 1e-5f);
    if (!c.applied) {
      // A dropped state must not move the tick either, or later states would be measured against
      // the wrong one.
      EXPECT_EQ(car.lastTick, c.lastTick);
      continue;
    }
    EXPECT_NEAR(car.angles[1], c.wantAngle, 1e-4f);
    EXPECT_EQ(car.paused, c.paused);
    EXPECT_EQ(car.velocity[2], 4.0f);
    EXPECT_EQ(car.wheels[3], 0.5f);
    EXPECT_NEAR(car.drive, -1.0f, 1e-6f);
    EXPECT_NEAR(car.steer, 1.0f, 1e-6f);
    EXPECT_EQ(car.revs, -2);
    EXPECT_EQ(car.braking, 1);
    // Applying a state restarts the timer, so the next blend is weighted by the time since this
    // one.
    EXPECT_EQ(car.timer, 0.0f);
    EXPECT_EQ(car.lastTick, c.tick);
  }
}

TEST(GamenetErrors, NamesForReports)
{
  EXPECT_STREQ(netErrorName(0), "DP_OK");
  EXPECT_STREQ(netErrorName(NETERR_SESSIONLOST), "DPERR_SESSIONLOST");
  EXPECT_STREQ(netErrorName(NETERR_BUFFERTOOSMALL), "DPERR_BUFFERTOOSMALL");
  EXPECT_STREQ(netErrorName(123456), "DPERR_UNKNOWN");
  // Going from name to code and back shows that both lookups agree without writing the number
  // here.
  EXPECT_STREQ(netErrorName(netErrorCode("DPERR_LOGONDENIED")), "DPERR_LOGONDENIED");
  EXPECT_STREQ(netErrorName(netErrorCode("DPERR_ALREADYINITIALIZED")), "DPERR_ALREADYINITIALIZED");
  // A name that is not known gives 1, not 0, which would read as DP_OK.
  EXPECT_EQ(netErrorCode("DPERR_NOPE"), 1);
  EXPECT_EQ(NET_DIALOG_CANCEL, netErrorCode("DPERR_USERCANCEL"));
}

// The names come from the machine the test runs on, so only their form can be checked: not empty,
// no lower-case ASCII letters, and at most 15 characters, which leaves room for the terminator in
// 16 bytes.
TEST(GamenetNames, ComputerAndUserNamesAreShortAndUpperCase)
{
  char session[16], player[16];
  netMakeSessionName(session);
  netMakePlayerName(player);
  for (const char* name : {session, player}) {
    SCOPED_TRACE(name);
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_LE(std::strlen(name), 15u);
    for (const char* p = name; *p; p++) EXPECT_FALSE(*p >= 'a' && *p <= 'z');
  }
}

}  // namespace
