// Racing lines: the keyword script of a track, its one-time conversion from a DXF polyline, the
// script writer and the split points of the optimum line.
#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/ai/ai.h"
#include "game/ai/aidriver.h"
#include "platform/sys/plsys.h"

namespace {
struct LineState {
  RACELINEDATA data;
  bool inLine = false;
  // DXF reading: a VERTEX arms the reader, a "20" value completes the point.
  bool armed = false;
  bool converting = false;
  float offsetX = 0.0f;
  float offsetZ = 0.0f;
  AIGROUNDHEIGHTFUNC ground = nullptr;
  const char* path = "";  // the file being read, for messages
  PARSER* parser = nullptr;  // open while a file is read
  FSHANDLE file = 0;
};
LineState g;

// The game installs the terrain's query; without one the ground is flat at 0.
float groundHeight(const float* position) { return g.ground ? g.ground(position) : 0.0f; }

// The line being filled: the one after the lines already closed.
int openLine() { return g.data.lineCount; }

RLPOINT& at(int point, int line) { return g.data.points[point][line]; }

// The open line of a vertex: vertices outside any line may follow three closed lines.
int vertexLine() {
  int line = openLine();
  if (line >= AI_MAX_RACELINES) QV_FATAL("Too Many racing lines");
  return line;
}

// Adds a point to the open line; the 501st is fatal.
RLPOINT& addPoint() {
  int line = vertexLine();
  int& count = g.data.pointCount[line];
  if (count >= AI_MAX_RLPOINTS) QV_FATAL("Too many point on racing line - increase AI_MAX_RLPOINTS");
  RLPOINT& pt = at(count, line);
  memset(&pt, 0, sizeof pt);
  pt.index = count;
  ++count;
  return pt;
}

void kwRaceline(PARSER*) {
  if (g.inLine) QV_FATAL("RACELINE defined within RACELINE");
  if (g.data.lineCount >= AI_MAX_RACELINES) QV_FATAL("Too Many racing lines");
  g.inLine = true;
  g.data.pointCount[openLine()] = 0;
}

void kwPoint(PARSER* p) {
  if (!g.inLine) QV_FATAL("POINT outside of RACLINE def");
  parReadInt(p);  // the written index; the point's place in the line is its index
  float x = parReadFloat(p);
  float y = parReadFloat(p);
  float z = parReadFloat(p);
  parNextToken(p);  // "SPEED"
  float speed = parReadFloat(p);
  RLPOINT& pt = addPoint();
  pt.position[0] = x;
  pt.position[1] = y;
  pt.position[2] = z;
  pt.speed = speed;
  if (pt.index > 0) aiSetSegment(openLine(), pt.index - 1, pt.index);
}

void kwEndRaceline(PARSER*) {
  if (!g.inLine) QV_FATAL("ENDRACELINE outside of RACELINE def");
  g.inLine = false;
  ++g.data.lineCount;
}

void kwPitPoints(PARSER* p) {
  g.data.pitPoints[0] = parReadInt(p);
  g.data.pitPoints[1] = parReadInt(p);
}

void kwVertex(PARSER*) { g.armed = true; }

// A group code's value is the first number of the next line.
float nextLineNumber(PARSER* p) {
  parReadLine(p);
  return parReadFloat(p);
}

void kwDxfX(PARSER* p) {
  if (!g.armed) return;
  float x = nextLineNumber(p) - g.offsetX;
  // The point is added by its "20"; until then x waits in the slot after the last point.
  int line = vertexLine();
  int count = g.data.pointCount[line];
  if (count >= AI_MAX_RLPOINTS) QV_FATAL("Too many point on racing line - increase AI_MAX_RLPOINTS");
  at(count, line).position[0] = x;
}

void kwDxfZ(PARSER* p) {
  if (!g.armed) return;
  float z = nextLineNumber(p) - g.offsetZ;
  int line = vertexLine();
  int count = g.data.pointCount[line];
  if (count >= AI_MAX_RLPOINTS) QV_FATAL("Too many point on racing line - increase AI_MAX_RLPOINTS");
  float x = at(count, line).position[0];
  RLPOINT& pt = addPoint();
  pt.position[0] = x;
  pt.position[2] = z;
  pt.speed = 1.0f;
  g.armed = false;
}

template <float RACELINEDATA::*Field>
void kwFactor(PARSER* p) {
  g.data.*Field = parReadFloat(p);
}

const COMTABLE kLineTable[] = {
    {"RACELINE", kwRaceline},
    {"POINT", kwPoint},
    {"ENDRACELINE", kwEndRaceline},
    {"PITPOINTS", kwPitPoints},
    {"STEER_SPEED_FACTOR", kwFactor<&RACELINEDATA::steerSpeedFactor>},
    {"MAX_RACELINE_OFFSET", kwFactor<&RACELINEDATA::maxRacelineOffset>},
    {"MAX_RACELINE_OFFSET_DT", kwFactor<&RACELINEDATA::maxRacelineOffsetDt>},
    {"VELOCITY_FACTOR", kwFactor<&RACELINEDATA::velocityFactor>},
    {"OVERTAKE_DIST", kwFactor<&RACELINEDATA::overtakeDist>},
    {"OVERTAKE_WIDTH", kwFactor<&RACELINEDATA::overtakeWidth>},
    {"VEHICLE_WIDTH", kwFactor<&RACELINEDATA::vehicleWidth>},
    {"VEHICLE_LENGTH", kwFactor<&RACELINEDATA::vehicleLength>},
    {"LOOK_AHEAD_TIME", kwFactor<&RACELINEDATA::lookAheadTime>},
    {"PWR_SKID_FACTOR", kwFactor<&RACELINEDATA::pwrSkidFactor>},
    {"VERTEX", kwVertex},
    {"10", kwDxfX},
    {"20", kwDxfZ},
    {nullptr, nullptr},
};

COMTREE* keywordTree() {
  static COMTREENODE nodes[sizeof kLineTable / sizeof kLineTable[0]];
  static COMTREE tree;
  static bool built = false;
  if (!built) {
    parBuildComTree(&tree, nodes, kLineTable);
    built = true;
  }
  return &tree;
}

void resetBlock() {
  memset(&g.data, 0, sizeof g.data);
  RACELINEDATA& d = g.data;
  d.steerSpeedFactor = 250000.0f;
  d.maxRacelineOffset = 1100.0f;
  d.maxRacelineOffsetDt = 55000.0f;
  d.velocityFactor = 100.0f;
  d.overtakeDist = 4000.0f;
  d.overtakeWidth = 1.0f;
  d.vehicleWidth = 1.0f;
  d.vehicleLength = 500.0f;
  d.lookAheadTime = 0.5f;
  d.pwrSkidFactor = 3000.0f;
  g.inLine = false;
  g.armed = false;
}

// Reads an opened script or DXF file through the keyword table.
void parseFile(FSHANDLE file, const char* path) {
  g.file = file;
  g.parser = parOpen(file);
  PARSER* p = g.parser;
  if (!p) QV_FATAL("LoadRacingLine - unable to open parser library");
  QV_TRACE(1, "Loading Race Line %s", path);
  parSetLowerCase(p);
  parSetCom(p, kLineTable);
  parSetComTree(p, keywordTree());
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  aiAbandonRacingLineForRecovery();
}

// One line of a loaded text: from pos to its line end (LF, CR LF or the end), blanks trimmed.
bool nextTextLine(const char* text, size_t size, size_t* pos, std::string* out) {
  if (*pos >= size) return false;
  size_t end = *pos;
  while (end < size && text[end] != '\n') ++end;
  size_t a = *pos, b = end;
  *pos = end < size ? end + 1 : end;
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  out->assign(text + a, b - a);
  return true;
}

// A value's number as the script parser reads a number: text that is none reads as 0.
float dxfNumber(const std::string& value) {
  const char* s = value.c_str();
  const char* digits = s + ((*s == '+' || *s == '-') ? 1 : 0);
  const bool number = (digits[0] >= '0' && digits[0] <= '9') || (digits[0] == '.' && digits[1] >= '0' && digits[1] <= '9');
  if (!number) return 0.0f;
  const float v = strtof(s, nullptr);
  return std::isfinite(v) ? v : 0.0f;
}

// Reads a DXF drawing's polyline vertices into line 0. A DXF file is a list of pairs, a group
// code line and its value line, and is read as pairs throughout: a value is never taken for a
// code, so a colour of 10 or a layer named VERTEX or POINT cannot shift the reading. A pair with
// code 0 starts an entity (a VERTEX arms the reader, anything else disarms it); while armed, code
// 10 gives the point's x and code 20 its z, which completes the point. Every other pair is ignored.
void readDxf(const char* path) {
  const int size = qvfsFileSize(path);
  void* block = size >= 0 ? qvfsLoad(path, 1) : nullptr;
  if (!block) QV_FATAL("LoadRacingLine - unable to read file %s", path);
  QV_TRACE(1, "Loading Race Line %s", path);
  const char* text = static_cast<const char*>(block);
  size_t pos = 0;
  std::string code, value;
  float x = 0.0f;
  while (nextTextLine(text, static_cast<size_t>(size), &pos, &code) &&
         nextTextLine(text, static_cast<size_t>(size), &pos, &value)) {
    char* end = nullptr;
    const long group = strtol(code.c_str(), &end, 10);
    if (code.empty() || *end != 0) continue;  // not a group code: the pair means nothing here
    if (group == 0) {
      g.armed = strcasecmp(value.c_str(), "VERTEX") == 0;
    } else if (group == 10 && g.armed) {
      x = dxfNumber(value) - g.offsetX;
    } else if (group == 20 && g.armed) {
      RLPOINT& pt = addPoint();
      pt.position[0] = x;
      pt.position[2] = dxfNumber(value) - g.offsetZ;
      pt.speed = 1.0f;
      g.armed = false;
      x = 0.0f;
    }
  }
  qvfsUnloadAddr(block);
  g.armed = false;
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The script text of the block, with each point's height taken from the ground below it.
std::string scriptText() {
  const RACELINEDATA& d = g.data;
  std::string out;
  appendf(out, "STEER_SPEED_FACTOR %f \n", d.steerSpeedFactor);
  appendf(out, "MAX_RACELINE_OFFSET %f \n", d.maxRacelineOffset);
  appendf(out, "MAX_RACELINE_OFFSET_DT %f \n", d.maxRacelineOffsetDt);
  appendf(out, "VELOCITY_FACTOR %f \n", d.velocityFactor);
  appendf(out, "OVERTAKE_DIST %f \n", d.overtakeDist);
  appendf(out, "OVERTAKE_WIDTH %f \n", d.overtakeWidth);
  appendf(out, "VEHICLE_WIDTH %f \n", d.vehicleWidth);
  appendf(out, "VEHICLE_LENGTH %f \n", d.vehicleLength);
  appendf(out, "LOOK_AHEAD_TIME %f \n", d.lookAheadTime);
  appendf(out, "PWR_SKID_FACTOR %f \n", d.pwrSkidFactor);
  appendf(out, "PITPOINTS %d %d \n", d.pitPoints[0], d.pitPoints[1]);
  for (int l = 0; l < d.lineCount; ++l) {
    appendf(out, "RACELINE %d \n", l);
    for (int i = 0; i < d.pointCount[l]; ++i) {
      const RLPOINT& pt = d.points[i][l];
      appendf(out, "POINT %d %f %f %f SPEED %.1f \n", i, pt.position[0], pt.position[1], pt.position[2], pt.speed);
    }
    appendf(out, "ENDRACELINE \n");
  }
  return out;
}

// Takes each converted point's height from the ground, asked from the top of the world down.
void dropConvertedPointsToGround() {
  for (int i = 0; i < g.data.pointCount[0]; ++i) {
    RLPOINT& pt = at(i, 0);
    float probe[3] = {pt.position[0], FLT_MAX, pt.position[2]};
    pt.position[1] = groundHeight(probe);
  }
}

// Writes the script into the per-user overlay in one atomic step; 0 when it cannot be written.
int writeScript(const char* path) {
  char key[QVFS_MAXNAME];
  if (!qvfsMakeKey(path, key)) return 0;
  std::string text = scriptText();
  return plsysWriteFileAtomic(qvfsOverlayFilePath(key), text.data(), text.size());
}

// Closing segments, distances, the total length and the splits at each fifth of the lap.
void finishLines(const char* path) {
  RACELINEDATA& d = g.data;
  g.inLine = false;
  for (int l = 0; l < d.lineCount; ++l) {
    int count = d.pointCount[l];
    if (count <= 0) QV_FATAL("LoadRacingLine - racing line %d of %s has no points", l, path);
    aiSetSegment(l, count - 1, 0);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
      at(i, l).distance = sum;
      sum += at(i, l).length;
    }
    if (l == 0) d.totalLength = sum;
  }
  if (d.lineCount <= 0) return;
  float step = 0.2f * d.totalLength;
  float threshold = step;
  float sum = 0.0f;
  int split = 1;
  for (int i = 0; i < d.pointCount[0] && split < AI_NUM_SPLITS; ++i) {
    sum += at(i, 0).length;
    if (sum > threshold) {
      d.splits[split++] = i;
      threshold += step;
    }
  }
}

bool plainName(const char* name) {
  if (!name) return false;
  size_t n = strnlen(name, 16);
  if (n < 1 || n > 15) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

void aiAbandonRacingLineForRecovery() {
  if (g.parser) parClose(g.parser);
  if (g.file) qvfsClose(g.file);
  g.parser = nullptr;
  g.file = 0;
  g.inLine = false;
  g.armed = false;
}

int aiIsPlainTrackName(const char* name) { return plainName(name) ? 1 : 0; }

void aiSetGroundHeightFunc(AIGROUNDHEIGHTFUNC fn) { g.ground = fn; }

AIGROUNDHEIGHTFUNC aiGetGroundHeightFunc() { return g.ground; }

RACELINEDATA* aiGetRaceLines() { return &g.data; }

float aiGetLineLength() { return g.data.totalLength; }

float aiGetStartHeight() { return g.data.points[0][0].position[1]; }

void aiSetSegment(int line, int a, int b) {
  if (line < 0 || line >= AI_MAX_RACELINES || a < 0 || a >= AI_MAX_RLPOINTS || b < 0 || b >= AI_MAX_RLPOINTS) return;
  RLPOINT& from = at(a, line);
  const RLPOINT& to = at(b, line);
  float dx = to.position[0] - from.position[0];
  float dz = to.position[2] - from.position[2];
  float length = std::sqrt(dx * dx + dz * dz);
  from.length = length;
  // A repeated point has no direction of its own; the drivers fall back on its neighbours.
  from.direction[0] = length > 0.0f ? dx / length : 0.0f;
  from.direction[1] = 0.0f;
  from.direction[2] = length > 0.0f ? dz / length : 0.0f;
}

void LoadRacingLine(const char* trackFolder, const char* trackName, int tilesAcross, int tilesDown, float tileWidth,
                    float tileDepth) {
  // The name may have come from the host of a network game: only a plain word forms a path.
  if (!plainName(trackName)) QV_FATAL("LoadRacingLine - '%.32s' is not a track name", trackName ? trackName : "");
  std::string folder = trackFolder ? trackFolder : "";
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const std::string spl = folder + "env\\" + trackName + ".spl";
  const std::string dxf = folder + "env\\" + trackName + ".dxf";

  resetBlock();
  g.converting = false;
  g.path = spl.c_str();
  FSHANDLE file = qvfsOpen(spl.c_str(), QVFS_READ);
  if (file) {
    parseFile(file, g.path);
  } else {
    QV_TRACE(1, "Can't load SPL file. Load and converting Max DXF file");
    g.path = dxf.c_str();
    g.converting = true;
    g.offsetX = tileWidth * 0.5f * static_cast<float>(tilesAcross);
    g.offsetZ = tileDepth * 0.5f * static_cast<float>(tilesDown);
    readDxf(dxf.c_str());
  }

  if (g.converting) {
    // A polyline is one line, the optimum; its heights come from the ground.
    QV_TRACE(1, "Wrting New Game Format");
    g.inLine = false;
    g.data.lineCount = 1;
    if (g.data.pointCount[0] <= 0) QV_FATAL("LoadRacingLine - racing line 0 of %s has no points", dxf.c_str());
    dropConvertedPointsToGround();
    for (int i = 0; i + 1 < g.data.pointCount[0]; ++i) aiSetSegment(0, i, i + 1);
    RACELINEDATA converted = g.data;
    if (!writeScript(spl.c_str())) QV_TRACE(0, "LoadRacingLine - could not write %s; using the converted lines", spl.c_str());
    // Read the new script back once; when it cannot be read, the converted lines serve as they
    // are, so a failing write never starts the conversion again.
    resetBlock();
    g.path = spl.c_str();
    file = qvfsOpen(spl.c_str(), QVFS_READ);
    if (file) {
      parseFile(file, g.path);
    } else {
      g.data = converted;
      g.path = dxf.c_str();
    }
  }
  finishLines(g.path);
  g.path = "";
}
