// The fixed trackside cameras: the camera layer's reader, the table and the zone tests.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvcolbox.h"
#include "game/general/views.h"

namespace {
FIXEDCAM g_cams[MAXFIXEDCAMS];
int g_count = 0;
// The open load, so that a fatal report thrown out of it in a fuzz run can be closed.
FSHANDLE g_file = 0;
PARSER* g_parser = nullptr;

struct KindWord {
  const char* word;
  int kind;
};
// Searched in this order; the first word found in the kind word decides.
const KindWord kKinds[] = {
    {"FIX", FIXCAM_FIXED},       {"MOV", FIXCAM_TRACK},      {"WIDE", FIXCAM_WIDE},
    {".BOX", FIXCAM_COLBOX},     {"INTERN", FIXCAM_INTERN},  {"WHEEL", FIXCAM_WHEEL},
    {"REARINT", FIXCAM_REARINT}, {"REARBUMP", FIXCAM_REARBUMP}, {"FRONTBUMP", FIXCAM_FRONTBUMP},
};

void closeLoad() {
  if (g_parser) parClose(g_parser);
  if (g_file) qvfsClose(g_file);
  g_parser = nullptr;
  g_file = 0;
}
}  // namespace

int FixedCamKind(const char* word) {
  for (const KindWord& k : kKinds)
    if (strstr(word, k.word)) return k.kind;
  return FIXCAM_NONE;
}

void FixedCamLoad(const char* layerFile) {
  char path[1024];
  snprintf(path, sizeof path, "%s.env", layerFile ? layerFile : "");
  g_file = qvfsOpen(path, 1);
  if (!g_file) QV_FATAL("LoadEnv - unable to read file %s", path);
  g_parser = parOpen(g_file);
  if (!g_parser) {
    qvfsClose(g_file);
    g_file = 0;
    QV_FATAL("LoadEnv - unable to open parser library");
  }
  PARSER* p = g_parser;
  for (int i = 0; i < 3; ++i) parReadLine(p);
  for (;;) {
    parReadLine(p);
    if (p->line[0] == 0) break;
    if (g_count >= MAXFIXEDCAMS) QV_FATAL("FixedCamLoad - Max camera positions exceeded ");
    FIXEDCAM& c = g_cams[g_count];
    c = FIXEDCAM{};
    parNextToken(p);  // not used
    parNextToken(p);
    for (char* s = p->token; *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
    c.kind = FixedCamKind(p->token);
    if (strstr(p->token, ".BOX")) {
      char box[PMAX_TOKEN_LENGTH + 8];
      snprintf(box, sizeof box, "box\\%s", p->token);
      c.zone = LoadCollisionBoxes(box);
      if (!c.zone) QV_FATAL("FixedCamLoad - Unable to find associated collision box %s", box);
    }
    // Counted at once, so that the zone just read is freed with the table whatever follows.
    ++g_count;
    for (int i = 0; i < 3; ++i) parNextToken(p);
    for (double& v : c.position) v = parReadFloat(p);
    parNextToken(p);
    for (double& a : c.angles) a = qvAngleToRadian(parReadInt(p));
    parNextToken(p);
    parNextToken(p);
    // The record holds 255 characters and the terminating zero: a longer name is cut.
    snprintf(c.name, sizeof c.name, "%s", p->token);
    parNextToken(p);
    c.slowMotion = strcasecmp(p->token, "SLOWMO") == 0 ? 1 : 0;
  }
  closeLoad();
}

void AbandonFixedCamLoadForRecovery() { closeLoad(); }

void FreeFixedCams() {
  for (int i = 0; i < g_count; ++i) {
    if (g_cams[i].zone) FreeMem(g_cams[i].zone);
    g_cams[i] = FIXEDCAM{};
  }
  g_count = 0;
}

int GetNumFixedCams() { return g_count; }
FIXEDCAM* GetFixedCam(int index) { return index >= 0 && index < g_count ? &g_cams[index] : nullptr; }

int FindNearestCamZone(const VEC3* point) {
  int best = -1;
  double bestD = 0;
  for (int i = 0; i < g_count; ++i) {
    if (g_cams[i].kind != FIXCAM_COLBOX) continue;
    double dx = g_cams[i].position[0] - point->x, dy = g_cams[i].position[1] - point->y,
           dz = g_cams[i].position[2] - point->z;
    double d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

int FindFixedCam(const char* name) {
  for (int i = 0; i < g_count; ++i)
    if (g_cams[i].kind != FIXCAM_COLBOX && strcasecmp(g_cams[i].name, name) == 0) return i;
  return -1;
}

int CarInCamZone(const FIXEDCAM* camera, const VEC3* position, const VEC3* velocity, float dt) {
  if (!camera || !camera->zone || !position || !velocity) return 0;
  VEC3 ends[2] = {{position->x, position->y, position->z},
                  {position->x + velocity->x * dt, position->y + velocity->y * dt, position->z + velocity->z * dt}};
  for (VEC3& e : ends) {
    e.x -= static_cast<float>(camera->position[0]);
    e.y -= static_cast<float>(camera->position[1]);
    e.z -= static_cast<float>(camera->position[2]);
    qvVecRotateZ(&e, &e, -qvRadianToAngle(camera->angles[2]));
    qvVecRotateX(&e, &e, -qvRadianToAngle(camera->angles[0]));
    qvVecRotateY(&e, &e, -qvRadianToAngle(camera->angles[1]));
  }
  // The segment clipped slab by slab against the zone's first box: it crosses when a part is left.
  const float a[3] = {ends[0].x, ends[0].y, ends[0].z}, b[3] = {ends[1].x, ends[1].y, ends[1].z};
  double t0 = 0.0, t1 = 1.0;
  for (int k = 0; k < 3; ++k) {
    const double lo = camera->zone->min[k], hi = camera->zone->max[k], d = static_cast<double>(b[k]) - a[k];
    if (d == 0.0) {
      if (a[k] < lo || a[k] > hi) return 0;
      continue;
    }
    double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
    if (u > v) std::swap(u, v);
    if (u > t0) t0 = u;
    if (v < t1) t1 = v;
    if (t0 > t1) return 0;
  }
  return 1;
}
