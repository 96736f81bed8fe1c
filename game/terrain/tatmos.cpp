// Atmospheres: a track's named sets of fog, far clip, background, rain, lightning and wind.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmath/qvmath.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gscam/cam.h"

namespace {

// One slot of the table is filled at a time: filling points at table[count] between the begin and
// end markers and is null outside them. An entry joins the count only at its end marker.
struct AtmosState {
  ATMOSPHERE table[ATMOS_MAX];
  int count;
  ATMOSPHERE* filling;
  int current = -1;
  FSHANDLE file;
  PARSER* parser;
};
AtmosState A;

ATMOSPHERE* need(const char* message) {
  if (!A.filling) QV_FATAL("%s", message);
  return A.filling;
}

// The first number lands in the highest of the three bytes: 255 128 0 gives 0xFF8000. Each number
// keeps only its low eight bits, so 256 counts as 0.
uint32_t rgb(PARSER* p) {
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) c = (c << 8) | (static_cast<uint32_t>(parReadInt(p)) & 0xFF);
  return c;
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void xBegin(PARSER*) {
  if (A.count >= ATMOS_MAX) QV_FATAL("ParseAtmosphereFile() - more than %d atmospheres", ATMOS_MAX);
  A.filling = &A.table[A.count];
  *A.filling = ATMOSPHERE{};
  // A block without a FarClip= line keeps this value, the same as FarClip= 400 gives after its
  // factor of 100.
  A.filling->farClip = 40000.0f;
  A.filling->density[1] = 255;
}

void xLabel(PARSER* p) {
  ATMOSPHERE* a = need("Label outside of Atmosphere Definition");
  parNextToken(p);
  snprintf(a->label, sizeof a->label, "%.31s", p->token);
}

// The far clip is scaled by 100 here, while the fog ranges stay in the file's units until
// ApplyAtmosphere scales them.
void xFarClip(PARSER* p) { need("Far Clip outside of Atmosphere Definition")->farClip = parReadFloat(p) * 100.0f; }

void xFog(PARSER* p) {
  ATMOSPHERE* a = need("fog label found outside [BeginAtmosphere] / [EndAtmosphere] block");
  parNextToken(p);
  if (strcasecmp(p->token, "ranges=") == 0) {
    a->fogStart = parReadFloat(p);
    a->fogEnd = parReadFloat(p);
  } else if (strcasecmp(p->token, "density=") == 0) {
    a->density[0] = parReadInt(p);
    a->density[1] = parReadInt(p);
  } else if (strcasecmp(p->token, "colour=") == 0) {
    a->fogColour = rgb(p);
  } else {
    QV_FATAL("Invalid fog type");
  }
}

void xBackground(PARSER* p) {
  need("'BackgroundColour' label found outside [BeginAtmosphere] / [EndAtmosphere] block")->background = rgb(p);
}

void xSector(PARSER* p) {
  ATMOSPHERE* a = need("'Sector Range Search' label found outside [BeginAtmosphere] / [EndAtmosphere] block");
  // Two words between the keyword and the number are read and dropped unchecked.
  parNextToken(p);
  parNextToken(p);
  a->sectorRange = parReadInt(p);
}

void xRain(PARSER* p) { need("Rain outside of Atmosphere Definition")->rain = clampi(parReadInt(p), 0, 400); }
void xLightning(PARSER* p) { need("Lightning outside of Atmosphere Definition")->lightning = parReadInt(p); }

void xWind(PARSER* p) {
  ATMOSPHERE* a = need("Wind outside of Atmosphere Definition");
  const int32_t degrees = parReadInt(p);
  const float speed = parReadFloat(p);
  // The wind starts along z with the speed as its length and is then turned about Y. For 90
  // degrees the angle is 16380, just short of the quarter turn of 16384; -90 wraps to 49156.
  const VEC3 v{0, 0, speed};
  // Degrees to 16-bit units by the whole factor 182, as the data was made with.
  qvVecRotateY(&a->wind, &v, static_cast<ANGLE16>(static_cast<uint32_t>(static_cast<int64_t>(degrees) * 182) & 0xFFFF));
  a->windW = 0.0f;
}

void xWindSfx(PARSER* p) {
  ATMOSPHERE* a = need("Wind outside of Atmosphere Definition");
  parNextToken(p);
  const WORLDHOOKS* hooks = GetWorldHooks();
  // Without a findSound hook the sound is 0, but the numbers after the name are still read.
  a->windSound = hooks->findSound ? hooks->findSound(p->token) : 0;
  a->windStrength = clampi(parReadInt(p), 0, 10);
  a->windGustiness = clampi(parReadInt(p), 0, 5);
  const int32_t gusts = parReadInt(p);
  // More gusts give a shorter interval: 4 gives 15000 and 5 gives 12000. Anything above 5 gives
  // 6000, and 1 or less gives 60000, which also keeps zero out of the division.
  a->windInterval = gusts > 5 ? 6000 : 60000 / (gusts > 1 ? gusts : 1);
}

void xEnd(PARSER*) {
  if (!A.filling) QV_FATAL("[EndAtmosphere] without [BeginAtmosphere]");
  ++A.count;
  A.filling = nullptr;
}

const COMTABLE kAtmosTable[] = {
    {"[BeginAtmosphere]", xBegin}, {"Label=", xLabel},   {"FarClip=", xFarClip},     {"Fog", xFog},
    {"BackgroundColour=", xBackground}, {"Sector", xSector}, {"Rain", xRain},     {"Lightning", xLightning},
    {"Wind", xWind},               {"WindSfx", xWindSfx}, {"[EndAtmosphere]", xEnd}, {nullptr, nullptr},
};

// Rounding comes before the factor of 100, so 12.6 becomes 1300, not 1260. The limit of 20 million
// keeps the product within 32 bits; a NaN fails the range test and takes the negative limit.
int32_t roundHundred(float v) {
  const double r = std::nearbyint(static_cast<double>(v));
  if (!(r > -2.0e7 && r < 2.0e7)) return r > 0 ? 2000000000 : -2000000000;
  return static_cast<int32_t>(r) * 100;
}

}  // namespace

