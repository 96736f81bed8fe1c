// The settings tool's sound lists, bounded: a 33rd device, a 257th line name or a 34th drive is
// not added.
#include "settings/tool/cfgaudio.h"

#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvaudio/aecd.h"
#include "engine/qvaudio/aemixer.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/cd/plcd.h"
#include "settings/store/regstore.h"

extern char** environ;

namespace {

bool valid(size_t count, int i) { return i >= 0 && static_cast<size_t>(i) < count; }

void copyText(const std::string& text, char* buffer, size_t size) {
  if (!buffer || !size) return;
  snprintf(buffer, size, "%s", text.c_str());
}

// The file on the search path, or "".
std::string onPath(const char* program) {
  const char* path = getenv("PATH");
  if (!path) return "";
  std::string list = path;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(at, end - at);
    if (!dir.empty()) {
      std::string file = dir + "/" + program;
      if (access(file.c_str(), X_OK) == 0) return file;
    }
    at = end + 1;
  }
  return "";
}

// The data folder as the game finds it: the environment first, then the engine's key.
std::string dataFolder() {
  if (const char* env = getenv("QENAPPDATA"); env && *env) return env;
  char value[512];
  if (regReadKeyString("Software\\Pelmora\\Quenda", "QENAPPDATA", value, sizeof value)) return value;
  return "";
}

// Whether the data set holds the folder of tracks that stands for the disc, looked for as the game
// looks: through its file system, so in loose files, the user's overlay and the archives
// ("torvane.xfs" and those "datlist.txt" names) alike.
bool dataSetHasDisc() {
  if (dataFolder().empty()) return false;
  const int level = qvSetTraceLevel(0);
  qvfsSetAppDataVar("QENAPPDATA");
  qvfsInit("Torvane.xfs");
  qvfsPushDatFileList("datlist.txt");
  const bool found = aeCDFolderIsDisc("cd\\");
  qvfsShutdown();
  qvSetTraceLevel(level);
  return found;
}

struct SystemSource final : AudioSource {
  int devices(std::vector<PLSNDDEVICE>* out, size_t max) override { return plsndEnumDevices(out, max); }
  void mixerLines(std::vector<std::string>* out, size_t max) override { plsndEnumMixerLines(out, max); }
  int setLineVolume(const char* line, uint32_t value) override { return plsndSetMixerLineVolume(line, value, value); }
  std::vector<std::string> cdDrives() override {
    // The data set's folder of tracks first (the game finds it by the name "cd"), then the drives
    // and disc images the CD layer lists.
    std::vector<std::string> drives;
    if (dataSetHasDisc()) drives.push_back("cd");
    plcdListDrives(&drives, AUDIO_MAX_DRIVES);
    return drives;
  }
  // The first terminal found runs the mixer; the argument list is fixed, nothing of it comes from outside.
  std::string terminal() {
    if (onPath("alsamixer").empty()) return "";
    for (const char* t : {"x-terminal-emulator", "xterm", "gnome-terminal", "konsole", "xfce4-terminal"}) {
      std::string file = onPath(t);
      if (!file.empty()) return file;
    }
    return "";
  }
  bool canStartMixer() override { return !terminal().empty(); }
  void startMixer() override {
    std::string term = terminal();
    if (term.empty()) return;
    char arg1[] = "-e", arg2[] = "alsamixer";
    char* argv[] = {term.data(), arg1, arg2, nullptr};
    pid_t pid;
    posix_spawn(&pid, term.c_str(), nullptr, nullptr, argv, environ);
  }
};

}  // namespace

AudioSource* AudioSystemSource() {
  static SystemSource source;
  return &source;
}

