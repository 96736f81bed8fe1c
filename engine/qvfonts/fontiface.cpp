// The text command buffer: text calls queue words between the start and end of a viewport, and the
// end of the viewport plays them back on top of everything else drawn in it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"

namespace {

// Text calls are encoded as 32-bit words, an operation code and then its operands, in one shared
// buffer, which the flush decodes to drive the font objects. Font, pen and colour change while
// queuing, so widths and relative moves work before anything is drawn, and the flush sets the same
// fields again from the words. A font must be selected before text is printed or measured. Operand
// layouts are written in the queuing calls and read in the flush, so both sides must change
// together.
enum : uint32_t { CMD_CLIP = 0, CMD_FONT = 1, CMD_COLOUR = 2, CMD_MOVE = 3, CMD_TEXT = 4,
                  CMD_TABS = 7, CMD_SCALE = 8 };

// A word of the buffer holds 32 bits, so fonts travel as handles into this table (0 = none).
constexpr int MAX_FONTS = 256;

struct State {
  // One set of fields serves queuing and playback, so after a flush the font, pen and colour are
  // those the last played commands left.
  IFont* font = nullptr;
  int32_t penX = 0, penY = 0;
  uint32_t colour = 0;
  uint32_t words[QVFONT_BUFFER_WORDS] = {};
  // Only the first used words are valid; those beyond are leftovers from earlier text.
  int used = 0;
  int playing = 0;
  IFont* handles[MAX_FONTS] = {};
};
State g;

void put(uint32_t word) {
  if (g.used >= QVFONT_BUFFER_WORDS) QV_FATAL("Font buffer overflow");
  g.words[g.used++] = word;
}

uint32_t handleOf(IFont* font) {
  if (!font) return 0;
  int freeSlot = -1;
  // The search goes on past a free slot because a release can leave a hole before the font's own
  // slot. With slot 0 empty and the font in slot 2 the answer is 3, not a second entry at 1.
  for (int i = 0; i < MAX_FONTS; ++i) {
    if (g.handles[i] == font) return static_cast<uint32_t>(i + 1);
    if (!g.handles[i] && freeSlot < 0) freeSlot = i;
  }
  if (freeSlot < 0) QV_FATAL("Too many fonts");
  g.handles[freeSlot] = font;
  return static_cast<uint32_t>(freeSlot + 1);
}

IFont* fontOf(uint32_t handle) {
  if (handle == 0) return nullptr;
  if (handle > MAX_FONTS || !g.handles[handle - 1]) QV_FATAL("Failed");
  return g.handles[handle - 1];
}

IFont* current() {
  if (!g.font) QV_FATAL("No font selected");
  return g.font;
}

int32_t measure(IFont* font, const char* text) {
  FONTRECT r = {};
  if (font->GetTextRect(text, &r) != QVFONT_OK) QV_FATAL("Failed to get textrect");
  return r.right - r.left;
}

// The word holds a signed 16-bit value in its low half.
int32_t low16(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFFu)); }

QVFONTDRAWHOOK g_drawHook = nullptr;
FILE* g_textLog = nullptr;
int (*g_logFrame)() = nullptr;

// The harness's text log: the text with its line breaks and bars kept visible on one line.
void logText(const QVFONTDRAW* d) {
  if (!g_textLog) return;
  fprintf(g_textLog, "text %d %d %d %d %d clip %d %d %d %d |", g_logFrame ? g_logFrame() : 0, d->left, d->top,
          d->right, d->bottom, d->clipLeft, d->clipTop, d->clipRight, d->clipBottom);
  for (const char* c = d->text; *c; ++c) fputc(*c == '\n' || *c == '\r' ? ' ' : *c, g_textLog);
  fputs("|\n", g_textLog);
}

void reportDraw(IFont* font, int32_t x, int32_t top, int32_t lineHeight, const char* text) {
  // Without a listener the text is not measured a second time.
  if (!g_drawHook && !g_textLog) return;
  QVFONTDRAW d{};
  d.text = text;
  d.left = x;
  d.top = top;
  d.right = x + measure(font, text);
  d.bottom = top + lineHeight;
  if (const VIEWPORT* vp = qvvpGetCurrent()) {
    d.clipLeft = static_cast<int32_t>(vp->devX);
    d.clipTop = static_cast<int32_t>(vp->devY);
    d.clipRight = static_cast<int32_t>(vp->devX + vp->devWidth);
    d.clipBottom = static_cast<int32_t>(vp->devY + vp->devHeight);
  }
  if (g_drawHook) g_drawHook(&d);
  logText(&d);
}

}  // namespace

IFont* qvfontCreate(const LOGFONT* description) {
  IFont* font = nullptr;
  if (TTFontCreate(&font, description) != QVFONT_OK || !font)
    QV_FATAL("Failed to create font %s", description ? description->faceName : "");
  return font;
}

