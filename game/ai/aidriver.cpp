// The computer drivers: a pool of 20 records, one per car of the race, each following its car
// along the racing lines and turning what it sees of the nearest cars into a steering and a
// throttle command every step.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/aidriver.h"
#include "game/ai/aivehicle.h"
#include "gamelibs/applib/lmlist.h"
#include "gamelibs/gscam/cam.h"

namespace {
// Drives the cars by computer: aiUpdateVehicles walks the used records once a step, and
// updateVehicle finds each car's place on the lines, refreshes its neighbours, picks a line and
// works out a steering angle, a target speed and then the throttle and steer commands. The
// commands stay in the record until aiGetSteer and aiGetDrive read them. Records, hooks and the
// line camera share the one state g. A racing line must be loaded before aiInitVehicleSystem, and
// aiBuildNeighbourLists has to run after the cars are allocated, because its lists are sized by
// their number.
constexpr float kAngleScale = 10430.378f;  // ANGLE16 units per radian
// Stands for the gap to a car more than one vehicle length behind, so that limits such as gap <
// 1000 pass it over.
constexpr float kFarGap = 1000000.0f;
constexpr float kLineHold = 2.0f;  // seconds a computer driver keeps a line it has changed to

struct CameraState {
  float x = 0.0f, z = 0.0f, height = 8000.0f;
  bool moved = false;  // a key moved x or z: the camera no longer follows the player
};

// A record is on exactly one of the two lists once the pool is reset. Both are chained through
// next, but prev is kept up only on the used list.
struct DriverState {
  AIVEHICLE pool[AI_MAX_VEHICLES];
  uint8_t inUse[AI_MAX_VEHICLES];
  float steerAngle[AI_MAX_VEHICLES];
  AIVEHICLE* freeList = nullptr;
  AIVEHICLE* used = nullptr;
  int count = 0;
  int neighbourCount = 0;
  uint8_t player = AI_NO_PLAYER;
  bool ready = false;
  AIFRAMETIMEFUNC frameTime = nullptr;
  AICLOCKFUNC clock = nullptr;
  float halfTerrain = 0.0f;
  AICARRESETFUNC resetOnGround = nullptr;
  CameraState cam;
};
DriverState g;

const RACELINEDATA& lines() { return *aiGetRaceLines(); }
const RLPOINT& pt(int point, int line) { return lines().points[point][line]; }
// A line that is out of range or not loaded counts as empty, so callers need only test for 0
// points.
int countOf(int line) {
  const RACELINEDATA& d = lines();
  if (line < 0 || line >= d.lineCount || line >= AI_MAX_RACELINES) return 0;
  return d.pointCount[line];
}
// The remainder of a negative number is negative in C++, hence the correction: wrap(-1, 500) gives
// -1, then 499.
int wrap(int i, int n) {
  if (n <= 0) return 0;
  i %= n;
  return i < 0 ? i + n : i;
}
float signOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Releases only the neighbour list, not the record. Clearing the pointer makes a second call
// harmless.
void freeList(AIVEHICLE* v) {
  if (v->neighbours) FreeMem(v->neighbours);
  v->neighbours = nullptr;
}

// Puts every record back on the free list, ids 0..19, without asking for racing lines.
void resetPool() {
  // The lists must go before the memset below wipes the only pointers to them.
  for (int i = 0; i < AI_MAX_VEHICLES; ++i)
    if (g.inUse[i]) freeList(&g.pool[i]);
  memset(g.pool, 0, sizeof g.pool);
  memset(g.inUse, 0, sizeof g.inUse);
  memset(g.steerAngle, 0, sizeof g.steerAngle);
  g.freeList = nullptr;
  // Counting down leaves record 0 at the head, so the first car allocated after a reset gets id 0,
  // the one throttleCuts measures the others against.
  for (int i = AI_MAX_VEHICLES - 1; i >= 0; --i) {
    g.pool[i].id = static_cast<uint8_t>(i);
    g.pool[i].next = g.freeList;
    g.freeList = &g.pool[i];
  }
  g.used = nullptr;
  g.count = 0;
  g.neighbourCount = 0;
  g.player = AI_NO_PLAYER;
  g.ready = true;
}

AIVEHICLE* record(uint8_t id) { return id < AI_MAX_VEHICLES && g.inUse[id] ? &g.pool[id] : nullptr; }

float forwardSpeed(const AIVEHICLE* v) { return v->localVelocity ? v->localVelocity->z : 0.0f; }
float yawRate(const AIVEHICLE* v) { return v->spin ? v->spin->y : 0.0f; }
VEC3 carPos(const AIVEHICLE* v) { return v->position ? *v->position : VEC3{0, 0, 0}; }

// Signed sideways distance from the line: for a line heading along +z, a car 300 units towards +x
// gives +300.
float lateralOffset(const VEC3& car, const float* point, const float* dir) {
  return (car.x - point[0]) * dir[2] - (car.z - point[2]) * dir[0];
}

// The other car's world position in this car's axes.
void toLocal(const AIVEHICLE* v, const VEC3& p, float* out) {
  // Without a frame the car has no known rotation, so its axes are taken as the world's.
  if (!v->frame) {
    const VEC3 c = carPos(v);
    out[0] = p.x - c.x;
    out[1] = p.y - c.y;
    out[2] = p.z - c.z;
    return;
  }
  VEC3 r;
  qvVecTransform(&r, &p, qvcrdGetInverseMatrix(v->frame));
  out[0] = r.x;
  out[1] = r.y;
  out[2] = r.z;
}

// The car's forward axis in the world with its height part dropped.
void forwardAxis(const AIVEHICLE* v, float* out) {
  if (!v->frame) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
    return;
  }
  const MAT34* m = qvcrdGetWorldMatrix(v->frame);
  out[0] = m->z.x;
  out[1] = 0.0f;
  out[2] = m->z.z;
}

