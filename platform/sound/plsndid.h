// Stable 16-byte identifiers for audio devices, shared by the game's device choice and the settings tool.
#pragma once

#include <array>
#include <cstdint>

using PlSndDeviceId = std::array<uint8_t, 16>;

// The id stored for the system's default output device: sixteen 0xFF.
PlSndDeviceId plsndDefaultDeviceId();

// A fixed hash of a device's name. Never all zero ("no device") and never the default id, so a
// named device can always be told apart from both.
PlSndDeviceId plsndDeviceIdFromName(const char* name);