void qvfontRelease(IFont* font) {
  if (!font) return;
  // A count above zero means others still share the font, so its handle has to stay valid.
  if (font->Release() != 0) return;
  // The object is gone: no handle or current font may point at it any more.
  for (IFont*& h : g.handles)
    if (h == font) h = nullptr;
  if (g.font == font) g.font = nullptr;
}

void qvfontSetFont(IFont* font) {
  g.font = font;
  put(CMD_FONT);
  put(handleOf(font));
}

IFont* qvfontGetFont() { return g.font; }

void qvfontSetColour(uint32_t argb) {
  put(CMD_COLOUR);
  put(argb);
  g.colour = argb;
}

void qvfontMoveTo(int32_t x, int32_t y) {
  // The pen keeps the full values here, but playback reads the low 16 bits of each, so positions
  // must lie in -32768 to 32767: 40000 would be drawn at -25536.
  g.penX = x;
  g.penY = y;
  put(CMD_MOVE);
  put(static_cast<uint32_t>(x));
  put(static_cast<uint32_t>(y));
}

void qvfontMoveBy(int32_t dx, int32_t dy) { qvfontMoveTo(g.penX + dx, g.penY + dy); }

void qvfontGetPos(int32_t* x, int32_t* y) {
  if (x) *x = g.penX;
  if (y) *y = g.penY;
}

int qvfontPrint(const char* text) {
  if (!text) text = "";
  const size_t len = strlen(text);
  // The count word counts itself and the words of the string with its zero byte.
  const size_t n = (len + 1 + 3) / 4 + 1;
  // The whole command, n words and the operation code, is checked before anything is written,
  // because the string is copied past put and its own check.
  if (static_cast<size_t>(g.used) + 1 + n > static_cast<size_t>(QVFONT_BUFFER_WORDS))
    QV_FATAL("Font buffer overflow");
  put(CMD_TEXT);
  put(static_cast<uint32_t>(n));
  const size_t bytes = (n - 1) * 4;
  uint8_t* dst = reinterpret_cast<uint8_t*>(&g.words[g.used]);
  // Clearing first supplies the terminator and zeroes the padding, which makes the last byte zero
  // as the flush demands.
  memset(dst, 0, bytes);
  memcpy(dst, text, len);
  g.used += static_cast<int>(n - 1);
  // The advance is cut to 16 bits exactly as in playback, so that both pens agree.
  g.penX += low16(static_cast<uint32_t>(measure(current(), text)));
  return 0;
}

int qvfontPrintf(const char* format, ...) {
  char text[640];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return qvfontPrint(text);
}

int32_t qvfontGetTextWidth(const char* text) { return measure(current(), text ? text : ""); }

void qvfontGetLineHeight(int32_t* out) {
  if (current()->GetLineHeight(out) != QVFONT_OK) QV_FATAL("Failed to get lineheight");
}
void qvfontGetBaseline(int32_t* out) {
  if (current()->GetBaseline(out) != QVFONT_OK) QV_FATAL("Failed to get baseline");
}
void qvfontGetAscent(int32_t* out) {
  if (current()->GetAscent(out) != QVFONT_OK) QV_FATAL("Failed to get baseline");
}

void qvfontSetTabStops(const uint32_t* positions, uint32_t count) {
  if (count > 0 && !positions) count = 0;
  // The sum is made in 64 bits so that a huge count cannot wrap round and pass.
  if (static_cast<uint64_t>(g.used) + 2 + count > QVFONT_BUFFER_WORDS) QV_FATAL("Font buffer overflow");
  put(CMD_TABS);
  put(count);
  for (uint32_t i = 0; i < count; ++i) put(positions[i]);
}

// The scale reaches the font at playback, so widths measured while queuing still use the scale the
// font has at that moment. The float travels as its bit pattern, without rounding.
void qvfontSetScale(float scale) {
  uint32_t bits;
  memcpy(&bits, &scale, sizeof bits);
  put(CMD_SCALE);
  put(bits);
}

void qvfontQueueClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Playback itself sets clip rectangles on the viewport; a call coming back through the hook must
  // not append words behind those being read.
  if (g.playing) return;
  put(CMD_CLIP);
  put(static_cast<uint32_t>(left));
  put(static_cast<uint32_t>(top));
  put(static_cast<uint32_t>(right));
  put(static_cast<uint32_t>(bottom));
}

// Font, pen and colour keep the values the discarded calls gave them.
void qvfontDiscardText() { g.used = 0; }