bool isBeside(const AINEIGHBOUR* e, float width) {
  return -width < e->local[0] && e->local[0] < width && -250.0f < e->local[2] && e->local[2] < 300.0f;
}

// The first neighbours of the sorted list, as many as the neighbour count; n at most 19.
int usedNeighbours(AIVEHICLE* v, AINEIGHBOUR** out) {
  if (!v->neighbours) return 0;
  int n = 0;
  // neighbourCount is at most 3, well within the caller's 20 slots.
  for (void* e = lmNext(v->neighbours, nullptr); e && n < g.neighbourCount; e = lmNext(v->neighbours, e))
    out[n++] = static_cast<AINEIGHBOUR*>(e);
  return n;
}

bool isPlayer(const AIVEHICLE* v) { return v->id == g.player; }

// target is the point a car is heading for on each line and fraction is how much of the segment
// before it is covered. A call moves the target by at most one point in either direction, so it
// relies on being run every step.
void updateProgress(AIVEHICLE* v) {
  const RACELINEDATA& d = lines();
  const VEC3 car = carPos(v);
  for (int l = 0; l < d.lineCount && l < AI_MAX_RACELINES; ++l) {
    const int n = countOf(l);
    if (n <= 0) continue;
    int p = wrap(v->target[l], n);
    const int startPrev = wrap(p - 1, n);
    int k = startPrev;
    const int q = startPrev;
    const RLPOINT& tp = pt(p, l);
    const RLPOINT& qp = pt(q, l);
    // The car is behind the previous point, so the target goes back by one.
    if ((car.x - qp.position[0]) * tp.direction[0] + (car.z - qp.position[2]) * tp.direction[2] < 0.0f) p = q;
    const RLPOINT& np = pt(p, l);
    if ((car.x - np.position[0]) * np.direction[0] + (car.z - np.position[2]) * np.direction[2] > 0.0f) {
      k = p;
      int next = p + 1;
      if (l == 0) {
        const int split = v->split >= 0 && v->split < AI_NUM_SPLITS ? v->split : 0;
        if (next == d.splits[split]) {
          if (isPlayer(v)) aiSplitCrossed(v);
          v->split = static_cast<int8_t>(v->split >= 4 ? 0 : v->split + 1);
        }
        if (next == 1) aiLapCrossed(v);
      }
      if (next >= n) next = 0;
      p = next;
    }
    v->target[l] = static_cast<int16_t>(p);
    const RLPOINT& tgt = pt(p, l);
    const float dx = car.x - tgt.position[0], dz = car.z - tgt.position[2];
    const float len = pt(k, l).length;
    // A segment of no length is covered as soon as it is reached.
    const float f = len > 0.0f ? 1.0f - std::sqrt(dx * dx + dz * dz) / len : 1.0f;
    // With a segment of 400 and the car 100 short of the target, the fraction is 0.75. A car
    // farther away than the segment is long is held at 0.
    v->fraction[l] = clampf(f, 0.0f, 1.0f);
  }
  const int n0 = countOf(0);
  if (n0 <= 0) return;
  const int q = wrap(v->target[0] - 1, n0);
  // On the first segment the distance has just dropped from nearly a lap to nearly 0. Keeping the
  // old value would make recover add almost a whole negative lap to its progress sum.
  v->prevDistance = q == 0 ? 0.0f : v->distance;
  v->distance = pt(q, 0).distance + v->fraction[0] * pt(q, 0).length;
}

