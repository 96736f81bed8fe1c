// Processor check, the tick clock and the table square root.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/qvcore/qvcpu.h"

// The tests compare the table square root with exact roots, switch Katmai support through a
// made-up processor record, and step the tick clock with a fake time source. Processor record,
// switch and clock are global, so the tests put them back at their end. The root is that of an
// input cut to 11 mantissa bits, which is why 1.0001 gives exactly 1.
TEST(Sqrt, WorkedValues) {
  EXPECT_EQ(qvSqrtFast(4.0f), 2.0f);
  EXPECT_EQ(qvSqrtFast(0.25f), 0.5f);
  EXPECT_EQ(qvSqrtFast(0.0f), 0.0f);
  EXPECT_EQ(qvSqrtFast(2.0f), std::sqrt(2.0f));
  EXPECT_EQ(qvSqrtFast(1.0001f), 1.0f);
  EXPECT_EQ(qvfSqrt(9.0f), 3.0f);
  EXPECT_EQ(qvfAbs(-3.5f), 3.5f);
}

TEST(Sqrt, TableMatchesRootsOfCutInputs) {
  for (int i = 0; i < 2048; ++i) {
    // The first half of the table covers inputs from 1 up to 2, the second from 2 up to 4. Their
    // roots lie from 1 up to 2, so only the 23 mantissa bits need to be stored.
    float lo = std::bit_cast<float>(static_cast<uint32_t>((i | 0x3F800) << 12));
    float hi = std::bit_cast<float>(static_cast<uint32_t>((i | 0x40000) << 12));
    EXPECT_EQ(qvSqrtTableEntry(i), std::bit_cast<uint32_t>(std::sqrt(lo)) & 0x7FFFFFu) << i;
    EXPECT_EQ(qvSqrtTableEntry(2048 + i), std::bit_cast<uint32_t>(std::sqrt(hi)) & 0x7FFFFFu) << i;
  }
  // Over many magnitudes the result is the exact root of the input cut to 11 mantissa bits.
  for (float x : {1e-6f, 0.003f, 7.0f, 123.456f, 65535.0f, 3.3e10f}) {
    float cut = std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0xFFFFF000u);
    EXPECT_EQ(qvSqrtFast(x), std::sqrt(cut)) << x;
  }
}

TEST(Processor, KatmaiSwitch) {
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
  int old = qvSetNoKatmai(0);
  EXPECT_EQ(qvKatmaiEnabled(), 1);
  qvSetNoKatmai(1);
  EXPECT_EQ(qvKatmaiEnabled(), 0);
  qvSetNoKatmai(0);
  qvSetProcessorRecord(QVCPU_OTHER, 0);  // no identification instruction
  EXPECT_EQ(qvKatmaiEnabled(), 0);
  qvSetNoKatmai(old);
  qvDetectProcessor();
}

// Every 64-bit x86 processor has the streaming SIMD extension: Intel's and AMD's both report it.
TEST(Processor, DetectedX86ProcessorsHaveKatmai) {
#if defined(__x86_64__)
  const int old = qvSetNoKatmai(0);
  qvDetectProcessor();
  if (qvGetProcessorVendor() == QVCPU_INTEL || qvGetProcessorVendor() == QVCPU_AMD) {
    EXPECT_EQ(qvKatmaiEnabled(), 1);
  }
  qvSetNoKatmai(old);
#else
  GTEST_SKIP() << "not an x86-64 processor";
#endif
}

namespace {
double g_now = 0.0;
double fakeClock() { return g_now; }
}  // namespace

TEST(TickClock, ClampAndSmoothing) {
  qvSetPerfClock(&fakeClock);
  g_now = 100.0;
  // This call takes 100.0 as the reference, so that the first step measures its own advance.
  qvUpdateFrameTime();
  struct Step {
    double advance;
    // A tick is 0.02 s and the count is held between 1 and 50: 0.1 s gives 5, 4 s would be 200 and
    // gives 50. After the step back to 99.0 the reference is 99.0 too, or the next 0.1 s would not
    // count as 5.
    int ticks;
  } steps[] = {{0.0, 1}, {-1.0, 1}, {0.1, 5}, {4.0, 50}, {0.02, 1}, {0.5, 25}};
  for (const Step& s : steps) {
    double smooth = qvSmoothTicks;
    g_now += s.advance;
    qvUpdateFrameTime();
    EXPECT_EQ(qvTickCount, s.ticks) << s.advance;
    // The mean gives the old value three parts in four: from 1, a frame of 5 ticks moves it to 2.
    EXPECT_DOUBLE_EQ(qvSmoothTicks, (3.0 * smooth + s.ticks) / 4.0);
    EXPECT_DOUBLE_EQ(qvTickSeconds, s.ticks * 0.02);
  }
  qvSetPerfClock(nullptr);
}
