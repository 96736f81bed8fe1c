// Text consoles: a ring of rows per console, all consoles in one list.
#include "gamelibs/applib/console.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvmats/qvmat.h"
#include "gamelibs/applib/prim.h"
#include "platform/gfx/plgfx.h"

namespace {

// Keeps short messages in per-console rings of fixed-width rows and draws them over a background
// quad. Printing writes at writeRow and restarts the console's timer, updating drops the oldest
// rows as that timer runs out, and drawing walks the live rows from firstRow. Throughout, writeRow
// equals (firstRow + lineCount) % rows. netconInit has to run before printing, drawing or
// destroying, which return early while g_initialised is 0.
void* g_list = nullptr;
int g_initialised = 0;
const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

struct QuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
};

char* row(stc* c, int32_t r) { return c->text + static_cast<size_t>(r) * static_cast<size_t>(c->columns); }

// Called after the row at writeRow has been filled. In a full ring writeRow equals firstRow, so
// that row replaced the oldest and firstRow moves on: with 3 rows, a fourth one-row message goes
// into slot 0 and leaves firstRow 1, writeRow 1 and lineCount 3.
void advance(stc* c) {
  if (c->lineCount == c->rows) c->firstRow = (c->firstRow + 1) % c->rows;
  else ++c->lineCount;
  c->writeRow = (c->writeRow + 1) % c->rows;
}

stc* makeRecord(int32_t columns, int32_t rows, IFont* font) {
  QV_ALLOC_TEXT("stcCreate(): Failed to allocate memory");
  auto* c = static_cast<stc*>(GetMem(sizeof(stc)));
  memset(c, 0, sizeof *c);
  c->font = font;
  c->columns = columns;
  c->rows = rows;
  c->lineTime = 1.0f;
  c->messageTime = 3.0f;
  c->text = static_cast<char*>(GetMem(static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns)));
  stcClear(c);
  lnkAddHead(&g_list, c);
  return c;
}

// The ring of rows needs one row at least, and a row a character after a continuation's two blanks
// and its zero: with fewer columns a long message would never be written to its end.
bool holdsARow(int32_t columns, int32_t rows) { return columns > 3 && rows >= 1; }

}  // namespace

void netconInit() {
  if (g_initialised) netconShutdown();
  g_list = nullptr;
  g_initialised = 1;
}

void netconShutdown() {
  while (g_list) stcDestroy(static_cast<stc*>(g_list));
  // Cleared only after the loop, because stcDestroy returns at once when it is 0 and the list
  // would never empty.
  g_initialised = 0;
}

stc* stcCreateText(int32_t columns, int32_t rows, IFont* font) {
  if (!holdsARow(columns, rows)) return nullptr;
  return makeRecord(columns, rows, font);
}

stc* stcCreate(float x0, float y0, float x1, float y1, IFont* font, const char* materialName) {
  // Each corner is clamped on its outer side alone. A rectangle wholly off the screen then fails
  // the test below, as x0 = 1.2 does against x1 = 1.
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > 1 ? 1 : x1;
  y1 = y1 > 1 ? 1 : y1;
  if (!font || x0 >= x1 || y0 >= y1) return nullptr;
  const auto sw = static_cast<float>(qvScreenWidth), sh = static_cast<float>(qvScreenHeight);
  const int32_t x = static_cast<int32_t>(std::lround(x0 * sw)), y = static_cast<int32_t>(std::lround(y0 * sh));
  const int32_t w = static_cast<int32_t>(std::lround((x1 - x0) * sw));
  const int32_t h = static_cast<int32_t>(std::lround((y1 - y0) * sh));
  // The measuring calls below take no font argument, so this console's font has to be selected
  // first.
  qvfontSetFont(font);
  int32_t lineHeight = 0;
  qvfontGetLineHeight(&lineHeight);
  const int32_t rowHeight = lineHeight + 1;
  const int32_t charWidth = qvfontGetTextWidth("A");
  if (charWidth <= 0 || rowHeight <= 0) return nullptr;
  // The extra column holds the terminating zero: 512 pixels at 8 per character give 65 columns, 64
  // of them for text.
  const int32_t columns = w / charWidth + 1, rows = h / rowHeight;
  if (!holdsARow(columns, rows)) return nullptr;
  MATREC* material = nullptr;
  if (!qvmatLoad(materialName ? materialName : "", 0, &material) || !material) {
    QV_TRACE(2, "stcCreate(): Failed to load material '%s'", materialName ? materialName : "");
    return nullptr;
  }
  VERTEXBUFFER* vb = nullptr;
  if (!qvvbCreate(PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE, 4, 0, &vb, nullptr, 0)) {
    QV_TRACE(2, "stcCreate(): Failed to create vertex buffer");
    // The material is already held here, so this exit has to give it back.
    qvmatRelease(material);
    return nullptr;
  }
  float a = 1, r = 1, gr = 1, b = 1;
  qvmatGetAlpha(material, &a);
  qvmatGetColour(material, &r, &gr, &b);
  // Maps 0 to 1 onto 0 to 255, so half-transparent white packs to 0x80FFFFFF.
  auto byte = [](float f) { return static_cast<uint32_t>(std::lround(f * 255.0f)) & 0xFFu; };
  const uint32_t colour = byte(a) << 24 | byte(r) << 16 | byte(gr) << 8 | byte(b);
  void* data = nullptr;
  if (qvvbInsert(vb, &data, 0, 0, 4) && data) {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    const QuadVertex q[4] = {{fx, fy, 0, 1, colour}, {fx + fw, fy, 0, 1, colour},
                             {fx + fw, fy + fh, 0, 1, colour}, {fx, fy + fh, 0, 1, colour}};
    memcpy(data, q, sizeof q);
    qvvbCommit(vb);
  }
  stc* c = makeRecord(columns, rows, font);
  c->x = x;
  c->y = y;
  c->width = w;
  c->height = h;
  c->rowHeight = rowHeight;
  c->material = material;
  c->quad = vb;
  return c;
}