void updateNeighbours(AIVEHICLE* v) {
  LMLIST* list = v->neighbours;
  if (!list) return;
  // Entries beyond the nearest three are refreshed as well, since a new gap can bring any of them
  // to the front.
  for (int i = 0; i < list->capacity; ++i) {
    auto* e = static_cast<AINEIGHBOUR*>(lmGetByIndex(list, i));
    if (!e || !e->other) continue;
    const float gap = aiLineGap(v, e->other);
    // Positive while the gap shrinks; it is a change per step, not per second, and needs the old
    // gap before the next line replaces it.
    e->closing = e->gap - gap;
    e->gap = gap;
    e->timeToContact = aiTimeToContact(v, e->other);
    toLocal(v, carPos(e->other), e->local);
    lmSortElement(e);
  }
}

void chooseLine(AIVEHICLE* v, AINEIGHBOUR* const* used, int n, float dt) {
  const RACELINEDATA& d = lines();
  // The player's line is only observed: it is the one with the smallest sideways offset, so that
  // computer drivers know which line the player occupies.
  if (isPlayer(v)) {
    const VEC3 car = carPos(v);
    float best = FLT_MAX;
    int line = 0;
    for (int l = 0; l < d.lineCount && l < AI_MAX_RACELINES; ++l) {
      if (countOf(l) <= 0) continue;
      float p[3], dir[3];
      aiSplinePoint(v->target[l] - 1, l, v->fraction[l], p, dir, 0);
      const float e = std::fabs(lateralOffset(car, p, dir));
      if (e < best) {
        best = e;
        line = l;
      }
    }
    v->line = static_cast<int8_t>(line);
    return;
  }
  int line = 0;
  if (!aiHasFinished(v)) {
    for (int i = 0; i < n; ++i) {
      const AINEIGHBOUR* e = used[i];
      // A neighbour is worth passing when it is within the overtaking distance, not 500 or more
      // behind, and no faster than this car.
      if (e->gap < d.overtakeDist && e->other->distance + 500.0f > v->distance &&
          !(forwardSpeed(e->other) > forwardSpeed(v))) {
        line = e->other->line != 1 ? 1 : 0;
        break;
      }
    }
  }
  if (line >= d.lineCount || countOf(line) <= 0) line = 0;
  // A change of line holds for a while. Cars standing together differ in speed by nothing but
  // noise, so the rule above may pick the other line on one step and drop it on the next; a
  // car behind them all that chases each pick never gets going. Held, the car commits to
  // pulling out (or back in) and has the time to do it.
  if (v->lineHold > 0.0f) v->lineHold -= dt;
  if (line == v->line) return;
  // At 0.02 s a step the two-second hold lasts about 100 steps. It does not bind a car to a line
  // that has no points.
  if (v->lineHold > 0.0f && v->line < d.lineCount && countOf(v->line) > 0) return;
  v->line = static_cast<int8_t>(line);
  v->lineHold = kLineHold;
}

