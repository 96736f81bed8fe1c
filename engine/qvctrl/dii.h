// Input devices and logical controls: named devices, controls fed by links through processing
// records, and the pass that recomputes every control once per frame.
#pragma once
#include <cstdint>

constexpr int IPDEV_NAME_SIZE = 20;
// Device kinds (informative: processing reads only the values).
constexpr uint32_t IPDEV_ANALOG = 1, IPDEV_BUTTON = 2, IPDEV_POINTER = 3;
// Control kinds.
constexpr uint32_t ALG_ANALOG = 1, ALG_BITS = 2;

// An input device registered under a unique name.
struct IPDEV {
  IPDEV* next;
  IPDEV* prev;
  char name[IPDEV_NAME_SIZE];
  uint32_t kind;
  int32_t value;
  int32_t centre;
  int32_t range;
};

struct ALG;
struct IPDEVLNK;

// A processing record: how a linked device feeds its control; any function may be null.
struct IPPROCESS {
  void (*create)(IPDEVLNK* link);
  void (*destroy)(IPDEVLNK* link);
  void (*process)(float step, IPDEVLNK* link, ALG* control);
};

// The link of a control to one device.
struct IPDEVLNK {
  IPDEVLNK* next;
  IPDEVLNK* prev;
  int32_t priority;
  IPDEV* device;
  const IPPROCESS* process;
  void* state;  // allocated by the record's create, freed by its destroy
};

// A logical control. Analog controls sum into value; bit controls OR into bits.
struct ALG {
  ALG* next;
  ALG* prev;
  float value;
  uint32_t bits;
  IPDEVLNK* links;
  uint32_t kind;
  void (*onChange)(ALG* control);
  int linked;  // 1 while on the control list
};

// The layer's processing records, by index.
enum : int {
  IPP_RAMP_UP = 0,
  IPP_RAMP_DOWN = 1,
  IPP_LINEAR = 2,
  IPP_CUBIC = 3,
  IPP_CANCEL = 4,
  IPP_REQUIRE = 5,
  IPP_SKIP_IF_DOWN = 6,
  IPP_SKIP_IF_UP = 7,
  IPP_STOP_IF_DOWN = 8,
  IPP_STOP_IF_UP = 9,
  IPP_OR = 10,
  IPP_PRESSED = 11,
  IPP_ADD = 12,
  IPP_DELAYED = 13,
  IPP_COUNT = 14
};
extern const IPPROCESS diiProcess[IPP_COUNT];

// The state block of the stateful records: a ramp's level or a tick and device count.
struct IPSTATE {
  float ramp;
  int32_t count;
};
// The create and destroy functions of the stateful records, for records of the game's own.
void diiCreateState(IPDEVLNK* link);
void diiDestroyState(IPDEVLNK* link);
inline IPSTATE* diiState(IPDEVLNK* link) { return static_cast<IPSTATE*>(link->state); }

// Empties the control list and the registry and sets the poll function of every pass.
void diiInit(void (*pollFunction)());
// Puts a filled device at the head of the registry; a name taken already is fatal.
void RegisterIPDEV(IPDEV* device);
// The registered device of a name (without regard to case), or null.
IPDEV* diiFindDevice(const char* name);
// Initialises a control (value 0, no links) and puts it at the head of the control list.
void algLink(ALG* control, void (*onChange)(ALG*), uint32_t kind);
// Takes a control off the list, frees its links and sets its value to 0.
void algUnlink(ALG* control);
// Adds a link in ascending priority (the newest first among equals).
void algAddDevice(ALG* control, int32_t priority, const IPPROCESS* process, IPDEV* device);
// Links the device of a formatted name; null (nothing linked) when no such device is registered.
IPDEV* algAddNamedDevice(ALG* control, int32_t priority, const IPPROCESS* process, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// One pass over all controls with the frame step in seconds.
void ProcessInput(float frameStep);
