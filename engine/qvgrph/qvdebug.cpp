// The debug overlay: pages of text over the whole screen, drawn by the callbacks that modules
// register, in a viewport and scene of its own.
#include "engine/qvgrph/qvdebug.h"

#include <cstdarg>
#include <cstdio>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"

namespace {
constexpr int kMaxPages = 10;

struct DebugOverlay {
  QVDEBUGCALLBACK callbacks[kMaxPages] = {};
  uintptr_t arguments[kMaxPages] = {};
  int count = 0;
  uint32_t colour = 0xFFFFFFFF;
  void* font = nullptr;
  int page = 0;
  int enabled = 0;
  SCENE* scene = nullptr;
  VIEWPORT* viewport = nullptr;
  int lineHeight = 0;  // while a page draws, else 0
};
DebugOverlay g_debug;
}  // namespace

void qvDebugSetColour(uint32_t colour) { g_debug.colour = colour; }
void qvDebugSetFont(void* font) { g_debug.font = font; }

int qvDebugAddCallback(QVDEBUGCALLBACK callback, uintptr_t argument) {
  if (g_debug.count >= kMaxPages) QV_FATAL("Too many debug callbacks");
  g_debug.callbacks[g_debug.count] = callback;
  g_debug.arguments[g_debug.count] = argument;
  return g_debug.count++;
}

void qvDebugRemoveCallback(int page) {
  if (page < 0 || page >= g_debug.count) return;
  g_debug.callbacks[page] = nullptr;
  g_debug.arguments[page] = 0;
  while (g_debug.count > 0 && !g_debug.callbacks[g_debug.count - 1]) --g_debug.count;
}

void qvDebugEnable(int on) { g_debug.enabled = on; }
void qvDebugSelectPage(int page) { g_debug.page = page; }

void qvDebugInit() {
  if (g_debug.viewport) return;
  g_debug.scene = qvscnCreate();
  if (!g_debug.scene) QV_FATAL("Failed to create scene");
  const QVRECT screen{0, 0, qvScreenWidth, qvScreenHeight};
  g_debug.viewport = qvvpCreate(QVVP_2D, &screen, g_debug.scene);
  if (!g_debug.viewport) QV_FATAL("Failed to create debug viewport.");
  // Text over the finished frame: the race's fog has no business here.
  qvvpSetFog(g_debug.viewport, 0);
}

void qvDebugShutdown() {
  if (g_debug.viewport) qvvpDestroy(g_debug.viewport);
  if (g_debug.scene) qvscnDestroy(g_debug.scene);
  g_debug.viewport = nullptr;
  g_debug.scene = nullptr;
}

void qvDebugDraw() {
  if (!g_debug.viewport || !qvvpBegin(g_debug.viewport)) return;
  const int page = g_debug.page;
  // Pages are written through the text layer, which is there when it made the font.
  const QVVPTEXTHOOKS* text = qvvpTextHooks();
  if (g_debug.font && text->print && g_debug.enabled && g_debug.count > 0 && page >= 0 && page < g_debug.count &&
      g_debug.callbacks[page]) {
    const QVRECT screen{0, 0, qvScreenWidth, qvScreenHeight};
    qvvpSetClipRect(g_debug.viewport, &screen);
    text->setFont(g_debug.font);
    text->setColour(g_debug.colour);
    int32_t line = 0;
    text->getLineHeight(&line);
    // The pen stands on the bottom of the line it writes.
    text->moveTo(0, line);
    g_debug.lineHeight = line;
    g_debug.callbacks[page](line, g_debug.arguments[page]);
    g_debug.lineHeight = 0;
  }
  qvvpEnd();
}

void qvDebugPrintf(const char* format, ...) {
  char text[640];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (!g_debug.lineHeight) {
    QV_TRACE(0, "%s", text);
    return;
  }
  // Only a page that draws has a line height, and it draws through the text layer.
  const QVVPTEXTHOOKS* layer = qvvpTextHooks();
  int32_t x = 0, y = 0;
  layer->getPos(&x, &y);
  // Lines below the screen show nothing and would only fill the text buffer.
  if (y - g_debug.lineHeight >= qvScreenHeight) return;
  layer->print(text);
  layer->moveTo(0, y + g_debug.lineHeight);
}
