// Scalable font faces: FreeType rasterising, fontconfig choosing a face for a name, and the
// Windows-1251 to Unicode map of the game's text.
#pragma once
#include <cstddef>
#include <cstdint>

struct PLFONT;

// The Unicode code point of a Windows-1251 byte; 0 for the one unassigned byte (0x98).
uint32_t plfontCp1251ToUnicode(uint8_t byte);

// A face from font file bytes (copied), or from the system face fontconfig matches to the name when
// data is null. height is a Windows font height in pixels: a positive one is the cell height
// (ascent + descent), a negative one the character (em) height; 0 makes no face. Weight 700 and
// more emboldens a face that has no bold of its own, italic slants one that has no italic. Null
// when no face can be made.
PLFONT* plfontOpen(const void* data, size_t size, const char* faceName, int height, int weight, int italic);
void plfontClose(PLFONT* font);

// Whole-pixel metrics of the face at its size. The underline's top lies underlineTop rows below
// the baseline, the strike-out's top strikeTop rows above it; both are at least a row thick.
struct PLFONTMETRICS {
  int32_t ascent, descent, height;  // height = ascent + descent
  int32_t underlineTop, underlineThickness;
  int32_t strikeTop, strikeThickness;
};
void plfontGetMetrics(const PLFONT* font, PLFONTMETRICS* out);

// A glyph's widths in the A, B, C manner: a the left bearing, b the ink width, c what remains of
// the advance (negative for an overhang).
struct PLGLYPH {
  int32_t a, b, c;
  int32_t top;     // ink top above the baseline
  int32_t width, height, pitch;
  const uint8_t* grey;  // width × height grey levels, valid until the next call on the font
};
// 1 when the face has a glyph for the code point (rendered into out), else 0.
int plfontRenderGlyph(PLFONT* font, uint32_t codePoint, PLGLYPH* out);
// The kerning between two code points in whole pixels (0 when the face has no pair).
int32_t plfontKerning(PLFONT* font, uint32_t left, uint32_t right);
// The file fontconfig matched, or "" for a face made from bytes.
const char* plfontFileName(const PLFONT* font);
