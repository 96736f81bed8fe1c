// The physics editor's save: a line-keeping rewrite of the physics data file. The file is read
// with the same parser and the same block rules as the physics reader, so each line is tied to
// the record it fills; a line whose value the record still holds is copied byte for byte, a line
// whose value changed is rewritten in place, and a value the file never gave is added after its
// block's first line. Nothing else of the file (comments, blank lines, other models and engines,
// unknown lines) is touched.
#include <strings.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/frontend/feoptions.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {

enum Rec { R_MODEL, R_ENGINE, R_STRUT, R_WHEEL };
enum Kind { K_FLOATS, K_I32, K_I8, K_LIST, K_ORIENT };

// One keyword that stores values in a record: where, how many and of what kind.
struct FIELD {
  const char* keyword;
  Rec rec;
  Kind kind;
  size_t offset;   // the value (or the list's count)
  int count;       // floats of K_FLOATS
  size_t values;   // the list's values
  int max;         // the list's capacity
};

#define PHYS(f) offsetof(GSPHYSDEF, f)
#define ENG(f) offsetof(GSENGINEDEF, f)
#define STR(f) offsetof(GSSTRUTDEF, f)
#define WHL(f) offsetof(GSWHEELDEF, f)
const FIELD kFields[] = {
    {"MASS", R_MODEL, K_FLOATS, PHYS(mass), 1, 0, 0},
    {"INERTIA", R_MODEL, K_FLOATS, PHYS(inertia), 3, 0, 0},
    {"C_OF_G", R_MODEL, K_FLOATS, PHYS(cofg), 3, 0, 0},
    {"THROTTLE_INDEX", R_ENGINE, K_I8, ENG(throttleIndex), 0, 0, 0},
    {"COFG", R_ENGINE, K_FLOATS, ENG(cofg), 3, 0, 0},
    {"TORQUE_CURVE", R_ENGINE, K_LIST, ENG(curvePoints), 0, ENG(torqueCurve), GS_MAX_CURVE_POINTS},
    {"MAX_TORQUE", R_ENGINE, K_I32, ENG(maxTorque), 0, 0, 0},
    {"IDLE_REVS", R_ENGINE, K_I32, ENG(idleRevs), 0, 0, 0},
    {"MAX_REVS", R_ENGINE, K_I32, ENG(maxRevs), 0, 0, 0},
    {"GEAR_RATIOS", R_ENGINE, K_LIST, ENG(gearCount), 0, ENG(gearRatios), GS_MAX_GEARS},
    {"FINAL_DRIVE", R_ENGINE, K_FLOATS, ENG(finalDrive), 1, 0, 0},
    {"FRICTION", R_ENGINE, K_FLOATS, ENG(friction), 1, 0, 0},
    {"CLUTCH_BITE_MIN", R_ENGINE, K_FLOATS, ENG(clutchBiteMin), 1, 0, 0},
    {"CLUTCH_BITE_MAX", R_ENGINE, K_FLOATS, ENG(clutchBiteMax), 1, 0, 0},
    {"STRUT", R_STRUT, K_FLOATS, STR(position), 3, 0, 0},
    {"ORIENTATION", R_STRUT, K_ORIENT, STR(angles), 2, 0, 0},
    {"LENGTH", R_STRUT, K_FLOATS, STR(length), 1, 0, 0},
    {"MINLEN", R_STRUT, K_FLOATS, STR(minLength), 1, 0, 0},
    {"STIFFNESS", R_STRUT, K_FLOATS, STR(stiffness), 1, 0, 0},
    {"DAMPING", R_STRUT, K_FLOATS, STR(damping), 1, 0, 0},
    {"MAXFORCE", R_STRUT, K_FLOATS, STR(maxForce), 1, 0, 0},
    {"BRAKE_INDEX", R_WHEEL, K_I8, WHL(brakeIndex), 0, 0, 0},
    {"ENGINE_INDEX", R_WHEEL, K_I8, WHL(engineIndex), 0, 0, 0},
    {"STEERING_INDEX", R_WHEEL, K_I8, WHL(steeringIndex), 0, 0, 0},
    {"MODEL_INDEX", R_WHEEL, K_I8, WHL(modelIndex), 0, 0, 0},
    {"RADIUS", R_WHEEL, K_FLOATS, WHL(radius), 1, 0, 0},
    {"WHEEL_FRICTION", R_WHEEL, K_FLOATS, WHL(friction), 1, 0, 0},
    {"SKID_THRESHOLD", R_WHEEL, K_FLOATS, WHL(skidThreshold), 1, 0, 0},
    {"SLIP_THRESHOLD", R_WHEEL, K_FLOATS, WHL(slipThreshold), 1, 0, 0},
    {"SLIDE_THRESHOLD", R_WHEEL, K_FLOATS, WHL(slideThreshold), 1, 0, 0},
    {"SKID_FRICTION", R_WHEEL, K_FLOATS, WHL(skidFriction), 1, 0, 0},
    {"SLIP_FRICTION", R_WHEEL, K_FLOATS, WHL(slipFriction), 1, 0, 0},
    {"SLIDE_FRICTION", R_WHEEL, K_FLOATS, WHL(slideFriction), 1, 0, 0},
    {"STEER_FACTOR", R_WHEEL, K_FLOATS, WHL(steerFactor), 1, 0, 0},
};
#undef PHYS
#undef ENG
#undef STR
#undef WHL
constexpr int kFieldCount = static_cast<int>(sizeof kFields / sizeof kFields[0]);

