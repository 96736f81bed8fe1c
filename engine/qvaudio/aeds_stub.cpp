// Stand-ins for the sound device's process-wide calls until the device drivers are built: no
// device, so no 3-D mode, no hardware voices and nothing to shut down.
#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aedrv.h"

int aeSamp3dGetMode() { return 0; }
int aeSamp3dGetHWVoices(aeHWVoices* request) {
  if (request) request->voices = 0;
  return 1;
}
void aeSamp3dSetListenerParams(aeDs3dListener* block) {
  if (block && block->distanceFactor == 0.0f) block->distanceFactor = 1.0f;
}
void aeSamp3dUpdateListener(const float*, const float*, const float*) {}
int aeSamp3dSetEnvironment(int32_t) { return 0; }
void aeSamp3dShutdown() {}
void aeSampleShutdown() {}
void aeMidiShutdown() {}
