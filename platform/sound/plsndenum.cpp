// Output devices from OpenAL Soft and mixer lines from the ALSA simple mixer, for the settings tool.
#include "platform/sound/plsndenum.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Each name of a list that ends with an empty name.
std::vector<std::string> splitNames(const ALCchar* list) {
  std::vector<std::string> names;
  while (list && *list) {
    names.emplace_back(list);
    list += strlen(list) + 1;
  }
  return names;
}

// Opens the device to learn what it offers; false when it cannot be opened.
bool probeDevice(const std::string& name, PLSNDDEVICE* out) {
  ALCdevice* device = alcOpenDevice(name.c_str());
  if (!device) return false;
  // The engine's own panning, the system's default and plain panning need nothing of the device;
  // head-related filtering is offered when the device has at least one filter set.
  out->methods = PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN;
  if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
    ALCint count = 0;
    alcGetIntegerv(device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
    if (count > 0) out->methods |= PLSND_METHOD_HRTF_FULL | PLSND_METHOD_HRTF_LIGHT;
  }
  out->hardware3d = 0;
  out->driverName = "OpenAL Soft";
  alcCloseDevice(device);
  return true;
}

std::vector<PLSNDFAKELINE>* g_fake = nullptr;

PLSNDFAKELINE* fakeLine(const char* name) {
  for (PLSNDFAKELINE& l : *g_fake)
    if (l.name == name) return &l;
  return nullptr;
}

uint32_t clampSide(uint32_t v) { return v > 65535 ? 65535 : v; }

// An element's raw value to 0..65535, and back; exact both ways where its range has at most 65536 steps.
uint32_t toSide(long v, long low, long high) {
  if (high <= low) return 0;
  return static_cast<uint32_t>((static_cast<long long>(v - low) * 65535 + (high - low) / 2) / (high - low));
}
long fromSide(uint32_t v, long low, long high) {
  return low + static_cast<long>((static_cast<long long>(high - low) * clampSide(v) + 32767) / 65535);
}

// ALSA reports a missing card on stderr; the tool treats it as an empty list.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The element's name as the tool lists it: its own name, with ",index" when it is not the first of that name.
std::string elementName(snd_mixer_elem_t* e) {
  std::string name = snd_mixer_selem_get_name(e);
  unsigned index = snd_mixer_selem_get_index(e);
  if (index) name += "," + std::to_string(index);
  return name;
}

// The default card's simple mixer, loaded; null when there is none.
snd_mixer_t* openMixer() {
  snd_lib_error_set_handler(quietAlsa);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  if (snd_mixer_attach(mixer, "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return mixer;
}

}  // namespace

int plsndEnumDevices(std::vector<PLSNDDEVICE>* out, size_t max) {
  std::vector<std::string> names;
  std::string defaultName;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")) {
    names = splitNames(alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
    if (const ALCchar* d = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER)) defaultName = d;
  } else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
    names = splitNames(alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
    if (const ALCchar* d = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)) defaultName = d;
  } else {
    return -1;
  }
  if (defaultName.empty() && !names.empty()) defaultName = names.front();
  // The default device stands first under the default id, so that a stored choice of it follows
  // the system's default; every other device is listed once under the hash of its name.
  PLSNDDEVICE d;
  if (!defaultName.empty() && out->size() < max && probeDevice(defaultName, &d)) {
    d.name = defaultName;
    d.id = plsndDefaultDeviceId();
    out->push_back(d);
  }
  for (const std::string& name : names) {
    if (out->size() >= max) break;
    if (name == defaultName || !probeDevice(name, &d)) continue;
    d.name = name;
    d.id = plsndDeviceIdFromName(name.c_str());
    out->push_back(d);
  }
  return 0;
}

void plsndEnumMixerLines(std::vector<std::string>* out, size_t max) {
  if (g_fake) {
    for (const PLSNDFAKELINE& l : *g_fake)
      if (out->size() < max) out->push_back(l.name);
    return;
  }
  snd_mixer_t* mixer = openMixer();
  if (!mixer) return;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e && out->size() < max; e = snd_mixer_elem_next(e)) {
    if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_playback_volume(e)) out->push_back(elementName(e));
  }
  snd_mixer_close(mixer);
}

namespace {
// Runs f on the named element with a playback volume of the default card's mixer: 1, or -1 when
// there is none of that name.
template <class F>
int onElement(const char* name, F f) {
  snd_mixer_t* mixer = openMixer();
  if (!mixer) return -1;
  int found = -1;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
    if (!snd_mixer_selem_has_playback_volume(e) || elementName(e) != name) continue;
    long low = 0, high = 0;
    snd_mixer_selem_get_playback_volume_range(e, &low, &high);
    f(e, low, high);
    found = 1;
    break;
  }
  snd_mixer_close(mixer);
  return found;
}
}  // namespace

int plsndGetMixerLineVolume(const char* name, uint32_t* left, uint32_t* right) {
  if (!name) return -1;
  uint32_t l = 0, r = 0;
  int found = -1;
  if (g_fake) {
    if (const PLSNDFAKELINE* line = fakeLine(name)) {
      l = line->left;
      r = line->right;
      found = 1;
    }
  } else {
    found = onElement(name, [&](snd_mixer_elem_t* e, long low, long high) {
      long v = low;
      snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v);
      l = r = toSide(v, low, high);
      if (!snd_mixer_selem_is_playback_mono(e) && snd_mixer_selem_has_playback_channel(e, SND_MIXER_SCHN_FRONT_RIGHT) &&
          snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &v) == 0)
        r = toSide(v, low, high);
    });
  }
  if (found == 1) {
    if (left) *left = l;
    if (right) *right = r;
  }
  return found;
}

int plsndSetMixerLineVolume(const char* name, uint32_t left, uint32_t right) {
  if (!name) return -1;
  if (g_fake) {
    PLSNDFAKELINE* line = fakeLine(name);
    if (!line) return -1;
    line->left = clampSide(left);
    line->right = clampSide(right);
    return 1;
  }
  return onElement(name, [&](snd_mixer_elem_t* e, long low, long high) {
    snd_mixer_selem_set_playback_volume_all(e, fromSide(left, low, high));
    if (!snd_mixer_selem_is_playback_mono(e) && snd_mixer_selem_has_playback_channel(e, SND_MIXER_SCHN_FRONT_RIGHT))
      snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, fromSide(right, low, high));
  });
}

void plsndTestUseFakeMixer(std::vector<PLSNDFAKELINE>* lines) { g_fake = lines; }
