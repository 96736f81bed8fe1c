// Input devices and logical controls: the registry, the links and the per-frame pass.
#include "engine/qvctrl/dii.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

namespace {
// Turns device values into control values, one pass at a time. Devices and controls stand in two
// lists, and each control owns links sorted by priority, each joining a device to a process.
// ProcessInput polls the devices, clears each control, lets its links build the new value in order
// and calls onChange when the result differs from the last pass; processes steer that walk through
// the shared skip and stop flags. diiInit comes first because it empties both lists. Registered
// devices are not copied, so they must outlive their registration and links.
struct DIISTATE {
  ALG* controls = nullptr;
  IPDEV* devices = nullptr;
  void (*poll)() = nullptr;
  int skip = 0;
  int stop = 0;
} g_dii;

float clampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// (value - centre) / range; a device that reports one position (range 0 or less) reads 0.
float axisOf(const IPDEV* d) {
  if (d->range <= 0) return 0.0f;
  // Computed in double so that the subtraction cannot overflow: value 75 with centre 50 and range
  // 50 gives 0.5.
  return static_cast<float>((static_cast<double>(d->value) - d->centre) / d->range);
}

// The ramp climbs while the device is down and falls twice as fast after release. With a step of
// 0.1 it gains 0.15 a pass and is full after seven, then loses 0.3 a pass and is empty after four.
// The control gets the square, so the start is gentle: a ramp of 0.3 adds 0.09.
void rampStep(float step, IPDEVLNK* link, ALG* control, float sign) {
  IPSTATE* s = diiState(link);
  if (link->device->value != 0) s->ramp = std::min(s->ramp + step * 1.5f, 1.0f);
  else s->ramp = std::max(s->ramp - step * 3.0f, 0.0f);
  control->value += sign * s->ramp * s->ramp;
}

void procRampUp(float step, IPDEVLNK* link, ALG* control) { rampStep(step, link, control, 1.0f); }
void procRampDown(float step, IPDEVLNK* link, ALG* control) { rampStep(step, link, control, -1.0f); }
void procLinear(float, IPDEVLNK* link, ALG* control) { control->value += clampUnit(axisOf(link->device)); }
void procCubic(float, IPDEVLNK* link, ALG* control) {
  float v = axisOf(link->device);
  // The cube keeps the sign and softens small movements: 0.5 becomes 0.125.
  control->value += clampUnit(v * v * v);
}
// Wipes only what links earlier in the order have added; later links can still add to the control.
void procCancel(float, IPDEVLNK* link, ALG* control) {
  if (link->device->value != 0) {
    control->value = 0.0f;
    control->bits = 0;
  }
}
void procRequire(float, IPDEVLNK* link, ALG* control) {
  if (link->device->value == 0) {
    control->value = 0.0f;
    control->bits = 0;
  }
}
// Makes ProcessInput pass over the one link that follows; only analog controls act on the flag.
void procSkipIfDown(float, IPDEVLNK* link, ALG*) {
  if (link->device->value != 0) g_dii.skip = 1;
}
void procSkipIfUp(float, IPDEVLNK* link, ALG*) {
  if (link->device->value == 0) g_dii.skip = 1;
}
// Ends the walk for this control in this pass and keeps what earlier links have added.
void procStopIfDown(float, IPDEVLNK* link, ALG*) {
  if (link->device->value != 0) g_dii.stop = 1;
}
void procStopIfUp(float, IPDEVLNK* link, ALG*) {
  if (link->device->value == 0) g_dii.stop = 1;
}
void procOr(float, IPDEVLNK* link, ALG* control) { control->bits |= static_cast<uint32_t>(link->device->value); }
// Reports a change to a non-zero value for one pass only; count holds the value of the last pass.
// Values 0, 1, 1, 2, 0 set the bit on the second and fourth pass.
void procPressed(float, IPDEVLNK* link, ALG* control) {
  IPSTATE* s = diiState(link);
  int32_t v = link->device->value;
  if (v != 0 && v != s->count) control->bits |= 1;
  s->count = v;
}
void procAdd(float, IPDEVLNK* link, ALG* control) { control->value += static_cast<float>(link->device->value); }
void procDelayed(float step, IPDEVLNK* link, ALG* control) {
  IPSTATE* s = diiState(link);
  if (link->device->value == 0) {
    s->count = 0;
    return;
  }
  if (s->count > 0) {
    s->count -= static_cast<int32_t>(std::lrint(step * 50.0f));
    return;
  }
  control->bits |= 1;
  s->count = 0;
}

// The state goes before the link that points at it; the device is not owned and stays.
void freeLink(IPDEVLNK* link) {
  if (link->state && link->process && link->process->destroy) link->process->destroy(link);
  FreeMem(link);
}
}  // namespace

void diiCreateState(IPDEVLNK* link) {
  void* mem = GetMem(sizeof(IPSTATE));
  // Each link gets its own ramp and count, so one device can drive several controls without mixing
  // their histories.
  link->state = new (mem) IPSTATE{0.0f, 0};
}

void diiDestroyState(IPDEVLNK* link) {
  if (!link->state) return;
  FreeMem(link->state);
  link->state = nullptr;
}

// The columns are create, destroy and process. A process that uses diiState needs the first two,
// and algAddDevice ends in a fatal report when state is created without a destroy function.
const IPPROCESS diiProcess[IPP_COUNT] = {
    {diiCreateState, diiDestroyState, procRampUp},
    {diiCreateState, diiDestroyState, procRampDown},
    {nullptr, nullptr, procLinear},
    {nullptr, nullptr, procCubic},
    {nullptr, nullptr, procCancel},
    {nullptr, nullptr, procRequire},
    {nullptr, nullptr, procSkipIfDown},
    {nullptr, nullptr, procSkipIfUp},
    {nullptr, nullptr, procStopIfDown},
    {nullptr, nullptr, procStopIfUp},
    {nullptr, nullptr, procOr},
    {diiCreateState, diiDestroyState, procPressed},
    {nullptr, nullptr, procAdd},
    {diiCreateState, diiDestroyState, procDelayed},
};

