// The car descriptions: a fixed table of 10, with pools of struts and moving parts shared by all.
#include "game/car/cardesc.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/car/car.h"

namespace {
// Everything the script reader builds. The three arrays fill from the front, each with its own
// count, and a description owns no memory: its strut and moving-part chains point into the shared
// arrays. Pointers handed out by the look-ups therefore hold only until the next LoadVehicleDesc,
// which starts filling the same slots again.
struct DescState {
  CARDESC descs[MAXCARDESCS];
  STRUTDESC struts[MAXSTRUTDESCS];
  MOVPARTDESC movParts[MAXMOVPARTDESCS];
  int numDescs = 0;
  int numStruts = 0;
  int numMovParts = 0;
  CARDESC* open = nullptr;  // the block being read
  int splutterSlot = 0;     // shared by every description, wraps from 5 to 0
  CarDescSoundFinder finder = nullptr;
  PARSER* parser = nullptr;  // open while the script is read
  FSHANDLE file = 0;
};
DescState g;

// A name's position here is the number stored in a moving part, and CreateMovParts uses it as an
// index into its own table of routines. The two tables must keep the same order, and its range
// check must grow with them.
const char* const kMoveFunctions[] = {"STEERING"};

// The field is taken as a reference to the array, so sizeof gives the full 30 bytes and not the
// size of a pointer.
void copyWord(char (&field)[CARDESC_WORD], const char* word) { snprintf(field, sizeof field, "%s", word); }

// Reads the next word into a field of the open block; outside a block the line is fatal.
void wordField(PARSER* p, char (CARDESC::*field)[CARDESC_WORD], const char* outsideMessage) {
  if (!g.open) QV_FATAL("%s at line %u", outsideMessage, p->lineNumber);
  parNextToken(p);
  copyWord(g.open->*field, p->token);
}

// Opens a block. The duplicate test runs before a slot is taken, so the new entry is never
// compared with itself. It ignores case and sees only the first 29 characters, so two longer names
// that differ later count as the same car.
void kwCar(PARSER* p) {
  if (g.open) QV_FATAL("CarDesc - CAR defined within CAR at line %u", p->lineNumber);
  parNextToken(p);
  if (FindCarDescByName(p->token)) QV_FATAL("CarDesc - %s is already defined!", p->token);
  if (g.numDescs >= MAXCARDESCS) QV_FATAL("CarDesc - Too many CAR's at line %u", p->lineNumber);
  CARDESC* d = &g.descs[g.numDescs];
  // The slot may still hold a description from an earlier load, since a reload resets only the
  // counts. Keywords missing from this block must read as empty or zero.
  memset(d, 0, sizeof *d);
  d->index = g.numDescs++;
  g.open = d;
  if (!p->token[0]) QV_FATAL("CarDesc - Bad vehicle name at line %u", p->lineNumber);
  copyWord(d->name, p->token);
}

// Only clears the open pointer, as the description was already counted when its block began.
// Without this line the next CAR is fatal.
void kwEndCar(PARSER* p) {
  if (!g.open) QV_FATAL("CarDesc - ENDCAR without matching CAR at line %u", p->lineNumber);
  g.open = nullptr;
}

void kwDesc(PARSER* p) { wordField(p, &CARDESC::desc, "CarDesc - Desc outside car definition"); }
void kwInternal(PARSER* p) {
  wordField(p, &CARDESC::internalShape, "CarDesc - INTERNALSHAPE outside car definition");
}
void kwDriver(PARSER* p) { wordField(p, &CARDESC::driverShape, "CarDesc - DRIVERSHAPE outside car definition"); }
void kwShadow(PARSER* p) { wordField(p, &CARDESC::shadowShape, "CarDesc - SHADOWSHAPE outside car definition"); }
void kwComplex(PARSER* p) {
  wordField(p, &CARDESC::complexModel, "CarDesc - COMPLEXMODEL outside car definition");
}
void kwAiComplex(PARSER* p) {
  wordField(p, &CARDESC::aiComplexModel, "CarDesc - AICOMPLEXMODEL outside car definition");
}
void kwBrake(PARSER* p) { wordField(p, &CARDESC::brakeLightOn, "Brakelighton outside car definition"); }
void kwHead(PARSER* p) { wordField(p, &CARDESC::headLightOn, "Headlighton outside car definition"); }
void kwRear(PARSER* p) { wordField(p, &CARDESC::rearLightOn, "Rearlighton outside car definition"); }
void kwReverse(PARSER* p) { wordField(p, &CARDESC::reverseLightOn, "Reverselighton outside car definition"); }
void kwBonnet(PARSER* p) { wordField(p, &CARDESC::bonnetComplex, "BonnetComplex outside car definition"); }
void kwExhaust(PARSER* p) {
  wordField(p, &CARDESC::exhaustEffectName, "CarDesc - EXHAUST_EFFECT outside of car definition");
}
void kwStrobe(PARSER* p) {
  wordField(p, &CARDESC::strobeEffectName, "CarDesc - STROBE_EFFECT outside of car definition");
}

// The body may be named before any block; it then belongs to no description.
void kwShape(PARSER* p) {
  // Both words are read even outside a block, to keep the parser in step with the line; only the
  // storing depends on an open description.
  parNextToken(p);
  if (g.open) copyWord(g.open->shape, p->token);
  parNextToken(p);
  if (g.open) copyWord(g.open->component, p->token);
}

void kwVehicleType(PARSER* p) {
  parNextToken(p);
  uint32_t type = 0;
  if (strcasecmp(p->token, "RACECAR") == 0)
    type = 0;
  else if (strcasecmp(p->token, "SAFETYCAR") == 0)
    type = 1;
  else
    QV_FATAL("UNKNOWN VEHICLETYPE");
  // The word is checked in either case, so an unknown type is fatal outside a block too, while a
  // known one is dropped there.
  if (g.open) g.open->vehicleType = type;
}

void kwColStrut(PARSER* p) {
  if (!g.open) QV_FATAL("ColStrut outside car definition at line %u", p->lineNumber);
  g.open->colStrut[0] = parReadFloat(p);
  g.open->colStrut[1] = parReadFloat(p);
}

// Calls the finder without testing it, so callers must have returned already when none is
// installed. The name is cut to 29 characters first, like the other words of the script.
SSHandle findSound(const char* name) {
  char cut[CARDESC_WORD];
  copyWord(cut, name);
  return g.finder(cut);
}

void engineSound(PARSER* p, CARENGSOUND CARDESC::*field, const char* outsideMessage) {
  if (!g.open) QV_FATAL("%s at line %u", outsideMessage, p->lineNumber);
  // Leaving before any word is read is harmless to the parsing, because the loop in
  // LoadVehicleDesc fetches a fresh line for each keyword. The description keeps its zeroed sound.
  if (!g.finder) return;
  parNextToken(p);
  CARENGSOUND& s = g.open->*field;
  // The reads consume the line from left to right, so these four statements must stay in the order
  // name, base frequency, factor, volume.
  s.sound = findSound(p->token);
  s.baseFreq = parReadInt(p);
  s.factor = parReadInt(p);
  s.volume = parReadInt(p);
}
void kwIdl(PARSER* p) { engineSound(p, &CARDESC::idlFx, "CarDesc - xEngIdlFX outside CAR definition"); }
void kwExt(PARSER* p) { engineSound(p, &CARDESC::extFx, "CarDesc - xEngExtFX outside CAR definition"); }
void kwInt(PARSER* p) { engineSound(p, &CARDESC::intFx, "CarDesc - XENGINFX outside CAR definition"); }
void kwWhine(PARSER* p) { engineSound(p, &CARDESC::whineFx, "CarDesc - XWHINEFX outside CAR definition"); }

void kwSplutter(PARSER* p) {
  if (!g.open) QV_FATAL("CarDesc - XENGSPLUTTERFX outside CAR definition at line %u", p->lineNumber);
  if (!g.finder) return;
  parNextToken(p);
  // The slot carries on from one description to the next and is not reset by a load. If the first
  // car lists five sounds, the next starts at slot 0 again; if it lists three, the next car's
  // sounds go to slots 3, 4, 0 and so on.
  g.open->splutterFx[g.splutterSlot] = findSound(p->token);
  g.splutterSlot = (g.splutterSlot + 1) % 5;
}

void kwHorn(PARSER* p) {
  if (!g.open) QV_FATAL("CarDesc - XHORNFX outside CAR definition at line %u", p->lineNumber);
  if (!g.finder) return;
  parNextToken(p);
  g.open->hornFx = findSound(p->token);
}

void kwStrut(PARSER* p) {
  if (!g.open) QV_FATAL("CarDesc - Unexpected STRUT at line %u", p->lineNumber);
  if (g.numStruts >= MAXSTRUTDESCS) QV_FATAL("CarDesc - Too many STRUTS at line %u", p->lineNumber);
  STRUTDESC* s = &g.struts[g.numStruts++];
  memset(s, 0, sizeof *s);
  // Pushing at the head reverses the script order. CreateExts relies on this and walks the chain
  // backwards, so that chain positions match the attachments; appending here would swap the
  // wheels.
  s->next = g.open->struts;
  g.open->struts = s;
  parNextToken(p);
  copyWord(s->component, p->token);
  s->value = parReadFloat(p);
  // The flags may come in any order until the line runs out, which shows as an empty token.
  // Unknown words are skipped and the last wheel word wins. With no wheel word the zeroed record
  // stays at 0, the rear left.
  for (parNextToken(p); p->token[0]; parNextToken(p)) {
    if (strcasecmp(p->token, "STEER") == 0)
      s->steered = 1;
    else if (strcasecmp(p->token, "WHEEL_RL") == 0)
      s->wheel = 0;
    else if (strcasecmp(p->token, "WHEEL_RR") == 0)
      s->wheel = 1;
    else if (strcasecmp(p->token, "WHEEL_FL") == 0)
      s->wheel = 2;
    else if (strcasecmp(p->token, "WHEEL_FR") == 0)
      s->wheel = 3;
  }
}

void kwMovPart(PARSER* p) {
  if (!g.open) QV_FATAL("CarDesc - Unexpected MOVPART at line %u", p->lineNumber);
  if (g.numMovParts >= MAXMOVPARTDESCS) QV_FATAL("CarDesc - Too many MOVPARTS at line %u", p->lineNumber);
  MOVPARTDESC* m = &g.movParts[g.numMovParts++];
  memset(m, 0, sizeof *m);
  // Also pushed at the head, but CreateMovParts takes this chain as it is, so the car's parts run
  // in reverse script order.
  m->next = g.open->movParts;
  g.open->movParts = m;
  parNextToken(p);
  copyWord(m->component, p->token);
  parNextToken(p);
  m->moveFunction = FindMoveFunction(p->token);
  if (m->moveFunction < 0)
    QV_FATAL("CarDesc - Unknown MOVE type for MOVPART %s at line %u", m->component, p->lineNumber);
  parNextToken(p);
  // The choice decides where CreateMovParts looks for the component: the interior's hierarchy for
  // 0, the body's for 1.
  if (strcasecmp(p->token, "INTERNAL") == 0)
    m->external = 0;
  else if (strcasecmp(p->token, "EXTERNAL") == 0)
    m->external = 1;
  else
    QV_FATAL("cardec - Is the moving part internal or external - %s", m->component);
}

// The parser gets no length, so the null pair must stay last. Each handler finds the parser just
// after its keyword and reads its own arguments.
const COMTABLE kVehicleTable[] = {
    {"CAR", kwCar},
    {"ENDCAR", kwEndCar},
    {"DESC", kwDesc},
    {"VEHICLETYPE", kwVehicleType},
    {"SHAPENAME", kwShape},
    {"INTERNALSHAPE", kwInternal},
    {"DRIVERSHAPE", kwDriver},
    {"SHADOWSHAPE", kwShadow},
    {"COMPLEXMODEL", kwComplex},
    {"AICOMPLEXMODEL", kwAiComplex},
    {"HEADLIGHTON", kwHead},
    {"REARLIGHTON", kwRear},
    {"BRAKELIGHTON", kwBrake},
    {"REVERSELIGHTON", kwReverse},
    {"BONNETCOMPLEX", kwBonnet},
    {"COLSTRUT", kwColStrut},
    {"STRUT", kwStrut},
    {"MOVPART", kwMovPart},
    {"EXHAUST_EFFECT", kwExhaust},
    {"STROBE_EFFECT", kwStrobe},
    {"ENG_IDLFX", kwIdl},
    {"ENG_EXTFX", kwExt},
    {"ENG_INTFX", kwInt},
    {"ENG_WHINEFX", kwWhine},
    {"ENG_SPLUTTERFX", kwSplutter},
    {"HORNFX", kwHorn},
    {nullptr, nullptr},
};
}  // namespace

