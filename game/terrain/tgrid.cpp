// Spatial grids: coarse cells over the horizontal plane so the near-view pass visits only the
// cells around the camera. The lists are threaded through the records: no allocation.
#include <cmath>

#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"

namespace {

constexpr int kGridSize = GRID_CELLS * GRID_CELLS;

ENVOBJ* gStatic[kGridSize];
HOBJ* gDynamic[2][kGridSize];
int gCurrent = 0;

void ClearDynamic(int grid) {
  for (HOBJ*& head : gDynamic[grid]) head = nullptr;
}

// The nearest integer of a float position, or false when it lies beyond any cell (or is NaN):
// converting such a value to an integer would be undefined.
bool RoundCoordinate(float value, int32_t* out) {
  if (!(std::fabs(value) < 1.0e9f)) return false;
  *out = static_cast<int32_t>(std::lround(value));
  return true;
}

// The HOBJ link words of one dynamic grid: head, next, previous.
void*& HobjHead(HOBJ* h, int grid) { return h->grid[grid]; }
void*& HobjNext(HOBJ* h, int grid) { return h->grid[2 + grid]; }
void*& HobjPrev(HOBJ* h, int grid) { return h->grid[4 + grid]; }

}  // namespace

int GridCellOf(int32_t coordinate) {
  const int32_t cell = (coordinate >> GRID_SHIFT) + GRID_CELLS / 2;
  return cell >= 0 && cell < GRID_CELLS ? static_cast<int>(cell) : -1;
}

void InitSpatialGrids() {
  gCurrent = 0;
  ClearDynamic(gCurrent);
  for (ENVOBJ*& head : gStatic) head = nullptr;
  SwapSpatialGrids();
}

void SwapSpatialGrids() {
  gCurrent = 1 - gCurrent;
  ClearDynamic(gCurrent);
}

ENVOBJ** GridAddStatic(ENVOBJ* object) {
  int32_t x = 0;
  int32_t z = 0;
  if (object == nullptr || !RoundCoordinate(object->position[0], &x) ||
      !RoundCoordinate(object->position[2], &z))
    return nullptr;
  ENVOBJ** head = GetStaticGridCell(GridCellOf(x), GridCellOf(z));
  if (head == nullptr) return nullptr;
  object->cellPrev = nullptr;
  object->cellNext = *head;
  if (*head != nullptr) (*head)->cellPrev = object;
  object->cellHead = head;
  *head = object;
  return head;
}

HOBJ** GridAddDynamic(HOBJ* object) {
  if (object == nullptr) return nullptr;
  HOBJ** head = GetDynamicGridCell(GridCellOf(object->position[0]), GridCellOf(object->position[2]));
  if (head == nullptr) return nullptr;
  HobjPrev(object, gCurrent) = nullptr;
  HobjNext(object, gCurrent) = *head;
  if (*head != nullptr) HobjPrev(*head, gCurrent) = object;
  HobjHead(object, gCurrent) = head;
  *head = object;
  return head;
}

ENVOBJ** GetStaticGridCell(int column, int row) {
  if (column < 0 || column >= GRID_CELLS || row < 0 || row >= GRID_CELLS) return nullptr;
  return &gStatic[column + GRID_CELLS * row];
}

HOBJ* NextInDynamicGridCell(HOBJ* h) { return h ? static_cast<HOBJ*>(HobjNext(h, gCurrent)) : nullptr; }

HOBJ** GetDynamicGridCell(int column, int row) {
  if (column < 0 || column >= GRID_CELLS || row < 0 || row >= GRID_CELLS) return nullptr;
  return &gDynamic[gCurrent][column + GRID_CELLS * row];
}
