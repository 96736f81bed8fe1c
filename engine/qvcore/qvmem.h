// Memory blocks of the one engine allocator (16-byte aligned, failure fatal) and exit functions.
#pragma once
#include <cstddef>
#include <cstdint>

// A new block of size bytes, aligned to 16; never null (an exhausted heap is fatal).
void* GetMem(uint32_t size);
// A new block of size bytes holding the first min(old size, size) bytes of block; frees block.
void* ReallocMem(void* block, uint32_t size);
// Gives a block back; a null pointer is only traced.
void FreeMem(void* block);
// Replaces the heap request under GetMem and ReallocMem, so that tests can make it fail on any
// build; its blocks go back through free(). Null restores malloc.
void qvSetHeapAllocForTest(void* (*alloc)(size_t size));
// The size recorded for a block of GetMem or ReallocMem.
uint32_t qvMemSize(const void* block);

// Registers a function to run at process exit, last registered first; returns 0, 1 on failure.
int qvAddExitFunction(void (*fn)());
// Runs the registered exit functions; the runtime calls it at process exit. Called again while
// they run (a fatal report inside one), it runs the ones left.
void qvCallExitFunctions();
// 1 while the exit functions run.
int qvExitFunctionsRunning();