// Returns the wanted turn in ANGLE16 units, positive towards the car's +x side. It adds up the
// heading error at a look-ahead point, a pull back to the line and a push away from near cars.
float steerAngle(AIVEHICLE* v, AINEIGHBOUR* const* used, int n, float dt) {
  const RACELINEDATA& d = lines();
  const int l = v->line;
  const int cnt = countOf(l);
  if (cnt <= 0) return 0.0f;
  // Positions are in hundredths of the speed's length unit, hence the 100: speed 30 with a
  // look-ahead of 0.5 s reaches 1500 units.
  const float D = forwardSpeed(v) * d.lookAheadTime * 100.0f;
  int q = wrap(v->target[l] - 1, cnt);
  float s = (1.0f - v->fraction[l]) * pt(q, l).length;
  float t = v->fraction[l];
  // Walks forward until the look-ahead is used up. With D 1500, 300 left on this segment and later
  // ones of 800, t is first 1.5, then 400 / 800 = 0.5 on the second. If D ends within the current
  // segment, t stays the car's own fraction. Twenty steps bound the walk.
  for (int step = 0; step < 20 && s < D; ++step) {
    q = wrap(q + 1, cnt);
    const float len = pt(q, l).length;
    if (len <= 0.0f) continue;  // a repeated point adds nothing to the look-ahead
    t = (D - s) / len;
    s += len;
  }
  float p[3], dir[3], fwd[3];
  aiSplinePoint(q, l, t, p, dir, 0);
  forwardAxis(v, fwd);
  // Rounding can push the product just past 1, where acos would return NaN.
  const float k = clampf(dir[0] * fwd[0] + dir[2] * fwd[2], -1.0f, 1.0f);
  float A = std::acos(k) * kAngleScale;
  // acos gives no side; the cross product does. Facing +z with the line towards +x stays positive,
  // 16384 units for a quarter turn.
  if (fwd[2] * dir[0] - fwd[0] * dir[2] < 0.0f) A = -A;

  aiSplinePoint(v->target[l] - 1, l, v->fraction[l], p, dir, 0);
  const float e = lateralOffset(carPos(v), p, dir);
  const float a = clampf(d.maxRacelineOffset != 0.0f ? e / d.maxRacelineOffset : 0.0f, -1.0f, 1.0f);
  // No rate from a step of no time.
  float b = 0.0f;
  // Positive when the offset is falling. It compares with the last step's lineOffset, so that
  // field is overwritten only after this.
  if (dt > 0.0f && d.maxRacelineOffsetDt != 0.0f) b = clampf((v->lineOffset - e) / dt / d.maxRacelineOffsetDt, -1.0f, 1.0f);
  // The pull grows with the square of the offset: half the allowed offset gives 0.25 * 8192 = 2048
  // units back towards the line.
  A -= a * a * signOf(a) * 8192.0f;
  // Matching signs mean the car is already returning, so the pull is eased to keep it from
  // swinging across the line.
  if (signOf(a) == signOf(b)) A += b * b * signOf(b) * 8192.0f;
  v->lineOffset = e;

  for (int i = 0; i < n; ++i) {
    const AINEIGHBOUR* nb = used[i];
    // Turns away from the side the other car is on: 18 degrees when contact with a car ahead is
    // under 0.7 s away, and 5 degrees more when it is alongside.
    if (nb->timeToContact < 0.7f && v->distance < nb->other->distance) A += nb->local[0] < 0.0f ? 3276.8f : -3276.8f;
    if (isBeside(nb, 450.0f)) A += nb->local[0] < 0.0f ? 910.2222f : -910.2222f;
  }
  return A;
}

// Starts from the speed stored at the target point and lets the neighbours replace it. Each rule
// overwrites the last, so the final match decides.
void targetSpeed(AIVEHICLE* v, AINEIGHBOUR* const* used, int n) {
  const RACELINEDATA& d = lines();
  const int l = v->line;
  const int cnt = countOf(l);
  float speed = cnt > 0 ? pt(wrap(v->target[l], cnt), l).speed * d.velocityFactor : 0.0f;
  if (aiHasFinished(v) && speed > 0.45f * d.velocityFactor) speed = 0.45f * d.velocityFactor;
  for (int i = 0; i < n; ++i) {
    const AINEIGHBOUR* nb = used[i];
    const bool behind = v->distance < nb->other->distance;
    if (nb->other->line == v->line && behind) {
      if (nb->gap < 1000.0f) {
        const float s = forwardSpeed(nb->other);
        // Works out as s * gap / 1000: behind a car doing 30 at a gap of 400, the target is 12.
        speed = s - (1.0f - nb->gap * 0.001f) * s;
      }
      if (nb->timeToContact < 1.0f) speed = 0.0f;
    }
    if (isBeside(nb, 300.0f) && behind) speed = 0.9f * forwardSpeed(nb->other);
  }
  v->targetSpeed = speed;
}

// A proportional and integral control on the speed error. From 20 towards 30 with an empty
// integrator the output is about 0.9.
void throttleControl(AIVEHICLE* v, float dt) {
  const RACELINEDATA& d = lines();
  const float u = forwardSpeed(v);
  const float error = v->targetSpeed - u;
  const float step = 0.001f * dt * error;
  float out = 0.09f * error + v->integrator + step;
  if (out < -0.7f) {
    out = -0.7f;
  } else if (out > 1.0f) {
    out = 1.0f;
  } else if (out > 0.0f && out < 1.0f) {
    // The integrator grows only while the output is strictly between 0 and 1, so a long
    // full-throttle or braking spell does not wind it up.
    v->integrator += step;
  }
  if (u > 20.0f) {
    // Eases off when the car turns faster than twice pwrSkidFactor. With a factor of 1000 and a
    // yaw rate of 4000, r is 2000 and the output is halved; it never falls below a fifth.
    const float r = std::fabs(yawRate(v) * kAngleScale) - 2.0f * d.pwrSkidFactor;
    if (r > 0.0f) {
      const float cut = d.pwrSkidFactor != 0.0f ? 1.0f - r / (4.0f * d.pwrSkidFactor) : 0.2f;
      out *= cut > 0.2f ? cut : 0.2f;
    }
  }
  v->throttle = out;
}

