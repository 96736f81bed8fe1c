// Unmasked floating-point exceptions trap in the arithmetic the compiler emits (SSE on x86-64),
// not only in the x87 unit; with the trap hook, only in the program's own code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Invalid operation and inexact stay masked, and in the SSE unit underflow and denormal operand
// too: 0/0, 1/3, a product too small for a float and a denormal operand go on without a trap.
TEST(PlsysFpuDeathTest, InvalidInexactUnderflowAndDenormalDoNotTrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plsysUnmaskFpuExceptions(kGameBits);
        plsysUnmaskFpuExceptions(kGameBits);  // a second time changes nothing
        const uint32_t masks = (plsysGetMxcsr() >> 7) & 0x3Fu;
        volatile float nan = g_zero / g_zero;
        volatile float third = g_one / 3.0f;
        volatile float vanished = g_tiny * g_tiny;
        volatile float denormal = vanished + g_tiny * 1.0e-10f;
        volatile float sum = denormal * 2.0f;
        (void)nan;
        (void)third;
        (void)sum;
        std::_Exit(masks == 0x33u ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Where the hook says the trap happened: a function of the test program, by name.
__attribute__((noinline)) float divideInTheProgram() { return g_one / g_zero; }

void printTrap(const char* where, const char* what) {
  fprintf(stderr, "trap [%s] at [%s]\n", what, where);
  std::_Exit(7);
}

// A trap in the program reaches the hook with the function and the exception; one in a system
// library (the maths library divides by zero for the logarithm of 0) runs masked, gives its usual
// result, and leaves the exceptions unmasked for the program's own code after it.
TEST(PlsysFpuDeathTest, TrapsInTheProgramReachTheHookTrapsInLibrariesRunMasked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plsysUnmaskFpuExceptions(kGameBits);
        plsysSetFpuTrapHook(&printTrap);
        const float minusInfinity = logf(g_zero);
        fprintf(stderr, "library gave %g\n", minusInfinity);
        const uint32_t masks = (plsysGetMxcsr() >> 7) & 0x3Fu;
        fprintf(stderr, "masks %x\n", masks);
        volatile float v = divideInTheProgram();
        (void)v;
        std::_Exit(0);
      },
      testing::ExitedWithCode(7),
      "library gave -inf\nmasks 33\ntrap \\[zero divide\\] at \\[.*divideInTheProgram\\(\\) \\(test_platform_sys\\+0x[0-9a-f]+\\)\\]");
}
#endif
}  // namespace
