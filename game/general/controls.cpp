// The control bindings: the action table, "control.txt" read and written, the links into the input
// layer, the game's own input processing and the display texts of inputs.
#include "game/general/controls.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"

namespace {

// ---- The game's own processing records.

// A key held raises the ramp slowly and lets it fall fast, so that a tap steers a little and a
// release straightens at once.
constexpr float kRampRise = 1.8f;
constexpr float kRampFall = 20.0f;

void rampStep(float step, IPDEVLNK* link, ALG* control, float sign) {
  IPSTATE* s = diiState(link);
  if (!s) return;
  if (link->device && link->device->value != 0) s->ramp = std::min(s->ramp + kRampRise * step, 1.0f);
  else s->ramp = std::max(s->ramp - kRampFall * step, 0.0f);
  control->value += sign * s->ramp;
}
void rampUp(float step, IPDEVLNK* link, ALG* control) { rampStep(step, link, control, 1.0f); }
void rampDown(float step, IPDEVLNK* link, ALG* control) { rampStep(step, link, control, -1.0f); }

// The sensitivity shrinks the divisor; at 2 it would reach 0 and beyond it turn the mouse round,
// so the division never takes more than this.
constexpr float kMaxSensitivity = 1.9f;

void mouseSteer(float, IPDEVLNK* link, ALG* control) {
  const IPDEV* d = link->device;
  // A device that reports one position steers nothing, as the layer's own axes read it.
  if (!d || d->range <= 0) return;
  float m = std::min(Options.steeringSensitivity, kMaxSensitivity);
  double divisor = static_cast<double>(d->range) * 0.5 * (2.0 - m);
  control->value += static_cast<float>((static_cast<double>(d->value) - d->centre) / divisor);
}

// ---- The action table.

ALG g_controls[8];

struct CONTROLTYPE {
  const char* name;
  ALG* control;
  int32_t kind;
  int32_t word;
  const IPPROCESS* device;
  const IPPROCESS* mouse;
  const IPPROCESS* key1;
  const IPPROCESS* key2;
};

const CONTROLTYPE kTypes[] = {
    {"DRIVE", &g_controls[0], CONTROL_KIND_ANALOG, 0, &diiProcess[IPP_LINEAR], &diiProcess[IPP_LINEAR],
     &KeyRampDownProcess, &KeyRampUpProcess},
    {"TURN", &g_controls[1], CONTROL_KIND_ANALOG, 0, &diiProcess[IPP_LINEAR], &MouseSteerProcess, &KeyRampDownProcess,
     &KeyRampUpProcess},
    {"GEAR_UP", &g_controls[2], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_PRESSED], &diiProcess[IPP_PRESSED], nullptr,
     nullptr},
    {"GEAR_DOWN", &g_controls[3], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_PRESSED], &diiProcess[IPP_PRESSED],
     nullptr, nullptr},
    {"REAR_CAM", &g_controls[4], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_OR], &diiProcess[IPP_OR], nullptr, nullptr},
    {"RESET_CAR", &g_controls[5], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_PRESSED], &diiProcess[IPP_PRESSED],
     nullptr, nullptr},
    {"HAND_BRAKE", &g_controls[6], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_DELAYED], &diiProcess[IPP_DELAYED],
     nullptr, nullptr},
    {"VIEW", &g_controls[7], CONTROL_KIND_TWOSTATE, 0, &diiProcess[IPP_PRESSED], &diiProcess[IPP_PRESSED], nullptr,
     nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

const CONTROLTYPE* typeOfControl(const ALG* control) {
  for (const CONTROLTYPE* t = kTypes; t->name; ++t) {
    if (t->control == control) return t;
  }
  return nullptr;
}

const CONTROLTYPE* typeOfName(const char* name) {
  if (!name) return nullptr;
  for (const CONTROLTYPE* t = kTypes; t->name; ++t) {
    if (strcasecmp(t->name, name) == 0) return t;
  }
  return nullptr;
}

// ---- Key names.

struct KEYNAME {
  char name[32];
  int code;
};

struct BUILTINKEY {
  int code;
  const char* name;
};

const BUILTINKEY kBuiltinKeys[] = {
    {42, "SHIFT"}, {1, "ESC"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"},
    {10, "9"}, {11, "0"}, {12, "-"}, {13, "="}, {14, "BACK_SPACE"}, {15, "TAB"}, {16, "Q"}, {17, "W"}, {18, "E"},
    {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"},
    {28, "RETURN"}, {29, "CONTROL"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"},
    {37, "K"}, {38, "L"}, {39, ";"}, {40, "'"}, {41, "`"}, {42, "LEFT_SHIFT"}, {43, "#"}, {44, "Z"}, {45, "X"},
    {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."}, {53, "/"}, {54, "RIGHT_SHIFT"},
    {56, "ALT"}, {57, "SPACE"}, {58, "CAPS_LOCK"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"},
    {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "NUM_LOCK"}, {70, "SCROLL_LOCK"},
    {74, "PAD -"}, {78, "PAD +"}, {86, "BACK_SLASH"}, {53, "PAD /"}, {55, "PAD *"}, {71, "PAD 7"}, {72, "PAD 8"},
    {73, "PAD 9"}, {75, "PAD 4"}, {76, "PAD 5"}, {77, "PAD 6"}, {79, "PAD 1"}, {80, "PAD 2"}, {81, "PAD 3"},
    {82, "PAD 0"}, {83, "PAD ."}, {28, "PAD_ENTER"}, {87, "F11"}, {88, "F12"}, {112, "DELETE"}, {113, "DOWN"},
    {114, "END"}, {115, "HOME"}, {116, "INSERT"}, {117, "LEFT"}, {118, "PAGE_DOWN"}, {119, "PAGE_UP"},
    {120, "RIGHT"}, {121, "UP"},
};
constexpr int kNumKeys = static_cast<int>(sizeof kBuiltinKeys / sizeof kBuiltinKeys[0]);
static_assert(kNumKeys == 99, "the key-name table has 99 entries");

// The keys whose first entry takes a translated text, and the text slot of each.
struct TRANSLATEDKEY {
  int code;
  int slot;
};
const TRANSLATEDKEY kTranslatedKeys[] = {
    {1, GT_ESC},          {14, GT_BACK_SPACE},  {15, GT_TAB},         {28, GT_ENTER},       {29, GT_CONTROL},
    {42, GT_LEFT_SHIFT},  {54, GT_RIGHT_SHIFT}, {57, GT_SPACE},       {58, GT_CAPS_LOCK},   {69, GT_NUM_LOCK},
    {70, GT_SCROLL_LOCK}, {86, GT_BACKSLASH},   {112, GT_DELETE},     {113, GT_DOWN},       {114, GT_END},
    {115, GT_HOME},       {116, GT_INSERT},     {117, GT_LEFT},       {118, GT_PAGE_DOWN},  {119, GT_PAGE_UP},
    {120, GT_RIGHT},      {121, GT_UP},
};

KEYNAME g_keys[kNumKeys];

// A bounded copy, cut to the field; source and field may lie in the same record.
void copyField(char* field, size_t size, const char* text) {
  if (!size) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memmove(field, text, n);
  field[n] = 0;
}

// ---- The bindings and their reading.

struct CONTROLSTATE {
  CONTROLBIND binds[CONTROLBIND_MAX];
  int count = 0;
  int blocks = 0;
  int inBlock = 0;
  int loaded = 0;
  PARSER* parser = nullptr;
  FSHANDLE file = 0;
} g;

// The next word of the line into a field, cut to the field.
void nextWord(PARSER* p, char* field, size_t size) {
  parNextToken(p);
  copyField(field, size, p->token);
}

void kwBeginVehicle(PARSER* p) {
  if (g.blocks >= CONTROL_MAX_VEHICLES)
    QV_FATAL("CONTROL - xBeginVehicle - Max vehicle control type exceeded at line %d", static_cast<int>(p->lineNumber));
  g.inBlock = 1;
  g.count = 0;
  memset(g.binds, 0, sizeof g.binds);
}

void kwEndVehicle(PARSER*) {
  // Only an open block counts: stray ends would make the saved file hold more blocks than a read
  // accepts, and the next start would end in the fatal report.
  if (g.inBlock) ++g.blocks;
  g.inBlock = 0;
}

void parseControlBinding(PARSER* p, CONTROLBIND* b, const CONTROLTYPE* t) {
  b->control = t->control;
  b->kind = t->kind;
  b->word = t->word;
  nextWord(p, b->deviceClass, sizeof b->deviceClass);
  nextWord(p, b->input1, sizeof b->input1);
  GetControlInputText(b->text1, sizeof b->text1, b->input1);
  bool mouse = IsMouseDevice(b->input1) != 0;
  if (t->kind == CONTROL_KIND_ANALOG) {
    if (strstr(b->input1, "BUTTON") || strstr(b->input1, "PCKB")) {
      nextWord(p, b->input2, sizeof b->input2);
      GetControlInputText(b->text2, sizeof b->text2, b->input2);
      b->process1 = t->key1;
      b->process2 = t->key2;
    } else {
      b->process1 = mouse ? t->mouse : t->device;
      copyField(b->text2, sizeof b->text2, b->text1);
      b->process2 = nullptr;
    }
  } else {
    b->process1 = mouse ? t->mouse : t->device;
    b->process2 = nullptr;
  }
  b->mouse = mouse ? 1 : 0;
}

void kwControl(PARSER* p) {
  if (!g.inBlock)
    QV_FATAL("CONTROL - xControl outside of vehicle control type definition at line %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  const CONTROLTYPE* t = typeOfName(p->token);
  if (!t) return;
  // The table holds ten bindings; a longer block would write past it.
  if (g.count >= CONTROLBIND_MAX) {
    QV_TRACE(0, "CONTROL - more than %d bindings in a block; line %d dropped", CONTROLBIND_MAX,
             static_cast<int>(p->lineNumber));
    return;
  }
  CONTROLBIND* b = &g.binds[g.count];
  memset(b, 0, sizeof *b);
  parseControlBinding(p, b, t);
  ++g.count;
}

const COMTABLE kControlTable[] = {
    {"BEGINVEHICLE", kwBeginVehicle},
    {"CONTROL", kwControl},
    {"ENDVEHICLE", kwEndVehicle},
    {nullptr, nullptr},
};

void closeReading() {
  if (g.parser) parClose(g.parser);
  if (g.file) qvfsClose(g.file);
  g.parser = nullptr;
  g.file = 0;
}

// The number between the first and the second '_' of a key's device name, or -1.
int keyCodeOf(const char* name) {
  const char* a = strchr(name, '_');
  if (!a) return -1;
  const char* b = strchr(a + 1, '_');
  if (!b || b == a + 1 || b - a > 4) return -1;
  int code = 0;
  for (const char* c = a + 1; c < b; ++c) {
    if (*c < '0' || *c > '9') return -1;
    code = code * 10 + (*c - '0');
  }
  return code;
}

const char* afterLast(const char* text, char c) {
  const char* at = strrchr(text, c);
  return at ? at + 1 : "";
}

// A joystick-like input (joystick or head tracker): its button, hat direction or axis.
void joystickText(char* out, size_t size, const char* name) {
  if (strstr(name, "BUTTON")) {
    snprintf(out, size, "%s %s", GetGameText(GT_BUTTON), afterLast(name, 'N'));
  } else if (strstr(name, "POV")) {
    const char* v = strchr(name, 'V');
    const char* dir = v ? v + 1 : "";
    int slot = strstr(dir, "UP") ? GT_UP : strstr(dir, "DOWN") ? GT_DOWN : strstr(dir, "LEFT") ? GT_LEFT : GT_RIGHT;
    snprintf(out, size, "%s %s", GetGameText(GT_POV), GetGameText(slot));
  } else {
    char axis = afterLast(name, '_')[0];
    if (axis == 'X' || axis == 'Y' || axis == 'Z' || axis == 'R') snprintf(out, size, "%c %s", axis, GetGameText(GT_AXIS));
    else snprintf(out, size, "%s", GetGameText(GT_AXIS));
  }
}

void mouseText(char* out, size_t size, const char* name) {
  if (strstr(name, "BUTT")) {
    const char* u = strchr(name, '_');
    char which = u ? u[1] : 0;
    int slot = which == 'L' ? GT_LEFT : which == 'R' ? GT_RIGHT : which == 'M' ? GT_MIDDLE : GT_MOUSE;
    snprintf(out, size, "%s %s", GetGameText(slot), GetGameText(GT_BUTTON));
  } else {
    // The axis is named right after the first '_': "MOUSE_XAXIS", "MOUSE_YREL".
    const char* u = strchr(name, '_');
    const char* axis = u ? u + 1 : "";
    bool rel = strstr(axis, "REL") != nullptr;
    if (axis[0] == 'X' || axis[0] == 'Y') snprintf(out, size, "%s %c%s", GetGameText(GT_MOUSE), axis[0], rel ? "REL" : "");
    else snprintf(out, size, "%s", GetGameText(GT_MOUSE));
  }
}

}  // namespace

const IPPROCESS KeyRampDownProcess = {diiCreateState, diiDestroyState, rampDown};
const IPPROCESS KeyRampUpProcess = {diiCreateState, diiDestroyState, rampUp};
const IPPROCESS MouseSteerProcess = {nullptr, nullptr, mouseSteer};

ALG* FindControlType(const char* name) {
  const CONTROLTYPE* t = typeOfName(name);
  return t ? t->control : nullptr;
}

int GetControlKind(const ALG* control) {
  const CONTROLTYPE* t = typeOfControl(control);
  return t ? t->kind : -1;
}

const char* GetControlTypeName(const ALG* control) {
  const CONTROLTYPE* t = typeOfControl(control);
  return t ? t->name : nullptr;
}

int IsMouseDevice(const char* inputName) { return inputName && strstr(inputName, "MOUSE") ? 1 : 0; }

const IPPROCESS* GetActionDeviceHandler(const ALG* control, const char* inputName) {
  const CONTROLTYPE* t = typeOfControl(control);
  if (!t) return nullptr;
  return IsMouseDevice(inputName) ? t->mouse : t->device;
}

const IPPROCESS* GetActionNegKeyHandler(const ALG* control) {
  const CONTROLTYPE* t = typeOfControl(control);
  return t ? t->key1 : nullptr;
}

const IPPROCESS* GetActionPosKeyHandler(const ALG* control) {
  const CONTROLTYPE* t = typeOfControl(control);
  return t ? t->key2 : nullptr;
}

void InitKeyNames() {
  for (int i = 0; i < kNumKeys; ++i) {
    copyField(g_keys[i].name, sizeof g_keys[i].name, kBuiltinKeys[i].name);
    g_keys[i].code = kBuiltinKeys[i].code;
  }
  for (const TRANSLATEDKEY& k : kTranslatedKeys) {
    for (KEYNAME& key : g_keys) {
      if (key.code != k.code) continue;
      copyField(key.name, sizeof key.name, GetGameText(k.slot));
      break;
    }
  }
}

int GetKeyName(char* out, size_t outSize, int keyCode) {
  // The table is filled by each read; before the first one it still answers with its names.
  if (!g_keys[0].name[0]) InitKeyNames();
  for (int i = 0; i < kNumKeys; ++i) {
    if (g_keys[i].code != keyCode) continue;
    if (out && outSize) copyField(out, outSize, g_keys[i].name);
    return 1;
  }
  return 0;
}

void GetControlInputText(char* out, size_t outSize, const char* inputName) {
  if (!out || !outSize) return;
  out[0] = 0;
  if (!inputName) return;
  if (strstr(inputName, "PCKB")) {
    int code = keyCodeOf(inputName);
    if (code >= 0) GetKeyName(out, outSize, code);
  } else if (strstr(inputName, "PCJOY")) {
    joystickText(out, outSize, inputName);
  } else if (strstr(inputName, "MOUSE")) {
    mouseText(out, outSize, inputName);
  } else if (strstr(inputName, "HDTRK") || strstr(inputName, "HTRK")) {
    char rest[CONTROL_FIELD + 1];
    joystickText(rest, sizeof rest, inputName);
    snprintf(out, outSize, "HTRK %s", rest);
  }
}

void LoadVehicleControlType(const char* name, int fromScripts) {
  InitKeyNames();
  g.blocks = 0;
  g.inBlock = 0;
  char path[QVFS_MAXNAME];
  if (fromScripts == 0) {
    snprintf(path, sizeof path, "%s.txt", name ? name : "");
    g.file = qvfsOpen(path, QVFS_READ);
  }
  if (!g.file) {
    QV_TRACE(5, "Can't find local control file so loading default file from scripts");
    snprintf(path, sizeof path, "scripts\\%s.txt", name ? name : "");
    g.file = qvfsOpen(path, QVFS_READ);
    if (!g.file) QV_FATAL("LoadVehicleControlType - unable to read file %s", path);
  }
  g.parser = parOpen(g.file);
  if (!g.parser) QV_FATAL("LoadVehicleControlType - unable to open parser library");
  PARSER* p = g.parser;
  parSetCom(p, kControlTable);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  closeReading();
  g.loaded = 1;
}

void AbandonControlReadingForRecovery() { closeReading(); }

void SaveVehicleControlType() {
  FSHANDLE f = qvfsOpen("control.txt", QVFS_WRITE);
  if (!f) {
    // The bindings stay in force for this session; the player should be able to see why they
    // will not be there next time.
    QV_TRACE(0, "SaveVehicleControlType - unable to create control.txt; bindings not saved");
    return;
  }
  bool ok = true;
  // Lines end as the original text-mode writer left them: a carriage return before "\r\n".
  for (int block = 0; block < g.blocks && ok; ++block) {
    ok = qvfsPrintf(f, "BEGINVEHICLE\r\r\n") > 0;
    for (int i = 0; i < g.count && ok; ++i) {
      const CONTROLBIND* b = &g.binds[i];
      const char* action = GetControlTypeName(b->control);
      ok = qvfsPrintf(f, "   CONTROL \"%s\" \"%s\" \"%s\" \"%s\" \r\r\n", action ? action : "", b->deviceClass,
                      b->input1, b->input2) > 0;
    }
    if (ok) ok = qvfsPrintf(f, "ENDVEHICLE\r\r\n") > 0;
  }
  if (!ok) QV_TRACE(0, "SaveVehicleControlType - unable to write control.txt; bindings may be incomplete");
  // The close puts the new file in place; when it cannot, the old bindings stay on disk.
  if (!qvfsClose(f)) QV_TRACE(0, "SaveVehicleControlType - unable to replace control.txt; bindings not saved");
}

CONTROLBIND* GetVehicleControls() { return g.binds; }
int GetNumVehicleControls() { return g.count; }
int GetNumVehicleControlBlocks() { return g.blocks; }
int AreVehicleControlsLoaded() { return g.loaded; }

// The car layer's player car decides, not the game's index of it: a race's first SetPlayerCar binds
// before that index is set, and the player's keys would reach no car.
void BindVehicleControls() {
  if (!GetPlayerCAR()) return;
  for (int i = 0; i < g.count; ++i) {
    if (g.binds[i].control) algUnlink(g.binds[i].control);
  }
  for (int i = 0; i < g.count; ++i) {
    CONTROLBIND* b = &g.binds[i];
    if (!b->control) continue;
    algLink(b->control, nullptr, static_cast<uint32_t>(b->kind));
    if (b->process1) algAddNamedDevice(b->control, 1, b->process1, "%s", b->input1);
    if (b->process2) algAddNamedDevice(b->control, 1, b->process2, "%s", b->input2);
  }
}

void FreeRaceControls() {
  for (ALG& c : g_controls) algUnlink(&c);
  kbReset();
  g.loaded = 0;
}
