// Fuzz target: arbitrary bytes as "scripts\control.txt". Bad files are fatal by design: the fatal
// hook throws and the harness closes the file. A file that loads has a table within its bounds,
// with terminated fields and processing that fits each action; saved and read again, it gives
// the same bindings.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/general/controls.h"

namespace {
std::string g_dir;

bool terminated(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// A word that the quoted form of the saved file carries unchanged.
bool plainWord(const char* w) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(w); *c; ++c) {
    if (*c < 0x20 || *c == '"') return false;
  }
  return true;
}

void checkTable() {
  int n = GetNumVehicleControls();
  if (n < 0 || n > CONTROLBIND_MAX) abort();
  const CONTROLBIND* b = GetVehicleControls();
  for (int i = 0; i < n; ++i) {
    const CONTROLBIND& c = b[i];
    if (!GetControlTypeName(c.control) || GetControlKind(c.control) != c.kind) abort();
    if (!terminated(c.deviceClass, sizeof c.deviceClass) || !terminated(c.input1, sizeof c.input1) ||
        !terminated(c.input2, sizeof c.input2) || !terminated(c.text1, sizeof c.text1) ||
        !terminated(c.text2, sizeof c.text2))
      abort();
    if (c.mouse != IsMouseDevice(c.input1)) abort();
    bool keys = c.process2 != nullptr;
    if (keys && (c.kind != CONTROL_KIND_ANALOG || c.process1 != GetActionNegKeyHandler(c.control) ||
                 c.process2 != GetActionPosKeyHandler(c.control)))
      abort();
    if (!keys && c.process1 != GetActionDeviceHandler(c.control, c.input1)) abort();
  }
}

struct Saved {
  const ALG* control;
  std::string deviceClass, input1, input2;
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_controltxt");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  // The saved file lands in an overlay of the target's own.
  setenv("XDG_DATA_HOME", (g_dir + "/share").c_str(), 1);
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/scripts/control.txt";
  if (!fuzzWriteScript(path, data, size)) return 0;
  try {
    LoadVehicleControlType("control", 1);
  } catch (const FuzzFatal&) {
    AbandonControlReadingForRecovery();
    qvFatalRecover();
    return 0;
  }
  checkTable();
  std::vector<Saved> first;
  bool comparable = true;
  for (int i = 0; i < GetNumVehicleControls(); ++i) {
    const CONTROLBIND& c = GetVehicleControls()[i];
    first.push_back({c.control, c.deviceClass, c.input1, c.input2});
    comparable = comparable && plainWord(c.deviceClass) && plainWord(c.input1) && plainWord(c.input2) &&
                 c.deviceClass[0] && c.input1[0];
  }
  int blocks = GetNumVehicleControlBlocks();
  SaveVehicleControlType();
  try {
    LoadVehicleControlType("control", 0);
  } catch (const FuzzFatal&) {
    // What the game wrote it must read back.
    abort();
  }
  checkTable();
  if (GetNumVehicleControlBlocks() != blocks) abort();
  if (comparable && blocks > 0) {
    if (GetNumVehicleControls() != static_cast<int>(first.size())) abort();
    for (size_t i = 0; i < first.size(); ++i) {
      const CONTROLBIND& c = GetVehicleControls()[i];
      if (c.control != first[i].control || first[i].deviceClass != c.deviceClass || first[i].input1 != c.input1) abort();
      if (c.process2 && first[i].input2 != c.input2) abort();
    }
  }
  remove((g_dir + "/share/torvane/control.txt").c_str());
  return 0;
}
