// The car physics editor: number fields over the player car's physics model, each value stored
// into the model as soon as it is accepted, with backups for "Quit", "Try" to keep the values and
// "Save" to write them into the physics data file.
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/xlt.h"
#include "game/frontend/feoptint.h"
#include "game/hud/hud.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "gamelibs/qvgui/gui.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// The physics reader's limits: no number beyond this, no place on the model beyond the extent.
constexpr double kMaxNumber = 1.0e30;
constexpr double kMaxExtent = 1.0e4;
constexpr int kBackedStruts = 4;
// The editor window's line that says what became of a typed value.
constexpr const char* kMessageGadget = "MODEL_MESSAGE";

struct STRUTBACKUP {
  GSSTRUTDEF strut;
  GSWHEELDEF wheel;
  GSSTRUTDEF* of = nullptr;
};

struct EDITOR {
  GSMODEL* model = nullptr;
  FEEDITTARGET target;
  GSSTRUTDEF* strut = nullptr;  // the selected wheel strut
  int refreshing = 0;
  int fieldCleared = 0;
  gadget* window = nullptr;
  int engineBacked = 0, strutsBacked = 0;
  GSENGINEDEF engine{};
  GSENGINEDEF* engineOf = nullptr;
  float mass = 0;
  VEC3 inertia{};
  GSPHYSDEF* physOf = nullptr;
  STRUTBACKUP struts[kBackedStruts];
  int strutCount = 0;
  // The field being typed into: it is committed when the player leaves it.
  GINPUT* editing = nullptr;
  std::string editingText;  // its text when the player came to it
};
EDITOR g_ed;

enum Rec { E_ENGINE, E_BODY, E_STRUT, E_WHEEL };
enum Kind { F_FLOAT, F_INT, F_I8, F_NAME };
enum Limit { L_NONE, L_POSITIVE, L_EXTENT, L_SLOT, L_CURVE, L_GEARS, L_MINLEN, L_LENGTH, L_STEER, L_REVS, L_ANGLE };

// One editor field: where its value lives and how it is shown.
struct EDITFIELD {
  const char* function;
  const char* gadgetName;
  Rec rec;
  Kind kind;
  size_t offset;
  const char* format;
  Limit limit;
};

