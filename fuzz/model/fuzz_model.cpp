// Fuzz target: arbitrary bytes as the physics data file, read through the vehicle physics reader;
// every model the data defines is then made, driven for a few updates and destroyed. Refused data
// comes back as a report from the reader's non-fatal entry point and is passed over.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;

// A valid tyre table, so that the models can be driven.
std::string tyreText() {
  std::string t = "1000 2500 5000 8000 12000 20000\n0 1 2 3 4 6 8\n10 12 15 20 25 30 40\n50 70 90\n0 1 2 3 4\n";
  for (int r = 0; r < 85; ++r) {
    for (int l = 1; l <= 6; ++l) t += std::to_string(-100 * l * (r % 17 + 1)) + (l < 6 ? " " : "\n");
  }
  return t;
}

// Makes, drives and destroys each of the first models the data defines.
void driveModels() {
  int count = 0;
  for (GSMODELDEF* d = g_gsDefs.models; d && count < 4; d = d->next, ++count) {
    GSMODEL* m = gsCreateModel(d->name);
    if (!m) continue;
    gsSetIntegrator(m, count % 3);
    VEC3 a{0.0f, 0.0f, 0.0f}, p{0.0f, 3048.0f + 20.0f, 0.0f};
    gsSetAngles(m, &a);
    gsSetPosition(m, &p);
    gsSetClutch(m, 1.0f);
    gsSetGear(m, 1);
    gsSetThrottle(m, 1.0f, 1);
    gsSetBrake(m, 0.5f, 2);
    gsSetSteering(m, 0.5f, 1);
    for (int i = 0; i < 3; ++i) gsUpdateModel(m, 1.0f / 30.0f);
    float v = 0.0f;
    gsGetAttachmentValue(m, gsBindAttachment(m, "WHEEL_FL"), 5, &v);
    gsDestroyModel(m);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_model");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  std::string tyres = tyreText();
  if (!fuzzWriteFile(g_dir + "/scripts/tyrdat.dat", tyres.data(), tyres.size())) abort();
  char error[256];
  if (gsReadTyreData("scripts\\tyrdat.dat", error, sizeof error) != GS_READ_OK) abort();
  gsSetWorldScale(0.01f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/scripts/model.txt", data, size)) return 0;
  gsFreeDefinitions();
  char error[256];
  if (gsReadModelData("scripts\\model.txt", error, sizeof error) == GS_READ_OK) {
    g_gsLoaded = 1;
    driveModels();
  }
  g_gsLoaded = 0;
  gsFreeDefinitions();
  return 0;
}
