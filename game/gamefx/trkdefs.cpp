// The track's terrain effect definitions: what the wheels leave, throw up and sound like on each
// kind of ground, read from "env\<track>.trk", and the tyre-track timings.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/gamefx/gamefx.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"

namespace {

// 1 / 3.6: a script speed of 36 km/h becomes 10 physics units per second.
constexpr float kKmhToPhysics = 0.2777778f;

// In the field order of TRACKTIMINGS; the render distance is already squared, as
// SetTrackRenderDistance does with the script's value.
const TRACKTIMINGS kDefaultTimings{50.0f, 15000.0f * 15000.0f, 4.0f, 2.0f, 200.0f, 4.0f};

// Room for all 30 definitions. The one being read sits at index g_count, just past the finished
// ones.
TERRAINDEF* g_defs = nullptr;
int g_count = 0;           // definitions ended so far
TERRAINDEF* g_current = nullptr;  // between BEGINEFFECT and ENDEFFECT
TERRAINDEBRIS* g_block = nullptr;  // the block selected last; survives ENDDEBRIS and ENDEFFECT
TRACKTIMINGS g_timings = kDefaultTimings;

// Parser, file and the saved folder outlive ReadTerrainDefsFile's frame, so
// AbandonTerrainDefsForRecovery can undo them after a throw.
PARSER* g_parser = nullptr;
FSHANDLE g_file = 0;
std::string g_savedRoot, g_savedSub;
bool g_folderChanged = false;

int line(PARSER* p) { return static_cast<int>(p->lineNumber); }

// The message is the format string itself and must hold exactly one %d, for the line number.
TERRAINDEF* needDef(PARSER* p, const char* message) {
  if (!g_current) QV_FATAL(message, line(p));
  return g_current;
}

// The result points at the parser's current token, which the next read replaces: use or copy it
// first.
const char* nextWord(PARSER* p) {
  parNextToken(p);
  return p->token;
}

void kwTrackLength(PARSER* p) { g_timings.length = parReadFloat(p); }
void kwTrackTime(PARSER* p) { g_timings.time = parReadFloat(p); }
void kwTrackFadeTime(PARSER* p) { g_timings.fadeTime = parReadFloat(p); }
void kwSkidTrackTime(PARSER* p) { g_timings.skidTime = parReadFloat(p); }
void kwSkidTrackFadeTime(PARSER* p) { g_timings.skidFadeTime = parReadFloat(p); }
void kwRenderDistance(PARSER* p) { SetTrackRenderDistance(parReadFloat(p)); }

void kwBeginEffect(PARSER* p) {
  if (g_count >= TERRAINDEF_MAX) QV_FATAL("xBeginEffect() - Too many terrain definitions at line %d", line(p));
  // The slot is only counted by ENDEFFECT, so a definition the script never ends stays unseen by
  // FindTerrainDef.
  g_current = &g_defs[g_count];
  fxCopyName(g_current->name, nextWord(p), TERRAINDEF_NAME_SIZE - 1);
}

// Takes names until the line has no more; several TERRAIN lines add to the same list. The skid
// flag is part of the database key, so SPECIALCASE skid has to stand before the TERRAIN lines it
// is meant for.
void kwTerrain(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xTerrain() - TERRAIN without BEGINEFFECT at line %d");
  for (const char* name = nextWord(p); name[0]; name = nextWord(p)) {
    if (d->idCount >= TERRAINDEF_MAX_IDS) QV_FATAL("xTerrain() - number of terrain types exceeds maximum");
    MATERIAL m = nullptr;
    if (!qvmatLoad(name, 0, &m) || !m) QV_FATAL("xTerrain() - Unknown shape '%s' at line %d", name, line(p));
    // The database keeps one reference per pair: a pair already there gives the new one back.
    int id = FindTerraindb(m, d->skid);
    if (id >= 0) {
      qvmatRelease(m);
    } else {
      id = UpdateTerraindb(m, d->skid);
    }
    d->ids[d->idCount++] = id;
  }
}

void kwSpecialCase(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xSpecialCase() - SPECIALCASE without BEGINEFFECT at line %d");
  const char* w = nextWord(p);
  if (strcasecmp(w, "skid") == 0) {
    d->skid = 1;
  } else if (strcasecmp(w, "road") == 0) {
    d->road = 1;
  } else {
    QV_FATAL("xSpecialCase() - Special case type not known at line %d", line(p));
  }
}

void kwTrack(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xTrack() - TRACK without BEGINEFFECT at line %d");
  const char* w = nextWord(p);
  // "none" is matched in lower case only. It turns the track off but keeps a material loaded
  // earlier, which FreeTerrainDefs still releases.
  if (strcmp(w, "none") == 0) {
    d->track = 0;
    return;
  }
  MATERIAL m = nullptr;
  if (!qvmatLoad(w, 0, &m) || !m) QV_FATAL("xShapeLife() - Unknown shape '%s' at line %d", w, line(p));
  // The old material goes after the new one is loaded, so naming the same material twice never
  // drops its last reference in between.
  if (d->trackMaterial) qvmatRelease(d->trackMaterial);
  d->trackMaterial = m;
  d->track = 1;
}

void kwSoundSample(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xSoundSample() - SOUND SAMPLE without BEGINEFFECT at line %d");
  // Without a running audio engine the name is not even read: the handle stays as it was and an
  // unknown sample raises no error.
  if (!aeIsEngineActive(FXGameSound().audioEngine())) return;
  const uint32_t h = FXGameSound().find3DSample(nextWord(p));
  if (!h) QV_FATAL("xSoundSample() - Unrecognised sound sample at line %d", line(p));
  d->sound = h;
}

void kwStaticFriction(PARSER* p) {
  needDef(p, "xStaticFriction() - STATICFRICTION without BEGINEFFECT at line %d")->staticFriction = parReadFloat(p);
}
void kwRollingFriction(PARSER* p) {
  needDef(p, "xRollingFriction() - ROLLINGFRICTION without BEGINEFFECT at line %d")->rollingFriction =
      parReadFloat(p);
}
void kwBumpFrequency(PARSER* p) {
  needDef(p, "xBumpFrequency() - BUMPFREQUENCY without BEGINEFFECT at line %d")->bumpFrequency = parReadFloat(p);
}
void kwBumpAmplitude(PARSER* p) {
  needDef(p, "xBumpAmplitude() - BUMPAMPLITUDE without BEGINEFFECT at line %d")->bumpAmplitude = parReadFloat(p);
}
void kwPersist(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xPersist() - PERSIST without BEGINEFFECT at line %d");
  d->persist = parReadFloat(p);
  // Worked out once here: a persist of 2 seconds gives 0.25. Zero is kept apart to avoid the
  // division.
  d->persistFactor = d->persist != 0.0f ? 1.0f / (d->persist * d->persist) : 0.0f;
}
// Only checks that the keyword stands inside a definition; its number is not read.
void kwRearWheelFriction(PARSER* p) {
  needDef(p, "xRearWheelFrictionFactor() - REAR_WHEEL_FRICTION_FACTOR without BEGINEFFECT at line %d");
}

void kwBeginDebris(PARSER* p) {
  TERRAINDEF* d = needDef(p, "xBeginDebris() - BEGINDEBRIS without BEGINEFFECT at line %d");
  const char* w = nextWord(p);
  // Any word but left and right, a missing one included, selects the third block.
  int block = strcasecmp(w, "left") == 0 ? DEBRIS_LEFT : strcasecmp(w, "right") == 0 ? DEBRIS_RIGHT : DEBRIS_OTHER;
  g_block = &d->debris[block];
  *g_block = TERRAINDEBRIS{};
}

void kwParticle(PARSER* p) {
  // A block belongs to a definition: before the first BEGINDEBRIS there is none to add to.
  if (!g_current || !g_block) QV_FATAL("xParticle() - PARTICLE outside BEGINDEBRIS at line %d", line(p));
  if (g_block->count >= TERRAINDEF_MAX_DEBRIS)
    QV_FATAL("xParticle() - Maximum number of particles exceeded at line %d", line(p));
  char name[FX_EFFECT_NAME_MAX + 1];
  // Copied before the speed is read, because that read moves the parser past the name.
  fxCopyName(name, nextWord(p), FX_EFFECT_NAME_MAX);
  float speed = parReadFloat(p);
  EFFECT* e = nullptr;
  // NONE and an unknown effect both store a null entry with its limit. The entry still takes its
  // speed range, so FindDebrisEffect returns null there instead of going on to the next effect.
  if (strcasecmp(name, "NONE") != 0) {
    e = fxFindEffectDef(name);
    if (!e) QV_TRACE(3, "Failed to find effect - %s", name);
  }
  int i = g_block->count++;
  g_block->effect[i] = e;
  // A speed of 0 means no upper limit. Entries belong in rising order of speed, since the search
  // takes the first limit above the car's speed.
  g_block->speedLimit[i] = speed != 0.0f ? speed * kKmhToPhysics : FLT_MAX;
}

// Closes nothing: the block stays selected, and only a missing BEGINDEBRIS is caught.
void kwEndDebris(PARSER* p) {
  if (!g_block) QV_FATAL("xEndDebris() - ENDDEBRIS without BEGINDEBRIS at line %d", line(p));
}

void kwCameraWater(PARSER* p) {
  needDef(p, "xCameraWater() - CAMERAWATER without BEGINEFFECT at line %d")->cameraWater = 1;
}

void kwEndEffect(PARSER* p) {
  needDef(p, "xEndTrack() - ENDTRACK without BEGINEFFECT at line %d");
  g_current = nullptr;
  // From here the definition is found by lookups, and the next BEGINEFFECT takes a new slot.
  ++g_count;
}

const COMTABLE kKeywords[] = {
    {"TRACK_LENGTH", kwTrackLength},
    {"TRACK_RENDERDISTANCE", kwRenderDistance},
    {"TRACK_TIME", kwTrackTime},
    {"TRACK_FADETIME", kwTrackFadeTime},
    {"SKIDTRACK_TIME", kwSkidTrackTime},
    {"SKIDTRACK_FADETIME", kwSkidTrackFadeTime},
    {"BEGINEFFECT", kwBeginEffect},
    {"TERRAIN", kwTerrain},
    {"SPECIALCASE", kwSpecialCase},
    {"TRACK", kwTrack},
    {"SOUNDSAMPLE", kwSoundSample},
    {"STATICFRICTION", kwStaticFriction},
    {"ROLLINGFRICTION", kwRollingFriction},
    {"BUMPFREQUENCY", kwBumpFrequency},
    {"BUMPAMPLITUDE", kwBumpAmplitude},
    {"PERSIST", kwPersist},
    {"REAR_WHEEL_FRICTION_FACTOR", kwRearWheelFriction},
    {"BEGINDEBRIS", kwBeginDebris},
    {"PARTICLE", kwParticle},
    {"ENDDEBRIS", kwEndDebris},
    {"CAMERAWATER", kwCameraWater},
    {"ENDEFFECT", kwEndEffect},
    {nullptr, nullptr},
};

// Materials the script names live in the effects folder: it is current while the script runs.
void enterEffectsFolder() {
  const char* root = nullptr;
  const char* sub = nullptr;
  qvfsGetDataDir(&root, &sub);
  // Kept as copies, since the folder is about to be changed and these exact values are restored
  // later.
  g_savedRoot = root ? root : "";
  g_savedSub = sub ? sub : "";
  std::string useRoot = g_savedRoot;
  // With no root set, the folder named by the application-data environment variable is used, with
  // a separator added. Only useRoot changes, so the restore brings back the unset root.
  if (useRoot.empty()) {
    const char* var = qvfsGetAppDataVar();
    const char* env = var && *var ? getenv(var) : nullptr;
    if (env && *env) useRoot = std::string(env) + "\\";
  }
  qvfsSetDataDir(useRoot.c_str(), "fxdata\\");
  g_folderChanged = true;
}

// The flag makes a second call do nothing, so recovery can call this whether or not the folder was
// changed.
void leaveEffectsFolder() {
  if (!g_folderChanged) return;
  g_folderChanged = false;
  qvfsSetDataDir(g_savedRoot.c_str(), g_savedSub.c_str());
}

}  // namespace

