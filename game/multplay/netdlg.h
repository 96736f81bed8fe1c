// The three network dialogs as models without a screen: their lists, which buttons are enabled,
// and what each choice does. The dialog runners and the tests drive them alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "Select Connection": the connection box, the session list, "Host" and "Join".
struct NETCONNDLG {
  std::vector<std::string> connections;
  std::vector<std::string> sessions;
  int sessionRow = -1;
  int hostEnabled = 0;
  int joinEnabled = 0;
  int timerId = 0;  // the 500 ms refresh, 0 when none
  int ended = 0;
};
void netconnOpen(NETCONNDLG* d);
void netconnSelectConnection(NETCONNDLG* d, int index);
// One 500 ms tick: the session list again, keeping the selected row while it still exists.
void netconnTick(NETCONNDLG* d);
// Chooses a session: "Join" is enabled while one is chosen.
void netconnSelectRow(NETCONNDLG* d, int row);
void netconnPressHost(NETCONNDLG* d);
// Joins the selected session; does nothing while no row is selected.
void netconnPressJoin(NETCONNDLG* d);

// "Select Car": the car list and "OK".
struct NETCARDLG {
  std::vector<std::string> cars;
  int row = -1;
  int okEnabled = 0;
  int ended = 0;
};
void netcarOpen(NETCARDLG* d);
void netcarSelect(NETCARDLG* d, int row);
void netcarPressOk(NETCARDLG* d);

// "Waiting Room": the players, "START" and "Spectator".
struct NETWAITDLG {
  std::vector<std::string> lines;
  int slotCounter = 0;
  int startEnabled = 0;
  int spectatorEnabled = 0;
  int spectatorWanted = 0;  // Spectator pressed before the host was loading: wait for it
  int spectator = 0;        // ended as a spectator
  int timerId = 0;
  int ended = 0;
  std::string notice;        // the latest network notice since the room opened
  uint32_t noticeCount = 0;  // the notices counted when it was read
};
// Every message the dialog gets first handles the network's messages (car states dropped).
void netwaitMessage(NETWAITDLG* d);
void netwaitOpen(NETWAITDLG* d);
void netwaitTick(NETWAITDLG* d);
// On the host: activates every player in WAITING and ends.
void netwaitPressStart(NETWAITDLG* d);
// Ends as a spectator once the host is loading; pressed before, the player steps out of the start
// (its state LOADING, which the host's START passes over) and the room waits for the host.
void netwaitPressSpectator(NETWAITDLG* d);