void steerControl(AIVEHICLE* v, float A) {
  const RACELINEDATA& d = lines();
  const float u = std::fabs(forwardSpeed(v));
  // The command goes with the square of the angle, so small errors steer gently. Under speed 4, an
  // angle of 64 gives 64 * 64 / 16384 = 0.25, and 128 or more is full lock.
  float limit = 16384.0f;
  if (u >= 4.0f) {
    limit = u * d.steerSpeedFactor;
    if (A > limit) limit = A;
  }
  // A limit of no size (a factor of 0 in the script) steers nothing.
  float command = limit > 0.0f ? A * std::fabs(A) / limit : 0.0f;
  const float y = yawRate(v) * kAngleScale;
  // Counters a spin while the wanted turn is under 45 degrees: a yaw rate of 8000 takes 0.5 off
  // the command, and -8000 adds 0.5.
  if (std::fabs(A) < 8192.0f && std::fabs(y) > 3000.0f) command -= y > 0.0f ? (y - 3000.0f) / 10000.0f : (y + 3000.0f) / 10000.0f;
  command = clampf(command, -1.0f, 1.0f);
  // Wheels stay straight for the first two seconds of the clock.
  if ((g.clock ? g.clock() : aiGetRaceClock()) < 2.0f) command = 0.0f;
  v->steer = command;
}

// Overrides the commands of a stuck computer car, so it has to follow throttleControl and
// steerControl. A positive reverseTimer counts towards being stuck, a negative one counts a
// reversing spell back to 0.
void recover(AIVEHICLE* v, float A, float dt) {
  if (isPlayer(v)) return;
  if (v->reverseTimer < 0.0f) {
    v->reverseTimer += 0.05f;
    // Backs up with the steering mirrored until the angle is under 18 degrees or the timer runs
    // out, at most some 200 steps from -10.
    v->throttle = -0.5f;
    v->steer = -v->steer;
    if (std::fabs(A) < 3276.8f || v->reverseTimer > 0.0f) v->reverseTimer = 0.0f;
  }
  // Strong throttle with hardly any speed means the car is pushing against something. The timer
  // counts steps, not seconds, and about 40 of them start the reversing.
  if (v->throttle > 0.8f && forwardSpeed(v) < 1.0f && !(v->reverseTimer < 0.0f)) {
    v->reverseTimer += 0.05f;
    if (v->reverseTimer > 2.0f) v->reverseTimer = -10.0f;
  }
  v->progressTimer += dt;
  v->progressSum += v->distance - v->prevDistance;
  if (v->progressTimer > 6.0f) {
    // Less than 200 units gained in six seconds puts the car back on the line, with no throttle
    // cut for the next 45 seconds unless it has finished.
    if (v->progressSum < 200.0f) {
      aiResetCarToLine(v->id);
      v->cutState = 0;
      v->cutTimer = 45.0f;
    }
    v->progressTimer = 0.0f;
    v->progressSum = 0.0f;
  }
  if (v->lineOffset > 3000.0f || v->lineOffset < -3000.0f) aiResetCarToLine(v->id);
}

// The chance of each cut state by how far a car is from the first car made for the race.
constexpr int kCutLow[6] = {95, 80, 50, 5, 5, 1};
constexpr int kCutHigh[6] = {99, 95, 95, 50, 20, 5};

// Keeps the field together by redrawing a throttle cut every 15 seconds, with stronger cuts
// likelier the farther a car is ahead of record 0. Record 0 itself gets none until it finishes.
void throttleCuts(AIVEHICLE* v, float dt) {
  v->cutTimer -= dt;
  if (v->cutTimer < 0.0f) {
    v->cutTimer = 15.0f;
    if (v->id == 0) {
      v->cutState = 0;
    } else {
      const float L = lines().totalLength;
      const AIVEHICLE& first = g.pool[0];
      // Laps count here, unlike in aiLineGap. On a lap of 50000, lap 2 at 1000 leads lap 1 at
      // 48000 by 3000.
      const float gap = (L * v->lap + v->distance) - (L * first.lap + first.distance);
      const int cls = gap < -7000.0f ? 0 : gap < -4000.0f ? 1 : gap < 0.0f ? 2 : gap < 4000.0f ? 3 : gap < 7000.0f ? 4 : 5;
      const int r = qvRand() % 100;
      // A car 5000 ahead is in class 4 with limits 5 and 20: a 5 in 100 chance of no cut, 15 of
      // the mild one and 80 of the strong one.
      v->cutState = static_cast<uint8_t>(r < kCutLow[cls] ? 0 : r < kCutHigh[cls] ? 1 : 2);
    }
  }
  if (aiHasFinished(v)) v->cutState = 1;
  if (v->cutState == 1) v->throttle *= 0.85f;
  else if (v->cutState == 2) v->throttle *= 0.7f;
}