void diiInit(void (*pollFunction)()) {
  // The flags must be cleared along with the list, or a later algUnlink would patch neighbours
  // that are no longer on it.
  for (ALG* c = g_dii.controls; c; c = c->next) c->linked = 0;
  g_dii.controls = nullptr;
  g_dii.devices = nullptr;
  g_dii.poll = pollFunction;
}

IPDEV* diiFindDevice(const char* name) {
  if (!name) return nullptr;
  for (IPDEV* d = g_dii.devices; d; d = d->next) {
    if (strcasecmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

void RegisterIPDEV(IPDEV* device) {
  // Names are kept terminated whatever the caller filled in.
  device->name[IPDEV_NAME_SIZE - 1] = 0;
  // Names are compared without regard to case, so "Fire" and "FIRE" count as the same device.
  if (diiFindDevice(device->name)) QV_FATAL("RegisterIPDEV() - device '%s' already registered", device->name);
  device->prev = nullptr;
  device->next = g_dii.devices;
  if (g_dii.devices) g_dii.devices->prev = device;
  g_dii.devices = device;
}

void algUnlink(ALG* control) {
  // The links of a control that is not on the list are left unread, as its pointers may never have
  // been set.
  if (!control->linked) {
    control->value = 0.0f;
    control->bits = 0;
    return;
  }
  if (control->prev) control->prev->next = control->next;
  else g_dii.controls = control->next;
  if (control->next) control->next->prev = control->prev;
  control->next = control->prev = nullptr;
  control->linked = 0;
  // The links are freed with the control's place on the list, so after linking it again its
  // devices have to be added anew.
  IPDEVLNK* link = control->links;
  while (link) {
    IPDEVLNK* next = link->next;
    freeLink(link);
    link = next;
  }
  control->links = nullptr;
  control->value = 0.0f;
  control->bits = 0;
}

void algLink(ALG* control, void (*onChange)(ALG*), uint32_t kind) {
  // Linking a control twice would put it on the list twice: it is taken off first.
  if (control->linked) algUnlink(control);
  control->value = 0.0f;
  control->bits = 0;
  control->links = nullptr;
  control->kind = kind;
  control->onChange = onChange;
  control->prev = nullptr;
  control->next = g_dii.controls;
  if (g_dii.controls) g_dii.controls->prev = control;
  g_dii.controls = control;
  control->linked = 1;
}

void algAddDevice(ALG* control, int32_t priority, const IPPROCESS* process, IPDEV* device) {
  auto* link = static_cast<IPDEVLNK*>(QV_GETMEM(sizeof(IPDEVLNK), "algAddDevice() - unable to allocate space for IPDEVLNK"));
  *link = IPDEVLNK{nullptr, nullptr, priority, device, process, nullptr};
  IPDEVLNK* at = control->links;
  IPDEVLNK* before = nullptr;
  // The strict comparison puts a new link before those of equal priority: adding a second 5 to 1,
  // 5, 9 places it before the old 5, so the newest runs first.
  while (at && at->priority < priority) {
    before = at;
    at = at->next;
  }
  link->prev = before;
  link->next = at;
  if (before) before->next = link;
  else control->links = link;
  if (at) at->prev = link;
  if (process && process->create) {
    process->create(link);
    if (link->state && !process->destroy)
      QV_FATAL("AlgAddDevice - given device process allocs memory but provides no destroy function");
  }
}

IPDEV* algAddNamedDevice(ALG* control, int32_t priority, const IPPROCESS* process, const char* format, ...) {
  char name[64];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(name, sizeof name, format, ap);
  va_end(ap);
  // A name longer than a device name can be matches nothing.
  if (n < 0 || n >= IPDEV_NAME_SIZE) return nullptr;
  IPDEV* device = diiFindDevice(name);
  // An unknown name adds no link, and the null result tells the caller so.
  if (device) algAddDevice(control, priority, process, device);
  return device;
}

void ProcessInput(float frameStep) {
  if (g_dii.poll) g_dii.poll();
  ALG* next = nullptr;
  for (ALG* c = g_dii.controls; c; c = next) {
    // Taken before the callback runs, because the callback may unlink this control and clear its
    // next pointer.
    next = c->next;
    if (c->kind != ALG_ANALOG && c->kind != ALG_BITS) QV_FATAL("ProcessInput() - unknown input type");
    bool analog = c->kind == ALG_ANALOG;
    float oldValue = c->value;
    uint32_t oldBits = c->bits;
    // Processes add to the value or set bits, so each pass starts from zero; the old result is
    // kept for the comparison below.
    c->value = 0.0f;
    c->bits = 0;
    g_dii.stop = 0;
    for (IPDEVLNK* link = c->links; link && !g_dii.stop; link = link->next) {
      if (analog) g_dii.skip = 0;
      if (link->process && link->process->process) link->process->process(frameStep, link, c);
      // Together with the loop's own step this moves two links on: if the first of three asks for
      // a skip, the third runs next.
      if (analog && g_dii.skip && link->next) link = link->next;
    }
    g_dii.skip = 0;
    // Only the half that belongs to the control's kind is compared, so a steady device causes no
    // further calls until its result changes.
    bool changed = analog ? c->value != oldValue : c->bits != oldBits;
    if (changed && c->onChange) {
      c->onChange(c);
      // The callback may have relinked controls: go on from where this control now is.
      if (c->linked) next = c->next;
    }
  }
}
