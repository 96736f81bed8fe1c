// Placeholder game main until the front end and the race loop exist: pumps messages and draws
// frames through the device (begin, scene, clear, present, end) until the quit message.
#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "game/general/gamemain.h"
#include "gamelibs/applib/app.h"
#include "platform/sys/plsys.h"

void GameMain(char**, int) {
  uint32_t frame = 0;
  for (;;) {
    if (appPumpMessages()) break;
    // A lost device skips the pass until it is back.
    if (!qvDeviceReady()) {
      plwinWaitMessage();
      continue;
    }
    double start = qvPerfSeconds();
    Video_BeginFrame();
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    d3dvpSetRenderInfo(screen);
    if (d3dBeginScene()) {
      // A slow blue pulse, so that a person sees frames go by.
      uint32_t level = 0x20u + ((frame * 2u) & 0x3Fu);
      d3dClear(1, 2, 0xFF000000u | (0x10u << 16) | (0x18u << 8) | level);
      d3dEndScene();
      d3dPresent();
    }
    Video_EndFrame();
    ++frame;
    // About sixty frames a second while nothing else paces the loop.
    double spent = qvPerfSeconds() - start;
    if (spent < 0.016) plsysSleep(static_cast<uint32_t>((0.016 - spent) * 1000.0));
  }
}
