// Stable 16-byte identifiers for audio devices: two FNV-1a passes over the device name.
#include "platform/sound/plsndid.h"

#include <cstddef>

namespace {

uint64_t fnv1a64(const char* s, uint64_t basis)
{
    uint64_t h = basis;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        h ^= *p;
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace

PlSndDeviceId plsndDefaultDeviceId()
{
    PlSndDeviceId id;
    id.fill(0xFF);
    return id;
}

PlSndDeviceId plsndDeviceIdFromName(const char* name)
{
    if (!name)
        name = "";
    // The second pass starts from the first so the two halves are not independent copies of one hash.
    const uint64_t lo = fnv1a64(name, 0xcbf29ce484222325ull);
    const uint64_t hi = fnv1a64(name, lo ^ 0x9e3779b97f4a7c15ull);
    PlSndDeviceId id;
    for (int i = 0; i < 8; ++i) {
        id[static_cast<std::size_t>(i)] = static_cast<uint8_t>(lo >> (8 * i));
        id[static_cast<std::size_t>(8 + i)] = static_cast<uint8_t>(hi >> (8 * i));
    }
    bool allZero = true, allFF = true;
    for (uint8_t b : id) {
        allZero = allZero && b == 0;
        allFF = allFF && b == 0xFF;
    }
    if (allZero || allFF)
        id[0] ^= 0x01;
    return id;
}
