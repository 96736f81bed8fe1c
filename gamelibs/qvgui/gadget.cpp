// Gadget records: allocation with the defaults, the default methods, windows, copies and the
// material slots with their GUI materials and bitmap surfaces.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvwin.h"
#include "gamelibs/applib/hotzone.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/blt.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/guiint.h"

GADGETMAT::GADGETMAT() : setMaterial(&guiSlotSetMaterial), setBitmap(&guiSlotSetBitmap) {}

GADGETMAT::GADGETMAT(const GADGETMAT& from)
    : name(from.name), setMaterial(from.setMaterial), setBitmap(from.setBitmap) {
  memcpy(texRect, from.texRect, sizeof texRect);
  memcpy(colours, from.colours, sizeof colours);
}

bool guiSameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

void guiBadCast(const gadget* g, uint32_t wanted) {
  if (!g) QV_FATAL("guiCast - no gadget where a gadget of type %u was needed", wanted);
  QV_FATAL("guiCast - gadget %s is of type %u, not %u", g->name.c_str(), g->type, wanted);
}

// --- The engine's "gui\" folder ---------------------------------------------------------------------

namespace {
// The data folder as the game's folder switch finds it: the variable, else the engine key.
std::string dataRoot() {
  const char* var = qvfsGetAppDataVar();
  if (!var || !*var) QV_FATAL("SetCurrentQuendaDirectory - Can't Find Current Environment Path");
  if (const char* env = getenv(var); env && *env) return std::string(env) + "\\";
  char value[512];
  qvfsRegGetString("Software\\Pelmora\\Quenda", var, value);
  if (!value[0]) QV_FATAL("SetCurrentQuendaDirectory - Can't Find Registry Entry");
  return std::string(value) + "\\";
}
}  // namespace

GuiFolder::GuiFolder() {
  const char* sub = nullptr;
  qvfsGetDataDir(nullptr, &sub);
  oldSub = sub ? sub : "";
  qvfsSetDataDir(dataRoot().c_str(), "gui");
}

GuiFolder::~GuiFolder() { qvfsSetDataDir(dataRoot().c_str(), oldSub.c_str()); }

// --- Slots ---------------------------------------------------------------------------------------------

void guiSlotEmpty(GADGETMAT* slot) {
  slot->name.clear();
  if (slot->material) qvmatRelease(slot->material);
  slot->material = nullptr;
  if (slot->surface) FreeBlitSurface(&slot->surface);
  slot->surface = nullptr;
}

MATREC* guiLoadMaterial(const char* name) {
  const char* last = strrchr(name, '\\');
  const char* base = last ? last + 1 : name;
  MATERIAL m = nullptr;
  int ok;
  {
    GuiFolder folder;
    ok = qvmatLoad(base, 0, &m);
  }
  if (!ok || !m) QV_FATAL("Cannot load Mat %s. %s", name, qvmatInterpretErrorCode());
  return m;
}

BLITSURFACE* guiLoadBitmapSurface(const char* name) {
  std::string file = name;
  std::string lower = file;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (lower.find(".bmp") == std::string::npos) file += ".bmp";
  BLITBITMAP* bitmap = LoadBlitBitmap(file.c_str());
  if (!bitmap) {
    // A picture that is there but cannot be read is damaged data: the caller's report names it.
    if (qvfsFileSize(file.c_str()) >= 0) qvFatalNoteDamagedFile(file.c_str());
    return nullptr;
  }
  const int32_t rect[4] = {0, 0, qvScreenWidth, qvScreenHeight};
  BLITSURFACE* s = MakeBlitSurface(bitmap, rect);
  FreeBlitBitmap(&bitmap);
  return s;
}

void guiSlotSetMaterial(GADGETMAT* slot, const char* name) {
  guiSlotEmpty(slot);
  if (!name || !*name) return;
  // Any length: the name is kept whole (a fixed buffer would cut or overrun it).
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (lower.find(".bmp") != std::string::npos) {
    slot->setBitmap(slot, lower.c_str());
    return;
  }
  if (lower == "dummy") return;
  slot->material = guiLoadMaterial(lower.c_str());
  char own[QVMAT_NAMELEN] = {};
  qvmatGetName(slot->material, own, sizeof own);
  slot->name = own;
}

void guiSlotSetBitmap(GADGETMAT* slot, const char* name) {
  guiSlotEmpty(slot);
  if (!name || !*name) return;
  // The name is kept when the picture cannot be loaded: the slot stays empty but says what it
  // was asked to show.
  slot->surface = guiLoadBitmapSurface(name);
  slot->name = name;
}

// --- Default methods -------------------------------------------------------------------------------

void guiSetPositionDefault(gadget* g, int32_t x, int32_t y) {
  g->x = x;
  g->y = y;
}

void guiSetSizeDefault(gadget* g, int32_t width, int32_t height) {
  g->width = width;
  g->height = height;
}

void guiSetNameDefault(gadget* g, const char* text) {
  g->name.clear();
  if (!text || !*text || strcmp(text, "_") == 0) return;
  g->name = text;
}

void guiSetCaptionDefault(gadget* g, const char* text) {
  if (!text) text = "";
  const size_t n = strlen(text);
  if (n == 0 && g->captionCapacity == 0) return;
  // The buffer is kept while the text fits; otherwise it becomes exactly the text plus terminator.
  if (n >= static_cast<size_t>(g->captionCapacity)) {
    const size_t cap = n + 1 > 32767 ? 32767 : n + 1;
    g->captionCapacity = static_cast<int16_t>(cap);
  }
  g->caption.assign(text, n);
}

