// The engine allocator: 16-byte aligned blocks with the heap address and the size just below; the
// fatal report of a failed allocation, the engine's or the C++ runtime's.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

namespace {
thread_local const QvAllocText* t_allocText = nullptr;
// Set while qvTryAllocRecord asks the heap: a refusal there is the caller's to report.
thread_local int t_trying = 0;
// Read by every thread that allocates, set by a test's thread.
std::atomic<int (*)(size_t, int)> g_failsForTest{nullptr};

bool refusedForTest(size_t size, int kind) {
  int (*fails)(size_t, int) = g_failsForTest.load(std::memory_order_relaxed);
  return fails && fails(size, kind);
}

// A failed allocation: the report of the innermost text scope, else the allocator's own.
[[noreturn]] void reportFailure(const char* location, const char* format, uint32_t size) {
  if (const QvAllocText* t = t_allocText) {
    qvFatalAt("Fatal Error", t->location());
    qvFatalPrintf("%s", t->text());
  } else {
    qvFatalAt("Fatal Error", location);
    qvFatalPrintf(format, size);
  }
  // A report already in progress returned: the caller must never see a null block.
  qvFatalEnd();
}

// The C++ runtime's allocations fail into the same report as GetMem's, not into an exception that
// nothing catches (or a null that nothing checks).
void onNewFailure() {
  if (t_trying) throw std::bad_alloc();
  reportFailure(QV_LOC, "Out of memory", 0);
}

struct InstallNewHandler {
  InstallNewHandler() { std::set_new_handler(&onNewFailure); }
} g_installNewHandler;
}  // namespace

QvAllocText::QvAllocText(const char* location, const char* format, ...) : location_(location), outer_(t_allocText) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(text_, sizeof text_, format, ap);
  va_end(ap);
  t_allocText = this;
}

QvAllocText::~QvAllocText() { t_allocText = outer_; }

void* qvTryAllocRecord(size_t size, bool array) {
  if (refusedForTest(size, QVALLOC_TRY)) return nullptr;
  ++t_trying;
  void* memory = array ? ::operator new[](size, std::nothrow) : ::operator new(size, std::nothrow);
  --t_trying;
  return memory;
}

void qvSetAllocFailForTest(int (*fails)(size_t size, int kind)) { g_failsForTest.store(fails, std::memory_order_relaxed); }

// Header of a block, in the 16 bytes below the pointer handed out: the heap block's address at
// -16 and the requested size at -4 (the 32-bit original kept them at -8 and -4).
static constexpr uintptr_t kHeader = 16;

static void* heapMalloc(size_t size) { return malloc(size); }
static void* (*g_heapAlloc)(size_t) = &heapMalloc;

static void* allocBlock(uint32_t size, int kind) {
  void* heap = refusedForTest(size, kind) ? nullptr : g_heapAlloc(static_cast<size_t>(size) + kHeader + 16);
  if (!heap) {
    if (kind == QVALLOC_TRY) return nullptr;
    reportFailure(QV_LOC, "GetMem() could not allocate memory: need %u", size);
  }
  uintptr_t p = (reinterpret_cast<uintptr_t>(heap) + kHeader + 15) & ~static_cast<uintptr_t>(15);
  char* block = reinterpret_cast<char*>(p);
  memcpy(block - 16, &heap, sizeof heap);
  memcpy(block - 4, &size, sizeof size);
  return block;
}

void* GetMem(uint32_t size) { return allocBlock(size, QVALLOC_FATAL); }

void* qvTryGetMem(uint32_t size) { return allocBlock(size, QVALLOC_TRY); }

void qvSetHeapAllocForTest(void* (*alloc)(size_t size)) { g_heapAlloc = alloc ? alloc : &heapMalloc; }

uint32_t qvMemSize(const void* block) {
  uint32_t size = 0;
  if (block) memcpy(&size, static_cast<const char*>(block) - 4, sizeof size);
  return size;
}

void* ReallocMem(void* block, uint32_t size) {
  void* fresh = allocBlock(size, QVALLOC_FATAL);
  if (block) {
    uint32_t old = qvMemSize(block);
    memcpy(fresh, block, old < size ? old : size);
    FreeMem(block);
  }
  return fresh;
}

void FreeMem(void* block) {
  if (!block) {
    QV_TRACE(1, "Trying to Freeing a Null Pointer");
    return;
  }
  void* heap = nullptr;
  memcpy(&heap, static_cast<char*>(block) - 16, sizeof heap);
  if (heap) free(heap);
}
