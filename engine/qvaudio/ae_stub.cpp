// Placeholder audio engine: silent, every player reports that no audio is available.
#include "engine/qvaudio/ae.h"

void aeMciNotify(uintptr_t, intptr_t) {}
void EventHandler(uintptr_t, intptr_t) {}
int aeCreatePlayer(aePlayer** out, const char*) {
  if (out) *out = nullptr;
  return 400;
}