// The order matters: the later steps read the target, gaps, line and commands that the earlier
// ones have just stored in the record.
void updateVehicle(AIVEHICLE* v, float dt) {
  AINEIGHBOUR* used[AI_MAX_VEHICLES];
  updateProgress(v);
  updateNeighbours(v);
  const int n = usedNeighbours(v, used);
  chooseLine(v, used, n, dt);
  const float A = steerAngle(v, used, n, dt);
  g.steerAngle[v->id] = A;
  targetSpeed(v, used, n);
  throttleControl(v, dt);
  steerControl(v, A);
  recover(v, A, dt);
  throttleCuts(v, dt);
}

int keyDown(int code) { return kbKeyDown(code, nullptr); }
}  // namespace

void aiSetFrameTimeFunc(AIFRAMETIMEFUNC fn) { g.frameTime = fn; }
float aiFrameTime() { return g.frameTime ? g.frameTime() : 0.02f; }
void aiSetRaceClockFunc(AICLOCKFUNC fn) { g.clock = fn; }

// A half size of 50 or less, as before this is called, leaves the line camera unbounded.
void aiSetLineCameraHooks(float halfTerrainSize, AICARRESETFUNC resetOnGround) {
  g.halfTerrain = halfTerrainSize;
  g.resetOnGround = resetOnGround;
}

void aiInitVehicleSystem() {
  const RACELINEDATA& d = lines();
  if (d.lineCount <= 0 || d.pointCount[0] <= 0) QV_FATAL("aiInitVehicleSystem - NO RACING LINE DATA LOADED");
  // Clears the records and lists of an earlier race. The installed clock, frame time and camera
  // hooks stay in place.
  resetPool();
  g.cam = CameraState{};
}

// The record keeps the pointers it is given and reads through them every step, so what they point
// to must last until aiFreeVehicle. A new car has no neighbours until aiBuildNeighbourLists runs.
uint8_t aiAllocVehicle(CRD* frame, VEC3* position, VEC3* localVelocity, VEC3* velocity, VEC3* spin,
                       uint32_t vehicleType) {
  // Cars made before any race set-up (tools, tests) still get records.
  if (!g.ready) resetPool();
  if (!g.freeList) QV_FATAL("splai.c - MAX_AI_VEHCILES reached");
  AIVEHICLE* v = g.freeList;
  g.freeList = v->next;
  const uint8_t id = v->id;
  memset(v, 0, sizeof *v);
  v->id = id;
  v->frame = frame;
  v->position = position;
  v->localVelocity = localVelocity;
  v->velocity = velocity;
  v->spin = spin;
  v->vehicleType = static_cast<uint8_t>(vehicleType);
  v->lap = -1;
  v->bestLapTime = FLT_MAX;
  // A new car starts with the mild cut for ten seconds, before throttleCuts first draws for it.
  v->cutState = 1;
  v->cutTimer = 10.0f;
  v->next = g.used;
  if (g.used) g.used->prev = v;
  g.used = v;
  g.inUse[id] = 1;
  g.steerAngle[id] = 0.0f;
  ++g.count;
  return id;
}

void aiFreeVehicle(uint8_t id) {
  AIVEHICLE* v = record(id);
  if (!v) return;
  // Noted now because freeList clears the pointer this is read from.
  const bool listed = v->neighbours != nullptr;
  // The race's position list keeps a pointer to the record too.
  aiDropFromPositions(v);
  freeList(v);
  if (v->prev) v->prev->next = v->next;
  else g.used = v->next;
  if (v->next) v->next->prev = v->prev;
  v->prev = nullptr;
  // The record goes to the head of the free list, so its id is the next one handed out.
  v->next = g.freeList;
  g.freeList = v;
  g.inUse[id] = 0;
  --g.count;
  if (g.player == id) g.player = AI_NO_PLAYER;
  // The others' lists still point at the freed record: make them again without it.
  if (listed) aiBuildNeighbourLists();
}

void aiSetPlayerVehicle(uint8_t id) { g.player = id; }
uint8_t aiGetPlayerVehicle() { return g.player; }
AIVEHICLE* aiGetVehicle(uint8_t id) { return record(id); }
AIVEHICLE* aiGetUsedVehicles() { return g.used; }
int aiGetVehicleCount() { return g.count; }
int aiGetNeighbourCount() { return g.neighbourCount; }
float aiGetSteerAngle(uint8_t id) { return id < AI_MAX_VEHICLES ? g.steerAngle[id] : 0.0f; }

