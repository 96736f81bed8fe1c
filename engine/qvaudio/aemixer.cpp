// The mixer searches over the system mixer's lines (ALSA elements through the sound layer). A
// line counts only with an exact volume control: a mute switch is no volume.
#include "engine/qvaudio/aemixer.h"

#include "platform/sound/plsndenum.h"

namespace {

// An ALSA element carries no component type: the conventional element names stand for them.
uint32_t typeOfName(const std::string& name) {
  // The match is exact, case included: "Aux" is recognised, "AUX" gets 0 like any other name.
  if (name == "CD") return aeMIXER_SRC_COMPACTDISC;
  if (name == "Aux") return aeMIXER_SRC_AUXILIARY;
  return 0;
}

void systemLines(std::vector<aeMixerLine>* out) {
  std::vector<std::string> names;
  plsndEnumMixerLines(&names, 256);
  // The listing holds only elements with a playback volume.
  for (const std::string& n : names) out->push_back(aeMixerLine{n, typeOfName(n), 1});
}
int systemSet(const char* name, uint32_t left, uint32_t right) { return plsndSetMixerLineVolume(name, left, right); }
int systemGet(const char* name, uint32_t* left, uint32_t* right) { return plsndGetMixerLineVolume(name, left, right); }

AEMIXERLINES g_lines = systemLines;
AEMIXERSET g_set = systemSet;
AEMIXERGET g_get = systemGet;
// The chosen line is remembered by name, not by position, and an empty name means that none is
// chosen.
std::string g_chosen;
bool g_chosenOwn = false;
aeMixerLine g_own{};
AEMIXERSET g_ownSet = nullptr;
uint32_t g_ownLeft = 65535, g_ownRight = 65535;

// Takes 64 bits so that negative and oversized requests both arrive intact: -5 becomes 0 and 70000
// becomes 65535.
uint32_t clampValue(int64_t value) { return static_cast<uint32_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value)); }

// The lines as the searches see them: the program's own first.
std::vector<aeMixerLine> allLines() {
  std::vector<aeMixerLine> system, lines;
  g_lines(&system);
  if (g_ownSet) lines.push_back(g_own);
  lines.insert(lines.end(), system.begin(), system.end());
  return lines;
}

}  // namespace

void aeMixerSetSource(AEMIXERLINES lines, AEMIXERSET set, AEMIXERGET get) {
  g_lines = lines ? lines : systemLines;
  g_set = set ? set : systemSet;
  // With a caller's list, a null get is kept as null, and aeMixerGetVolume then answers -1 for
  // lines of that list.
  g_get = lines ? get : systemGet;
  // The remembered name came from the previous list, so callers must search again after changing
  // the source.
  g_chosen.clear();
  g_chosenOwn = false;
}

void aeMixerSetOwnLine(const char* name, uint32_t componentType, AEMIXERSET set) {
  g_ownSet = name ? set : nullptr;
  g_own = aeMixerLine{name ? name : "", componentType, 1};
  g_ownLeft = g_ownRight = 65535;
  // A choice of the own line is dropped because that line has just been replaced or removed; a
  // chosen system line stays chosen.
  if (g_chosenOwn) {
    g_chosen.clear();
    g_chosenOwn = false;
  }
}

int aeMixerFindLineByName(const char* name) {
  if (!name) return -1;
  const std::vector<aeMixerLine> lines = allLines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].hasVolume && lines[i].name == name) {
      g_chosen = lines[i].name;
      // Position 0 is the own line only while one is installed. Being first, it hides a system
      // line of the same name, and this flag sends later volume calls to its setter. A failed
      // search leaves the earlier choice standing.
      g_chosenOwn = g_ownSet && i == 0;
      return 1;
    }
  return -1;
}

int aeMixerFindLineByType(uint32_t componentType) {
  const std::vector<aeMixerLine> lines = allLines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].hasVolume && lines[i].componentType == componentType) {
      g_chosen = lines[i].name;
      g_chosenOwn = g_ownSet && i == 0;
      return 1;
    }
  return -1;
}

int aeMixerSetVolume(int64_t value) { return aeMixerSetVolumes(clampValue(value), clampValue(value)); }

int aeMixerSetVolumes(uint32_t left, uint32_t right) {
  if (g_chosen.empty()) return -1;
  left = clampValue(left);
  right = clampValue(right);
  if (g_chosenOwn) {
    // Kept before the setter runs, so reading back gives the last value asked for, even when the
    // setter reports failure.
    g_ownLeft = left;
    g_ownRight = right;
  }
  const AEMIXERSET set = g_chosenOwn ? g_ownSet : g_set;
  return set(g_chosen.c_str(), left, right) == 1 ? 1 : -1;
}

int aeMixerGetVolume(uint32_t* left, uint32_t* right) {
  if (g_chosen.empty()) return -1;
  uint32_t l = 0, r = 0;
  // The own line has no read function, so its kept values answer; other lines are asked through
  // g_get, and on failure the outputs are left untouched.
  if (g_chosenOwn) {
    l = g_ownLeft;
    r = g_ownRight;
  } else if (!g_get || g_get(g_chosen.c_str(), &l, &r) != 1) {
    return -1;
  }
  if (left) *left = l;
  if (right) *right = r;
  return 1;
}

// Points into the stored name, so copy it before another search or a change of source.
const char* aeMixerChosenLine() { return g_chosen.c_str(); }

// Always negative, so the MIDI driver's g_auxDevice stays below 0 and SetMidiVolume leaves the
// volume as passed.
int InitMixer(uint32_t) { return -1; }
