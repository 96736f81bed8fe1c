// The EAX environments by name, for the engine and for the recording double that stands in for it.
#pragma once
#include <cstdint>
#include <cstring>

// EAX environments by table position; a name's number is its position minus one.
inline constexpr const char* kAeEnvironments[] = {
    "NULL",          "GENERIC",    "PADDEDCELL", "ROOM",       "BATHROOM",   "LIVINGROOM", "STONEROOM",
    "AUDITORIUM",    "CONCERTHALL", "CAVE",      "ARENA",      "HANGAR",     "CARPETHALL", "HALLWAY",
    "STONECORRIDOR", "ALLEY",      "FOREST",     "CITY",       "MOUNTAINS",  "QUARRY",     "PLAIN",
    "PARKINGLOT",    "SEWERPIPE",  "UNDERWATER", "DRUGGED",    "DIZZY",      "PSYCHOTIC"};
inline constexpr int32_t kAeEnvironmentCount = static_cast<int32_t>(sizeof kAeEnvironments / sizeof kAeEnvironments[0]);
static_assert(kAeEnvironmentCount == 27, "27 environment names");

// A name's environment number (-1 for "NULL"); -2 for a name that is none.
inline int32_t aeEnvironmentNumberOf(const char* name) {
  if (!name) return -2;
  for (int32_t i = 0; i < kAeEnvironmentCount; ++i)
    if (strcmp(kAeEnvironments[i], name) == 0) return i - 1;
  return -2;
}
// An environment's name; "" for a number that is none.
inline const char* aeEnvironmentNameOf(int32_t environment) {
  return environment >= -1 && environment + 1 < kAeEnvironmentCount ? kAeEnvironments[environment + 1] : "";
}
