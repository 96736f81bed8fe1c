// Memory blocks of the one engine allocator (16-byte aligned, failure fatal), the fatal report of
// every failed allocation, and exit functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/qvcore/qvfatal.h"

// A new block of size bytes, aligned to 16; never null (an exhausted heap is fatal).
void* GetMem(uint32_t size);
// GetMem's block, or null without a report when the heap (or a test's failure switch) refuses it:
// for the callers whose failure is a trace and a null.
void* qvTryGetMem(uint32_t size);
// A new block of size bytes holding the first min(old size, size) bytes of block; frees block.
void* ReallocMem(void* block, uint32_t size);
// Gives a block back; a null pointer is only traced.
void FreeMem(void* block);
// Replaces the heap request under GetMem and ReallocMem, so that tests can make it fail on any
// build; its blocks go back through free(). Null restores malloc.
void qvSetHeapAllocForTest(void* (*alloc)(size_t size));
// The size recorded for a block of GetMem or ReallocMem.
uint32_t qvMemSize(const void* block);

// While one lives on this thread, a failed allocation (GetMem, ReallocMem, or the C++ runtime's
// new, whose failures the allocator's handler reports too) ends in the fatal report with this
// text, located where the scope was made: the text the allocating function's own description
// gives. Scopes nest; the innermost holds. Without one, GetMem reports its own text and new
// "Out of memory".
class QvAllocText {
 public:
  QvAllocText(const char* location, const char* format, ...) __attribute__((format(printf, 3, 4)));
  ~QvAllocText();
  QvAllocText(const QvAllocText&) = delete;
  QvAllocText& operator=(const QvAllocText&) = delete;
  const char* location() const { return location_; }
  const char* text() const { return text_; }

 private:
  const char* location_;
  char text_[256];
  const QvAllocText* outer_;
};
#define QV_ALLOC_CAT2(a, b) a##b
#define QV_ALLOC_CAT(a, b) QV_ALLOC_CAT2(a, b)
// The usual scope, named after its line: QV_ALLOC_TEXT("LoadDmf - Unable to allocate dmf").
#define QV_ALLOC_TEXT(...) QvAllocText QV_ALLOC_CAT(qvAllocText, __LINE__)(QV_LOC, __VA_ARGS__)
// One expression whose failed allocations report the caller's text at the caller's place (the
// scope lives to the end of the full expression), and its two usual forms:
// QV_GETMEM(sizeof(LANGUAGE), "parLoadTranslations - unable to alloc space for language").
#define QV_ALLOC_EXPR(expr, ...) (QvAllocText(QV_LOC, __VA_ARGS__), (expr))
#define QV_GETMEM(size, ...) QV_ALLOC_EXPR(GetMem(size), __VA_ARGS__)
#define QV_REALLOCMEM(block, size, ...) QV_ALLOC_EXPR(ReallocMem((block), (size)), __VA_ARGS__)

// Memory for a record (or, with array, for the elements of a new[]) whose caller makes its own
// report, or goes on, when there is none: null when the heap (or a test's failure switch) refuses
// it, never the allocator's report.
void* qvTryAllocRecord(size_t size, bool array = false);
// A T made from args on the C++ heap (delete frees it), or null as above; T's constructor runs
// outside the refusal, so that what it allocates fails as any allocation does.
template <class T, class... Args>
T* qvTryNew(Args&&... args) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "an over-aligned record needs its own allocation");
  void* memory = qvTryAllocRecord(sizeof(T));
  return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}
// n elements of a trivial T (delete[] frees them), not initialised, or null as above.
template <class T>
T* qvTryNewArray(size_t n) {
  static_assert(std::is_trivial_v<T>, "elements that need construction need their own allocation");
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(qvTryAllocRecord(n * sizeof(T), true));
}

// For tests: asked before each request of GetMem and ReallocMem (kind QVALLOC_FATAL) and of the
// try allocations above (kind QVALLOC_TRY) on any build; a nonzero answer makes the request fail as
// an exhausted heap would. Null: none fails.
enum { QVALLOC_FATAL = 0, QVALLOC_TRY = 1 };
void qvSetAllocFailForTest(int (*fails)(size_t size, int kind));

// Registers a function to run at process exit, last registered first; returns 0, 1 on failure.
int qvAddExitFunction(void (*fn)());
// Runs the registered exit functions; the runtime calls it at process exit. Called again while
// they run (a fatal report inside one), it runs the ones left.
void qvCallExitFunctions();
// 1 while the exit functions run.
int qvExitFunctionsRunning();
