// The sample drivers' sound device: the choice from the settings store, the 3-D mode, the
// listener step, the reverb environments, the volume table, the error reporter and the shutdown.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aestream.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/sound/plsnd.h"
#include "platform/sound/plsndid.h"
#include "settings/store/regstore.h"

int16_t aeVolumeTable[128];

namespace {

struct DeviceState {
  int32_t mode = aeMODE_PANNED;
  int32_t buffers3d = 0;
  uint32_t hardwarePlayFlag = 0;
  bool probePending = true;
  int propertySet = 0;
  int32_t environment = -1;
  float distanceScale = 1.0f;
  bool init3d = false, init2d = false, released3d = false, released2d = false;
  int32_t spatialisation = 4, mixMethod = 1;
  bool infoBoxes = true;
  bool reporting = false;
};
DeviceState g_dev;
bool g_available3d = true;
bool g_available2d = true;
bool g_loopback = false;
bool g_loopbackNoReverb = false;

// Reads up to 4 bytes of a value over the low bytes of start; missing gives missingValue.
int32_t readSmall(const char* name, uint32_t start, int32_t missingValue) {
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  if (!regReadBinary(name, bytes, &size) || size == 0 || size > 4) return missingValue;
  uint32_t v = start;
  for (uint32_t i = 0; i < size; ++i) v = (v & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(bytes[i]) << (8 * i));
  return static_cast<int32_t>(v);
}

// The stored device: 501 for none, else 0 with the name to open ("" for the default device).
int readDeviceChoice(char* name, uint32_t nameSize) {
  name[0] = 0;
  uint8_t guid[16] = {};
  uint32_t size = sizeof guid;
  const bool haveGuid = regReadBinary("Preferred Audio Device", guid, &size) && size == sizeof guid;
  bool allZero = true, allFF = true;
  for (uint8_t b : guid) {
    allZero = allZero && b == 0;
    allFF = allFF && b == 0xFF;
  }
  if (haveGuid && allZero) return 501;
  char stored[512];
  uint32_t n = sizeof stored;
  const bool haveName = regReadString("Preferred Audio Device Name", stored, &n) != 0;
  if (haveName) stored[sizeof stored - 1] = 0;
  if (haveName && strcmp(stored, "None") == 0) return 501;
  if (haveGuid && !allFF && haveName) snprintf(name, nameSize, "%s", stored);
  return 0;
}

// Opens the device of the stored choice; 0 or 501. The candidates are tried in order and the
// first that opens wins: a named device, then the default output, so a stored device that is gone
// (unplugged, renamed) still gives sound. The A3D choice names a way of driving the default device,
// never a device of its own, so it goes to the default output at once.
int openChosenDevice(const char* name) {
  if (plsndIsOpen()) return 0;
  if (g_loopback) return plsndOpenLoopback(g_loopbackNoReverb ? 1 : 0) == PLSND_OK ? 0 : 501;
  if (name[0] && strcmp(name, "Aureal A3d") != 0) {
    if (plsndOpenDevice(name) == PLSND_OK) return 0;
    QV_TRACE(0, "Sound device %s could not be opened; the default output is used", name);
  }
  if (plsndOpenDevice(nullptr) != PLSND_OK) {
    QV_TRACE(0, "%s", "The default sound output could not be opened");
    return 501;
  }
  return 0;
}

void closeDevice() {
  plsndCloseDevice();
  g_dev.propertySet = 0;
}
}  // namespace

void aeFillVolumeTable() {
  aeVolumeTable[0] = -10000;
  for (int i = 1; i < 127; ++i)
    aeVolumeTable[i] = static_cast<int16_t>(std::lround(-1000.0 * std::log10(127.0 / i) / std::log10(2.0)));
  aeVolumeTable[127] = 0;
}

int aeSamp3dInitDevice(bank* b) {
  if (plsndIsOpen() && g_dev.init3d) return 0;
  // OpenAL needs no window (DirectSound did, for its cooperative level), so there is no window check.
  if (g_dev.init3d || !b) return 0;
  char name[512];
  if (readDeviceChoice(name, sizeof name) != 0) return 501;
  g_dev.spatialisation = readSmall("Preferred Spatialisation Method", 4, 4);
  g_dev.mixMethod = readSmall("Mix Method", 2, 1);
  if (openChosenDevice(name) != 0) return 501;
  // There are no hardware 3-D buffers: the mix method changes nothing, the play flag stays 0.
  if (g_dev.spatialisation != 4) {
    g_dev.mode = aeMODE_3D;
    g_dev.buffers3d = 3;
  } else {
    g_dev.mode = aeMODE_PANNED;
    g_dev.buffers3d = 0;
  }
  g_dev.hardwarePlayFlag = 0;
  g_dev.init3d = true;
  aeFillVolumeTable();
  return 0;
}

int InitSamplePlayer() {
  if (plsndIsOpen()) {
    g_dev.init2d = true;
    return 0;
  }
  if (g_dev.init2d) return 0;
  char name[512];
  if (readDeviceChoice(name, sizeof name) != 0) return 501;
  if (openChosenDevice(name) != 0) return 501;
  g_dev.init2d = true;
  aeFillVolumeTable();
  return 0;
}

int32_t aeSamp3dGetMode() { return g_dev.mode; }

