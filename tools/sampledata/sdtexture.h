// The sample set's texture writer, shared by the generators that make pictures of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Every sample texture is this many pixels a side, with its whole mip chain in the DDS file.
constexpr int kSdTextureSide = 64;

// Writes "<base>.bmp" and a DXT "<base>.dds" of one picture: side squared A8R8G8B8 words, top
// row first; side a power of two, 4 or more. alpha: 0 opaque (24-bit bitmap, DXT1), 1 blended (32-bit, DXT3), 2 alpha
// test (32-bit, DXT1), 3 alpha test whose clear pixels keep their colour (32-bit, DXT3: DXT1's clear
// pixels are black, which filtering blends into the rim of what stands on them). The smaller
// levels of an alpha-tested picture weigh each pixel's colour by its alpha. Returns 0 on success.
int sdWriteTexture(const std::string& base, const std::vector<uint32_t>& px, int alpha, int side = kSdTextureSide);
