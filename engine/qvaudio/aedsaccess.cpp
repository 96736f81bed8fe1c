// What the sample drivers read of the engine's records: a player's master volume and a channel's
// current handle. Tests may put their own readers in place; null restores these.
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aeplayer.h"

namespace {
int32_t playerVolume(const aePlayer* player) { return player ? player->masterVolume : 127; }
uint16_t channelHandle(const aeChannel* channel) { return channel ? channel->handle : 0; }
AEDSPLAYERVOLUME g_volume = playerVolume;
AEDSCHANNELHANDLE g_handle = channelHandle;
}  // namespace

void aedsSetPlayerAccess(AEDSPLAYERVOLUME volume, AEDSCHANNELHANDLE handle) {
  g_volume = volume ? volume : playerVolume;
  g_handle = handle ? handle : channelHandle;
}
int32_t aedsPlayerVolume(const aePlayer* player) { return g_volume(player); }
uint16_t aedsChannelHandle(const aeChannel* channel) { return g_handle(channel); }
