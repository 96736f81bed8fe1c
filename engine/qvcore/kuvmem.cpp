// The engine allocator: 16-byte aligned blocks with the heap address and the size just below.
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

// Header of a block, in the 16 bytes below the pointer handed out: the heap block's address at
// -16 and the requested size at -4 (the 32-bit original kept them at -8 and -4).
static constexpr uintptr_t kHeader = 16;

static void* heapMalloc(size_t size) { return malloc(size); }
static void* (*g_heapAlloc)(size_t) = &heapMalloc;

static void* allocBlock(uint32_t size) {
  void* heap = g_heapAlloc(static_cast<size_t>(size) + kHeader + 16);
  if (!heap) {
    qvFatalAt("Fatal Error", QV_LOC);
    qvFatalPrintf("GetMem() could not allocate memory: need %u", size);
    // A report already in progress returned: the caller must never see a null block.
    qvFatalEnd();
  }
  uintptr_t p = (reinterpret_cast<uintptr_t>(heap) + kHeader + 15) & ~static_cast<uintptr_t>(15);
  char* block = reinterpret_cast<char*>(p);
  memcpy(block - 16, &heap, sizeof heap);
  memcpy(block - 4, &size, sizeof size);
  return block;
}

void* GetMem(uint32_t size) { return allocBlock(size); }

void qvSetHeapAllocForTest(void* (*alloc)(size_t size)) { g_heapAlloc = alloc ? alloc : &heapMalloc; }

uint32_t qvMemSize(const void* block) {
  uint32_t size = 0;
  if (block) memcpy(&size, static_cast<const char*>(block) - 4, sizeof size);
  return size;
}

void* ReallocMem(void* block, uint32_t size) {
  void* fresh = allocBlock(size);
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