int aeSamp3dGetHWVoices(aeHWVoices* request) {
  if (!request) return 1;
  if (!plsndIsOpen()) {
    request->voices = 0;
    return 1;
  }
  request->voices = request->requested;
  return 0;
}

void aeSamp3dSetListenerParams(aeDs3dListener* block) {
  if (!block) return;
  if (block->distanceFactor == 0.0f) block->distanceFactor = 1.0f;
  g_dev.distanceScale = 1.0f / block->distanceFactor;
}

void aeSamp3dUpdateListener(const float position[3], const float front[3], const float up[3]) {
  if (g_dev.mode == aeMODE_PANNED || !position || !front || !up) return;
  float scaled[3];
  for (int i = 0; i < 3; ++i) scaled[i] = position[i] * g_dev.distanceScale;
  // The commit also applies the 3-D blocks the engine's update sent deferred before this step.
  plsndListenerSet(scaled, front, up, 1.0f, 1);
  plsndCommitDeferred();
}

int aeEAXProbe(int* propertySet) {
  if (propertySet) *propertySet = 0;
  // A reverb that could not be made complete is not kept and not reported as usable.
  if (plsndReverbCreate() != PLSND_OK) return 1;
  if (propertySet) *propertySet = 1;
  return 0;
}

void aedsFirstEnvironment() {
  if (!g_dev.probePending || g_dev.propertySet) return;
  if (aeEAXProbe(&g_dev.propertySet) == 0) {
    if (g_dev.propertySet && g_dev.environment != 0) {
      plsndReverbSetEnvironment(0);
      plsndReverbSetAirAbsorptionHF(-0.1f);
      g_dev.environment = 0;
    }
    plsndReverbSetAirAbsorptionHF(0.0f);
  }
  g_dev.probePending = false;
}

int aeSamp3dSetEnvironment(int32_t n) {
  if (!g_dev.propertySet || !plsndReverbActive() || n == g_dev.environment) return 702;
  const int r = plsndReverbSetEnvironment(n) == PLSND_OK ? 0 : 703;
  plsndReverbSetAirAbsorptionHF(-0.1f);
  g_dev.environment = n;
  return r;
}

void aeSamp3dShutdown() {
  if (!g_available3d || g_dev.released3d) return;
  g_dev.released3d = true;
  closeDevice();
}

void aeSampleShutdown() {
  aeWaveFreeTable();
  if (!g_available2d) return;
  if (!g_dev.released2d && plsndIsOpen()) {
    g_dev.released2d = true;
    aeSamp3dShutdown();
    closeDevice();
  }
}

namespace {
// Without a box to ask, the report goes to the error stream and the boxes stay on.
int reportOnStderr(const char* text, const char* caption) {
  fprintf(stderr, "%s: %s\n", caption, text);
  return 0;
}
AEDSINFOBOX g_infoBox = reportOnStderr;
}  // namespace

void aedsSetInfoBox(AEDSINFOBOX box) { g_infoBox = box ? box : reportOnStderr; }

void aeDSError(int result, const char* label, int line, int fatal) {
  if (g_dev.reporting || result == PLSND_ERR_NO_DEVICE) return;
  g_dev.reporting = true;
  char message[512];
  snprintf(message, sizeof message, "%s line %d : %s", label ? label : "", line, plsndErrorName(result));
  if (fatal) {
    qvFatalAt("Fatal Error", QV_LOC);
    qvFatalPrintf("%s", message);
    qvFatalEnd();
  }
  if (g_dev.infoBoxes && g_infoBox(message, "Info")) g_dev.infoBoxes = false;
  g_dev.reporting = false;
}

int aeRestoreDSBuffer(uint32_t buffer, uint32_t bytes, const char* path) {
  if (plsndBufferSize(buffer) == 0 || !path) return 1;
  QV_TRACE(0, "BufferLost : %s", path);
  void* block = nullptr;
  uint32_t fileSize = 0, dataSize = 0;
  aeWaveFormat format{};
  const uint8_t* data = nullptr;
  if (aeLoadWave(path, &block, &fileSize, &dataSize, nullptr, &format, &data) != 0 || !data) return 1;
  // Only what both the file's data and the buffer hold is copied.
  const uint32_t n = dataSize < bytes ? dataSize : bytes;
  plsndWriteBuffer(buffer, 0, data, n);
  if (!qvfsUnloadAddr(block)) QV_TRACE(0, "%s", "qvfsUnloadAddr failed");
  return 0;
}

int aedsHasDevice() { return plsndIsOpen(); }
uint32_t aedsHardwarePlayFlag() { return g_dev.hardwarePlayFlag; }
int aedsAvailable(int is3d) { return is3d ? g_available3d : g_available2d; }
void aedsMarkUnavailable(int is3d) { (is3d ? g_available3d : g_available2d) = false; }
int aedsInitialised(int is3d) { return is3d ? g_dev.init3d : g_dev.init2d; }
int aedsHas3dBuffers() { return g_dev.mode != aeMODE_PANNED && g_dev.buffers3d != 0; }
float aedsDistanceScale() { return g_dev.distanceScale; }
void aedsSetTestLoopback(int on, int noReverb) {
  g_loopback = on != 0;
  g_loopbackNoReverb = noReverb != 0;
}

void aedsResetForTests() {
  plsndCloseDevice();
  g_dev = DeviceState{};
}

void aedsResetDriversForTests() {
  g_available3d = true;
  g_available2d = true;
}
