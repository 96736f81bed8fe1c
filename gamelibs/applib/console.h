// On-screen text consoles: a background rectangle and a few rows of text that scroll up as lines
// arrive and fade one line a second after a message.
#pragma once
#include <cstdint>

class IFont;
struct MATREC;
struct VERTEXBUFFER;

struct stc {
  stc* prev;  // the console list
  stc* next;
  int32_t x, y, width, height;  // display pixels
  IFont* font;
  int32_t columns;  // characters per row, the terminating zero included
  int32_t rows;
  int32_t rowHeight;
  MATREC* material;  // referenced
  VERTEXBUFFER* quad;
  char* text;  // rows × columns bytes
  int32_t firstRow, writeRow, lineCount;
  float timer, lineTime, messageTime;
};

void netconInit();
void netconShutdown();
// Corners in unit screen coordinates (0 to 1). Null without a font, for an empty rectangle, a
// rectangle narrower than two characters or lower than one row, or a material or buffer that
// cannot be made.
stc* stcCreate(float x0, float y0, float x1, float y1, IFont* font, const char* materialName);
// A console of the given size with no background, in the list like any other (tests, headless).
stc* stcCreateText(int32_t columns, int32_t rows, IFont* font);
void stcClear(stc* console);
void stcDestroy(stc* console);
void netconPrintf(stc* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void netconUpdate(float seconds);
void netconDraw(stc* console);
// Row i of the live rows, oldest first (tests).
const char* stcRow(const stc* console, int32_t i);
