// The loading screen shown while a race loads (a window with a progress bar), and the two car
// models the front end keeps in the GUI's scene.
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/frontend/feint.h"
#include "game/frontend/frontend.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/window/plwin.h"

namespace {
LOADERSCREEN g_screen{nullptr};
VIEWPORT* g_viewport = nullptr;  // the loading screen's, over the whole display
std::string g_caption;
bool g_hasCaption = false;
int g_percent = 0;
HMFOBJECT** g_cars[2] = {nullptr, nullptr};
}  // namespace

void feLoaderCover(const GUIRECT* r, int percent, GUIRECT* cover) {
  const int width = (r->right - r->left) * (100 - percent) / 100;
  *cover = {r->right - width, r->top, r->right, r->bottom};
}

LOADERSCREEN* OpenLoaderScreen(const char* windowName) {
  // A data set without the loading window loads its races without one.
  const std::string file = std::string("gui\\") + (windowName ? windowName : "") + ".wnd";
  if (qvfsFileSize(file.c_str()) < 0) {
    QV_TRACE(1, "OpenLoaderScreen - no window %s", file.c_str());
    return nullptr;
  }
  gadget* window = guiOpenWnd(windowName);
  QVRECT all{0, 0, qvScreenWidth, qvScreenHeight};
  if (!g_viewport) g_viewport = qvvpCreate(QVVP_2D, &all, guiGetScene());
  if (!g_viewport) QV_FATAL("Failed to create 2D viewport, invalid arguments");
  qvvpSetFog(g_viewport, 0);
  g_screen.window = window;
  g_hasCaption = false;
  g_percent = 0;
  return window ? &g_screen : nullptr;
}

void UpdateLoaderScreen(LOADERSCREEN* screen, int ticks, const char* caption, int percent) {
  if (!screen || !screen->window) return;
  // The bar is a text with a value; a gadget of that name of another type is left alone.
  gadget* bar = guiFindGadget(screen->window, "bar1");
  if (bar && bar->type == GUI_TEXT) guiCast<GTEXT>(bar)->value = static_cast<float>(percent);
  g_hasCaption = caption != nullptr;
  g_caption = caption ? caption : "";
  g_percent = percent;
  // A quit asked for while the race loads is handed on to the race loop, which ends the game.
  if (appPumpMessages()) plwinPostQuitMessage(0);
  if (BeginGuiFrame()) {
    guiRunFrame(screen->window, ticks);
    EndGuiFrame();
  } else {
    plwinWaitMessage();
  }
}

void CloseLoaderScreen(LOADERSCREEN* screen) {
  if (screen && screen->window) guiDestroyGadgets(screen->window);
  if (screen) screen->window = nullptr;
  if (g_viewport) qvvpDestroy(g_viewport);
  g_viewport = nullptr;
}

void feRenderLoader(gadget* g) {
  if (!g || !g_viewport || !qvvpBegin(g_viewport)) return;
  GUIRECT r;
  guiGetGadgetScreenRect(g, &r);
  QVRECT clip{r.left, r.top, r.right, r.bottom};
  qvvpSetClipAbsolute(g_viewport, 1);
  qvvpSetClipRect(g_viewport, &clip);
  GUIRECT cover;
  feLoaderCover(&r, g_percent, &cover);
  DrawFlatRect(0, cover.left, cover.top, cover.right - cover.left, cover.bottom - cover.top);
  if (g_hasCaption) {
    g->setCaption(g, g_caption.c_str());
    guiDrawCaption(g);
  }
  qvvpEnd();
}

void LoadFrontEndCars() {
  SCENE* scene = guiGetScene();
  if (!scene) return;
  CRD* root = qvscnGetRootCrd(scene);
  g_cars[0] = hmfLoad(root, "HMF\\car1.HMF");
  g_cars[1] = hmfLoad(root, "HMF\\bcar1.HMF");
}

void FreeFrontEndCars() {
  SCENE* scene = guiGetScene();
  for (HMFOBJECT**& set : g_cars) {
    if (!set) continue;
    if (scene && set[0] && set[0]->crd) qvcrdSetParent(set[0]->crd, qvscnGetRootCrd(scene));
    hmfDestroy(set);
    set = nullptr;
  }
}