void aiBuildNeighbourLists() {
  // A restart makes new lists: the old ones go first.
  for (AIVEHICLE* v = g.used; v; v = v->next) freeList(v);
  g.neighbourCount = 0;
  // A lone car has nobody to list, and the neighbour count stays 0.
  if (g.count <= 1) return;
  for (AIVEHICLE* v = g.used; v; v = v->next) {
    LMLIST* list = lmCreate(static_cast<int>(sizeof(AINEIGHBOUR)), g.count - 1);
    if (!list) QV_FATAL("aiBuildNeighbourLists - out of memory");
    lmSetSortCriteria(list, 0, LM_KEY_FLOAT, 0);
    v->neighbours = list;
    for (AIVEHICLE* o = g.used; o; o = o->next) {
      if (o == v) continue;
      auto* e = static_cast<AINEIGHBOUR*>(lmAlloc(list));
      e->gap = aiLineGap(v, o);
      e->closing = 0.0f;
      e->timeToContact = 0.0f;
      e->local[0] = e->local[1] = e->local[2] = 0.0f;
      e->other = o;
      lmSortElement(e);
    }
  }
  // The drivers look at three neighbours at most: two cars give 1, four or more give 3.
  g.neighbourCount = g.count - 1 < 3 ? g.count - 1 : 3;
}

void aiUpdateVehicles() {
  if (countOf(0) <= 0) return;
  const float dt = aiFrameTime();
  // Cars are updated one after another, so a car sees this step's values of those before it in the
  // list and last step's of those after it.
  for (AIVEHICLE* v = g.used; v; v = v->next) updateVehicle(v, dt);
}

float aiGetSteer(uint8_t id) {
  const AIVEHICLE* v = record(id);
  return v ? v->steer : 0.0f;
}

float aiGetDrive(uint8_t id) {
  const AIVEHICLE* v = record(id);
  // The sign is turned round for the car: a throttle of 0.9 is returned as -0.9.
  return v ? -v->throttle : 0.0f;
}

float aiLineGap(const AIVEHICLE* a, const AIVEHICLE* b) {
  const RACELINEDATA& d = lines();
  const float L = d.totalLength;
  float gap = b->distance - a->distance;
  if (std::fabs(gap) > L * 0.5f) gap = a->distance > L * 0.5f ? gap + L : gap - L;
  return gap < -d.vehicleLength ? kFarGap : gap;
}

float aiTimeToContact(const AIVEHICLE* a, const AIVEHICLE* b) {
  const VEC3 pa = carPos(a), pb = carPos(b);
  // The 0.01 brings positions to the velocity's length unit, so the result is in seconds: 20 apart
  // and closing at 10 gives 400 / 200 = 2. Cars not closing get 1000.
  const float r[3] = {(pb.x - pa.x) * 0.01f, (pb.y - pa.y) * 0.01f, (pb.z - pa.z) * 0.01f};
  const VEC3 va = a->velocity ? *a->velocity : VEC3{0, 0, 0};
  const VEC3 vb = b->velocity ? *b->velocity : VEC3{0, 0, 0};
  const float v[3] = {va.x - vb.x, va.y - vb.y, va.z - vb.z};
  const float c = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
  if (c <= 0.0f) return 1000.0f;
  return (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) / c;
}

// A Catmull-Rom curve in x and z, running from the point at t = 0 to the next at t = 1. Indices
// wrap, so callers may pass target - 1 even when the target is 0.
void aiSplinePoint(int point, int line, float t, float* position, float* direction, int withHeight) {
  const int n = countOf(line);
  if (n <= 0) {
    for (int i = 0; i < 3; ++i) position[i] = direction[i] = 0.0f;
    return;
  }
  const int i1 = wrap(point, n);
  const float* u0 = pt(wrap(point - 1, n), line).position;
  const float* u1 = pt(i1, line).position;
  const float* u2 = pt(wrap(point + 1, n), line).position;
  const float* u3 = pt(wrap(point + 2, n), line).position;
  float deriv[3] = {0.0f, 0.0f, 0.0f};
  for (int c = 0; c < 3; c += 2) {
    const float a = 1.5f * u1[c] - 0.5f * u0[c] - 1.5f * u2[c] + 0.5f * u3[c];
    const float b = 2.0f * u2[c] - 2.5f * u1[c] - 0.5f * u3[c] + u0[c];
    const float k = 0.5f * u2[c] - 0.5f * u0[c];
    position[c] = ((a * t + b) * t + k) * t + u1[c];
    deriv[c] = (3.0f * a * t + 2.0f * b) * t + k;
  }
  // Height is a straight blend of the two points, worked out only on request.
  position[1] = withHeight ? u1[1] + (u2[1] - u1[1]) * t : 0.0f;
  const float len = std::sqrt(deriv[0] * deriv[0] + deriv[2] * deriv[2]);
  if (len > 0.0f) {
    direction[0] = deriv[0] / len;
    direction[2] = deriv[2] / len;
  } else {
    // Repeated points give the curve no direction: the segment's own stands in.
    direction[0] = pt(i1, line).direction[0];
    direction[2] = pt(i1, line).direction[2];
  }
  direction[1] = 0.0f;
}

