// The track's table of five best lap times and its ".sta" text file.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"
#include "game/ai/ai.h"
#include "platform/sys/plsys.h"

namespace {
// The name of a driver nobody knows yet, in every language's source.
const char kUnknownName[] = "\xCD\xC5\xC8\xC7\xC2\xC5\xD1\xD2\xCD\xCE";

struct StatState {
  TRACKSTAT table[AI_NUM_TRACKSTATS];
  char path[QVFS_MAXNAME] = "";  // "" when there is nothing to save to
};
StatState g;

void copyName(char (&field)[AI_NAME_SIZE], const char* text, size_t length) {
  size_t n = length < AI_NAME_SIZE - 1 ? length : AI_NAME_SIZE - 1;
  memcpy(field, text, n);
  field[n] = 0;
}

void setDefaults() {
  char name[AI_NAME_SIZE];
  parTranslateText(kUnknownName, name, sizeof name);
  for (TRACKSTAT& e : g.table) {
    e.time = FLT_MAX;
    copyName(e.name, name, strlen(name));
  }
}

// An entry nobody has set: the file keeps whatever the unknown name was in the language it was
// saved in.
bool isEmpty(const TRACKSTAT& e) { return e.time == FLT_MAX; }

// Whether a token is written as a number in the parser's syntax: a sign, then a digit or a point
// and a digit. Words such as "inf" or "nan" are not, though the parser would read them as 0.
bool isNumber(const char* token) {
  if (*token == '+' || *token == '-') ++token;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(token[0]) || (token[0] == '.' && digit(token[1]));
}

// A name the parser would split at a separator, skip as blank or take for a comment is written in
// quotes, which the parser takes off again.
bool needsQuotes(const char* name) {
  if (!name[0] || name[0] == ';') return true;
  for (const char* c = name; *c; ++c)
    if (*c == ' ' || *c == '\t' || *c == ',') return true;
  return false;
}
}  // namespace

void aiLoadTrackStats(const char* trackName) {
  setDefaults();
  g.path[0] = 0;
  // The name may come from the host of a network game: only a plain word forms a path.
  if (!aiIsPlainTrackName(trackName)) {
    QV_TRACE(0, "aiLoadTrackStats - '%.32s' is not a track name; no best times", trackName ? trackName : "");
    return;
  }
  snprintf(g.path, sizeof g.path, "%s.sta", trackName);
  const FSHANDLE file = qvfsOpen(g.path, QVFS_READ);
  if (!file) return;
  PARSER* p = parOpen(file);
  if (!p) QV_FATAL("aiLoadTrackStats - unable to open parser library");
  // Per entry, the first token of the next line is the name and the next line's number the time.
  for (TRACKSTAT& e : g.table) {
    parReadLine(p);
    if (!p->line[0]) break;
    parNextToken(p);
    // An empty token ("" in quotes) is no name: the entry keeps the unknown driver's.
    if (p->tokenLength > 0) copyName(e.name, p->token, p->tokenLength);
    parReadLine(p);
    if (!p->line[0]) break;
    const float time = parReadFloat(p);
    // A time that is no number (the parser reads it as 0) or no finite number would be a record
    // nobody can beat: the entry keeps its name and stays out of the records.
    if (isNumber(p->token) && std::isfinite(time)) e.time = time;
  }
  parClose(p);
  qvfsClose(file);
}

void aiSaveTrackStats() {
  if (!g.path[0]) return;
  std::string out;
  char buffer[64];
  for (const TRACKSTAT& e : g.table) {
    const bool quoted = needsQuotes(e.name);
    if (quoted) out += '"';
    out += e.name;
    if (quoted) out += '"';
    out += '\n';
    snprintf(buffer, sizeof buffer, "%f\n", static_cast<double>(e.time));
    out += buffer;
  }
  char key[QVFS_MAXNAME];
  if (!qvfsMakeKey(g.path, key) || !plsysWriteFileAtomic(qvfsOverlayFilePath(key), out.data(), out.size()))
    QV_TRACE(0, "aiSaveTrackStats - could not write %s", g.path);
}

float aiGetTrackStatTime(int i) { return i >= 0 && i < AI_NUM_TRACKSTATS ? g.table[i].time : 0.0f; }

const char* aiGetTrackStatName(int i) {
  if (i < 0 || i >= AI_NUM_TRACKSTATS) return nullptr;
  static char unknown[AI_NAME_SIZE];
  return isEmpty(g.table[i]) ? parTranslateText(kUnknownName, unknown, sizeof unknown) : g.table[i].name;
}

void aiInsertTrackStat(float time, const char* name) {
  int place = 0;
  while (place < AI_NUM_TRACKSTATS && !(g.table[place].time > time)) ++place;
  if (place >= AI_NUM_TRACKSTATS) return;
  for (int i = AI_NUM_TRACKSTATS - 1; i > place; --i) g.table[i] = g.table[i - 1];
  g.table[place].time = time;
  const char* n = name ? name : "";
  copyName(g.table[place].name, n, strnlen(n, AI_NAME_SIZE));
}

void aiSplitMinutes(float time, int* minutes, float* seconds) {
  // An empty entry's largest float has more minutes than an int holds: the minutes stop there.
  double t = time > 0.0f ? static_cast<double>(time) : 0.0;
  double m = std::floor(t / 60.0);
  if (m > 1.0e9) m = 1.0e9;
  double s = t - 60.0 * m;
  if (s >= 60.0 && m < 1.0e9) {
    m += 1.0;
    s -= 60.0;
  }
  if (s < 0.0) s = 0.0;
  if (minutes) *minutes = static_cast<int>(m);
  if (seconds) *seconds = static_cast<float>(s < 60.0 ? s : 59.999f);
}
