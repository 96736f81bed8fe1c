// The race's side of network play: the cars the network layer reads and moves, the pause flag and
// the frame step it sends with them, and a summary of what the cars exchanged.
#pragma once
#include <cstdint>

struct CAR;
struct NETCARFIELDS;

// Gives the network layer the race's cars, descriptions, pause flag and frame step. Called once
// the network road starts; forgets what earlier cars exchanged.
void NetLinkInstall();
// Writes the exchange summary to the trace (level 0), takes the hooks back and ends the network
// game.
void NetLinkFinish();

// For scripted runs (TORVANE_NET_QUIT_MOVED=D, read by NetLinkInstall): once the race has
// started, this machine's car has gone D from where it stood at the start and every other car
// still in the race has gone D between its first and its latest state here, the local player
// becomes FINISHED; 1 once every player of the race is FINISHED (or has left). A race run to that
// point has shown every machine the others driving, however slowly each machine ran.
int NetLinkRaceCovered();

// Pushes the car's position and angles into its frame, and its angles, velocity, spin, revs and
// wheels into its physics model: after a network state was written into the car.
void ApplyCARState(CAR* car);

// The hook functions, for tests.
// The car of a network player: only a car that follows the network (controller 2).
CAR* NetLinkFindCar(uint32_t playerId);
// The car's network fields, read from the car (a local car keeps its send countdown here; a
// network car's blend time is the car's own).
NETCARFIELDS* NetLinkCarFields(CAR* car);
// Writes the fields back into the car, then ApplyCARState.
void NetLinkApplyCarState(CAR* car);
// Frees a car whose player left; its fields start afresh.
void NetLinkFreeCar(CAR* car);

// What a player's car received on this machine: the count of applied states and the positions of
// the first and the last.
struct NETLINKCARLOG {
  uint32_t playerId;
  uint32_t applied;
  float first[3];
  float last[3];
};
// The log of the player's car; null when none of its states was applied here.
const NETLINKCARLOG* NetLinkCarLog(uint32_t playerId);