// A value as the reader stores it: the floats (list values or fixed floats) and an integer (the
// int fields, or the list's count).
struct VALUE {
  std::vector<float> f;
  int64_t i = 0;
  bool operator==(const VALUE& o) const { return i == o.i && f == o.f; }
};

template <class T>
T* at(void* record, size_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

VALUE valueOf(const FIELD& d, void* record) {
  VALUE v;
  switch (d.kind) {
    case K_FLOATS:
    case K_ORIENT:
      for (int k = 0; k < d.count; ++k) v.f.push_back(at<float>(record, d.offset)[k]);
      break;
    case K_I32: v.i = *at<int32_t>(record, d.offset); break;
    case K_I8: v.i = *at<int8_t>(record, d.offset); break;
    case K_LIST: {
      int32_t n = *at<int32_t>(record, d.offset);
      if (n < 0) n = 0;
      if (n > d.max) n = d.max;
      v.i = n;
      for (int k = 0; k < n; ++k) v.f.push_back(at<float>(record, d.values)[k]);
      break;
    }
  }
  return v;
}

// The values of a line, read with the reader's own conversions.
VALUE readValue(const FIELD& d, PARSER* p) {
  VALUE v;
  switch (d.kind) {
    case K_FLOATS:
    case K_ORIENT:
      for (int k = 0; k < d.count; ++k) v.f.push_back(parReadFloat(p));
      break;
    case K_I32: v.i = parReadInt(p); break;
    case K_I8: v.i = static_cast<int8_t>(parReadInt(p)); break;
    case K_LIST: {
      int32_t n = parReadInt(p);
      if (n < 0) n = 0;
      if (n > d.max) n = d.max;
      v.i = n;
      for (int k = 0; k < n; ++k) v.f.push_back(parReadFloat(p));
      break;
    }
  }
  return v;
}

// "%.4f" when that reads back as the same float, else the shortest text that does: a reload gives
// exactly the value in memory.
std::string floatText(float v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  float back = 0;
  const char* s = buf;
  bool negative = *s == '-';
  if (negative) ++s;
  std::from_chars(s, buf + strlen(buf), back);
  if (negative) back = -back;
  if (back == v) return buf;
  snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

std::string valueText(const FIELD& d, const VALUE& v) {
  std::string out;
  if (d.kind == K_I32 || d.kind == K_I8 || d.kind == K_LIST) out = std::to_string(v.i);
  for (float f : v.f) {
    if (!out.empty()) out += ' ';
    out += floatText(f);
  }
  return out;
}

// The last line that set a field of a record, and the value it gave.
struct LASTLINE {
  uint32_t start = 0, end = 0;
  VALUE read;
};

// The state of one pass over the file.
struct PASS {
  const FEEDITTARGET* target = nullptr;
  const std::string* text = nullptr;
  bool rewrite = false;  // the second pass; the first only finds the blocks
  // Blocks as the reader keeps them.
  bool inModel = false, modelOurs = false, engineOpen = false, engineOurs = false, strutOpen = false;
  int modelBlocks = 0, ourModelBlock = -1;  // the first MODEL block of the name
  int engineBlocks = 0, ourEngineBlock = -1;  // the engine record gsFindEngine returns
  int32_t engineCapacity = 0, enginesTaken = 0;
  bool engineFound = false;
  GSSTRUTDEF* strut = nullptr;      // our open strut
  GSSTRUTDEF* lastStrut = nullptr;  // our model's last strut so far
  GSSTRUTDEF* nextStrut = nullptr;  // the strut the next STRUT line of our model fills
  GSWHEELDEF* wheel = nullptr;      // the current wheel when it is ours
  bool wheelOther = false;          // the current wheel is another model's, or one a later WHEEL replaced
  // Struts and wheels in file order: a strut keeps the wheel of its block's last WHEEL line.
  int struts = 0, strutOrdinal = -1, wheels = 0;
  std::map<int, int> lastWheel;     // strut ordinal: its last wheel's ordinal (found by the first pass)
  // Line of the current keyword: its start and the start of the next.
  uint32_t lineStart = 0, lineEnd = 0;
  // Replaced lines (by start) and lines added after a line (by its start).
  std::map<uint32_t, std::pair<uint32_t, std::string>> replaced;  // start: text end, new text
  std::map<uint32_t, std::vector<std::string>> added;
  // Fields a line gave, per record, and the first line of each record's block.
  std::set<std::pair<void*, int>> given;
  std::map<std::pair<void*, int>, LASTLINE> last;
  std::map<void*, uint32_t> opener;  // where a record's added lines go: after its first line
  std::vector<std::pair<void*, Rec>> records;  // in the order their blocks opened
};
PASS* g_pass = nullptr;

// The text of the parser's line [start, next): its end before the terminator the parser stopped
// at ('\n', a NUL or the old end-of-file mark 0x1A) and the carriage returns before it, and its
// line end ("\n" when it ends otherwise).
void lineBounds(const std::string& t, uint32_t start, uint32_t next, uint32_t* textEnd, std::string* eol) {
  uint32_t e = next;
  if (e > t.size()) e = static_cast<uint32_t>(t.size());
  uint32_t s = e;
  if (s > start && (t[s - 1] == '\n' || t[s - 1] == 0 || t[s - 1] == '\x1a')) --s;
  while (s > start && t[s - 1] == '\r') --s;
  *textEnd = s;
  *eol = e > s && t[e - 1] == '\n' ? t.substr(s, e - s) : "\n";
}

// The record a field of this kind writes now, or null when it is none of ours.
void* recordFor(const FIELD& d) {
  PASS& s = *g_pass;
  switch (d.rec) {
    case R_MODEL: return s.inModel && s.modelOurs ? s.target->phys : nullptr;
    case R_ENGINE: return s.engineOpen && s.engineOurs ? s.target->engine : nullptr;
    case R_STRUT:
      if (s.strut) return s.strut;
      // After its block only ORIENTATION still reaches the model's last strut.
      if (d.kind == K_ORIENT && !s.strutOpen && s.inModel && s.modelOurs) return s.lastStrut;
      return nullptr;
    case R_WHEEL: return s.wheelOther ? nullptr : s.wheel;
  }
  return nullptr;
}

void openRecord(void* record, Rec rec) {
  PASS& s = *g_pass;
  if (!record || !s.rewrite) return;
  if (!s.opener.count(record)) s.records.push_back({record, rec});
  s.opener[record] = s.lineEnd;
}

// A field line: the last line that sets a field of a record is the one the reader keeps; it is
// rewritten (after the pass) when the record no longer holds its value.
void fieldLine(PARSER* p, const FIELD& d) {
  PASS& s = *g_pass;
  VALUE read = readValue(d, p);
  void* record = recordFor(d);
  if (!record || !s.rewrite) return;
  const std::pair<void*, int> key{record, static_cast<int>(&d - kFields)};
  s.given.insert(key);
  s.last[key] = LASTLINE{s.lineStart, s.lineEnd, std::move(read)};
}

// The line at start with its keyword kept, its values replaced and its comment kept.
void replaceLine(PASS& s, const FIELD& d, uint32_t start, uint32_t end, const VALUE& now) {
  const std::string& t = *s.text;
  uint32_t textEnd = 0;
  std::string eol;
  lineBounds(t, start, end, &textEnd, &eol);
  std::string line = t.substr(start, textEnd - start);
  size_t kw = line.find_first_not_of(" \t");
  if (kw == std::string::npos) return;
  size_t kwEnd = line.find_first_of(" \t,;", kw);
  if (kwEnd == std::string::npos) kwEnd = line.size();
  std::string out = line.substr(0, kwEnd) + " " + valueText(d, now);
  size_t comment = line.find(';', kwEnd);
  if (comment != std::string::npos) {
    size_t gap = line.find_last_not_of(" \t", comment - 1);
    out += gap == std::string::npos || gap < kwEnd ? " " + line.substr(comment) : line.substr(gap + 1);
  }
  s.replaced[start] = {textEnd, out};
}

void replaceChanged(PASS& s) {
  for (const auto& [key, line] : s.last) {
    const FIELD& d = kFields[key.second];
    VALUE now = valueOf(d, key.first);
    if (!(now == line.read)) replaceLine(s, d, line.start, line.end, now);
  }
}

void endStrut() {
  g_pass->strut = nullptr;
  g_pass->strutOpen = false;
}

void kwMaxEngines(PARSER* p) {
  PASS& s = *g_pass;
  int32_t n = parReadInt(p);
  s.engineCapacity = n > 0 ? n : 0;
  s.enginesTaken = 0;
  s.engineOpen = s.engineOurs = false;
  if (!s.rewrite) s.engineFound = false;
}

void kwModel(PARSER* p) {
  PASS& s = *g_pass;
  parNextToken(p);
  endStrut();
  s.inModel = true;
  int block = s.modelBlocks++;
  if (!s.rewrite) {
    if (s.ourModelBlock < 0 && s.target->phys && s.target->modelName == p->token) s.ourModelBlock = block;
    s.modelOurs = false;
    return;
  }
  s.modelOurs = block == s.ourModelBlock;
  s.lastStrut = nullptr;
  s.nextStrut = s.modelOurs ? s.target->phys->struts : nullptr;
  if (s.modelOurs) openRecord(s.target->phys, R_MODEL);
}

void kwEndModel(PARSER*) {
  PASS& s = *g_pass;
  endStrut();
  s.inModel = s.modelOurs = false;
  s.engineOpen = s.engineOurs = false;
}

void kwEngine(PARSER* p) {
  PASS& s = *g_pass;
  parNextToken(p);
  s.engineOpen = s.engineOurs = false;
  if (s.enginesTaken >= s.engineCapacity) return;
  ++s.enginesTaken;
  s.engineOpen = true;
  int block = s.engineBlocks++;
  if (!s.rewrite) {
    if (!s.engineFound && s.target->engine && strcasecmp(p->token, s.target->engine->name) == 0) {
      s.engineFound = true;
      s.ourEngineBlock = block;
    }
    return;
  }
  s.engineOurs = block == s.ourEngineBlock;
  if (s.engineOurs) openRecord(s.target->engine, R_ENGINE);
}

void kwEndEngine(PARSER*) { g_pass->engineOpen = g_pass->engineOurs = false; }

void kwStrut(PARSER* p) {
  PASS& s = *g_pass;
  if (!s.inModel) {
    readValue(kFields[14], p);
    return;
  }
  endStrut();
  s.strutOpen = true;
  s.strutOrdinal = s.struts++;
  if (s.rewrite && s.modelOurs && s.nextStrut) {
    s.strut = s.nextStrut;
    s.lastStrut = s.strut;
    s.nextStrut = s.strut->next;
    openRecord(s.strut, R_STRUT);
  }
  fieldLine(p, kFields[14]);
}

void kwEndStrut(PARSER*) { endStrut(); }

void kwWheel(PARSER*) {
  PASS& s = *g_pass;
  if (!s.strutOpen) return;
  const int wheel = s.wheels++;
  if (!s.rewrite) {
    s.lastWheel[s.strutOrdinal] = wheel;
    return;
  }
  const bool kept = s.lastWheel.count(s.strutOrdinal) && s.lastWheel.at(s.strutOrdinal) == wheel;
  s.wheel = s.strut && kept ? s.strut->wheel : nullptr;
  s.wheelOther = !s.wheel;
  if (s.wheel) openRecord(s.wheel, R_WHEEL);
}

void kwOrientation(PARSER* p) { fieldLine(p, kFields[15]); }

template <int I>
void kwField(PARSER* p) {
  fieldLine(p, kFields[I]);
}

template <int... I>
constexpr auto fieldTable(std::integer_sequence<int, I...>) {
  return std::array<COMTABLE, sizeof...(I)>{{COMTABLE{kFields[I].keyword, &kwField<I>}...}};
}

// The keyword table: the block keywords, then every field keyword (STRUT and ORIENTATION have
// their own handlers, found first).
std::vector<COMTABLE> keywordTable() {
  std::vector<COMTABLE> t = {{"MAX_ENGINES", kwMaxEngines}, {"MODEL", kwModel},       {"ENDMODEL", kwEndModel},
                             {"ENGINE", kwEngine},          {"ENDENGINE", kwEndEngine}, {"STRUT", kwStrut},
                             {"ENDSTRUT", kwEndStrut},      {"WHEEL", kwWheel},       {"ORIENTATION", kwOrientation}};
  static const auto fields = fieldTable(std::make_integer_sequence<int, kFieldCount>{});
  for (const COMTABLE& c : fields) t.push_back(c);
  t.push_back({nullptr, nullptr});
  return t;
}

void runPass(FSHANDLE f, PASS* pass) {
  qvfsSeek(f, 0, 0);
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("onSaveModelInfo - unable to open parser library");
  static const std::vector<COMTABLE> table = keywordTable();
  parSetCom(p, table.data());
  g_pass = pass;
  for (;;) {
    parReadLine(p);
    if (!p->line[0]) break;
    PARPOS pos;
    parGetPos(p, &pos);
    pass->lineStart = p->lineOffset;
    pass->lineEnd = pos.offset;
    parNextCom(p);
  }
  g_pass = nullptr;
  parClose(p);
}

// The fields of a record the file never gave, when the record holds something other than the
// zero the reader starts it with.
void addMissing(PASS& s) {
  for (const auto& [record, rec] : s.records) {
    for (int i = 0; i < kFieldCount; ++i) {
      const FIELD& d = kFields[i];
      if (d.rec != rec || s.given.count({record, i})) continue;
      VALUE now = valueOf(d, record);
      if (now == VALUE{std::vector<float>(d.kind == K_LIST ? 0 : d.count, 0.0f), 0}) continue;
      const uint32_t after = s.opener[record];
      std::string eol = "\n";
      if (after > 0 && after <= s.text->size() && (*s.text)[after - 1] == '\n')
        eol = after > 1 && (*s.text)[after - 2] == '\r' ? "\r\n" : "\n";
      const char* indent = rec == R_WHEEL ? "      " : "   ";
      s.added[after].push_back(std::string(indent) + d.keyword + " " + valueText(d, now) + eol);
    }
  }
}

// The text with the replaced spans and the added lines; the rest is copied as it was.
std::string assemble(const PASS& s) {
  const std::string& t = *s.text;
  std::map<uint32_t, int> cuts;  // every offset where something happens
  for (const auto& r : s.replaced) cuts[r.first] = 0;
  for (const auto& a : s.added) cuts[a.first] = 0;
  std::string out;
  out.reserve(t.size() + 256);
  uint32_t at = 0;
  for (const auto& c : cuts) {
    const uint32_t where = c.first < t.size() ? c.first : static_cast<uint32_t>(t.size());
    if (where < at) continue;
    out.append(t, at, where - at);
    at = where;
    auto a = s.added.find(c.first);
    if (a != s.added.end()) {
      // Added after a last line without a line end: end that line first.
      if (!out.empty() && out.back() != '\n') out += a->second.front().substr(a->second.front().find_last_not_of("\r\n") + 1);
      for (const std::string& line : a->second) out += line;
    }
    auto r = s.replaced.find(c.first);
    if (r != s.replaced.end()) {
      out += r->second.second;
      at = r->second.first;
    }
  }
  if (at < t.size()) out.append(t, at, t.size() - at);
  return out;
}

int writeWhole(const char* name, const std::string& text) {
  FSHANDLE f = qvfsOpen(name, QVFS_WRITE);
  if (!f) {
    QV_TRACE(0, "SaveModelInfo - unable to write %s", name);
    return 0;
  }
  int n = text.empty() ? 0 : qvfsWrite(f, text.data(), static_cast<int>(text.size()));
  // The close puts the new text in place; when it cannot, the old file stands and nothing was saved.
  const int placed = qvfsClose(f);
  if (!placed) QV_TRACE(0, "SaveModelInfo - unable to write %s", name);
  return placed && n == static_cast<int>(text.size()) ? 1 : 0;
}

}  // namespace

int feRewriteModelFile(const char* fileName, const FEEDITTARGET& target, std::string* original, std::string* rewritten) {
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) return 0;
  std::string text;
  char buf[16384];
  for (int n = qvfsRead(f, buf, sizeof buf); n > 0; n = qvfsRead(f, buf, sizeof buf)) text.append(buf, static_cast<size_t>(n));
  PASS find;
  find.target = &target;
  find.text = &text;
  runPass(f, &find);
  PASS pass;
  pass.target = &target;
  pass.text = &text;
  pass.rewrite = true;
  pass.ourModelBlock = find.ourModelBlock;
  pass.ourEngineBlock = find.engineFound ? find.ourEngineBlock : -1;
  pass.lastWheel = find.lastWheel;
  runPass(f, &pass);
  qvfsClose(f);
  replaceChanged(pass);
  addMissing(pass);
  if (rewritten) *rewritten = assemble(pass);
  if (original) *original = std::move(text);
  return 1;
}

int feSaveModelFile(const FEEDITTARGET& target, std::string* reason, std::string* file) {
  auto fail = [&](const char* why, const char* name) {
    if (reason) *reason = why;
    if (file) *file = name;
    return 0;
  };
  std::string original, rewritten;
  if (!feRewriteModelFile("scripts\\model.txt", target, &original, &rewritten)) {
    QV_TRACE(0, "SaveModelInfo - unable to read scripts\\model.txt; nothing saved");
    return fail("CANNOT READ", "scripts\\model.txt");
  }
  // The copy first: a failed rewrite leaves model.txt as it was, and the copy holds it whole.
  if (!writeWhole("scripts\\modelold.old", original)) return fail("CANNOT WRITE", "scripts\\modelold.old");
  if (!writeWhole("scripts\\model.txt", rewritten)) return fail("CANNOT WRITE", "scripts\\model.txt");
  return 1;
}
