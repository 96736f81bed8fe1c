// The input device layer over SDL2: controllers through SDL joysticks, force feedback through
// SDL haptics, the captive mouse from relative-mode events seen before the window layer.
#include "platform/input/plinput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/input/plinput_sdl.h"
#include "platform/window/plwin.h"
#include "platform/window/plwin_sdl.h"

// Keeps opened controllers, their force feedback and the captured mouse in fixed global tables and
// turns SDL's values into the units callers expect. plinInit comes first: until it succeeds
// plinJoyCount reports zero and no index opens. A controller is polled and then read; when either
// step finds it unplugged its record is marked lost, and plinJoyAcquire looks for the same device
// again. Mouse events come the other way, pushed by a hook into a ring that plinMouseGetEvent
// empties. Injected controllers are SDL virtual devices and take the same open, poll and read
// path.
struct PLJOY {
  int used = 0;
  // Set by markLost, cleared by plinJoyAcquire. A lost record stays in use but has no open SDL
  // joystick.
  int lost = 0;
  // SDL gives a device a new instance number each time it is plugged in, so this changes on
  // reacquire while guid stays.
  SDL_JoystickID id = -1;
  SDL_JoystickGUID guid{};
  PLJOYCAPS caps{};
};

// Exactly one back end applies while used is set: haptic for a real device, or injected with
// haptic left null.
struct PLFFDEV {
  int used = 0;
  SDL_Haptic* haptic = nullptr;
  int injected = 0;  // the handle of an injected controller whose effects it records, or 0
};

