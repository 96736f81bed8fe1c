// Force feedback of the joystick: a sine and a constant force, both with zero magnitude.
#include "engine/qvctrl/ffjstick.h"

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "platform/input/plinput.h"

namespace {
// Opens force feedback on a joystick, creates two effects on it and keeps their handles in one
// shared state until shutdown. The handles read -1 until ffInit has created the effects. Shutdown
// destroys the effects before it closes the device they were created on.
struct FFSTATE {
  PLFFDEV* device = nullptr;
  int present = 0;
  int sine = -1;
  int constant = -1;
  int exitRegistered = 0;
} g_ff;

PLFFEFFECT sineEffect() {
  PLFFEFFECT e{};
  e.type = PLIN_FF_SINE;
  e.duration = 500000;
  e.samplePeriod = 0;
  e.gain = 10000;
  e.triggerButton = -1;
  e.axisCount = 2;
  e.direction = 0;
  e.attackLevel = 0;
  e.attackTime = 250000;
  e.fadeLevel = 0;
  e.fadeTime = 750000;
  e.magnitude = 0;
  e.offset = 0;
  e.phase = 0;
  e.period = 0x51615;
  e.startDelay = 0;
  return e;
}

PLFFEFFECT constantEffect() {
  PLFFEFFECT e{};
  e.type = PLIN_FF_CONSTANT;
  e.duration = PLIN_FF_INFINITE;
  e.gain = 10000;
  e.triggerButton = -1;
  e.axisCount = 2;
  e.direction = 0;
  e.magnitude = 0;
  return e;
}
}  // namespace

int ffInit(PLJOY* device) {
  if (!device) return 0;
  g_ff.sine = g_ff.constant = -1;
  int result = PLIN_OK;
  PLFFDEV* ff = plinFfOpen(device, &result);
  // A joystick without force feedback is no error: the reason is only traced and both handles stay
  // -1.
  if (!ff) {
    if (result == PLIN_ERR_UNSUPPORTED) QV_TRACE(6, "Force Feedback: joystick has no forcefeedback capabilities");
    else QV_TRACE(6, "Force Feedback: GetCapabilities() failed");
    return 0;
  }
  g_ff.device = ff;
  g_ff.present = 1;
  PLFFEFFECT s = sineEffect();
  g_ff.sine = plinFfCreateEffect(ff, &s);
  PLFFEFFECT c = constantEffect();
  g_ff.constant = plinFfCreateEffect(ff, &c);
  // The flag outlives ffShutdown, so a later ffInit does not add the same exit function twice.
  if (!g_ff.exitRegistered) {
    qvAddExitFunction(&ffShutdown);
    g_ff.exitRegistered = 1;
  }
  return 1;
}

void ffShutdown() {
  // Runs from jsReleaseDirectInput and as an exit function; the first run clears present, so the
  // second stops here.
  if (!g_ff.present) return;
  plinFfDestroyEffect(g_ff.device, g_ff.sine);
  plinFfDestroyEffect(g_ff.device, g_ff.constant);
  plinFfClose(g_ff.device);
  g_ff.device = nullptr;
  g_ff.sine = g_ff.constant = -1;
  g_ff.present = 0;
}

int ffPresent() { return g_ff.present; }
int ffSineEffect() { return g_ff.sine; }
int ffConstantEffect() { return g_ff.constant; }
