// DDS files of the five DXT formats: the 128-byte head, then every mip level largest first.
#pragma once
#include <cstddef>
#include <cstdint>

enum { TEXDDS_MAXLEVELS = 16 };

// The DXT formats, by number: 1 to 5.
enum { TEXDDS_DXT1 = 1, TEXDDS_DXT2, TEXDDS_DXT3, TEXDDS_DXT4, TEXDDS_DXT5 };

struct TEXDDSINFO {
  uint32_t width, height;
  uint32_t format;       // TEXDDS_DXT1..TEXDDS_DXT5
  uint32_t fileLevels;   // levels the head names (1 when it names none)
  uint32_t levels;       // levels used: the file's less the 2 by 2 and 1 by 1 ones, or 1 alone
                         // when the file has fewer than 3
  size_t offset[TEXDDS_MAXLEVELS];  // of each used level, from the start of the file
  size_t size[TEXDDS_MAXLEVELS];
};

// The bytes of one level of a w x h image: 4 x 4 blocks of 8 (DXT1) or 16 bytes.
size_t texddsLevelSize(uint32_t format, uint32_t width, uint32_t height);

// Checks a whole DDS file: signature, head, format, dimensions and that every used level, its
// size computed from format and dimensions, lies inside the file. 1 with *out, or 0.
int texddsParse(const uint8_t* data, size_t size, TEXDDSINFO* out);

// Writes a level of w x h with its rows in reverse order (the last row first), block by block and
// without loss. 1 on success; 0 when the rows cannot be reversed by whole blocks (a height above 4
// that is not a multiple of 4).
int texddsFlipLevel(uint32_t format, uint32_t width, uint32_t height, const uint8_t* src, uint8_t* dst);