void InitTerrainDefs() {
  if (g_defs) FreeTerrainDefs();
  // The zeroed memory is relied on: id counts start at 0, materials and sounds at none, flags at
  // off.
  g_defs = static_cast<TERRAINDEF*>(calloc(TERRAINDEF_MAX, sizeof(TERRAINDEF)));
  if (!g_defs) QV_FATAL("InitTerrainDefs() - Unable to allocate memory for track definitions");
  g_count = 0;
  g_current = nullptr;
  g_block = nullptr;
  g_timings = kDefaultTimings;
}

void ReadTerrainDefsFile(const char* path) {
  if (!g_defs) InitTerrainDefs();
  g_count = 0;
  g_current = nullptr;
  g_block = nullptr;
  // Opened before the folder changes, so the script's path is taken from the caller's data folder
  // and only the names inside it from the effects folder.
  g_file = qvfsOpen(path, 1);
  if (!g_file) QV_FATAL("ReadTerrainDefs() - unable to read file %s", path);
  g_parser = parOpen(g_file);
  if (!g_parser) QV_FATAL("ReadTerrainDefs() - unable to open parser library");
  enterEffectsFolder();
  parSetCom(g_parser, kKeywords);
  for (;;) {
    parReadLine(g_parser);
    if (g_parser->line[0] == '\0') break;
    parNextCom(g_parser);
  }
  leaveEffectsFolder();
  parClose(g_parser);
  g_parser = nullptr;
  qvfsClose(g_file);
  g_file = 0;
  g_current = nullptr;
}

