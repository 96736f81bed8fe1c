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

// The tests cover the block functions, the reports of failed allocations and the order of exit
// functions. Blocks are checked in the test process, while failures run in child processes,
// because a refused GetMem ends the process. The failure tests inject a refusing heap or a refusal
// hook, or lower the address-space limit, and then match the report on stderr. QvAllocText scopes
// decide which text that report carries.
TEST(Mem, AlignmentAndHeader) {
  for (uint32_t size : {0u, 1u, 15u, 16u, 17u, 1000u, 65536u}) {
    void* p = GetMem(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    EXPECT_EQ(qvMemSize(p), size);
    // Filling the full requested size shows that the block can be written to its end without
    // spoiling its release.
    memset(p, 0xAB, size);
    FreeMem(p);
  }
  // Blocks of size 0 are real blocks: each has its own address and must be freed.
  void* a = GetMem(0);
  void* b = GetMem(0);
  EXPECT_NE(a, b);
  FreeMem(a);
  FreeMem(b);
}

TEST(Mem, ReallocKeepsPrefixAndMoves) {
  auto* p = static_cast<unsigned char*>(GetMem(64));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i);
  // ReallocMem moves the data even when the block shrinks, so the old pointer must not be used
  // after the call. The contents are kept up to the smaller size: 16 bytes survive the cut from
  // 64, and the same 16 the growth to 128.
  auto* q = static_cast<unsigned char*>(ReallocMem(p, 16));
  EXPECT_NE(static_cast<void*>(q), static_cast<void*>(p));
  EXPECT_EQ(qvMemSize(q), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i);
  auto* r = static_cast<unsigned char*>(ReallocMem(q, 128));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], i);
  FreeMem(r);
  // A null block makes ReallocMem a plain allocation.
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
// Either way the change lasts for the rest of the process, so call this only in the child of a
// death test.
void exhaustHeap() {
#ifdef TEST_OWN_HEAP
  qvSetHeapAllocForTest(&failingHeap);
#else
  // The limit is 1 GiB, well below the request of 4294967280 bytes that the tests make.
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
// A nonzero result refuses the request. This one refuses all kinds, while failTries refuses only
// the requests that let the caller handle the failure.
int failEverything(size_t, int) { return 1; }
int failTries(size_t, int kind) { return kind == QVALLOC_TRY; }
struct Record {
  int a = 1;
};
}  // namespace

// A failed allocation reports the text of the scope it happens in, at the scope's place; the C++
// runtime's failures take the same road; a refused record is the caller's to report.
TEST(MemDeathTest, AFailedAllocationReportsTheTextOfItsScope) {
  const struct {
    const char* what;
    void (*run)();
    const char* report;
  } rows[] = {
      {"GetMem in a scope",
       [] {
         QvAllocText scope("gsmodel(148)", "gsCreateModel() : Out of Memory");
         qvSetAllocFailForTest(&failEverything);
         GetMem(64);
       },
       "gsmodel\\(148\\) : Fatal Error : gsCreateModel\\(\\) : Out of Memory\n"},
      {"the innermost of two, formatted",
       [] {
         // Texts nest: the scope for "Button" has closed, so the one for "Text" is innermost and
         // wins over the still open outer one.
         QvAllocText outer("gui(1)", "Unable to alloc Window at %hd", static_cast<short>(3));
         {
           QvAllocText inner("gui(2)", "Unable to alloc %s at %hd", "Button", static_cast<short>(4));
         }
         QvAllocText inner("gui(3)", "Unable to alloc %s at %hd", "Text", static_cast<short>(5));
         qvSetAllocFailForTest(&failEverything);
         ReallocMem(nullptr, 8);
       },
       "gui\\(3\\) : Fatal Error : Unable to alloc Text at 5\n"},
      {"GetMem after the scope closed",
       [] {
         { QvAllocText done("x(1)", "not this one"); }
         qvSetAllocFailForTest(&failEverything);
         GetMem(16);
       },
       "kuvmem.cpp\\([0-9]+\\) : Fatal Error : GetMem\\(\\) could not allocate memory: need 16\n"},
      {"the runtime's new, which calls the allocator's handler when the heap refuses",
       [] {
         // Calling the installed handler directly takes the path of a refused new without having
         // to exhaust the heap.
         ASSERT_NE(std::get_new_handler(), nullptr);
         std::get_new_handler()();
       },
       "kuvmem.cpp\\([0-9]+\\) : Fatal Error : Out of memory\n"},
      {"the runtime's new in a scope",
       [] {
         // The macro supplies the place itself, so the report names this test file and a line
         // number.
         QV_ALLOC_TEXT("ddModeEnumCallback() - malloc failed.");
         std::get_new_handler()();
       },
       "mem_test.cpp\\([0-9]+\\) : Fatal Error : ddModeEnumCallback\\(\\) - malloc failed.\n"},
      {"a refused record, then a block",
       [] {
         qvSetAllocFailForTest(&failTries);
         // Both tries return null and the process goes on. Once the hook is removed the same call
         // succeeds, and the last GetMem proves that ordinary requests are still fatal.
         if (qvTryNew<Record>() == nullptr && qvTryNewArray<int>(4) == nullptr) fprintf(stderr, "no record\n");
         Record* kept = nullptr;
         qvSetAllocFailForTest(nullptr);
         kept = qvTryNew<Record>();
         fprintf(stderr, "record %d\n", kept ? kept->a : 0);
         delete kept;
         delete[] qvTryNewArray<int>(4);
         qvSetAllocFailForTest(&failEverything);
         GetMem(32);
       },
       "no record\nrecord 1\n(.|\n)*GetMem\\(\\) could not allocate memory: need 32\n"},
#ifndef TEST_OWN_HEAP
      {"a real new refused by the heap, in a scope",
       [] {
         exhaustHeap();
         QV_ALLOC_TEXT("CreateRaceCARs() - Unable to allocate CAR");
         // 2 GiB cannot fit under the limit of 1 GiB. Printing the pointer keeps the allocation
         // from being optimised away as unused.
         auto* huge = new char[size_t{2} << 30];
         fprintf(stderr, "got %p\n", static_cast<void*>(huge));
       },
       "mem_test.cpp\\([0-9]+\\) : Fatal Error : CreateRaceCARs\\(\\) - Unable to allocate CAR\n"},
#endif
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EXIT(r.run(), testing::ExitedWithCode(255), r.report);
  }
}

namespace {
void exitFn(int n) { fprintf(stdout, "%d,", n); }
template <int N>
void fn() {
  exitFn(N);
}
}  // namespace

void registerNineAndExit() {
  // Level 1 lets through the trace with the number of functions called, which the test matches.
  qvSetTraceLevel(1);
  void (*fns[9])() = {fn<1>, fn<2>, fn<3>, fn<4>, fn<5>, fn<6>, fn<7>, fn<8>, fn<9>};
  for (auto f : fns) qvAddExitFunction(f);
  // The order is printed to stdout; send it where the matcher reads.
  fflush(stdout);
  // The functions print during exit, and the C library flushes stdout after them, so the
  // redirection must be in place before exit is called.
  dup2(2, 1);
  exit(0);
}

TEST(ExitDeathTest, RunLastRegisteredFirst) {
  EXPECT_EXIT(registerNineAndExit(), testing::ExitedWithCode(0), "9 functions called\n(.|\n)*9,8,7,6,5,4,3,2,1,");
}
