// The sample set's texture writer, shared by the generators that make pictures of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Every sample texture is this many pixels a side, with its whole mip chain in the DDS file.
constexpr int kSdTextureSide = 64;

// Writes "<base>.bmp" and a DXT "<base>.dds" of one picture: side squared A8R8G8B8 words, top
// row first; side a power of two, 4 or more. alpha: 0 opaque (24-bit bitmap, DXT1), 1 blended (32-bit, DXT3), 2 alpha
// test (32-bit, DXT1). Returns 0 on success.
int sdWriteTexture(const std::string& base, const std::vector<uint32_t>& px, int alpha, int side = kSdTextureSide);
