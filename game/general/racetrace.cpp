// The race's trace lines: events at level 1, every car's state each frame at level 2. Floats are
// written with nine significant digits, which give a float back bit for bit, so two traces that
// read the same come from races that ran the same.
#include "game/general/racetrace.h"

#include <cfloat>
#include <cstdio>

#include "engine/qvcore/qvfatal.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"

namespace {
enum { kCars = 10 };

struct TraceState {
  int level = 0;
  bool started = false;
  bool complete = false;
  int lap[kCars];
  int finished[kCars];
};
TraceState g;

float lapOrZero(float t) { return t >= FLT_MAX ? 0.0f : t; }
double d(float v) { return static_cast<double>(v); }
}  // namespace

void SetRaceTraceLevel(int level) { g.level = level; }
int GetRaceTraceLevel() { return g.level; }

void ResetRaceTrace() {
  g.started = false;
  g.complete = false;
  for (int i = 0; i < kCars; ++i) {
    g.lap[i] = -1;
    g.finished[i] = 0;
  }
}

void GetRaceTraceCar(const CAR* car, RACETRACECAR* out) {
  *out = RACETRACECAR{};
  out->index = car->poolIndex;
  out->controller = car->controller;
  out->started = car->started;
  out->position[0] = car->position.x;
  out->position[1] = car->position.y;
  out->position[2] = car->position.z;
  out->heading = car->angles[1];
  out->speed = car->localVelocity.z;
  out->place = -1;
  out->lap = -1;
  const AIVEHICLE* v = aiGetVehicle(car->aiId);
  if (!v) return;
  out->place = v->racePosition;
  out->lap = v->lap;
  out->lapTime = v->lapTime;
  out->lastLap = v->lastLapTime;
  out->bestLap = lapOrZero(v->bestLapTime);
  out->raceTime = aiGetRaceTime(v->id);
  out->finished = aiHasFinished(v);
}

int FormatRaceTraceCar(char* out, int size, uint32_t frame, const RACETRACECAR* c) {
  return snprintf(out, static_cast<size_t>(size > 0 ? size : 0),
                  "race frame %u car %d at %.9g %.9g %.9g heading %.9g speed %.9g place %d lap %d laptime %.9g "
                  "last %.9g best %.9g racetime %.9g",
                  frame, c->index, d(c->position[0]), d(c->position[1]), d(c->position[2]), d(c->heading),
                  d(c->speed), c->place, c->lap, d(c->lapTime), d(c->lastLap), d(c->bestLap), d(c->raceTime));
}

void TraceRaceFrame(uint32_t frame) {
  if (g.level <= 0) return;
  for (CAR* car = NextCAR(nullptr); car; car = NextCAR(car)) {
    RACETRACECAR c;
    GetRaceTraceCar(car, &c);
    if (c.started && !g.started) {
      g.started = true;
      QV_TRACE(1, "race start frame %u", frame);
    }
    if (c.index < 0 || c.index >= kCars) continue;
    // The first crossing of the line (lap -1 to 0) begins the race's laps: it is no lap time.
    if (c.lap != g.lap[c.index] && c.lap > 0)
      QV_TRACE(1, "race lap frame %u car %d lap %d time %.9g best %.9g place %d", frame, c.index, c.lap,
               d(c.lastLap), d(c.bestLap), c.place);
    g.lap[c.index] = c.lap;
    if (c.finished && !g.finished[c.index])
      QV_TRACE(1, "race finish frame %u car %d place %d racetime %.9g", frame, c.index, c.place, d(c.raceTime));
    g.finished[c.index] = c.finished;
    if (g.level >= 2) {
      char line[400];
      FormatRaceTraceCar(line, sizeof line, frame, &c);
      QV_TRACE(2, "%s", line);
    }
  }
  if (aiIsRaceComplete() && !g.complete) {
    g.complete = true;
    QV_TRACE(1, "race complete frame %u", frame);
  }
}