void stcClear(stc* c) {
  if (!c) return;
  memset(c->text, 0, static_cast<size_t>(c->rows) * static_cast<size_t>(c->columns));
  c->firstRow = c->writeRow = c->lineCount = 0;
}

void stcDestroy(stc* c) {
  if (!g_initialised || !c) return;
  lnkRemove(&g_list, c);
  if (c->material) qvmatRelease(c->material);
  if (c->quad) qvvbRelease(&c->quad);
  FreeMem(c->text);
  FreeMem(c);
}

void netconPrintf(stc* c, const char* format, ...) {
  if (!g_initialised) {
    QV_TRACE(2, "netconPrintf() : netcon is not initialised");
    return;
  }
  if (!c) return;
  char message[256];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  // Empty messages, formatting errors and texts of 256 characters or more are dropped whole, not
  // cut short.
  if (n <= 0 || n >= static_cast<int>(sizeof message)) return;
  const size_t len = static_cast<size_t>(n);
  const size_t first = static_cast<size_t>(c->columns - 1);
  snprintf(row(c, c->writeRow), static_cast<size_t>(c->columns), "%.*s", static_cast<int>(first), message);
  advance(c);
  // Two blanks and the zero take three columns. With 10 columns a 20-character message splits into
  // 9, 7 and 4 characters over three rows.
  const size_t more = static_cast<size_t>(c->columns - 3);
  for (size_t at = first; at < len; at += more) {
    snprintf(row(c, c->writeRow), static_cast<size_t>(c->columns), "  %.*s", static_cast<int>(more), message + at);
    advance(c);
  }
  c->timer = c->messageTime;
}

void netconUpdate(float seconds) {
  for (auto* c = static_cast<stc*>(g_list); c; c = c->next) {
    if (c->lineCount == 0) continue;
    c->timer -= seconds;
    // At most one row goes per call, and the timer restarts at lineTime without carrying the
    // overshoot over.
    if (c->timer < 0) {
      --c->lineCount;
      c->firstRow = (c->firstRow + 1) % c->rows;
      c->timer = c->lineTime;
    }
  }
}

void netconDraw(stc* c) {
  if (!g_initialised) {
    QV_TRACE(2, "netconPrintf() : netcon is not initialised");
    return;
  }
  if (!c || c->lineCount == 0) return;
  d3dEnableAlphaSort(0);
  if (c->material && c->quad) {
    qvmatSelect(c->material, nullptr);
    d3dDrawIndexedVB(c->quad, 0, 4, kQuad, 6, nullptr);
  }
  qvfontSetColour(0x00FFFFFFu);
  qvfontSetFont(c->font);
  int32_t y = c->y;
  for (int32_t i = 0; i < c->lineCount; ++i) {
    const char* text = row(c, (c->firstRow + i) % c->rows);
    // A row starting with a zero byte takes no height, so the rows after it move up.
    if (!text[0]) continue;
    y += c->rowHeight;
    qvfontMoveTo(c->x, y);
    qvfontPrint(text);
  }
  d3dEnableAlphaSort(1);
}

// The pointer goes straight into the ring, so its text changes once later printing reuses the
// slot.
const char* stcRow(const stc* c, int32_t i) {
  if (!c || i < 0 || i >= c->lineCount) return nullptr;
  return c->text + static_cast<size_t>((c->firstRow + i) % c->rows) * static_cast<size_t>(c->columns);
}
