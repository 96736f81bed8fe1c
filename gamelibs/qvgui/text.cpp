// Texts: a picture with a caption, cycling through its pictures, or a bar graph of a value
// against a range (plain, revealed, right to left, or in whole blocks).
#include <cmath>

#include "gamelibs/qvgui/ctlint.h"

namespace {

int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }

void textDraw(gadget* g) {
  GTEXT* t = guiCast<GTEXT>(g);
  if (g->width < 1 || g->height < 1 || (g->flags & GF_HIDDEN)) return;
  ctlClip(g);
  if (!(g->flags & GX_BARGRAPH)) {
    ctlCycle(g, t->cyclePeriod, &t->cycleCountdown, 0);
    guiDrawGadgetMat(g);
    guiDrawCaption(g);
    return;
  }
  if (t->cyclePeriod) ctlCycle(g, t->cyclePeriod, &t->cycleCountdown, 1);
  else g->current = g->matCount >= 2 ? 1 : 0;
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  guiDrawMat(&g->slots[0], g->x + ox, g->y + oy, g->width, g->height);
  GUIBAR bars[GUI_MAX_BARS];
  const int n = guiTextBars(t, g->x + ox, g->y + oy, bars);
  for (int i = 0; i < n; ++i) {
    // A copy of the slot with the bar's texture rectangle; the material stays the slot's.
    GADGETMAT part(g->slots[bars[i].slot]);
    part.material = g->slots[bars[i].slot].material;
    part.surface = g->slots[bars[i].slot].surface;
    part.texRect[1] = bars[i].leftU;
    part.texRect[3] = bars[i].rightU;
    guiDrawMat(&part, bars[i].x, bars[i].y, bars[i].width, bars[i].height);
    part.material = nullptr;
    part.surface = nullptr;
  }
  guiDrawCaption(g);
}

gadget* makeText(gadget* parent) {
  GTEXT* t = static_cast<GTEXT*>(guiAllocGadget(parent, GUI_TEXT));
  if (!t) return nullptr;
  t->draw = &textDraw;
  t->range = 100.0f;
  t->value = 0;
  return t;
}

void kwCycle(PARSER* p) {
  GTEXT* t = ctlCurrent<GTEXT>(p);
  t->cyclePeriod = t->cycleCountdown = ctlCycleTicks(p);
}
void kwBargraph(PARSER* p) { ctlCurrent<GTEXT>(p)->flags |= GX_BARGRAPH; }
void kwIntegral(PARSER* p) { ctlCurrent<GTEXT>(p)->flags |= GX_INTEGRAL; }
void kwReveal(PARSER* p) { ctlCurrent<GTEXT>(p)->flags |= GX_REVEAL; }
void kwRightToLeft(PARSER* p) { ctlCurrent<GTEXT>(p)->flags |= GX_RIGHTTOLEFT; }
void kwVal(PARSER* p) { ctlCurrent<GTEXT>(p)->value = parReadFloat(p); }
void kwRange(PARSER* p) { ctlCurrent<GTEXT>(p)->range = parReadFloat(p); }

const COMTABLE kTable[] = {{"CYCLE", kwCycle},   {"BARGRAPH", kwBargraph},       {"INTEGRAL", kwIntegral},
                           {"REVEAL", kwReveal}, {"RIGHTTOLEFT", kwRightToLeft}, {"VAL", kwVal},
                           {"RANGE", kwRange},   {nullptr, nullptr}};
}  // namespace

int guiTextBars(const GTEXT* t, int32_t x, int32_t y, GUIBAR out[GUI_MAX_BARS]) {
  const double r = t->range;
  // No range, no bar: the share v / r has no meaning (and would divide by zero).
  if (!(r > 0) || !std::isfinite(r)) return 0;
  double v = t->value < t->range ? t->value : t->range;
  if (!(v > 0)) v = 0;
  const bool rtl = (t->flags & GX_RIGHTTOLEFT) != 0;
  const int32_t w = t->width, h = t->height;
  if (!(t->flags & GX_INTEGRAL)) {
    const GADGETMAT& s = t->slots[1];
    if (!s.filled()) return 0;
    const double share = v / r;
    GUIBAR& b = out[0];
    b = GUIBAR{1, rtl ? x + nearest((1 - share) * w) : x, y, nearest(w * share), h, s.texRect[1], s.texRect[3]};
    if (t->flags & GX_REVEAL) {
      const float lu = s.texRect[1], span = s.texRect[3] - s.texRect[1];
      if (rtl) b.leftU = lu + span * static_cast<float>(1 - share);
      else b.rightU = lu + span * static_cast<float>(share);
    }
    return 1;
  }
  const int32_t slot = t->current < 1 ? 1 : (t->current >= GUI_MAX_SLOTS ? GUI_MAX_SLOTS - 1 : t->current);
  const GADGETMAT& s = t->slots[slot];
  if (!t->slots[1].filled() || !s.filled()) return 0;
  const double unit = w / r;
  int32_t n = nearest(v);
  if (n > GUI_MAX_BARS) n = GUI_MAX_BARS;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = rtl ? x + w - nearest((i + 1) * unit) : x + nearest(i * unit);
    out[i] = GUIBAR{slot, at, y, nearest(unit), h, s.texRect[1], s.texRect[3]};
  }
  return n;
}

void guiInstallText() { guiSetTypeTable(GUI_TEXT, "TEXT", kTable, &makeText); }