#define ENG(f) offsetof(GSENGINEDEF, f)
#define PHY(f) offsetof(GSPHYSDEF, f)
#define STR(f) offsetof(GSSTRUTDEF, f)
#define WHL(f) offsetof(GSWHEELDEF, f)
constexpr size_t kX = 0, kY = sizeof(float), kZ = 2 * sizeof(float);
// The fields of the editor in their registration order. The entries chosen by a data string
// (torque curve, gears, inertia) are listed in kPicks.
const EDITFIELD kEditFields[] = {
    {"AddEngineName", "ENGINE_NAME", E_ENGINE, F_NAME, ENG(name), "%s", L_NONE},
    {"AddThrottleIndex", "THROTTLE_INDEX_INT", E_ENGINE, F_I8, ENG(throttleIndex), "%f", L_NONE},
    {"AddCentreOfGravityX", "C_OF_G_X", E_ENGINE, F_FLOAT, ENG(cofg) + kX, "%f", L_EXTENT},
    {"AddCentreOfGravityY", "C_OF_G_Y", E_ENGINE, F_FLOAT, ENG(cofg) + kY, "%f", L_EXTENT},
    {"AddCentreOfGravityZ", "C_OF_G_Z", E_ENGINE, F_FLOAT, ENG(cofg) + kZ, "%f", L_EXTENT},
    {"AddTorqueCurve", nullptr, E_ENGINE, F_FLOAT, 0, nullptr, L_NONE},
    {"AddMaxTorque", "MAX_TORQUE_VAL", E_ENGINE, F_INT, ENG(maxTorque), "%i", L_NONE},
    {"AddIdleRevs", "IDLE_REVS_VAL", E_ENGINE, F_INT, ENG(idleRevs), "%i", L_REVS},
    {"AddMaxRevs", "MAX_REVS_VAL", E_ENGINE, F_INT, ENG(maxRevs), "%i", L_REVS},
    {"AddGearRatios", nullptr, E_ENGINE, F_FLOAT, 0, nullptr, L_NONE},
    {"AddFinalDrive", "FINAL_DRIVE_VAL", E_ENGINE, F_FLOAT, ENG(finalDrive), "%.3f", L_NONE},
    {"AddEngineFriction", "ENGINE_FRICTION_VAL", E_ENGINE, F_FLOAT, ENG(friction), "%.3f", L_NONE},
    {"AddClutchBiteMin", "CLUTCH_BITE_MIN_VAL", E_ENGINE, F_FLOAT, ENG(clutchBiteMin), "%.3f", L_NONE},
    {"AddClutchBiteMax", "CLUTCH_BITE_MAX_VAL", E_ENGINE, F_FLOAT, ENG(clutchBiteMax), "%.3f", L_NONE},
    {"AddAttLabel", "ATT_LABEL", E_WHEEL, F_NAME, WHL(label), "%s", L_NONE},
    {"AddStrutEndPosX", "STRUT_END_POS_X", E_STRUT, F_FLOAT, STR(position) + kX, "%g", L_EXTENT},
    {"AddStrutEndPosY", "STRUT_END_POS_Y", E_STRUT, F_FLOAT, STR(position) + kY, "%g", L_EXTENT},
    {"AddStrutEndPosZ", "STRUT_END_POS_Z", E_STRUT, F_FLOAT, STR(position) + kZ, "%g", L_EXTENT},
    {"AddStiffness", "STIFFNESS_VAL", E_STRUT, F_FLOAT, STR(stiffness), "%.3f", L_NONE},
    {"AddDamping", "DAMPING_VAL", E_STRUT, F_FLOAT, STR(damping), "%.3f", L_NONE},
    {"AddLength", "LENGTH_VAL", E_STRUT, F_FLOAT, STR(length), "%.3f", L_LENGTH},
    {"AddMinLength", "MINLENGTH_VAL", E_STRUT, F_FLOAT, STR(minLength), "%.3f", L_MINLEN},
    {"AddMaxForce", "MAX_FORCE_VAL", E_STRUT, F_FLOAT, STR(maxForce), "%.3f", L_NONE},
    {"AddRotAngle", "ROT_ANGLE", E_STRUT, F_FLOAT, STR(angles), "%.3f", L_ANGLE},
    {"AddPitchAngle", "PITCH_ANGLE", E_STRUT, F_FLOAT, STR(angles) + sizeof(float), "%.3f", L_ANGLE},
    {"AddBrakeIndex", "BRAKE_INDEX", E_WHEEL, F_I8, WHL(brakeIndex), "%i", L_NONE},
    {"AddEngineIndex", "ENGINE_INDEX", E_WHEEL, F_I8, WHL(engineIndex), "%i", L_NONE},
    {"AddSteeringIndex", "STEERING_INDEX", E_WHEEL, F_I8, WHL(steeringIndex), "%i", L_NONE},
    {"AddModelIndex", "MODEL_INDEX", E_WHEEL, F_I8, WHL(modelIndex), "%i", L_SLOT},
    {"AddWheelRadius", "RADIUS_VAL", E_WHEEL, F_FLOAT, WHL(radius), "%.3f", L_POSITIVE},
    {"AddWheelFriction", "WHEEL_FRICTION", E_WHEEL, F_FLOAT, WHL(friction), "%.3f", L_NONE},
    {"AddSkidThreshold", "SKID_THRESHOLD", E_WHEEL, F_FLOAT, WHL(skidThreshold), "%.3f", L_NONE},
    {"AddSlipThreshold", "SLIP_THRESHOLD", E_WHEEL, F_FLOAT, WHL(slipThreshold), "%.3f", L_NONE},
    {"AddSlideThreshold", "SLIDE_THRESHOLD", E_WHEEL, F_FLOAT, WHL(slideThreshold), "%.3f", L_NONE},
    {"AddSkidFriction", "SKID_FRICTION", E_WHEEL, F_FLOAT, WHL(skidFriction), "%.3f", L_NONE},
    {"AddSlipFriction", "SLIP_FRICTION", E_WHEEL, F_FLOAT, WHL(slipFriction), "%.3f", L_NONE},
    {"AddSlideFriction", "SLIDE_FRICTION", E_WHEEL, F_FLOAT, WHL(slideFriction), "%.3f", L_NONE},
    {"AddSteerFactor", "STEER_FACTOR", E_WHEEL, F_FLOAT, WHL(steerFactor), "%.3f", L_STEER},
    {"AddCarMass", "MASS_VAL", E_BODY, F_FLOAT, PHY(mass), "%f", L_POSITIVE},
    {"AddCarInertia", nullptr, E_BODY, F_FLOAT, 0, nullptr, L_NONE},
    {"AddCarCentreOfGravityX", "COFGX", E_BODY, F_FLOAT, PHY(cofg) + kX, "%f", L_EXTENT},
    {"AddCarCentreOfGravityY", "COFGY", E_BODY, F_FLOAT, PHY(cofg) + kY, "%f", L_EXTENT},
    {"AddCarCentreOfGravityZ", "COFGZ", E_BODY, F_FLOAT, PHY(cofg) + kZ, "%f", L_EXTENT},
    {"AddEngineType", "ENGINE_TYPE", E_ENGINE, F_NAME, ENG(name), "%s", L_NONE},
};

