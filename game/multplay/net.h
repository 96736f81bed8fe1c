// Network play as the game's main and loader call it: start-up, the three dialogs, the players
// of the active group, messages and the race start.
#pragma once
#include <cstdint>

struct CAR;
struct STCONSOLE;

// A dialog's result: 0 when the user went on; the cancel code when the user cancelled.
constexpr int32_t NET_DIALOG_CANCEL = static_cast<int32_t>(0x8877000Au);

void InitNetwork();
void BuildDirectPlayCOnnections();
void ShutdownConnection();
int32_t netSelectConnectionDialog(void* instance);
int32_t netSelectCarDialog(void* instance);
int32_t netWaitingRoomDialog(void* instance);
void netSetNetworkGame(int value);
void netSetLocalPlayerState(int state);
void netSetLocalPlayerName(const char* text);
// Copies the host player's 16-byte name field (the track name) into buffer.
void netGetHostName(char* buffer);
int netIsHost();
int netIsActivated();
int netIsRaceStarted();
// Fills ids with the active group's players (at most 8); returns their count.
int netGetActivePlayerIds(uint32_t* ids);
int netGetPlayerCar(uint32_t player);
// Copies the player's short name into buffer (at most n - 1 characters, terminated); 0 on failure.
int netGetPlayerName(uint32_t player, char* buffer, int n);
uint32_t netGetLocalPlayerId();
void netSetConsole(STCONSOLE* console);
void netProcessMessages(int applyCarStates);
void netSendCarState(CAR* car);
