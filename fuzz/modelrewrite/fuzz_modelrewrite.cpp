// Fuzz target: arbitrary bytes as the physics data file. Data the reader takes is edited in
// memory (the first model's body, first strut and wheel, and its engine), rewritten by the
// editor's line-keeping save and read again: the reader must take the rewrite and give back the
// edited values, and a rewrite of unedited data must be the data itself. Refused data is passed
// over.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/frontend/feoptions.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"

namespace {
std::string g_dir;

// The values the edit changes, as the reader would store them.
struct EDITED {
  float mass = 0, stiffness = 0, radius = 0, curve0 = 0;
  int32_t maxTorque = 0;
  int8_t brake = 0;
};

EDITED read(GSMODELDEF* d, GSENGINEDEF* e) {
  EDITED v;
  v.mass = d->phys.mass;
  if (GSSTRUTDEF* s = d->phys.struts) {
    v.stiffness = s->stiffness;
    if (s->wheel) {
      v.radius = s->wheel->radius;
      v.brake = s->wheel->brakeIndex;
    }
  }
  if (e) {
    v.maxTorque = e->maxTorque;
    v.curve0 = e->curvePoints > 0 ? e->torqueCurve[0] : 0;
  }
  return v;
}

bool small(float v) { return v > -1.0e29f && v < 1.0e29f; }

// Changes within the reader's limits.
void edit(GSMODELDEF* d, GSENGINEDEF* e) {
  if (small(d->phys.mass)) d->phys.mass += 1.0f;
  if (GSSTRUTDEF* s = d->phys.struts) {
    if (small(s->stiffness)) s->stiffness += 0.5f;
    if (s->wheel && s->wheel->radius < 100.0f) s->wheel->radius += 0.25f;
    if (s->wheel) s->wheel->brakeIndex = static_cast<int8_t>(s->wheel->brakeIndex == 5 ? 6 : 5);
  }
  if (e) {
    if (e->maxTorque < 1000000) e->maxTorque += 1;
    if (e->curvePoints > 0 && small(e->torqueCurve[0])) e->torqueCurve[0] += 0.125f;
  }
}

bool same(const EDITED& a, const EDITED& b) {
  return a.mass == b.mass && a.stiffness == b.stiffness && a.radius == b.radius && a.brake == b.brake &&
         a.maxTorque == b.maxTorque && a.curve0 == b.curve0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_modelrewrite");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  // Reads look in the per-user overlay first: this run's own, so that no other's files are read.
  setenv("XDG_DATA_HOME", (g_dir + "/overlay").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/scripts/model.txt", data, size)) return 0;
  gsFreeDefinitions();
  char error[256];
  if (gsReadModelData("scripts\\model.txt", error, sizeof error) != GS_READ_OK || !g_gsDefs.models) {
    gsFreeDefinitions();
    return 0;
  }
  GSMODELDEF* d = g_gsDefs.models;
  FEEDITTARGET target;
  target.modelName = d->name;
  target.phys = &d->phys;
  target.engine = gsFindEngine(d->engineType);
  std::string original, rewritten;
  if (!feRewriteModelFile("scripts\\model.txt", target, &original, &rewritten)) abort();
  if (original.size() != size || memcmp(original.data(), data, size) != 0) abort();
  if (rewritten != original) {  // nothing edited: nothing changes
    size_t at = 0;
    while (at < rewritten.size() && at < original.size() && rewritten[at] == original[at]) ++at;
    fprintf(stderr, "unedited rewrite differs at byte %zu: \"%.60s\" for \"%.60s\"\n", at, rewritten.c_str() + at,
            original.c_str() + at);
    abort();
  }
  edit(d, target.engine);
  const EDITED wanted = read(d, target.engine);
  const std::string name = d->name, engineName = target.engine ? target.engine->name : "";
  if (!feRewriteModelFile("scripts\\model.txt", target, nullptr, &rewritten)) abort();
  if (!fuzzWriteFile(g_dir + "/scripts/model.txt", rewritten.data(), rewritten.size())) return 0;
  gsFreeDefinitions();
  if (gsReadModelData("scripts\\model.txt", error, sizeof error) != GS_READ_OK) abort();
  GSMODELDEF* again = g_gsDefs.models;
  if (!again || name != again->name) abort();
  GSENGINEDEF* e = engineName.empty() ? nullptr : gsFindEngine(engineName.c_str());
  const EDITED got = read(again, e);
  if (!same(got, wanted)) {
    fprintf(stderr, "rewrite lost an edit: mass %g/%g stiffness %g/%g radius %g/%g brake %d/%d torque %d/%d curve %g/%g\n",
            double(got.mass), double(wanted.mass), double(got.stiffness), double(wanted.stiffness), double(got.radius),
            double(wanted.radius), got.brake, wanted.brake, got.maxTorque, wanted.maxTorque, double(got.curve0),
            double(wanted.curve0));
    abort();
  }
  gsFreeDefinitions();
  return 0;
}