// Gives a place and heading at the point behind the car's target, moving back up to three points
// when another car is heading for the one chosen. An unknown id or an empty line leaves the
// outputs untouched.
void aiPlaceOnLine(VEC3* position, VEC3* angles, uint8_t id) {
  const AIVEHICLE* v = record(id);
  const int n = countOf(0);
  if (!v || n <= 0) return;
  int p = wrap(v->target[0] - 1, n);
  for (int steps = 1; steps < 4; ++steps) {
    bool taken = false;
    for (const AIVEHICLE* o = g.used; o; o = o->next)
      if (o != v && o->target[0] == p) taken = true;
    if (!taken) break;
    p = wrap(p - 1, n);
  }
  const RLPOINT& at = pt(p, 0);
  if (position) *position = VEC3{at.position[0], at.position[1], at.position[2]};
  float heading = std::acos(clampf(at.direction[2], -1.0f, 1.0f));
  if (at.direction[0] < 0.0f) heading = -heading;
  if (angles) *angles = VEC3{0.0f, heading, 0.0f};
}

void aiLineCamera(CAMERA* camera) {
  CameraState& c = g.cam;
  const float step = (keyDown(42) || keyDown(54)) ? 1400.0f : 200.0f;
  const float climb = (keyDown(42) || keyDown(54)) ? 2100.0f : 300.0f;
  const float dx = (keyDown(120) ? step : 0.0f) - (keyDown(117) ? step : 0.0f);
  const float dz = (keyDown(121) ? step : 0.0f) - (keyDown(113) ? step : 0.0f);
  // From here on the camera stays where the keys put it and stops following the player.
  if (keyDown(117) || keyDown(120) || keyDown(113) || keyDown(121)) c.moved = true;
  c.x += dx;
  c.z += dz;
  if (keyDown(118)) c.height += climb;
  if (keyDown(119)) c.height -= climb;
  AIVEHICLE* player = record(g.player);
  if (!c.moved && player && player->position) {
    c.x = player->position->x;
    c.z = player->position->z;
    c.height = 8000.0f;
  }
  if (keyDown(14)) {
    c.x = c.z = 0.0f;
    c.moved = true;
    RACELINEDATA* d = aiGetRaceLines();
    const AIGROUNDHEIGHTFUNC ground = aiGetGroundHeightFunc();
    for (int i = 0; i < countOf(0); ++i) {
      float* p = d->points[i][0].position;
      const float probe[3] = {p[0], FLT_MAX, p[2]};
      p[1] = ground ? ground(probe) : 0.0f;
    }
  }
  // Drops the player's car, at rest, at the camera's place; the hook then takes over with the
  // position already set.
  if (keyDown(28) && player) {
    if (player->velocity) *player->velocity = VEC3{0, 0, 0};
    if (player->position) *player->position = VEC3{c.x, c.height, c.z};
    if (g.resetOnGround) g.resetOnGround(player->id);
  }
  // Stays 50 units inside the edge: a half size of 1000 allows -950 to 950. A half size below 50
  // would turn the range inside out.
  if (g.halfTerrain > 50.0f) {
    const float lim = g.halfTerrain - 50.0f;
    c.x = clampf(c.x, -lim, lim);
    c.z = clampf(c.z, -lim, lim);
  }
  if (c.height < 0.0f) c.height = 0.0f;
  if (!camera) return;
  camera->position = DVEC3{c.x, c.height, c.z};
  // Aiming at a point 10000 straight below makes the view look directly down.
  const DVEC3 below{c.x, static_cast<double>(c.height) - 10000.0, c.z};
  CamLookAt(camera, &below, 0.0);
  const VEC3 at{c.x, c.height, c.z};
  CamSetFrame(camera, &at);
}
