// IFF ILBM pictures as 8-bit palette images: size, palette, then a rectangle of pixels.
#pragma once
#include <cstddef>
#include <cstdint>

// The picture's width and height; false when the file is missing or its header is not
// "FORM"..."ILBM". A picture without "BMHD" is fatal.
bool iffGetSize(const char* name, uint16_t* width, uint16_t* height);
// Reads "CMAP" into palette (room for 256 words 0x00RRGGBB); 1, or 0 when the file is missing.
int iffGetPalette(const char* name, uint32_t* palette);
// Decodes the rectangle at (x, y) of width x height into dest, width bytes a row. Pixels of the
// rectangle outside the picture are 0. Every fault of the file is fatal.
void iffLoad(const char* name, int x, int y, int width, int height, uint8_t* dest);

// The same over a file image in memory (name is used in the fatal messages only).
bool iffParseSize(const uint8_t* data, size_t size, uint16_t* width, uint16_t* height);
int iffParsePalette(const uint8_t* data, size_t size, uint32_t* palette);
void iffDecode(const uint8_t* data, size_t size, const char* name, int x, int y, int width, int height, uint8_t* dest);
