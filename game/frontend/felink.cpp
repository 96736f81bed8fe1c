// The front end's side of the race loop's hooks: its start, its run, the loading screen and the
// in-race windows. Linked as objects into every program that links the game, it installs them as
// that program starts.
#include "game/frontend/frontend.h"
#include "game/general/fehooks.h"

namespace {

void installFrontEndHooks() {
  FRONTENDHOOKS h{};
  h.init = &InitFrontEnd;
  h.run = &RunFrontEnd;
  h.openLoader = &OpenLoaderScreen;
  h.updateLoader = &UpdateLoaderScreen;
  h.closeLoader = &CloseLoaderScreen;
  h.runInGameWindows = &RunInGameWindows;
  h.requestOptions = &RequestInGameOptions;
  h.requestPhysicsEditor = &RequestPhysicsEditor;
  SetFrontEndHooks(&h);
}

const bool g_installed = (installFrontEndHooks(), true);

}  // namespace