void SetCarDescSoundFinder(CarDescSoundFinder finder) { g.finder = finder; }

// Replaces all descriptions. The sound finder must be installed before this call, because sounds
// are looked up while the lines are read and not afterwards.
void LoadVehicleDesc(const char* scriptName) {
  g.numDescs = 0;
  g.numStruts = 0;
  g.numMovParts = 0;
  g.open = nullptr;
  char path[QVFS_MAXNAME];
  // The name is given without folder or extension: "vehicles" opens scripts\vehicles.txt.
  snprintf(path, sizeof path, "scripts\\%s.txt", scriptName ? scriptName : "");
  g.file = qvfsOpen(path, QVFS_READ);
  if (!g.file) QV_FATAL("LoadVehicleDesc - unable to read file %s", path);
  g.parser = parOpen(g.file);
  if (!g.parser) QV_FATAL("LoadVehicleDesc - unable to open parser library");
  PARSER* p = g.parser;
  parSetCom(p, kVehicleTable);
  // One keyword is run per line, and an empty line buffer ends the reading.
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  // The normal end shares the clean-up of the failed one. It also closes a last block that had no
  // ENDCAR.
  AbandonVehicleDescForRecovery();
}

// The parser goes before the file it reads from. Both handles are cleared afterwards, so a second
// call closes nothing.
void AbandonVehicleDescForRecovery() {
  if (g.parser) parClose(g.parser);
  if (g.file) qvfsClose(g.file);
  g.parser = nullptr;
  g.file = 0;
  g.open = nullptr;
}

