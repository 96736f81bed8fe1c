// Stand-ins until the players and the engine's clock exist: the millisecond clock of start times,
// and the players' master volume and the channels' handles as the sample drivers read them.
#include "engine/qvaudio/aeds.h"
#include "platform/sys/plsys.h"

namespace {
int32_t fullVolume(const aePlayer*) { return 127; }
uint16_t noHandle(const aeChannel*) { return 0; }
AEDSPLAYERVOLUME g_volume = fullVolume;
AEDSCHANNELHANDLE g_handle = noHandle;
}  // namespace

// Weak, so that the engine's injectable clock, once it is built, takes its place without an edit.
__attribute__((weak)) uint32_t timeGetTime() { return plsysMilliseconds(); }

void aedsSetPlayerAccess(AEDSPLAYERVOLUME volume, AEDSCHANNELHANDLE handle) {
  g_volume = volume ? volume : fullVolume;
  g_handle = handle ? handle : noHandle;
}
int32_t aedsPlayerVolume(const aePlayer* player) { return g_volume(player); }
uint16_t aedsChannelHandle(const aeChannel* channel) { return g_handle(channel); }
