// Screen flashes: the FLASH effect type. A timed fade of the whole screen towards a colour, timed
// by the age of the effect that started it. The module keeps each flash's strength of the moment
// with its colour, material, video and window; nothing draws them, so a flash's one effect on the
// rest of the system is the time it keeps its effect alive.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

FLASHDEF* g_defs = nullptr;
FLASHDEF* g_current = nullptr;  // the definition the script lines write into
FxLiveList<FLASH> g_live;
FLASHQUAD g_quad[4];
MATERIAL g_fade = nullptr;

void kwFlash(PARSER* p) {
  parNextToken(p);
  g_current = static_cast<FLASHDEF*>(fxArenaAlloc(static_cast<int>(sizeof(FLASHDEF))));
  if (!g_current) {
    QV_TRACE(4, "Failed to allocate Flash Definition Memory");
    return;
  }
  memset(g_current, 0, sizeof *g_current);
  fxCopyName(g_current->name, p->token, FLASH_NAME_MAX);
  g_current->window[2] = g_current->window[3] = 100.0f;
  g_current->next = g_defs;
  if (g_defs) g_defs->prev = g_current;
  g_defs = g_current;
}

void kwAt(PARSER* p) {
  if (g_current) g_current->delay = parReadFloat(p);
}
void kwFadeIn(PARSER* p) {
  if (g_current) g_current->fadeIn = parReadFloat(p);
}
void kwFull(PARSER* p) {
  if (g_current) g_current->full = parReadFloat(p);
}
void kwFadeOut(PARSER* p) {
  if (g_current) g_current->fadeOut = parReadFloat(p);
}

void kwRgba(PARSER* p) {
  if (!g_current) return;
  uint32_t c[4];
  for (uint32_t& v : c) v = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  g_current->colour = (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

void kwMaterial(PARSER* p) {
  if (!g_current) return;
  parNextToken(p);
  MATERIAL m = nullptr;
  if (!qvmatLoad(p->token, 0, &m)) {
    QV_TRACE(4, "Failed to load flash material %s", p->token);
    return;
  }
  // A second MATERIAL line replaces the first, which gives its reference back.
  if (g_current->material) qvmatRelease(g_current->material);
  g_current->material = m;
}

void kwAvi(PARSER* p) {
  if (!g_current) return;
  parNextToken(p);
  // Only kept: nothing opens the video, so the name never reaches the file system.
  snprintf(g_current->video, sizeof g_current->video, "fxdata\\avi\\%s", p->token);
  float* w = g_current->window;
  if (fxReadOptKeyword(p, "WIN")) {
    for (int i = 0; i < 4; ++i) w[i] = parReadFloat(p);
  } else {
    w[0] = w[1] = 0.0f;
    w[2] = w[3] = 100.0f;
  }
}

void kwEndFlash(PARSER*) {
  if (g_current) g_current->total = g_current->delay + g_current->fadeIn + g_current->full + g_current->fadeOut;
  g_current = nullptr;
}

const COMTABLE kKeywords[] = {
    {"FLASH", kwFlash},     {"AT", kwAt},         {"RGBA", kwRgba},       {"MATERIAL", kwMaterial},
    {"AVI", kwAvi},         {"FADE_IN", kwFadeIn}, {"FULL", kwFull},      {"FADE_OUT", kwFadeOut},
    {"ENDFLASH", kwEndFlash}, {nullptr, nullptr},
};

int32_t strengthOf(float part, float alpha) { return static_cast<int32_t>(std::nearbyint(part * alpha)); }

void updateFlash(FLASH* f) {
  const FLASHDEF* d = f->def;
  const float age = f->inst->age;
  if (age >= d->total) {
    DestroyFlash(f);
    return;
  }
  const float t = age - d->delay;
  const auto alpha = static_cast<float>(d->colour >> 24);
  // Each ratio below lies within 0 and 1 where it is used, so the strength stays within the alpha.
  if (!(t > 0.0f)) return;
  if (t < d->fadeIn) {
    f->strength = strengthOf(t / d->fadeIn, alpha);
  } else if (t - d->fadeIn < d->full) {
    f->strength = static_cast<int32_t>(d->colour >> 24);
  } else {
    float part = (d->fadeOut - (t - d->fadeIn - d->full)) / d->fadeOut;
    f->strength = part > 0.0f ? strengthOf(part < 1.0f ? part : 1.0f, alpha) : 0;
  }
}

void releaseDefs() {
  for (FLASHDEF* d = g_defs; d; d = d->next) {
    if (d->material) qvmatRelease(d->material);
    d->material = nullptr;
  }
  g_defs = nullptr;
  g_current = nullptr;
}

}  // namespace

void LoadFlashDesc(const char* name) {
  g_current = nullptr;
  fxLoadDefScript("LoadFlashDesc", name, ".fsh", kKeywords);
  g_current = nullptr;
}

void fxInitFlashes() {
  while (g_live.first) DestroyFlash(g_live.first);
  releaseDefs();
  LoadFlashDesc("flash");
  const auto right = static_cast<float>(qvScreenWidth - 1), bottom = static_cast<float>(qvScreenHeight - 1);
  g_quad[0] = {0.0f, 0.0f, 0.0f, 0.0f};
  g_quad[1] = {right, 0.0f, 1.0f, 0.0f};
  g_quad[2] = {right, bottom, 1.0f, 1.0f};
  g_quad[3] = {0.0f, bottom, 0.0f, 1.0f};
  if (g_fade) qvmatRelease(g_fade);
  g_fade = nullptr;
  if (!qvmatLoad("fade", 0, &g_fade)) {
    g_fade = nullptr;
    QV_TRACE(4, "Failed to load material 'fade'");
  }
}

FLASHDEF* FindFlashDef(const char* name) {
  for (FLASHDEF* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

int fxTriggerFlash(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef) {
  auto* def = static_cast<FLASHDEF*>(cachedDef ? *cachedDef : nullptr);
  if (!def) {
    def = FindFlashDef(name);
    if (cachedDef) *cachedDef = def;
  }
  if (!def) {
    QV_TRACE(4, "Invalid flash defintion %s", name);
    return 0;
  }
  auto* f = static_cast<FLASH*>(qvTryGetMem(sizeof(FLASH)));
  if (!f) {
    QV_TRACE(4, "Failed to allocate memory for flashes");
    return 0;
  }
  memset(f, 0, sizeof *f);
  f->def = def;
  f->inst = inst;
  *stopSlot = {fxStopFlash, f};
  if (endNotify) f->end = *endNotify;
  g_live.push(f);
  return 1;
}

void fxStopFlash(void* flash) { DestroyFlash(static_cast<FLASH*>(flash)); }

void DestroyFlash(FLASH* f) {
  if (!f) return;
  g_live.unlink(f);
  FXCALLBACK end = f->end;
  FreeMem(f);
  if (end.fn) end.fn(end.arg);
}

void fxUpdateFlashes() {
  g_live.walk([&](FLASH* f) {
    updateFlash(f);
  });
}

void fxFlashesStep(float) { fxUpdateFlashes(); }

void fxFreeFlashes() {
  while (g_live.first) DestroyFlash(g_live.first);
  releaseDefs();
  if (g_fade) qvmatRelease(g_fade);
  g_fade = nullptr;
}

FLASH* fxFirstFlash() { return g_live.first; }
FLASHDEF* fxFirstFlashDef() { return g_defs; }
const FLASHQUAD* fxFlashQuad() { return g_quad; }
MATERIAL fxFlashFadeMaterial() { return g_fade; }
