// Memory blocks and exit functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

TEST(Mem, AlignmentAndHeader) {
  for (uint32_t size : {0u, 1u, 15u, 16u, 17u, 1000u, 65536u}) {
    void* p = GetMem(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    EXPECT_EQ(qvMemSize(p), size);
    memset(p, 0xAB, size);
    FreeMem(p);
  }
  void* a = GetMem(0);
  void* b = GetMem(0);
  EXPECT_NE(a, b);
  FreeMem(a);
  FreeMem(b);
}

TEST(Mem, ReallocKeepsPrefixAndMoves) {
  auto* p = static_cast<unsigned char*>(GetMem(64));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i);
  auto* q = static_cast<unsigned char*>(ReallocMem(p, 16));
  EXPECT_NE(static_cast<void*>(q), static_cast<void*>(p));
  EXPECT_EQ(qvMemSize(q), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i);
  auto* r = static_cast<unsigned char*>(ReallocMem(q, 128));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], i);
  FreeMem(r);
  void* fresh = ReallocMem(nullptr, 32);
  EXPECT_EQ(qvMemSize(fresh), 32u);
  FreeMem(fresh);
}

TEST(Mem, FreeNullOnlyTraces) {
  int old = qvSetTraceLevel(1);
  testing::internal::CaptureStderr();
  FreeMem(nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  qvSetTraceLevel(old);
  EXPECT_NE(out.find("Trying to Freeing a Null Pointer"), std::string::npos);
}

namespace {
void* failingHeap(size_t) { return nullptr; }

// Makes the next heap request fail on every build. The sanitizers keep their own heap and shadow
// memory, which an address-space limit would break, so they get an injected failure; other builds
// meet a real failing malloc under a lowered address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEST_OWN_HEAP 1
#endif
#endif
void exhaustHeap() {
#ifdef TEST_OWN_HEAP
  qvSetHeapAllocForTest(&failingHeap);
#else
  rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  setrlimit(RLIMIT_AS, &limit);
#endif
}
}  // namespace

TEST(MemDeathTest, ExhaustedHeapIsFatal) {
  EXPECT_EXIT({
    exhaustHeap();
    GetMem(0xFFFFFFF0u);
  }, testing::ExitedWithCode(255),
              "Fatal Error : GetMem\\(\\) could not allocate memory: need 4294967280\n");
  EXPECT_EXIT({
    exhaustHeap();
    ReallocMem(nullptr, 0xFFFFFFF0u);
  }, testing::ExitedWithCode(255),
              "GetMem\\(\\) could not allocate memory: need 4294967280");
  // Any failed request is fatal, not only a huge one.
  EXPECT_EXIT({
    qvSetHeapAllocForTest(&failingHeap);
    GetMem(16);
  }, testing::ExitedWithCode(255),
              "GetMem\\(\\) could not allocate memory: need 16\n");
}

namespace {
void exitFn(int n) { fprintf(stdout, "%d,", n); }
template <int N>
void fn() {
  exitFn(N);
}
}  // namespace

void registerNineAndExit() {
  qvSetTraceLevel(1);
  void (*fns[9])() = {fn<1>, fn<2>, fn<3>, fn<4>, fn<5>, fn<6>, fn<7>, fn<8>, fn<9>};
  for (auto f : fns) qvAddExitFunction(f);
  // The order is printed to stdout; send it where the matcher reads.
  fflush(stdout);
  dup2(2, 1);
  exit(0);
}

TEST(ExitDeathTest, RunLastRegisteredFirst) {
  EXPECT_EXIT(registerNineAndExit(), testing::ExitedWithCode(0), "9 functions called\n(.|\n)*9,8,7,6,5,4,3,2,1,");
}