void ReadTerrainDefs(const char* trackPath) {
  // "tracks\<t>\<t>": the folder with its separator, then the name.
  const char* cut = strrchr(trackPath, '\\');
  // For "tracks\oval\oval" the folder part is 12 characters long, and the path becomes
  // "tracks\oval\env\oval.trk". Without a separator the length is 0 and the path starts at "env\".
  int folderLen = cut ? static_cast<int>(cut - trackPath + 1) : 0;
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%.*senv\\%s.trk", folderLen, trackPath, trackPath + folderLen);
  ReadTerrainDefsFile(path);
}

// Restores the folder and closes the script; definitions read so far stay until FreeTerrainDefs.
void AbandonTerrainDefsForRecovery() {
  leaveEffectsFolder();
  if (g_parser) parClose(g_parser);
  g_parser = nullptr;
  if (g_file) qvfsClose(g_file);
  g_file = 0;
  g_current = nullptr;
}

void FreeTerrainDefs() {
  if (g_defs) {
    // Walks all 30 slots and not just g_count, so a definition broken off before ENDEFFECT also
    // gives its material back.
    for (int i = 0; i < TERRAINDEF_MAX; ++i) {
      free(g_defs[i].reserved);
      if (g_defs[i].trackMaterial) qvmatRelease(g_defs[i].trackMaterial);
    }
    free(g_defs);
  }
  g_defs = nullptr;
  g_count = 0;
  g_current = nullptr;
  g_block = nullptr;
  // The ids in the definitions index this database, so both go together, even when no definitions
  // were made.
  FreeTerraindb();
}