// The entries a data string picks: function, data string, gadget and the field behind it.
struct PICK {
  const char* function;
  const char* data;
  EDITFIELD field;
};
const PICK kPicks[] = {
    {"AddTorqueCurve", "NO_OF_VALUES", {"", "NO_OF_VALUES", E_ENGINE, F_INT, ENG(curvePoints), "%i", L_CURVE}},
    {"AddTorqueCurve", "FIRST", {"", "FIRST", E_ENGINE, F_FLOAT, ENG(torqueCurve), "%.3f", L_NONE}},
    {"AddTorqueCurve", "SECOND", {"", "SECOND", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 4, "%.3f", L_NONE}},
    {"AddTorqueCurve", "THIRD", {"", "THIRD", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 8, "%.3f", L_NONE}},
    {"AddTorqueCurve", "FOURTH", {"", "FOURTH", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 12, "%.3f", L_NONE}},
    {"AddTorqueCurve", "FIFTH", {"", "FIFTH", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 16, "%.3f", L_NONE}},
    {"AddTorqueCurve", "SIXTH", {"", "SIXTH", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 20, "%.3f", L_NONE}},
    {"AddTorqueCurve", "SEVENTH", {"", "SEVENTH", E_ENGINE, F_FLOAT, ENG(torqueCurve) + 24, "%.3f", L_NONE}},
    {"AddGearRatios", "NO_OF_GEARS", {"", "NO_OF_GEARS", E_ENGINE, F_INT, ENG(gearCount), "%i", L_GEARS}},
    {"AddGearRatios", "REVERSE_GEAR", {"", "REVERSE_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios), "%.3f", L_NONE}},
    {"AddGearRatios", "FIRST_GEAR", {"", "FIRST_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios) + 4, "%.3f", L_NONE}},
    {"AddGearRatios", "SECOND_GEAR", {"", "SECOND_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios) + 8, "%.3f", L_NONE}},
    {"AddGearRatios", "THIRD_GEAR", {"", "THIRD_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios) + 12, "%.3f", L_NONE}},
    {"AddGearRatios", "FOURTH_GEAR", {"", "FOURTH_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios) + 16, "%.3f", L_NONE}},
    {"AddGearRatios", "FIFTH_GEAR", {"", "FIFTH_GEAR", E_ENGINE, F_FLOAT, ENG(gearRatios) + 20, "%.3f", L_NONE}},
    {"AddCarInertia", "X", {"", "INERTIA_VALX", E_BODY, F_FLOAT, PHY(inertia) + kX, "%f", L_POSITIVE}},
    {"AddCarInertia", "Y", {"", "INERTIA_VALY", E_BODY, F_FLOAT, PHY(inertia) + kY, "%f", L_POSITIVE}},
    {"AddCarInertia", "Z", {"", "INERTIA_VALZ", E_BODY, F_FLOAT, PHY(inertia) + kZ, "%f", L_POSITIVE}},
};
#undef ENG
#undef PHY
#undef STR
#undef WHL
constexpr int kEditFieldCount = static_cast<int>(sizeof kEditFields / sizeof kEditFields[0]);

void* recordOf(Rec rec) {
  switch (rec) {
    case E_ENGINE: return g_ed.target.engine;
    case E_BODY: return g_ed.target.phys;
    case E_STRUT: return g_ed.strut;
    case E_WHEEL: return g_ed.strut ? g_ed.strut->wheel : nullptr;
  }
  return nullptr;
}

template <class T>
T* at(void* record, size_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

// Text as a decimal number; text that is not one reads as 0.
double numberOf(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  double v = 0;
  auto r = std::from_chars(s, text.c_str() + text.size(), v);
  if (r.ec != std::errc()) return 0;
  return v;
}

// The value the physics reader would accept here; false keeps the old one.
bool accepted(const EDITFIELD& f, void* record, double v) {
  if (!(std::fabs(v) <= kMaxNumber)) return false;
  if (f.kind == F_I8 && (v < -128 || v > 127)) return false;
  if (f.kind == F_INT && (v < INT32_MIN || v > INT32_MAX)) return false;
  switch (f.limit) {
    case L_NONE:
    case L_REVS:
    case L_ANGLE: return true;
    case L_POSITIVE: return v > 0 && (f.rec != E_WHEEL || v <= kMaxExtent);
    case L_EXTENT: return std::fabs(v) <= kMaxExtent;
    case L_SLOT: return v >= 0 && v < GS_WHEEL_SLOTS;
    case L_CURVE: return v >= 2 && v <= GS_MAX_CURVE_POINTS;
    case L_GEARS: return v >= 0 && v <= GS_MAX_GEARS;
    case L_MINLEN: return v >= 0 && v <= static_cast<GSSTRUTDEF*>(record)->length;
    case L_LENGTH: return v >= static_cast<GSSTRUTDEF*>(record)->minLength && v <= kMaxExtent;
    case L_STEER: return v != 0 || static_cast<GSWHEELDEF*>(record)->steeringIndex == 0;
  }
  return true;
}

// What a stored value changes beside itself, as the reader computes it.
void afterStore(const EDITFIELD& f, void* record) {
  if (f.rec == E_ENGINE) {
    GSENGINEDEF* e = static_cast<GSENGINEDEF*>(record);
    int64_t span = static_cast<int64_t>(e->maxRevs) - e->idleRevs;
    e->curveScale = span > 0 ? static_cast<float>(e->curvePoints - 1) / static_cast<float>(span) : 0.0f;
  }
  if (f.limit == L_ANGLE) {
    GSSTRUTDEF* s = static_cast<GSSTRUTDEF*>(record);
    float ra = s->angles[0] * kDegToRad, rb = s->angles[1] * kDegToRad;
    s->direction = VEC3{std::sin(ra) * std::sin(rb), -std::cos(rb), std::cos(ra) * std::sin(rb)};
  }
}

std::string shown(const EDITFIELD& f, void* record) {
  char buf[96];
  switch (f.kind) {
    case F_NAME: snprintf(buf, sizeof buf, "%.*s", GS_NAME_SIZE - 1, at<char>(record, f.offset)); break;
    case F_INT: snprintf(buf, sizeof buf, "%i", *at<int32_t>(record, f.offset)); break;
    case F_I8:
      // THROTTLE_INDEX is shown in a float format.
      if (f.format[1] == 'f') snprintf(buf, sizeof buf, "%f", static_cast<double>(*at<int8_t>(record, f.offset)));
      else snprintf(buf, sizeof buf, "%i", *at<int8_t>(record, f.offset));
      break;
    case F_FLOAT: snprintf(buf, sizeof buf, f.format, static_cast<double>(*at<float>(record, f.offset))); break;
  }
  return buf;
}

// A text of the player's language, the English one when the tables have none.
std::string translated(const char* english) {
  uint32_t length = 0;
  const char* t = parTranslate(english, 0, &length);
  return t ? std::string(t, length) : std::string(english);
}

// The editor's message line: what became of the last value typed (empty: nothing to say).
void say(const std::string& text) {
  if (!g_ed.window) return;
  if (gadget* line = guiFindGadget(g_ed.window, kMessageGadget)) line->setCaption(line, text.c_str());
}

// A value the editor keeps out of the model is said to be refused, on two lines: the word, then
// the field and the text typed; the field shows the model's value again.
void sayRefused(const EDITFIELD& f, const std::string& typed) {
  QV_TRACE(1, "CarEditor - %s refused %s", f.gadgetName, typed.c_str());
  say(translated("VALUE REFUSED") + "|" + f.gadgetName + ": " + typed);
}

// One field: reads a typed value into the model, or shows the model's value.
void runField(const EDITFIELD& f, gadget* from) {
  GINPUT* in = feAs<GINPUT>(guiFindGadget(from, f.gadgetName));
  if (!in) return;
  if ((f.rec == E_ENGINE || f.rec == E_BODY) && !g_ed.model) return;
  if ((f.rec == E_STRUT || f.rec == E_WHEEL) && !g_ed.strut) return;
  void* record = recordOf(f.rec);
  if (!record) return;
  const bool strutField = f.rec == E_STRUT || f.rec == E_WHEEL;
  if (f.kind != F_NAME && !in->buffer.empty() && !(strutField && g_ed.refreshing)) {
    double v = numberOf(in->buffer);
    if (f.kind != F_FLOAT) v = std::nearbyint(v);  // halves to the even integer
    if (accepted(f, record, v)) {
      switch (f.kind) {
        case F_INT: *at<int32_t>(record, f.offset) = static_cast<int32_t>(v); break;
        case F_I8: *at<int8_t>(record, f.offset) = static_cast<int8_t>(v); break;
        case F_FLOAT: *at<float>(record, f.offset) = static_cast<float>(v); break;
        case F_NAME: break;
      }
      afterStore(f, record);
      say("");
    } else {
      sayRefused(f, in->buffer);
    }
    guiInputSetText(in, "");
    guiInputSetText(in, shown(f, record).c_str());
    g_ed.fieldCleared = 0;
    guiSetFocus(nullptr);
    if (g_ed.editing == in) g_ed.editing = nullptr;
    return;
  }
  guiInputSetText(in, shown(f, record).c_str());
}

void runPicked(const char* function, gadget* g) {
  if (!g) return;
  for (const PICK& p : kPicks)
    if (strcmp(p.function, function) == 0 && g->dataString == p.data) {
      runField(p.field, g);
      return;
    }
}

template <int I>
void fieldFunction(gadget* g) {
  const EDITFIELD& f = kEditFields[I];
  if (!f.gadgetName) runPicked(f.function, g);
  else runField(f, g);
}

// Every strut field shown from the model, reading nothing.
void refresh() {
  if (!g_ed.window) return;
  g_ed.refreshing = 1;
  for (const EDITFIELD& f : kEditFields)
    if (f.rec == E_STRUT || f.rec == E_WHEEL) runField(f, g_ed.window);
  g_ed.refreshing = 0;
}

GSSTRUTDEF* firstStrut() { return g_ed.target.phys ? g_ed.target.phys->struts : nullptr; }

void backUp() {
  // The backups are of the definitions they were taken from: opened on another car, the editor
  // backs that car up afresh, so that Quit throws away the edits of the car being edited.
  if ((g_ed.strutsBacked || g_ed.engineBacked) &&
      (g_ed.physOf != g_ed.target.phys || g_ed.engineOf != g_ed.target.engine))
    feEditDropBackups();
  if (!g_ed.strutsBacked) {
    g_ed.strutCount = 0;
    for (GSSTRUTDEF* s = firstStrut(); s && g_ed.strutCount < kBackedStruts; s = s->next) {
      if (!s->wheel) continue;
      STRUTBACKUP& b = g_ed.struts[g_ed.strutCount++];
      b.strut = *s;
      b.wheel = *s->wheel;
      b.of = s;
    }
    g_ed.physOf = g_ed.target.phys;
    g_ed.engineOf = g_ed.target.engine;
    g_ed.strutsBacked = 1;
  }
  if (!g_ed.engineBacked) {
    g_ed.engineOf = g_ed.target.engine;
    if (g_ed.engineOf) g_ed.engine = *g_ed.engineOf;
    g_ed.physOf = g_ed.target.phys;
    if (g_ed.physOf) {
      g_ed.mass = g_ed.physOf->mass;
      g_ed.inertia = g_ed.physOf->inertia;
    }
    g_ed.engineBacked = 1;
  }
}

// Leaving a field keeps what was typed into it, as Return does: a click elsewhere, Tab, Save or
// Try. A field left empty shows the model's value again.
void commitEditing() {
  GINPUT* in = g_ed.editing;
  g_ed.editing = nullptr;
  if (!in) return;
  gadget* focus = guiGetFocus();
  // The next field the player comes to is emptied for typing in its turn.
  g_ed.fieldCleared = 0;
  // A text left as it was shown is not read back: its rounded digits would replace the value.
  if (!in->buffer.empty() && in->buffer == g_ed.editingText) return;
  in->enter(in);
  // The field's function lets the focus go; a field the player moved to keeps it.
  if (focus && focus != in) guiSetFocus(focus);
}

void resumeRun(int resume) {
  if (resume) ResumeGame();
  else PauseGame();
  g_ed.fieldCleared = 0;
  guiSetFocus(nullptr);
  feEndWindow(2);
}

void quitModelInfo(gadget*) {
  g_ed.editing = nullptr;  // Quit throws the typed values away with the rest
  ResumeGame();
  feEditRestoreBackups();
  g_ed.strut = firstStrut();
  refresh();
  g_ed.fieldCleared = 0;
  guiSetFocus(nullptr);
  feEndWindow(2);
}

void tryModelInfo(gadget*) {
  commitEditing();
  resumeRun(0);
}

// Save says what it did: the race display shows that the file was written, or why not.
void saveModelInfo(gadget*) {
  commitEditing();
  std::string reason = "NO CAR", file;
  const int saved = g_ed.model ? feSaveModelFile(g_ed.target, &reason, &file) : 0;
  std::string text = saved ? translated("MODEL SAVED") + " scripts\\model.txt"
                           : translated("MODEL NOT SAVED") + ": " + translated(reason.c_str());
  if (!saved && !file.empty()) text += " " + file;
  QV_TRACE(1, "SaveModelInfo - %s", text.c_str());
  feEditDropBackups();
  resumeRun(0);
  // Shown over the paused race the editor returns to.
  hudClearMessage();
  hudShowMessage(text.c_str(), 4.0f);
}

void selectStrut(gadget*) {
  GSSTRUTDEF* s = g_ed.strut;
  if (s) s = s->next && s->next->wheel ? s->next : firstStrut();
  g_ed.strut = s;
  refresh();
  g_ed.fieldCleared = 0;
}

const char* const kButtonWindows[] = {"QuitBut", "SaveBut", "StrutSelectBut", "TryBut"};
gadget* g_buttons[4] = {};

void createModelInfoWnd(gadget* window) {
  g_ed.window = window;
  for (int i = 0; i < 4; ++i) {
    guiOpenCursors("cursors");
    guiSetCursorByName("default");
    gadget* w = guiOpenWnd(kButtonWindows[i]);
    if (!w) QV_FATAL("unable to open gui screen %s", kButtonWindows[i]);
    g_buttons[i] = w;
    guiAttachWindow(window, w);
  }
}

// After each GUI frame: a field the player left is committed, and a field that takes the focus
// is emptied once for typing.
void clearFocusedField() {
  gadget* focus = guiGetFocus();
  if (g_ed.editing && focus != g_ed.editing) {
    commitEditing();
    focus = guiGetFocus();
  }
  GINPUT* in = feAs<GINPUT>(focus);
  if (in && !g_ed.fieldCleared && !feSameName(focus->name.c_str(), "Model_Info") &&
      !feSameName(focus->name.c_str(), "StrutSelect")) {
    guiInputSetText(in, "");
    in->cursor = 0;
    g_ed.fieldCleared = 1;
  }
  if (in && g_ed.editing != in) {
    g_ed.editing = in;
    g_ed.editingText = in->buffer;
  }
}

template <int... I>
void registerFields(std::integer_sequence<int, I...>) {
  (qvgRegisterFunction(kEditFields[I].function, &fieldFunction<I>), ...);
}
}  // namespace

void feEditSetModel(GSMODEL* model, const char* name) {
  g_ed.model = model;
  g_ed.target = FEEDITTARGET{};
  g_ed.strut = nullptr;
  if (!model) return;
  g_ed.target.modelName = name ? name : "";
  g_ed.target.phys = model->def;
  g_ed.target.engine = model->engines ? model->engines->def : nullptr;
  g_ed.strut = firstStrut();
  backUp();
}

const FEEDITTARGET* feEditTarget() { return &g_ed.target; }

int feEditSelectedStrut() {
  int i = 0;
  for (GSSTRUTDEF* s = firstStrut(); s; s = s->next) {
    if (s == g_ed.strut) return i;
    if (s->wheel) ++i;
  }
  return -1;
}

int feEditFieldCleared() { return g_ed.fieldCleared; }

void feEditRestoreBackups() {
  if (g_ed.strutsBacked) {
    for (int i = 0; i < g_ed.strutCount; ++i) {
      STRUTBACKUP& b = g_ed.struts[i];
      GSSTRUTDEF* s = b.of;
      GSSTRUTDEF* next = s->next;
      GSWHEELDEF* wheel = s->wheel;
      *s = b.strut;
      s->next = next;
      s->wheel = wheel;
      if (wheel) *wheel = b.wheel;
      g_ed.strut = s;
      refresh();
    }
  }
  if (g_ed.engineBacked) {
    if (g_ed.engineOf) *g_ed.engineOf = g_ed.engine;
    if (g_ed.physOf) {
      g_ed.physOf->mass = g_ed.mass;
      g_ed.physOf->inertia = g_ed.inertia;
    }
  }
}

void feEditDropBackups() { g_ed.engineBacked = g_ed.strutsBacked = 0; }

void feRegisterEditor() {
  qvgRegisterFunction("CreateModelInfoWnd", &createModelInfoWnd);
  qvgRegisterFunction("SaveModelInfo", &saveModelInfo);
  // The fields in the table's order, with "SelectStrut" after the clutch fields.
  constexpr int kBeforeStrut = 14;
  registerFields(std::make_integer_sequence<int, kBeforeStrut>{});
  qvgRegisterFunction("SelectStrut", &selectStrut);
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (qvgRegisterFunction(kEditFields[kBeforeStrut + I].function, &fieldFunction<kBeforeStrut + I>), ...);
  }(std::make_integer_sequence<int, kEditFieldCount - kBeforeStrut>{});
}

void feRegisterEditorButtons() {
  qvgRegisterFunction("QuitModelInfo", &quitModelInfo);
  qvgRegisterFunction("TryModelInfo", &tryModelInfo);
}

void feOpenCarEditor() {
  CAR* car = GetPlayerCAR();
  if (car && car->model) {
    CARDESC* desc = FindCarDesc(car->descIndex);
    feEditSetModel(car->model, desc ? desc->complexModel : "");
  }
  // The GUI's own keys while it runs: the race's keys (pause, views, this editor's own key)
  // must not see what is typed into the fields.
  guiEnableHotKeys();
  guiSetCursorByName("default");
  gadget* w = guiOpenWnd("model");
  if (w) {
    // The window covers the screen: the race is not drawn behind it.
    g_ed.editing = nullptr;
    feRunWindow(w, 0, &clearFocusedField);
    g_ed.editing = nullptr;
    for (gadget*& b : g_buttons) {
      if (b) guiDetachGadget(b);
    }
    guiDetachGadget(w);
    guiDestroyGadgets(w);
    for (gadget*& b : g_buttons) {
      if (b) guiDestroyGadgets(b);
      b = nullptr;
    }
  }
  g_ed.window = nullptr;
}