void guiSetHoverHelpDefault(gadget* g, const char* text) { g->hoverHelp = text ? text : ""; }
void guiSetDataStringDefault(gadget* g, const char* text) { g->dataString = text ? text : ""; }

void guiSetFontDefault(gadget* g) {
  if (g->font) qvfontRelease(g->font);
  g->font = nullptr;
  const int32_t height = static_cast<int32_t>(std::lround(static_cast<double>(qvScreenHeight) * g->fontHeight));
  const int fdb = qvfsSetFdb(1);
  if (height == 0) {
    g->font = qvfontCreate(nullptr);
  } else {
    LOGFONT lf{};
    lf.height = height;
    lf.weight = g->fontWeight;
    lf.italic = g->italic;
    lf.underline = g->underline;
    lf.strikeOut = g->strikeOut;
    snprintf(lf.faceName, sizeof lf.faceName, "%s", g->faceName);
    g->font = qvfontCreate(&lf);
  }
  qvfsSetFdb(fdb);
}

void guiDestroyGadgetDefault(gadget* g) {
  if (!g) return;
  // A gadget held by the mouse when its window goes (a button whose press ends the window) must
  // not get the release.
  hotzoneDropCapture(g);
  if (g->prev) g->prev->next = g->next;
  else if (g->parent && g->parent->firstChild == g) g->parent->firstChild = g->next;
  if (g->next) g->next->prev = g->prev;
  for (GADGETMAT& s : g->slots) s.setMaterial(&s, "");
  delete g;
}

void guiDestroyWindow(gadget* g) {
  if (g->viewport) qvvpDestroy(g->viewport);
  g->viewport = nullptr;
  guiDestroyGadgetDefault(g);
}

namespace {
gadget* newRecord(uint32_t type) {
  switch (type) {
    case GUI_WINDOW: return qvTryNew<GWINDOW>();
    case GUI_BUTTON: return qvTryNew<GBUTTON>();
    case GUI_TEXT: return qvTryNew<GTEXT>();
    case GUI_SLIDER: return qvTryNew<GSLIDER>();
    case GUI_BITLIST: return qvTryNew<GBITLIST>();
    case GUI_INPUT: return qvTryNew<GINPUT>();
    case GUI_USERBOX: return qvTryNew<GUSERBOX>();
    case GUI_3DBOX: return qvTryNew<G3DBOX>();
    case GUI_VIDEOBOX: return qvTryNew<GVIDEOBOX>();
    default: return nullptr;
  }
}

void linkFirst(gadget* g, gadget* parent) {
  g->parent = parent;
  g->prev = nullptr;
  g->next = nullptr;
  if (!parent) return;
  g->next = parent->firstChild;
  if (g->next) g->next->prev = g;
  parent->firstChild = g;
}

VIEWPORT* newWindowViewport() {
  const QVRECT r{0, 0, qvScreenWidth, qvScreenHeight};
  VIEWPORT* vp = qvvpCreate(QVVP_2D, &r, guiGetScene());
  if (!vp) QV_FATAL("Failed to create 2D viewport, invalid arguments");
  qvvpSetClipAbsolute(vp, 1);
  qvvpSetFog(vp, 0);
  return vp;
}
}  // namespace

gadget* guiAllocGadget(gadget* parent, uint32_t type) {
  gadget* g = newRecord(type);
  if (!g) return nullptr;
  g->type = type;
  linkFirst(g, parent);
  g->destroy = &guiDestroyGadgetDefault;
  g->setPosition = &guiSetPositionDefault;
  g->setSize = &guiSetSizeDefault;
  g->setName = &guiSetNameDefault;
  g->setCaption = &guiSetCaptionDefault;
  g->setHoverHelp = &guiSetHoverHelpDefault;
  g->setDataString = &guiSetDataStringDefault;
  g->setFont = &guiSetFontDefault;
  g->copy = &guiCopyGadget;
  g->draw = &guiDrawGadgetDefault;
  g->whileFocused = g->onCreate = g->onDestroy = g->onViolation = &guiDoNothing;
  return g;
}

gadget* guiCreateWindow(gadget* previous) {
  gadget* w = guiAllocGadget(previous, GUI_WINDOW);
  if (!w) return nullptr;
  w->x = w->y = 0;
  w->width = guiVirtualWidth();
  w->height = guiVirtualHeight();
  w->tabStopCount = 0;
  w->draw = &guiDrawWindow;
  w->destroy = &guiDestroyWindow;
  w->viewport = newWindowViewport();
  return w;
}

gadget* guiCopyGadget(gadget* g) {
  gadget* c = g->cloneRecord();
  if (!c) return nullptr;
  c->firstChild = nullptr;
  linkFirst(c, g->parent);
  // Own resources: a viewport of its own, its own font reference (so that destroying both
  // releases the shared font once each), and each filled slot loaded again by its name.
  c->viewport = g->viewport ? newWindowViewport() : nullptr;
  c->font = nullptr;
  if (g->font) c->setFont(c);
  for (int i = 0; i < GUI_MAX_SLOTS; ++i) {
    GADGETMAT& s = c->slots[i];
    const std::string slotName = s.name;
    s.name.clear();
    if (g->slots[i].surface) s.setBitmap(&s, slotName.c_str());
    else if (g->slots[i].material) s.setMaterial(&s, slotName.c_str());
  }
  if (c->afterCopy) c->afterCopy(c);
  return c;
}
