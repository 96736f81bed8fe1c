// Fonts and text: the font description, the font object's interface and the queued text calls.
#pragma once
#include <cstdint>

// Result codes of the font objects.
constexpr int32_t QVFONT_OK = 0;
constexpr int32_t QVFONT_FAIL = static_cast<int32_t>(0x80004005u);

// A font description in the usual GDI layout; height below 0 is the em size in pixels.
struct LOGFONT {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet;
  uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
};

// A rectangle of a measured string: left and top 0, right the width, bottom the cell height.
struct FONTRECT {
  int32_t left, top, right, bottom;
};

// The font object's operations, in the order the text code relies on. Each returns QVFONT_OK
// unless stated.
class IFont {
 public:
  virtual uint32_t Release() = 0;  // the remaining reference count
  virtual int32_t SetLogFont(const LOGFONT* description) = 0;
  virtual int32_t GetLogFont(LOGFONT* out) = 0;
  virtual int32_t SetScale(float scale) = 0;
  virtual int32_t GetScale(float* out) = 0;
  virtual int32_t SetColour(uint32_t argb) = 0;
  virtual int32_t GetColour(uint32_t* out) = 0;
  virtual int32_t SetSpacing(int32_t spacing) = 0;
  virtual int32_t GetSpacing(int32_t* out) = 0;
  virtual int32_t GetLineHeight(int32_t* out) = 0;
  virtual int32_t GetBaseline(int32_t* out) = 0;
  virtual int32_t GetAscent(int32_t* out) = 0;
  // x and y in screen pixels, y the top of the text.
  virtual int32_t DrawText(int32_t x, int32_t y, const char* text) = 0;
  virtual int32_t ChooseFont(void* owner) = 0;
  virtual int32_t GetTextRect(const char* text, FONTRECT* out) = 0;
  virtual int32_t SetTabStops(const uint32_t* positions, uint32_t count) = 0;
  virtual int32_t SetVerticalOffset(int32_t offset) = 0;

 protected:
  ~IFont() = default;
};

// The text command buffer's size in 32-bit words.
constexpr int QVFONT_BUFFER_WORDS = 16384;

// Builds the shared index list for drawing text quads.
void qvfontInitQuadIndices();
// The shared list: 200 quads of six 16-bit indices.
const uint16_t* qvfontQuadIndices();

// Creates or shares a font; fatal when it cannot be made.
IFont* qvfontCreate(const LOGFONT* description);
void qvfontRelease(IFont* font);

// Queued text calls: each appends to the text command buffer played back at the viewport's end.
void qvfontSetFont(IFont* font);
// The font the text calls use now (null when none), so that a caller can put it back.
IFont* qvfontGetFont();
void qvfontSetColour(uint32_t argb);
void qvfontMoveTo(int32_t x, int32_t y);
void qvfontMoveBy(int32_t dx, int32_t dy);
void qvfontGetPos(int32_t* x, int32_t* y);
int qvfontPrint(const char* text);
// Formats into 640 bytes; longer output is cut at 639 characters.
int qvfontPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t qvfontGetTextWidth(const char* text);
void qvfontGetLineHeight(int32_t* out);
void qvfontGetBaseline(int32_t* out);
void qvfontGetAscent(int32_t* out);
void qvfontSetTabStops(const uint32_t* positions, uint32_t count);
void qvfontSetScale(float scale);
// Queues a clip rectangle unless the buffer is being played back.
void qvfontQueueClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Empties the buffer without drawing.
void qvfontDiscardText();
// Plays the buffer back into the current viewport and empties it.
void qvfontFlushText();

// A text as it is played back: its cell box and the device viewport's area it is drawn into (the
// clip in force), both in render-target pixels.
struct QVFONTDRAW {
  const char* text;
  int32_t left, top, right, bottom;
  int32_t clipLeft, clipTop, clipRight, clipBottom;
};
// Called for every text played back (null: none), for tests and the text log of the harness.
using QVFONTDRAWHOOK = void (*)(const QVFONTDRAW* draw);
void qvfontSetDrawHook(QVFONTDRAWHOOK hook);
// TORVANE_TEXT_LOG=FILE (harness): once set up, every text played back is written to FILE as one
// line "text FRAME LEFT TOP RIGHT BOTTOM clip LEFT TOP RIGHT BOTTOM |TEXT|", the frame counted
// by the caller's counter. Returns 1 when the log is open.
int qvfontOpenTextLog(int (*frameCounter)());

// The buffer as it stands (tests and the console).
const uint32_t* qvfontBufferWords(int* count);
// Forgets the buffer, pen, colour, current font and font handles (tests).
void qvfontResetForTest();

// The font object factory: 0 with *out set, or QVFONT_FAIL.
int32_t TTFontCreate(IFont** out, const LOGFONT* description);
