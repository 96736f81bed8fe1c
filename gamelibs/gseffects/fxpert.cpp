// Perturbations: the module that would ripple a medium's surface. No definitions are read and
// nothing switches it on, so every call answers as if no emitter existed.
#include "engine/qvcore/qvfatal.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {
int answerNo() { return 0; }
PERTCALLBACK g_callback = answerNo;
uint8_t g_bits[256 / 8];
}  // namespace

int CreatePertEmitter(const char*) { return 0; }
void DestroyPertEmitter(int) {}
int AttachPertEmitter(int, CRD*) {
  QV_TRACE(5, "Attempt to attach invalid pert emitter");
  return 0;
}
void pertSetCallback(PERTCALLBACK fn) { g_callback = fn; }
PERTCALLBACK pertGetCallback() { return g_callback; }
void pertSetBit(int n) {
  // Bit n modulo 256, negative n included.
  unsigned bit = static_cast<unsigned>(n) & 255u;
  g_bits[bit >> 3] = static_cast<uint8_t>(g_bits[bit >> 3] | (1u << (bit & 7u)));
}
int pertGetBit(int n) {
  unsigned bit = static_cast<unsigned>(n) & 255u;
  return (g_bits[bit >> 3] >> (bit & 7u)) & 1;
}
void pertUpdateSurface(float) {}
void pertUpdateJoin(float) {}
