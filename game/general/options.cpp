// The player's options file "Torvane.cfg": one line of words and numbers, no line end.
#include "game/general/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/general/gamemain.h"
#include "platform/sys/plsys.h"

OPTIONS Options;

namespace {
const char kFileName[] = "Torvane.cfg";
const char kDefaultName[] = "PLAYER1";

// Copies at most size - 1 bytes and terminates the field.
void copyField(char* field, size_t size, const char* text) {
  size_t n = 0;
  if (text) {
    while (n + 1 < size && text[n]) {
      field[n] = text[n];
      ++n;
    }
  }
  memset(field + n, 0, size - n);
}

// A word of the line as the reader takes it back: every byte that would end or split a token
// (blanks, commas, quotes, a comment mark, control bytes) becomes '_', so that the fields after
// it stay in place; an empty word becomes the fallback.
std::string lineWord(const char* field, size_t size, const char* fallback) {
  std::string w(field, strnlen(field, size));
  for (char& c : w) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == ' ' || c == ',' || c == '"' || c == ';') c = '_';
  }
  return w.empty() ? std::string(fallback) : w;
}

// A name as read back: control bytes (a key such as Escape typed into the name field by an older
// version) are dropped; the bytes the writer cannot keep in a word (blanks, commas, quotes, a
// comment mark) become the '_' it writes for them, and the '_' at the end (left there for such
// bytes and for trailing blanks) go. What is left, or the fallback when nothing is, is the name,
// and it reads the same after it is saved again.
void cleanName(char* field, size_t size, const char* fallback) {
  std::string n;
  for (size_t i = 0; i < size && field[i]; ++i) {
    const auto u = static_cast<unsigned char>(field[i]);
    if (u < 0x20 || u == 0x7F) continue;
    const char c = field[i];
    n += (c == ' ' || c == ',' || c == '"' || c == ';') ? '_' : c;
  }
  while (!n.empty() && n.back() == '_') n.pop_back();
  copyField(field, size, n.empty() ? fallback : n.c_str());
}

float clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also a NaN
  return v > hi ? hi : v;
}

float musicInRange(float v) {
  if (v > 0.0f) return 0.0f;  // the old 0..127 scale (default 127.0) is full volume
  if (!(v > OPT_MUSIC_OFF)) return OPT_MUSIC_OFF;
  return v < OPT_MUSIC_QUIETEST ? OPT_MUSIC_QUIETEST : v;
}

void setDefaults() {
  memset(&Options, 0, sizeof Options);
  Options.flags = OPT_SHADOWS | OPT_TRACKS | OPT_SUNFLARE | OPT_AUTO_GEARS | OPT_HIDETAIL;
  copyField(Options.controlSet, sizeof Options.controlSet, "control1");
  Options.sfxVolume = 100.0f;
  Options.musicVolume = 127.0f;
  Options.detail = 3;
  Options.view = 0;
  Options.steeringSensitivity = 0.0f;
  std::string user = plsysUserName();
  if (user.empty()) user = kDefaultName;
  for (char& c : user) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  copyField(Options.playerName, sizeof Options.playerName, user.c_str());
}

void readLine(PARSER* p) {
  parReadLine(p);
  parNextToken(p);
  if (!p->token[0]) return;
  copyField(Options.controlSet, sizeof Options.controlSet, p->token);
  Options.flags = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if (parReadInt(p) & 1) Options.flags |= 1u << bit;
  }
  Options.sfxVolume = parReadFloat(p);
  Options.musicVolume = parReadFloat(p);
  parNextToken(p);
  copyField(Options.playerName, sizeof Options.playerName, p->token[0] ? p->token : kDefaultName);
  cleanName(Options.playerName, sizeof Options.playerName, kDefaultName);
  Options.detail = parReadInt(p);
  Options.view = parReadInt(p);
  if (Options.view != 0 && Options.view != 1 && Options.view != 5) Options.view = 0;
  Options.steeringSensitivity = parReadFloat(p);
  // An older file ends here: the last track stays empty.
  parNextToken(p);
  copyField(Options.lastTrack, sizeof Options.lastTrack, p->token);
}
}  // namespace

void LoadOptions() {
  setDefaults();
  // The record holds the music volume in millibels: the default 127.0 of the old scale is full.
  Options.musicVolume = musicInRange(Options.musicVolume);
  FSHANDLE f = qvfsOpen(kFileName, QVFS_READ);
  if (!f) return;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("Init options - unable to open parser library");
  readLine(p);
  parClose(p);
  qvfsClose(f);
  // The file is outside input: every value is brought into the range its users assume.
  if (Options.detail < 0) Options.detail = 0;
  if (Options.detail > 3) Options.detail = 3;
  Options.sfxVolume = clampf(Options.sfxVolume, 0.0f, 127.0f);
  Options.musicVolume = musicInRange(Options.musicVolume);
  if (!std::isfinite(Options.steeringSensitivity)) Options.steeringSensitivity = 0.0f;
  SetGameTextureDetail(3 - Options.detail);
}

void SaveOptions() {
  std::string controls = lineWord(Options.controlSet, sizeof Options.controlSet, "control1");
  std::string name = lineWord(Options.playerName, sizeof Options.playerName, kDefaultName);
  char line[512];
  int n = snprintf(line, sizeof line, "%s %d %d %d %d %d %f %f %s %d %d %f", controls.c_str(),
                   (Options.flags & OPT_SHADOWS) ? 1 : 0, (Options.flags & OPT_TRACKS) ? 1 : 0,
                   (Options.flags & OPT_SUNFLARE) ? 1 : 0, (Options.flags & OPT_AUTO_GEARS) ? 1 : 0,
                   (Options.flags & OPT_HIDETAIL) ? 1 : 0, static_cast<double>(Options.sfxVolume),
                   static_cast<double>(Options.musicVolume), name.c_str(), Options.detail, Options.view,
                   static_cast<double>(Options.steeringSensitivity));
  std::string track(Options.lastTrack, strnlen(Options.lastTrack, sizeof Options.lastTrack));
  if (!track.empty() && n >= 0 && n < static_cast<int>(sizeof line)) {
    track = lineWord(Options.lastTrack, sizeof Options.lastTrack, "");
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s", track.c_str());
  }
  if (n < 0 || n >= static_cast<int>(sizeof line)) {
    QV_TRACE(0, "SaveOptions - the options line does not fit; %s not written", kFileName);
    return;
  }
  FSHANDLE f = qvfsOpen(kFileName, QVFS_WRITE);
  if (!f) {
    // Losing the options is not worth ending the game for, but the player should be able to see why.
    QV_TRACE(0, "SaveOptions - unable to create %s; options not saved", kFileName);
    return;
  }
  const bool wrote = qvfsWrite(f, line, n) == n;
  // The close puts the new file in place; when it cannot, the old options stay on disk.
  if (!qvfsClose(f) || !wrote) QV_TRACE(0, "SaveOptions - unable to write %s; options not saved", kFileName);
}

char* GetPlayerName() { return Options.playerName; }

void SetPlayerName(const char* text) { copyField(Options.playerName, sizeof Options.playerName, text); }
