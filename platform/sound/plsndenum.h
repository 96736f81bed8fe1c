// What the settings tool offers of the sound system: the output devices with their stable ids and
// 3-D abilities, and the lines of the system mixer that carry a playback volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/plsndid.h"

// Which spatialisation methods a device offers, one bit each as the settings store keeps them.
enum : uint32_t {
  PLSND_METHOD_DEFAULT = 0x1,
  PLSND_METHOD_NONE = 0x2,
  PLSND_METHOD_HRTF_FULL = 0x4,
  PLSND_METHOD_HRTF_LIGHT = 0x8,
  PLSND_METHOD_OWN = 0x10,
};

// One output device.
struct PLSNDDEVICE {
  std::string name;       // what the sound system calls it
  std::string driverName; // the back end that serves it
  PlSndDeviceId id;       // plsndDefaultDeviceId() for the default device, else plsndDeviceIdFromName(name)
  int hardware3d;         // 1 when the device mixes 3-D voices itself (never, with a software mixer)
  uint32_t methods;       // PLSND_METHOD_* bits
};

// Appends the output devices, the default one first, at most max entries in all (out's entries
// count). A device that cannot be opened is left out. -1 when the sound system cannot list its
// devices at all, else 0.
int plsndEnumDevices(std::vector<PLSNDDEVICE>* out, size_t max);

// Appends the names of the mixer's elements that have a playback volume, in the mixer's order,
// until out holds max names. No mixer appends nothing.
void plsndEnumMixerLines(std::vector<std::string>* out, size_t max);

// Sets every channel of the named element's playback volume to value of 65535 (the element's own
// range is scaled to it). 1 when the element was found, -1 when not.
int plsndSetMixerLineVolume(const char* name, uint32_t value);