namespace {
constexpr int kMaxJoys = 8;
constexpr int kMaxFf = 8;
// Callers hold pointers into these pools, so a pointer must be dropped once closed: the next open
// may reuse its record.
PLJOY g_joys[kMaxJoys];
PLFFDEV g_ff[kMaxFf];
int g_started = 0;

// SDL axis order to the slots of the standard state: a stick's first two axes are X and Y, a
// third is its throttle (Z) and a fourth its twist (rotation about Z).
constexpr int kAxisSlot[PLIN_AXIS_COUNT] = {PLIN_AXIS_X,  PLIN_AXIS_Y,  PLIN_AXIS_Z,       PLIN_AXIS_RZ,
                                            PLIN_AXIS_RX, PLIN_AXIS_RY, PLIN_AXIS_SLIDER0, PLIN_AXIS_SLIDER1};

// Inverts kAxisSlot: slot PLIN_AXIS_RZ (5) gives SDL axis 3, and an unknown slot gives -1.
int sdlAxisOfSlot(int slot) {
  for (int i = 0; i < PLIN_AXIS_COUNT; ++i) {
    if (kAxisSlot[i] == slot) return i;
  }
  return -1;
}

// The first record of a pool not in use, or null when all are.
template <typename T, size_t N>
T* freeSlot(T (&pool)[N]) {
  for (T& t : pool) {
    if (!t.used) return &t;
  }
  return nullptr;
}

// Looks the joystick up by instance number on each call instead of keeping its pointer, so a
// record that outlives SDL's joystick subsystem yields null and not a stale pointer.
SDL_Joystick* sdlOf(const PLJOY* joy) {
  if (!joy || !joy->used || joy->lost || !SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
  return SDL_JoystickFromInstanceID(joy->id);
}

// Injected controllers: the virtual device and the handle that moves its controls, and the force
// feedback a test gives it (a virtual device has no haptics of its own), which records the
// effects made on it.
constexpr int kMaxInjected = 8;
struct INJECTED {
  SDL_Joystick* handle = nullptr;
  SDL_JoystickID id = -1;
  // What plinFfOpen will report for this controller; only PLIN_OK lets the open succeed.
  int ffResult = PLIN_ERR_UNSUPPORTED;
  std::vector<PLFFEFFECT> effects;
  // Runs parallel to effects, 1 while the effect exists. Entries are never erased singly, so an
  // effect's index stays valid as its handle.
  std::vector<int> live;
} g_injected[kMaxInjected];

// Handles are the table index plus one, which leaves 0 free to mean none.
INJECTED* injectedOf(int handle) {
  if (handle < 1 || handle > kMaxInjected || !g_injected[handle - 1].handle) return nullptr;
  return &g_injected[handle - 1];
}

// The handle of the injected controller behind a joystick, or 0.
int injectedHandleOf(SDL_Joystick* j) {
  const SDL_JoystickID id = j ? SDL_JoystickInstanceID(j) : -1;
  for (int h = 1; id >= 0 && h <= kMaxInjected; ++h) {
    if (g_injected[h - 1].handle && g_injected[h - 1].id == id) return h;
  }
  return 0;
}

// SDL's counts are negative on failure and become 0 here, so later loops over axes, buttons and
// hats simply do nothing.
void fillCaps(SDL_Joystick* j, PLJOYCAPS* caps) {
  *caps = PLJOYCAPS{};
  const char* name = SDL_JoystickName(j);
  snprintf(caps->name, sizeof caps->name, "%s", name ? name : "");
  caps->axes = std::max(0, SDL_JoystickNumAxes(j));
  caps->buttons = std::max(0, SDL_JoystickNumButtons(j));
  caps->hats = std::max(0, SDL_JoystickNumHats(j));
  caps->forceFeedback = SDL_JoystickIsHaptic(j) == 1;
}

// Lets plinJoyAcquire pass over a device that another record holds. Lost records don't count, as
// their instance number is out of date.
bool openedByUs(SDL_JoystickID id) {
  for (const PLJOY& j : g_joys) {
    if (j.used && !j.lost && j.id == id) return true;
  }
  return false;
}

// Closes the SDL side of a controller that was unplugged; the record waits for the device.
void markLost(PLJOY* joy) {
  // The close must come before the flag is set, because sdlOf returns null for a lost record and
  // the joystick would stay open.
  if (SDL_Joystick* j = sdlOf(joy)) SDL_JoystickClose(j);
  joy->lost = 1;
}

// Opposite directions pressed together, or any other odd combination of bits, read as centred.
uint32_t povOfHat(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return PLIN_POV_CENTRED;
  }
}

// Levels 0..10000 of the classic units to SDL's 0..32767, scaled by the effect's gain.
int32_t level(int64_t value, uint32_t gain) {
  // Multiplying before dividing keeps the precision: value 5000 at gain 5000 gives 16383 and then
  // 8191, a quarter of full scale. The 64-bit type holds the products before the clamp, and a gain
  // above 10000 counts as 10000.
  int64_t v = value * 32767 / 10000 * std::min<int64_t>(gain, 10000) / 10000;
  return static_cast<int32_t>(std::clamp<int64_t>(v, -32767, 32767));
}

// Whole milliseconds only: 1500 microseconds become 1, and anything under 1000 becomes 0. The
// endless value is tested first, or it would be divided into a finite length.
Uint32 lengthMs(uint32_t us) { return us == PLIN_FF_INFINITE ? SDL_HAPTIC_INFINITY : us / 1000; }
// Capped to fit SDL's 16-bit fields: 40 seconds would be 40000 ms and becomes 32767.
Uint16 timeMs(uint32_t us) { return static_cast<Uint16>(std::min<uint32_t>(us / 1000, 0x7FFF)); }

// The captive mouse: events buffered while it is held.
constexpr int kMouseBuffer = 64;
struct MOUSESTATE {
  int created = 0;
  int acquired = 0;
  // Set and cleared by the window's focus events alone; while set, plinMouseAcquire refuses.
  int focusLost = 0;
  PLMOUSEEVENT ring[kMouseBuffer];
  // head is the oldest event; the next free entry is head + count, wrapped at kMouseBuffer.
  int head = 0, count = 0;
} g_mouse;

void mousePush(uint32_t ofs, int32_t data, uint32_t time) {
  // Relies on the X, Y and Z offsets being numbered below the buttons.
  bool motion = ofs <= PLIN_MOUSE_Z;
  if (motion) {
    // Movements since the last button event add up, so a fast mouse never fills the buffer.
    for (int i = g_mouse.count - 1; i >= 0; --i) {
      PLMOUSEEVENT& e = g_mouse.ring[(g_mouse.head + i) % kMouseBuffer];
      // Stopping at a button keeps motion on the right side of a click. X+3, Y+1, X+4 is stored as
      // X 7 and Y 1, but X+3, press, X+4 stays three events.
      if (e.ofs > PLIN_MOUSE_Z) break;
      if (e.ofs == ofs) {
        int64_t sum = static_cast<int64_t>(e.data) + data;
        // The merged entry keeps its first timestamp. As this happens before the full check,
        // motion can still be added to an existing entry when the ring is full.
        e.data = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        return;
      }
    }
  }
  // A full buffer drops the newest event, as a device buffer does.
  if (g_mouse.count == kMouseBuffer) return;
  // Wraps past the end of the array: head 60 with 10 events stored writes entry 70 % 64 = 6.
  g_mouse.ring[(g_mouse.head + g_mouse.count) % kMouseBuffer] = PLMOUSEEVENT{ofs, data, time};
  ++g_mouse.count;
}

// Runs for events as the window layer receives them and buffers input only while the mouse is
// acquired. Focus changes are tracked regardless, so a later acquire knows where the focus is.
int mouseEventHook(const SDL_Event* e) {
  switch (e->type) {
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        g_mouse.focusLost = 1;
        // Gives the mouse back at once. Regaining the focus only clears the flag, so the owner
        // must call plinMouseAcquire again.
        if (g_mouse.acquired) plinMouseUnacquire();
      } else if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        g_mouse.focusLost = 0;
      }
      break;
    case SDL_MOUSEMOTION:
      if (g_mouse.acquired) {
        // One SDL motion event becomes up to two buffered ones, one per axis; an axis that did not
        // move adds none.
        if (e->motion.xrel) mousePush(PLIN_MOUSE_X, e->motion.xrel, e->motion.timestamp);
        if (e->motion.yrel) mousePush(PLIN_MOUSE_Y, e->motion.yrel, e->motion.timestamp);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!g_mouse.acquired) break;
      uint32_t ofs;
      switch (e->button.button) {
        case SDL_BUTTON_LEFT: ofs = PLIN_MOUSE_BUTTON0; break;
        case SDL_BUTTON_RIGHT: ofs = PLIN_MOUSE_BUTTON1; break;
        case SDL_BUTTON_MIDDLE: ofs = PLIN_MOUSE_BUTTON2; break;
        default: return 0;
      }
      mousePush(ofs, e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, e->button.timestamp);
      break;
    }
    case SDL_MOUSEWHEEL:
      if (g_mouse.acquired && e->wheel.y) {
        int64_t d = static_cast<int64_t>(e->wheel.y) * WHEEL_DELTA;
        // SDL reports reversed scrolling with the sign turned round; undoing it keeps one meaning
        // for positive wheel movement.
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
        mousePush(PLIN_MOUSE_Z, static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)), e->wheel.timestamp);
      }
      break;
    default:
      break;
  }
  // The window layer still sees every event: it drops motion itself in relative mode.
  return 0;
}
}  // namespace

