// Stand-in for network play until it is built: no players, and every dialog is cancelled.
#include <cstring>

#include "game/multplay/net.h"

// Gives fixed answers and keeps no state, so the setters never change what the getters return and
// calls may come in any order.
void InitNetwork() {}
void BuildDirectPlayCOnnections() {}
void ShutdownConnection() {}
int32_t netSelectConnectionDialog(void*) { return NET_DIALOG_CANCEL; }
int32_t netSelectCarDialog(void*) { return NET_DIALOG_CANCEL; }
int32_t netWaitingRoomDialog(void*) { return NET_DIALOG_CANCEL; }
void netSetNetworkGame(int) {}
void netSetLocalPlayerState(int) {}
void netSetLocalPlayerName(const char*) {}
void netGetHostName(char* buffer) {
  // The caller's buffer must hold 16 bytes, since no size is passed.
  if (buffer) memset(buffer, 0, 16);
}
int netIsHost() { return 0; }
int netIsActivated() { return 0; }
int netIsRaceStarted() { return 0; }
// The array stays unwritten; the count 0 tells callers to read none of it.
int netGetActivePlayerIds(uint32_t*) { return 0; }
int netGetPlayerCar(uint32_t) { return 0; }
int netGetPlayerName(uint32_t, char* buffer, int n) {
  // Terminated even though 0 reports failure, so a caller ignoring the result reads an empty name.
  if (buffer && n > 0) buffer[0] = 0;
  return 0;
}
uint32_t netGetLocalPlayerId() { return 0; }
void netSetConsole(STCONSOLE*) {}
void netProcessMessages(int) {}
void netSendCarState(CAR*) {}