int GetNumCarDescs() { return g.numDescs; }

const char* GETCARDESC(int index) {
  if (index < 0 || index >= g.numDescs) QV_FATAL("GETCARDESC - Cars index out of range!");
  return g.descs[index].desc;
}

const char* GETCARNAME(int index) {
  if (index < 0 || index >= g.numDescs) QV_FATAL("GETCARNAME - Cars index out of range!");
  return g.descs[index].name;
}

// Cuts the wanted name as kwCar cut the stored one, so a name longer than 29 characters still
// finds its car. The result points into the table itself.
CARDESC* FindCarDescByName(const char* name) {
  if (!name) return nullptr;
  char cut[CARDESC_WORD];
  copyWord(cut, name);
  for (int i = 0; i < g.numDescs; ++i)
    if (strcasecmp(g.descs[i].name, cut) == 0) return &g.descs[i];
  return nullptr;
}

// Takes the index a car keeps in descIndex. Unlike GETCARNAME, an index out of range gives null
// here, and CreateExts and CreateMovParts then do nothing.
CARDESC* FindCarDesc(int index) {
  for (int i = 0; i < g.numDescs; ++i)
    if (g.descs[i].index == index) return &g.descs[i];
  return nullptr;
}

const char* GetCarDescShape(const CARDESC* desc) { return desc ? desc->shape : nullptr; }
const char* GetCarDescComponent(const CARDESC* desc) { return desc ? desc->component : nullptr; }

// The result is -1 for null or an unknown name, which kwMovPart turns into a fatal report.
int FindMoveFunction(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < static_cast<int>(sizeof kMoveFunctions / sizeof kMoveFunctions[0]); ++i)
    if (strcasecmp(kMoveFunctions[i], name) == 0) return i;
  return -1;
}
