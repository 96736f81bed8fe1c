// The archive decompressor: QZ streams of literal runs and back-references with per-block code trees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvio/hfs.h"

// Supplies up to count bytes from the reader's position onward; returns how many it supplied.
using QZREADFN = int (*)(void* context, uint8_t* buffer, int count);

// Decodes one stream of size unpacked bytes into output, reading through the given reader; 1 or 0.
int qzUnpackFrom(void* output, uint32_t size, QZREADFN read, void* context);
// Decodes one member straight from a plain file positioned at the start of its stream; 1 or 0.
int qzUnpack(void* output, uint32_t size, HFSHANDLE file);
// Decodes one stream held in memory; 1 or 0.
int qzUnpackBuffer(void* output, uint32_t size, const void* input, size_t inputSize);
// The stream's checksum of unpacked data: two running 8-bit sums, the second in the high byte.
uint16_t qzChecksum(const uint8_t* data, size_t size);