int plinInit() {
  // Asks SDL as well as the flag, so the layer starts afresh if the joystick subsystem was stopped
  // elsewhere.
  if (g_started && SDL_WasInit(SDL_INIT_JOYSTICK)) return PLIN_OK;
  // The controllers are read in the background too, as the game's cooperative level asks.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return PLIN_ERR_NOTINITIALIZED;
  // Force feedback is optional: without it every controller reports none.
  SDL_InitSubSystem(SDL_INIT_HAPTIC);
  // The records can be wiped without closing anything: they are unused, were closed by
  // plinShutdown, or belong to a subsystem that has already stopped.
  for (PLJOY& j : g_joys) j = PLJOY{};
  for (PLFFDEV& f : g_ff) f = PLFFDEV{};
  g_started = 1;
  return PLIN_OK;
}

void plinShutdown() {
  // Force feedback goes first because SDL wants a haptic device closed before the joystick it was
  // opened from. Injected controllers stay plugged in.
  for (PLFFDEV& f : g_ff) {
    if (f.used) plinFfClose(&f);
  }
  for (PLJOY& j : g_joys) {
    if (j.used) plinJoyClose(&j);
  }
  g_started = 0;
}

int plinJoyCount() {
  if (!g_started || !SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  return std::max(0, SDL_NumJoysticks());
}

// Fills in only the name and leaves the counts at zero; plinJoyGetCaps gives them after opening.
int plinJoyGetDeviceCaps(int index, PLJOYCAPS* caps) {
  if (index < 0 || index >= plinJoyCount()) return PLIN_ERR_NOTFOUND;
  *caps = PLJOYCAPS{};
  const char* name = SDL_JoystickNameForIndex(index);
  snprintf(caps->name, sizeof caps->name, "%s", name ? name : "");
  // Counts are known once the device is open; the name is what enumeration needs.
  return PLIN_OK;
}

PLJOY* plinJoyOpen(int index, int* result) {
  int r = PLIN_ERR_NOTFOUND;
  PLJOY* out = nullptr;
  if (index >= 0 && index < plinJoyCount()) {
    PLJOY* slot = freeSlot(g_joys);
    // With no free record the device is not opened at all, so nothing has to be closed on that
    // path.
    SDL_Joystick* sdl = slot ? SDL_JoystickOpen(index) : nullptr;
    if (!slot) r = PLIN_ERR_OUTOFMEMORY;
    else if (!sdl) r = PLIN_ERR_GENERIC;
    else {
      *slot = PLJOY{};
      slot->used = 1;
      slot->id = SDL_JoystickInstanceID(sdl);
      slot->guid = SDL_JoystickGetGUID(sdl);
      fillCaps(sdl, &slot->caps);
      out = slot;
      r = PLIN_OK;
    }
  }
  if (result) *result = r;
  return out;
}

void plinJoyClose(PLJOY* joy) {
  if (!joy || !joy->used) return;
  // A lost controller was closed by markLost already, and sdlOf returns null for it, so it is not
  // closed twice.
  if (SDL_Joystick* j = sdlOf(joy)) SDL_JoystickClose(j);
  *joy = PLJOY{};
}

int plinJoyGetCaps(PLJOY* joy, PLJOYCAPS* caps) {
  if (!joy || !joy->used) return PLIN_ERR_NOTFOUND;
  *caps = joy->caps;
  return PLIN_OK;
}

int plinJoyGetAxisRange(PLJOY* joy, int axis, int32_t* minimum, int32_t* maximum) {
  if (!joy || !joy->used) return PLIN_ERR_NOTFOUND;
  int sdlAxis = sdlAxisOfSlot(axis);
  // A controller with 4 axes has X, Y, Z and RZ. Asking for RX maps to SDL axis 4, which is not
  // below 4, so it is not found.
  if (sdlAxis < 0 || sdlAxis >= joy->caps.axes) return PLIN_ERR_NOTFOUND;
  *minimum = 0;
  *maximum = 65535;
  return PLIN_OK;
}

int plinJoyAcquire(PLJOY* joy) {
  if (!joy || !joy->used) return PLIN_ERR_NOTFOUND;
  // Only the flag is checked. A controller pulled out since the last poll or read still counts as
  // acquired until one of those notices.
  if (!joy->lost) return PLIN_S_FALSE;
  // The same device (by its identifier) plugged in again is taken back; another is not.
  int n = plinJoyCount();
  for (int i = 0; i < n; ++i) {
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
    if (memcmp(&g, &joy->guid, sizeof g) != 0) continue;
    // Identical controllers can share a GUID, so one in use by another record must not be taken.
    if (openedByUs(SDL_JoystickGetDeviceInstanceID(i))) continue;
    SDL_Joystick* sdl = SDL_JoystickOpen(i);
    if (!sdl) continue;
    // Without the new instance number sdlOf would go on looking for the device that left.
    joy->id = SDL_JoystickInstanceID(sdl);
    joy->lost = 0;
    fillCaps(sdl, &joy->caps);
    return PLIN_OK;
  }
  return PLIN_ERR_INPUTLOST;
}

int plinJoyPoll(PLJOY* joy) {
  if (!joy || !joy->used) return PLIN_ERR_NOTFOUND;
  if (joy->lost) return PLIN_ERR_INPUTLOST;
  // Updates every open joystick. plinJoyGetState does not do this itself, so poll before reading
  // to get fresh values.
  SDL_JoystickUpdate();
  SDL_Joystick* j = sdlOf(joy);
  if (!j || !SDL_JoystickGetAttached(j)) {
    markLost(joy);
    return PLIN_ERR_INPUTLOST;
  }
  return PLIN_OK;
}

int plinJoyGetState(PLJOY* joy, PLJOYSTATE* state) {
  if (!joy || !joy->used) return PLIN_ERR_NOTFOUND;
  SDL_Joystick* j = sdlOf(joy);
  // The joystick may be gone after this call, so the next line must return on the lost flag before
  // j is used again.
  if (j && !SDL_JoystickGetAttached(j)) markLost(joy);
  if (joy->lost || !j) return PLIN_ERR_INPUTLOST;
  *state = PLJOYSTATE{};
  // Axes the device lacks rest near the middle; zero would read as pushed fully to one end.
  for (int32_t& a : state->axis) a = 32767;
  for (uint32_t& p : state->pov) p = PLIN_POV_CENTRED;
  int axes = std::min(joy->caps.axes, static_cast<int>(PLIN_AXIS_COUNT));
  // Shifts SDL's -32768..32767 to 0..65535, so a centred stick reads 32768. The fourth SDL axis
  // lands in slot 5, not slot 3.
  for (int i = 0; i < axes; ++i) state->axis[kAxisSlot[i]] = SDL_JoystickGetAxis(j, i) + 32768;
  int hats = std::min(joy->caps.hats, 4);
  for (int i = 0; i < hats; ++i) state->pov[i] = povOfHat(SDL_JoystickGetHat(j, i));
  int buttons = std::min(joy->caps.buttons, static_cast<int>(sizeof state->buttons));
  for (int i = 0; i < buttons; ++i) state->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
  return PLIN_OK;
}

SDL_Joystick* plinJoySdl(PLJOY* joy) { return sdlOf(joy); }

// Returns 1 with out filled, or 0 for an unknown type. samplePeriod and axisCount are not passed
// on.
int plinFfToSdl(const PLFFEFFECT* effect, SDL_HapticEffect* out) {
  *out = SDL_HapticEffect{};
  // The fields both kinds of effect share: direction, timing, trigger and envelope.
  auto common = [effect](auto& e) {
    e.direction.type = SDL_HAPTIC_POLAR;
    e.direction.dir[0] = effect->direction;
    e.length = lengthMs(effect->duration);
    e.delay = timeMs(effect->startDelay);
    // SDL's 0 stands for no trigger here, so button numbers move up by one: button 0 is sent as 1.
    e.button = effect->triggerButton < 0 ? 0 : static_cast<Uint16>(effect->triggerButton + 1);
    e.attack_length = timeMs(effect->attackTime);
    e.attack_level = static_cast<Uint16>(level(effect->attackLevel, effect->gain));
    e.fade_length = timeMs(effect->fadeTime);
    e.fade_level = static_cast<Uint16>(level(effect->fadeLevel, effect->gain));
  };
  if (effect->type == PLIN_FF_SINE) {
    SDL_HapticPeriodic& p = out->periodic;
    p.type = SDL_HAPTIC_SINE;
    common(p);
    p.interval = 0;
    p.period = timeMs(effect->period);
    p.magnitude = static_cast<Sint16>(level(effect->magnitude, effect->gain));
    p.offset = static_cast<Sint16>(level(effect->offset, effect->gain));
    // Wrapping at a full turn keeps the value within 16 bits: 45000 becomes 9000.
    p.phase = static_cast<Uint16>(effect->phase % 36000);
    return 1;
  }
  if (effect->type == PLIN_FF_CONSTANT) {
    SDL_HapticConstant& c = out->constant;
    c.type = SDL_HAPTIC_CONSTANT;
    common(c);
    c.level = static_cast<Sint16>(level(effect->magnitude, effect->gain));
    return 1;
  }
  return 0;
}

PLFFDEV* plinFfOpen(PLJOY* joy, int* result) {
  // This stays the answer for a null or lost controller, a failed haptic query, a full pool or a
  // failed open.
  int r = PLIN_ERR_GENERIC;
  PLFFDEV* out = nullptr;
  SDL_Joystick* j = sdlOf(joy);
  if (const int injected = injectedHandleOf(j)) {
    r = g_injected[injected - 1].ffResult;
    PLFFDEV* slot = r == PLIN_OK ? freeSlot(g_ff) : nullptr;
    if (slot) {
      *slot = PLFFDEV{1, nullptr, injected};
      out = slot;
    } else if (r == PLIN_OK) {
      r = PLIN_ERR_GENERIC;
    }
  } else if (j && SDL_WasInit(SDL_INIT_HAPTIC)) {
    int haptic = SDL_JoystickIsHaptic(j);
    if (haptic == 0) r = PLIN_ERR_UNSUPPORTED;
    else if (haptic == 1) {
      PLFFDEV* slot = freeSlot(g_ff);
      SDL_Haptic* h = slot ? SDL_HapticOpenFromJoystick(j) : nullptr;
      if (h) {
        slot->used = 1;
        slot->haptic = h;
        // Full device gain, because level() has already scaled each effect by its own gain.
        if (SDL_HapticQuery(h) & SDL_HAPTIC_GAIN) SDL_HapticSetGain(h, 100);
        out = slot;
        r = PLIN_OK;
      }
    }
  } else if (j) {
    r = PLIN_ERR_UNSUPPORTED;
  }
  if (result) *result = r;
  return out;
}

int plinFfCreateEffect(PLFFDEV* dev, const PLFFEFFECT* effect) {
  if (dev && dev->used && dev->injected) {
    INJECTED& in = g_injected[dev->injected - 1];
    in.effects.push_back(*effect);
    in.live.push_back(1);
    // The handle is the effect's index, counted after the push, so the first effect gets 0.
    return static_cast<int>(in.effects.size()) - 1;
  }
  if (!dev || !dev->used || !SDL_WasInit(SDL_INIT_HAPTIC)) return -1;
  SDL_HapticEffect e;
  if (!plinFfToSdl(effect, &e)) return -1;
  unsigned query = SDL_HapticQuery(dev->haptic);
  // SDL's effect types are bits of the query mask, and type can be read whichever kind was filled
  // in because the union's members all begin with it.
  if (!(query & e.type)) return -1;
  return SDL_HapticNewEffect(dev->haptic, &e);
}

void plinFfDestroyEffect(PLFFDEV* dev, int effect) {
  if (dev && dev->used && dev->injected) {
    INJECTED& in = g_injected[dev->injected - 1];
    // Only marks the effect as gone; erasing it would shift the handles of later ones.
    if (effect >= 0 && effect < static_cast<int>(in.live.size())) in.live[static_cast<size_t>(effect)] = 0;
    return;
  }
  if (!dev || !dev->used || effect < 0 || !SDL_WasInit(SDL_INIT_HAPTIC)) return;
  SDL_HapticDestroyEffect(dev->haptic, effect);
}

void plinFfClose(PLFFDEV* dev) {
  if (!dev || !dev->used) return;
  // After SDL has stopped the device is gone with it.
  if (!dev->injected && SDL_WasInit(SDL_INIT_HAPTIC)) SDL_HapticClose(dev->haptic);
  *dev = PLFFDEV{};
}

int plinMouseCreate() {
  g_mouse = MOUSESTATE{};
  g_mouse.created = 1;
  plwinSetRawEventHook(&mouseEventHook);
  return PLIN_OK;
}

int plinMouseAcquire() {
  if (!g_mouse.created || g_mouse.focusLost) return PLIN_ERR_NOTACQUIRED;
  if (g_mouse.acquired) return PLIN_S_FALSE;
  g_mouse.acquired = 1;
  // Starts from an empty ring, so the owner sees nothing from before this acquire.
  g_mouse.head = g_mouse.count = 0;
  // Offscreen SDL may refuse relative mode; motion still arrives as relative counts.
  plwinSetRelativeMouse(1);
  return PLIN_OK;
}

// Undelivered events are dropped, and later ones are ignored. A button held at this moment gets no
// release event, so the owner should forget its own button state.
void plinMouseUnacquire() {
  if (!g_mouse.acquired) return;
  g_mouse.acquired = 0;
  g_mouse.head = g_mouse.count = 0;
  plwinSetRelativeMouse(0);
}

// Call until *got is 0 to drain the ring. *event is written only when *got is 1.
int plinMouseGetEvent(PLMOUSEEVENT* event, int* got) {
  *got = 0;
  if (!g_mouse.acquired) return PLIN_ERR_NOTACQUIRED;
  if (g_mouse.count == 0) return PLIN_OK;
  *event = g_mouse.ring[g_mouse.head];
  g_mouse.head = (g_mouse.head + 1) % kMouseBuffer;
  --g_mouse.count;
  *got = 1;
  return PLIN_OK;
}

void plinMouseRelease() {
  if (!g_mouse.created) return;
  // Must precede the reset below: once acquired is cleared, relative mode would not be turned off.
  plinMouseUnacquire();
  plwinSetRawEventHook(nullptr);
  g_mouse = MOUSESTATE{};
}

int plinMouseSpeed() { return 1; }
int plinMouseButtonsSwapped() { return 0; }

namespace {
// The inverse of povOfHat: 13500 / 4500 = 3 gives right-down. Angles between the eight steps, such
// as 1000, centre the hat.
Uint8 hatOfPov(uint32_t pov) {
  static const Uint8 kHats[8] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                 SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
  if (pov == PLIN_POV_CENTRED || pov >= 36000 || pov % 4500 != 0) return SDL_HAT_CENTERED;
  return kHats[pov / 4500];
}
}  // namespace

int plinInjectJoystickAttach(const char* name, int axes, int buttons, int hats) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) || axes < 0 || buttons < 0 || hats < 0 || axes > 0xFFFF ||
      buttons > 0xFFFF || hats > 0xFFFF)
    return 0;
  int slot = 0;
  while (slot < kMaxInjected && g_injected[slot].handle) ++slot;
  if (slot == kMaxInjected) return 0;
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  d.naxes = static_cast<Uint16>(axes);
  d.nbuttons = static_cast<Uint16>(buttons);
  d.nhats = static_cast<Uint16>(hats);
  d.vendor_id = 0x1234;
  d.product_id = 0x0042;
  d.name = name ? name : "";
  int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0) return 0;
  // The layer keeps its own open handle because SDL moves a virtual device's controls through one.
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (!j) {
    // Unplugs the half-made device again, so it does not show up in enumeration without a handle
    // to control it.
    SDL_JoystickDetachVirtual(index);
    return 0;
  }
  g_injected[slot] = INJECTED{};
  g_injected[slot].handle = j;
  // Device indexes shift as controllers come and go, so the detach finds the device by this
  // number.
  g_injected[slot].id = SDL_JoystickInstanceID(j);
  return slot + 1;
}

