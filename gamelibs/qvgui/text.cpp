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
  const int64_t n = guiTextBarCount(t);
  for (int64_t i = 0; i < n; ++i) {
    const GUIBAR bar = guiTextBar(t, g->x + ox, g->y + oy, i);
    // A copy of the slot with the bar's texture rectangle; the material stays the slot's.
    GADGETMAT part(g->slots[bar.slot]);
    part.material = g->slots[bar.slot].material;
    part.surface = g->slots[bar.slot].surface;
    part.texRect[1] = bar.leftU;
    part.texRect[3] = bar.rightU;
    guiDrawMat(&part, bar.x, bar.y, bar.width, bar.height);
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

namespace {

// What a text's bar is made of this frame: the share of the range shown, and for a bar of whole
// blocks the slot drawn and the width of one unit of the value.
struct BarPlan {
  int64_t count;  // segments; 0: no bar
  double value, share, unit;
  int32_t slot;
};

BarPlan planBar(const GTEXT* t) {
  BarPlan plan{0, 0, 0, 0, 1};
  const double r = t->range;
  // No range, no bar: the share v / r has no meaning (and would divide by zero).
  if (!(r > 0) || !std::isfinite(r)) return plan;
  double v = t->value < t->range ? t->value : t->range;
  if (!(v > 0)) v = 0;
  plan.value = v;
  plan.share = v / r;
  if (!(t->flags & GX_INTEGRAL)) {
    plan.count = t->slots[1].filled() ? 1 : 0;
    return plan;
  }
  plan.slot = t->current < 1 ? 1 : (t->current >= GUI_MAX_SLOTS ? GUI_MAX_SLOTS - 1 : t->current);
  if (!t->slots[1].filled() || !t->slots[plan.slot].filled()) return plan;
  plan.unit = t->width / r;
  // Blocks narrower than half a unit round to no width and draw nothing, however many there
  // are; otherwise the range is at most twice the width, and so is the count.
  if (nearest(plan.unit) < 1) return plan;
  plan.count = std::llround(v);
  return plan;
}

}  // namespace

int64_t guiTextBarCount(const GTEXT* t) { return planBar(t).count; }

GUIBAR guiTextBar(const GTEXT* t, int32_t x, int32_t y, int64_t i) {
  const BarPlan plan = planBar(t);
  const bool rtl = (t->flags & GX_RIGHTTOLEFT) != 0;
  const int32_t w = t->width, h = t->height;
  if (!(t->flags & GX_INTEGRAL)) {
    const GADGETMAT& s = t->slots[1];
    const double share = plan.share;
    GUIBAR b{1, rtl ? x + nearest((1 - share) * w) : x, y, nearest(w * share), h, s.texRect[1], s.texRect[3]};
    if (t->flags & GX_REVEAL) {
      const float lu = s.texRect[1], span = s.texRect[3] - s.texRect[1];
      if (rtl) b.leftU = lu + span * static_cast<float>(1 - share);
      else b.rightU = lu + span * static_cast<float>(share);
    }
    return b;
  }
  const GADGETMAT& s = t->slots[plan.slot];
  const double at = static_cast<double>(i);
  const int32_t left = rtl ? x + w - nearest((at + 1) * plan.unit) : x + nearest(at * plan.unit);
  return GUIBAR{plan.slot, left, y, nearest(plan.unit), h, s.texRect[1], s.texRect[3]};
}

void guiInstallText() { guiSetTypeTable(GUI_TEXT, "TEXT", kTable, &makeText); }
