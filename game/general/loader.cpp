// The race's mission file and the cars on the grid.
#include "game/general/loader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "game/multplay/net.h"
#include "platform/sys/plsys.h"

namespace {
GRIDPOS g_grid[MAX_GRID_POSITIONS];
int g_gridCount = 0;
int g_numCars = 4;
char g_fileName[QVFS_MAXNAME + 8];

// Drivers of the computer's cars 1 to 6; the seventh drives every further car.
const char* const kDriverNames[7] = {"KORVAL", "MIRANA", "TOBIN", "ZELDRA", "ARKUS", "VESNA", "DROMMEL"};

void xNumLaps(PARSER* p) {
  int laps = parReadInt(p);
  // A network race always has four laps, whatever the track's file says.
  aiSetNumLaps(Game.network ? 4 : laps);
}

void xNumCars(PARSER* p) { g_numCars = parReadInt(p); }

// The first reason the file is refused; the lines after it are passed over.
char g_refusal[256];

void refuse(const char* text) {
  if (!g_refusal[0]) snprintf(g_refusal, sizeof g_refusal, "%s", text);
}

void xGridPos(PARSER* p) {
  if (g_gridCount >= MAX_GRID_POSITIONS) return refuse("XGRIDPOS - Max Grid Position Exceeded ");
  GRIDPOS& g = g_grid[g_gridCount++];
  g.x = parReadFloat(p);
  g.y = parReadFloat(p);
  g.z = parReadFloat(p);
  // Degrees to 16-bit angle units; only the low 16 bits turn the car, so a huge number of
  // degrees wraps as the angle would instead of overflowing.
  g.heading = static_cast<int32_t>(static_cast<uint32_t>(parReadInt(p)) * 182u);
}

const COMTABLE kMissionTable[] = {{"NUMLAPS", xNumLaps}, {"NUMCARS", xNumCars}, {"GRIDPOS", xGridPos}, {nullptr, nullptr}};
COMTREENODE g_nodes[3];
COMTREE g_tree;
bool g_treeBuilt = false;

void placeOnGrid(CAR* car, int i) {
  const GRIDPOS& g = g_grid[i];
  car->angles16[1] = g.heading;
  PlaceCAR(car, g.x, g.y, g.z);
  ResetCarMotion(car);
}

void appendOutLine(const char* text) {
  // "c:\out.txt" of the original lives in the per-user state folder.
  std::string dir = plsysStateDir();
  plsysMakeDirs(dir);
  qvLogPrintf((dir + "/out.txt").c_str(), "%s", text);
}

int createNetworkCars() {
  uint32_t ids[8] = {};
  int count = netGetActivePlayerIds(ids);
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  NETRACEPLAYER players[8] = {};
  for (int i = 0; i < count; ++i) {
    players[i].id = ids[i];
    players[i].car = netGetPlayerCar(ids[i]);
    netGetPlayerName(ids[i], players[i].name, sizeof players[i].name);
  }
  return CreateNetRaceCARs(players, count, netGetLocalPlayerId());
}
}  // namespace

int CreateNetRaceCARs(const NETRACEPLAYER* players, int count, uint32_t localId) {
  if (count > g_gridCount) QV_FATAL("CreateRaceCARs() - %d players but %s has %d grid positions", count, g_fileName, g_gridCount);
  int player = -1;
  for (int i = 0; i < count; ++i) {
    const NETRACEPLAYER& pl = players[i];
    // The car index comes from the peer: one that names no description drives the first.
    int desc = pl.car;
    if (desc < 0 || desc >= GetNumCarDescs()) {
      QV_TRACE(0, "CreateRaceCARs() - no such car: player %u chose car %d of %d; using car 0", pl.id, desc,
               GetNumCarDescs());
      desc = 0;
    }
    QV_TRACE(0, "CreateRaceCARs() - player %u drives car %d", pl.id, desc);
    CAR* car = MakeCAR(GetNumCarDescs() > 0 ? GETCARNAME(desc) : "");
    if (!car) QV_FATAL("CreateRaceCARs() - Unable to allocate CAR");
    placeOnGrid(car, i);
    // At most 30 characters of the network's name, whatever it sent.
    snprintf(car->driverName, sizeof car->driverName, "%.30s", pl.name);
    car->netPlayerId = pl.id;
    car->controller = 2;
    car->remoteBlend = 0;
    car->stepper = 1;  // the midpoint (second-order) stepper
    SetCAREdgePush(car);
    if (pl.id == localId) player = i;
  }
  return player;
}

int CreateRaceCARs() {
  if (Game.network) return createNetworkCars();
  int cars = Game.gameMode == GM_TIMETRIAL ? 1 : g_numCars;
  char line[64];
  snprintf(line, sizeof line, "Num cars in race = %d", g_numCars);
  appendOutLine(line);
  // Every car stands on a position of its own: a grid too short for the race is a broken file.
  if (cars > g_gridCount) QV_FATAL("CreateRaceCARs() - %d cars but %s has %d grid positions", cars, g_fileName, g_gridCount);
  for (int i = 0; i < cars; ++i) {
    char desc[96];
    snprintf(desc, sizeof desc, "%s%d", Game.carName, i % 4 + 1);
    CAR* car = MakeCAR(desc);
    if (!car) QV_FATAL("CreateRaceCARs() - Unable to allocate CAR");
    placeOnGrid(car, i);
    const char* driver = i == 0 ? GetPlayerName() : kDriverNames[i <= 6 ? i - 1 : 6];
    snprintf(car->driverName, sizeof car->driverName, "%s", driver);
  }
  return cars > 0 ? 0 : -1;
}

int ReadMissionFile(const char* trackPath, char* error, size_t errorSize) {
  if (error && errorSize) error[0] = 0;
  memset(g_grid, 0, sizeof g_grid);
  g_gridCount = 0;
  g_numCars = 4;
  g_refusal[0] = 0;
  snprintf(g_fileName, sizeof g_fileName, "%s.mis", trackPath ? trackPath : "");
  FSHANDLE f = qvfsOpen(g_fileName, QVFS_READ);
  if (!f) {
    if (error && errorSize) snprintf(error, errorSize, "LoadGridPositions - unable to read file %s", g_fileName);
    return MISSION_MISSING;
  }
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadGridPositions - unable to open parser library");
  parSetUpperCase(p);
  parSetCom(p, kMissionTable);
  if (!g_treeBuilt) {
    parBuildComTree(&g_tree, g_nodes, kMissionTable);
    g_treeBuilt = true;
  }
  parSetComTree(p, &g_tree);
  for (;;) {
    parReadLine(p);
    if (!p->line[0] || g_refusal[0]) break;
    parNextCom(p);
  }
  parClose(p);
  qvfsClose(f);
  if (!Game.network && g_numCars < 1) {
    char text[sizeof g_fileName + 64];
    snprintf(text, sizeof text, "LoadGridPositions - %s asks for %d cars", g_fileName, g_numCars);
    refuse(text);
  }
  if (g_refusal[0]) {
    if (error && errorSize) snprintf(error, errorSize, "%s", g_refusal);
    return MISSION_REFUSED;
  }
  return MISSION_OK;
}

int LoadGridPositions(const char* trackPath) {
  char error[512];
  if (ReadMissionFile(trackPath, error, sizeof error) != MISSION_OK) QV_FATAL("%s", error);
  return CreateRaceCARs();
}

int GetNumGridPositions() { return g_gridCount; }
const GRIDPOS* GetGridPosition(int index) { return index >= 0 && index < g_gridCount ? &g_grid[index] : nullptr; }
int GetMissionNumCars() { return g_numCars; }
