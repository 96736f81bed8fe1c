// Small file writers the generators share: uncompressed bitmaps and flat-coloured materials.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A bitmap of width by height at 24 or 32 bits, rows bottom up, each padded to four bytes: the
// 54-byte header filled in and the pixels zero, for the caller to fill from sdBmpRow.
std::vector<uint8_t> sdBmpBlank(int width, int height, int bits);
// The first byte of the stored row (0 is the bottom row).
uint8_t* sdBmpRow(std::vector<uint8_t>& bmp, int row);

// Writes a material of one colour (diffuse, ambient and emissive alike, opaque) with the given
// type flags, as the GUI and menu screens draw them. Returns 0 on success.
int sdWriteFlatMaterial(const std::string& path, uint32_t type, const float colour[3]);

// A material as the effect and sky generators describe it: lit unless its type says otherwise
// (then its colour is also its emissive colour), with one texture stage when a texture is named.
struct SDMATERIAL {
  const char* path;  // below the output folder
  uint32_t type, priority;
  float diffuse[3];
  float opacity;
  uint32_t stageFlags;  // of the texture stage
  const char* texture;  // null: no stage
};
// Writes it below outDir. Returns 0 on success.
int sdWriteMaterial(const std::string& outDir, const SDMATERIAL& m);