// A PLJOY opened on the device is not told; its next poll or read finds the device detached and
// marks it lost.
int plinInjectJoystickDetach(int handle) {
  INJECTED* in = injectedOf(handle);
  if (!in) return PLIN_ERR_NOTFOUND;
  for (int i = 0; SDL_WasInit(SDL_INIT_JOYSTICK) && i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == in->id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  SDL_JoystickClose(in->handle);
  *in = INJECTED{};
  return PLIN_OK;
}

void plinInjectJoystickDetachAll() {
  for (int h = 1; h <= kMaxInjected; ++h) plinInjectJoystickDetach(h);
}

int plinInjectJoystickAxis(int handle, int axis, int32_t value) {
  INJECTED* in = injectedOf(handle);
  if (!in) return PLIN_ERR_NOTFOUND;
  // Undoes the shift in plinJoyGetState: 0 becomes -32768 and 65535 becomes 32767. SDL applies the
  // change at its next joystick update, such as plinJoyPoll.
  int32_t raw = std::clamp<int32_t>(value, 0, 65535) - 32768;
  return SDL_JoystickSetVirtualAxis(in->handle, axis, static_cast<Sint16>(raw)) == 0 ? PLIN_OK : PLIN_ERR_NOTFOUND;
}

int plinInjectJoystickButton(int handle, int button, int down) {
  INJECTED* in = injectedOf(handle);
  if (!in) return PLIN_ERR_NOTFOUND;
  return SDL_JoystickSetVirtualButton(in->handle, button, down ? 1 : 0) == 0 ? PLIN_OK : PLIN_ERR_NOTFOUND;
}

int plinInjectJoystickForceFeedback(int handle, int result) {
  INJECTED* in = injectedOf(handle);
  // Other codes are refused with the same result as an unknown handle, and the stored setting
  // stays as it was.
  if (!in || (result != PLIN_OK && result != PLIN_ERR_GENERIC && result != PLIN_ERR_UNSUPPORTED)) return PLIN_ERR_NOTFOUND;
  in->ffResult = result;
  return PLIN_OK;
}

int plinInjectFfEffects(int handle, PLFFEFFECT* out, int max) {
  INJECTED* in = injectedOf(handle);
  int n = 0;
  for (size_t i = 0; in && i < in->effects.size(); ++i) {
    if (!in->live[i]) continue;
    // Counting goes on past max, so a call with a null out tells how much room is needed.
    if (n < max && out) out[n] = in->effects[i];
    ++n;
  }
  return n;
}

int plinInjectJoystickHat(int handle, int hat, uint32_t pov) {
  INJECTED* in = injectedOf(handle);
  if (!in) return PLIN_ERR_NOTFOUND;
  return SDL_JoystickSetVirtualHat(in->handle, hat, hatOfPov(pov)) == 0 ? PLIN_OK : PLIN_ERR_NOTFOUND;
}