int EnumSoundDevices(AUDIOTABLE* table, AudioSource* source, int* devices, int* lines, int* drives) {
  if (table->built) {
    if (devices) *devices = static_cast<int>(table->devices.size());
    return 0;
  }
  table->built = true;
  table->devices.clear();
  table->devices.push_back({{}, "None", "None", 0, 0});
  std::vector<PLSNDDEVICE> found;
  int rc = source->devices(&found, AUDIO_MAX_DEVICES - 1);
  for (const PLSNDDEVICE& d : found) {
    if (table->devices.size() >= AUDIO_MAX_DEVICES) break;
    SOUNDDEVICE e{};
    memcpy(e.guid, d.id.data(), sizeof e.guid);
    e.name = d.name;
    e.driverName = d.driverName;
    e.hardware3d = d.hardware3d ? 1 : 0;
    e.methodFlags = d.methods;
    table->devices.push_back(std::move(e));
  }
  if (rc == 0) {
    // The game's own CD line comes first: the volume of the game's CD music, which touches no
    // control of the system. The system's lines follow, for a player who wants one of them.
    table->lines.push_back(aeMIXER_OWN_CD_LINE);
    source->mixerLines(&table->lines, AUDIO_MAX_LINES);
    if (table->lines.size() > AUDIO_MAX_LINES) table->lines.resize(AUDIO_MAX_LINES);
    table->drives = source->cdDrives();
    if (table->drives.size() > AUDIO_MAX_DRIVES) table->drives.resize(AUDIO_MAX_DRIVES);
  }
  if (devices) *devices = static_cast<int>(table->devices.size());
  if (lines) *lines = static_cast<int>(table->lines.size());
  if (drives) *drives = static_cast<int>(table->drives.size());
  return rc == 0 ? 0 : -1;
}

int GetSoundDeviceName(const AUDIOTABLE& table, int i, char* buffer, size_t size) {
  if (!valid(table.devices.size(), i)) return -1;
  copyText(table.devices[static_cast<size_t>(i)].name, buffer, size);
  return 0;
}

int GetSoundDeviceGuid(const AUDIOTABLE& table, int i, uint8_t* guid) {
  if (!valid(table.devices.size(), i)) return -1;
  memcpy(guid, table.devices[static_cast<size_t>(i)].guid, 16);
  return 0;
}

int GetMixerLineName(const AUDIOTABLE& table, int i, char* buffer, size_t size) {
  if (!valid(table.lines.size(), i)) return -1;
  copyText(table.lines[static_cast<size_t>(i)], buffer, size);
  return 0;
}

int GetCDDriveName(const AUDIOTABLE& table, int i, char* buffer, size_t size) {
  if (!valid(table.drives.size(), i) || !buffer || size == 0) return -1;
  const std::string& d = table.drives[static_cast<size_t>(i)];
  // A drive or image is its path, as it stands; a short name (the data set's folder) is two
  // characters in upper case.
  if (!d.empty() && d[0] == '/') {
    copyText(d, buffer, size);
    return 0;
  }
  const size_t n = size - 1 < 2 ? size - 1 : 2;
  for (size_t k = 0; k < n; ++k) {
    buffer[k] = k < d.size() ? static_cast<char>(toupper(static_cast<unsigned char>(d[k]))) : 0;
  }
  buffer[n] = 0;
  return 0;
}

int GetDefaultSoundDevice(const AUDIOTABLE& table) {
  for (size_t i = 0; i < table.devices.size(); ++i) {
    if (table.devices[i].hardware3d) return static_cast<int>(i);
  }
  // Without any device but "None" the first device does not exist; "None" stands.
  return table.devices.size() > 1 ? 1 : 0;
}

int GetDefaultMixMethod(const AUDIOTABLE& table, int i) {
  return valid(table.devices.size(), i) && table.devices[static_cast<size_t>(i)].hardware3d ? 2 : 1;
}

void GetDefaultSpatialMethod(const AUDIOTABLE& table, int i, int32_t* method) {
  if (valid(table.devices.size(), i) && table.devices[static_cast<size_t>(i)].hardware3d) *method = 1;
}
