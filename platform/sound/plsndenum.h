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

// Reads the named element's playback volume, each side scaled from the element's own range to
// 0..65535 (a mono element gives both sides its one value). 1 when the element was found, -1 when not.
int plsndGetMixerLineVolume(const char* name, uint32_t* left, uint32_t* right);

// Sets the named element's playback volume, left and right of 65535 each (scaled to the element's
// own range; a mono element takes the left, the other channels of a wider one the left as well).
// 1 when the element was found, -1 when not.
int plsndSetMixerLineVolume(const char* name, uint32_t left, uint32_t right);

// Test-only: the platform's fake mixer. With lines given, the three mixer functions above list,
// read and set these lines (their values as they stand, 0..65535) instead of the system mixer's;
// null goes back to the system mixer.
struct PLSNDFAKELINE {
  std::string name;
  uint32_t left;
  uint32_t right;
};
void plsndTestUseFakeMixer(std::vector<PLSNDFAKELINE>* lines);