// The count is reset here and not in ParseAtmosphereFile, which adds its entries after those
// already counted.
void LoadAtmospheres() {
  A.count = 0;
  A.filling = nullptr;
  A.current = -1;
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%s.atm", GetWorldDesc()->atmosphere);
  ParseAtmosphereFile(path);
}

void ParseAtmosphereFile(const char* path) {
  // The file and parser are held in A rather than in locals, so AbandonAtmosphereReadForRecovery
  // can close them when a read stops halfway.
  A.file = qvfsOpen(path, QVFS_READ);
  if (!A.file) QV_FATAL("ParseAtmosphereFile() - unable to read file %s", path);
  A.parser = parOpen(A.file);
  if (!A.parser) QV_FATAL("LoadEnv - unable to open parser library");
  parSetCom(A.parser, kAtmosTable);
  parSetExactKeywords(A.parser, 1);
  for (parReadLine(A.parser); A.parser->line[0]; parReadLine(A.parser)) parNextCom(A.parser);
  AbandonAtmosphereReadForRecovery();
  A.filling = nullptr;
  if (A.count == 0) QV_FATAL("No Atmospheres found");
  ApplyAtmosphere(0);
}

// The parser is closed before the file it reads from. Clearing both makes a second call do
// nothing.
void AbandonAtmosphereReadForRecovery() {
  if (A.parser) parClose(A.parser);
  if (A.file) qvfsClose(A.file);
  A.parser = nullptr;
  A.file = 0;
}

// An index out of range leaves the current atmosphere as it was. Viewport and camera are each
// skipped when their hook is unset or returns null.
void ApplyAtmosphere(int index) {
  if (index < 0 || index >= A.count) return;
  A.current = index;
  const ATMOSPHERE& a = A.table[index];
  const WORLDHOOKS* hooks = GetWorldHooks();
  if (VIEWPORT* vp = hooks->viewport3d ? hooks->viewport3d() : nullptr) {
    qvvpSetFogColour(vp, a.fogColour);
    qvvpSetFogVertexMode(vp, 3);
    qvvpSetFogRange(vp, a.fogStart * 100.0f, a.fogEnd * 100.0f);
    qvvpSetFog(vp, 1);
    qvvpSetClearColour(vp, a.background);
    qvvpSetFarClip(vp, a.farClip);
  }
  if (CAMERA* cam = hooks->currentCamera ? hooks->currentCamera() : nullptr) {
    // The camera gets whole hundreds, so a fog start of 12.6 is 1300 here but 1260 in the
    // viewport.
    cam->fogStart = roundHundred(a.fogStart);
    cam->fogEnd = roundHundred(a.fogEnd);
  }
}

// The pointer leads into the shared table, so a later load overwrites what it shows.
ATMOSPHERE* GetCurrentAtmosphere() { return A.current >= 0 && A.current < ATMOS_MAX ? &A.table[A.current] : nullptr; }
int GetAtmosphereCount() { return A.count; }
ATMOSPHERE* GetAtmosphere(int index) { return index >= 0 && index < A.count ? &A.table[index] : nullptr; }