void qvfontFlushText() {
  if (g.used == 0) return;
  // The end is fixed here: anything queued during playback, by a draw hook for instance, lies
  // beyond it and is dropped when used returns to 0.
  const int end = g.used;
  g.playing = 1;
  int at = 0;
  // Every operand read stays inside what was queued.
  auto next = [&]() -> uint32_t {
    if (at >= end) QV_FATAL("Failed");
    return g.words[at++];
  };
  while (at < end) {
    const uint32_t op = next();
    switch (op) {
      case CMD_CLIP: {
        QVRECT r;
        r.left = static_cast<int32_t>(next());
        r.top = static_cast<int32_t>(next());
        r.right = static_cast<int32_t>(next());
        r.bottom = static_cast<int32_t>(next());
        if (VIEWPORT* vp = qvvpGetCurrent()) qvvpSetClipRect(vp, &r);
        break;
      }
      case CMD_FONT: g.font = fontOf(next()); break;
      case CMD_COLOUR: g.colour = next(); break;
      case CMD_MOVE:
        g.penX = low16(next());
        g.penY = low16(next());
        break;
      case CMD_TEXT: {
        const uint32_t n = next();
        if (n < 1 || n - 1 > static_cast<uint32_t>(end - at)) QV_FATAL("Failed");
        const char* text = reinterpret_cast<const char*>(&g.words[at]);
        at += static_cast<int>(n - 1);
        // The last word ends with a zero byte when the string was queued here.
        if (n < 2 || reinterpret_cast<const uint8_t*>(&g.words[at])[-1] != 0) QV_FATAL("Failed");
        IFont* font = current();
        // Equal descriptions share one font object, so the colour is handed over before each draw.
        font->SetColour(g.colour);
        int32_t lineHeight = 0;
        font->GetLineHeight(&lineHeight);
        // The pen's y is the bottom of the line while DrawText takes the top: pen 100 with line
        // height 16 draws from 84.
        font->DrawText(g.penX, g.penY - lineHeight, text);
        reportDraw(font, g.penX, g.penY - lineHeight, lineHeight, text);
        g.penX += low16(static_cast<uint32_t>(measure(font, text)));
        break;
      }
      case CMD_TABS: {
        const uint32_t n = next();
        if (n > static_cast<uint32_t>(end - at)) QV_FATAL("Failed");
        // The font gets a pointer into the buffer and must copy the positions, as TTFont does; a
        // count of 0 clears its stops.
        current()->SetTabStops(n ? &g.words[at] : nullptr, n);
        at += static_cast<int>(n);
        break;
      }
      case CMD_SCALE: {
        const uint32_t bits = next();
        float scale;
        memcpy(&scale, &bits, sizeof scale);
        current()->SetScale(scale);
        break;
      }
      default: QV_FATAL("Failed");
    }
  }
  g.used = 0;
  g.playing = 0;
}

void qvfontSetDrawHook(QVFONTDRAWHOOK hook) { g_drawHook = hook; }

int qvfontOpenTextLog(int (*frameCounter)()) {
  // A log already open keeps its first frame counter.
  if (g_textLog) return 1;
  const char* path = getenv("TORVANE_TEXT_LOG");
  if (!path || !*path) return 0;
  g_textLog = fopen(path, "w");
  if (!g_textLog) {
    fprintf(stderr, "TORVANE_TEXT_LOG='%s' ignored: it cannot be written\n", path);
    return 0;
  }
  // Line buffering passes each finished line on at once, so little is lost if the program stops
  // abruptly.
  setvbuf(g_textLog, nullptr, _IOLBF, 0);
  g_logFrame = frameCounter;
  return 1;
}

const uint32_t* qvfontBufferWords(int* count) {
  if (count) *count = g.used;
  return g.words;
}

// The draw hook and the text log stay in place.
void qvfontResetForTest() {
  g.font = nullptr;
  g.penX = g.penY = 0;
  g.colour = 0;
  g.used = 0;
  g.playing = 0;
  for (IFont*& h : g.handles) h = nullptr;
}

namespace {
// The viewports and the debug overlay reach the buffer through their hooks from the program's start
// on, so that a clip rectangle set before the first text of a frame is queued all the same.
struct InstallAtStart {
  // This runs during static initialisation, so the hook table must be usable before main.
  InstallAtStart() {
    QVVPTEXTHOOKS* h = qvvpTextHooks();
    h->queueClipRect = &qvfontQueueClipRect;
    h->discardText = &qvfontDiscardText;
    h->flushText = &qvfontFlushText;
    // The table carries fonts as void*, so callers must pass a pointer that was an IFont* before.
    h->setFont = [](void* font) { qvfontSetFont(static_cast<IFont*>(font)); };
    h->setColour = &qvfontSetColour;
    h->getLineHeight = &qvfontGetLineHeight;
    h->moveTo = &qvfontMoveTo;
    h->getPos = &qvfontGetPos;
    h->print = &qvfontPrint;
  }
};
InstallAtStart g_install;
}  // namespace
