// The graphics' side of the engine start-up: the display device it opens, toggles, checks and
// closes, the debug overlay it makes and destroys, and the material system it shuts down. Linked
// as objects into every program that links the start-up, it installs them as that program starts.
#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvdebug.h"
#include "engine/qvmats/qvmat.h"

namespace {
struct InstallAtStart {
  InstallAtStart() {
    QVSTARTHOOKS* h = qvStartHooks();
    h->d3dUseDriver = &d3dUseDriver;
    h->qvdevOpen = &qvdevOpen;
    h->qvdevClose = &qvdevClose;
    h->qvdevCheck = &qvdevCheck;
    h->qvdevSuspend = &qvdevSuspend;
    h->qvdevResume = &qvdevResume;
    h->qvdevGetMode = &qvdevGetMode;
    h->qvdevModeGetWidth = &qvdevModeGetWidth;
    h->qvdevModeGetHeight = &qvdevModeGetHeight;
    h->qvdevModeIsWindowed = &qvdevModeIsWindowed;
    h->qvdevModeGetDesc = &qvdevModeGetDesc;
    h->qvdevFindMode = &qvdevFindMode;
    h->qvdevSetMode = &qvdevSetMode;
    h->qvdevSetPreferredMode = &qvdevSetPreferredMode;
    h->qvInterpretErrorCode = &qvInterpretErrorCode;
    h->qvDebugInit = &qvDebugInit;
    h->qvDebugShutdown = &qvDebugShutdown;
    h->qvmatShutdown = &qvmatShutdown;
  }
};
InstallAtStart g_install;
}  // namespace
