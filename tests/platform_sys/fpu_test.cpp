// Unmasked floating-point exceptions trap in the arithmetic the compiler emits (SSE on x86-64),
// not only in the x87 unit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/sys/plsys.h"

namespace {
constexpr uint32_t kGameBits = 0x04 | 0x08 | 0x10 | 0x02;  // zero-divide, overflow, underflow, denormal

volatile float g_one = 1.0f, g_zero = 0.0f, g_big = 3.0e38f, g_tiny = 1.0e-30f;

#if defined(__x86_64__) || defined(__i386__)
TEST(PlsysFpuDeathTest, UnmaskedExceptionsTrapInFloatArithmetic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    float (*op)();
  } rows[] = {
      {"zero divide", [] { return g_one / g_zero; }},
      {"overflow", [] { return g_big * g_big; }},
      {"underflow", [] { return g_tiny * g_tiny; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The trap is SIGFPE, or the sanitizer's report of it: either way the child dies.
    EXPECT_DEATH(
        {
          plsysUnmaskFpuExceptions(kGameBits);
          volatile float v = r.op();
          (void)v;
          std::_Exit(0);
        },
        "");
  }
}

// Invalid operation and inexact stay masked: 0/0 and 1/3 go on without a trap.
TEST(PlsysFpuDeathTest, InvalidAndInexactStayMasked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plsysUnmaskFpuExceptions(kGameBits);
        plsysUnmaskFpuExceptions(kGameBits);  // a second time changes nothing
        const uint32_t masks = (plsysGetMxcsr() >> 7) & 0x3Fu;
        volatile float nan = g_zero / g_zero;
        volatile float third = g_one / 3.0f;
        (void)nan;
        (void)third;
        std::_Exit(masks == 0x21u ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif
}  // namespace