// Searches finished definitions in script order, so an id listed twice belongs to the earlier one.
// A negative id, the sign of no known ground, finds nothing.
TERRAINDEF* FindTerrainDef(int id) {
  if (!g_defs || id < 0) return nullptr;
  for (int i = 0; i < g_count; ++i) {
    for (int k = 0; k < g_defs[i].idCount; ++k)
      if (g_defs[i].ids[k] == id) return &g_defs[i];
  }
  return nullptr;
}

EFFECT* FindDebrisEffect(const TERRAINDEF* def, int block, float speed) {
  if (!def || block < 0 || block > 2) return nullptr;
  const TERRAINDEBRIS& b = def->debris[block];
  // The limit itself is excluded: with limits 10 and FLT_MAX, speed 9 takes the first entry and
  // speed 10 the second.
  for (int i = 0; i < b.count; ++i)
    if (b.speedLimit[i] > speed) return b.effect[i];
  return nullptr;
}

int GetTerrainDefCount() { return g_count; }
// Bounded by the array and not by g_count, so an index past the count gives a slot that may be
// blank.
TERRAINDEF* GetTerrainDef(int index) { return g_defs && index >= 0 && index < TERRAINDEF_MAX ? &g_defs[index] : nullptr; }
const TRACKTIMINGS* GetTrackTimings() { return &g_timings; }
void SetTrackRenderDistance(float distance) { g_timings.renderDistance2 = distance * distance; }
