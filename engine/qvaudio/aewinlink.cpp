// The audio engine's side of the engine window: the CD notifications and the compressed music's
// events that the window procedure hands on. Linked as objects into every program that links the
// start-up, it installs them as that program starts.
#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvwin.h"

namespace {
struct InstallAtStart {
  InstallAtStart() {
    QVSTARTHOOKS* h = qvStartHooks();
    h->aeMciNotify = &aeMciNotify;
    h->EventHandler = &EventHandler;
  }
};
InstallAtStart g_install;
}  // namespace
