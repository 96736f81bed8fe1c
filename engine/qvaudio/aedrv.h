// The sound-source driver table, the sound-source record it acts on, and the registry of drivers.
#pragma once
#include <cstdint>

struct aePlayer;
struct aeChannel;
struct bank;
struct aeDs3dBuffer;
struct aeWaveFormat;
struct aeDriver;

// Sound-source types; each has one driver table.
enum : int32_t {
  aeTYPE_SAMPLE = 0,  // 2-D sample
  aeTYPE_MIDI = 1,
  aeTYPE_STREAM = 2,  // streamed WAVE
  aeTYPE_SAMP3D = 3,  // 3-D sample
  aeTYPE_CD = 4,      // CD audio
  aeTYPE_WMEDIA = 5,  // compressed music
  aeTYPE_COUNT = 6
};

// One sound of a bank: its type, its driver's record and its instances' state.
struct SS {
  aeDriver* driver;
  int32_t type;
  void* description;  // the driver's record, carved from the bank's driver-record pool
  int32_t focus;
  int32_t pri;
  int32_t inst;
  int32_t busyCount;
  uint32_t busyMask;
  int32_t frameUseCount;
  uint32_t reservedMask;
  uint16_t* instChannels;
  uint32_t* instStartTimes;
  int32_t* instVolumes;
  int32_t resident;
  uint16_t number;
  char name[13];
  int32_t useCount;
  bank* homeBank;
};

// The 44 operations of one driver, in slot order. Every slot returns 0 on success; an operation
// a driver does not offer keeps its null entry, which traces and returns 1.
struct aeDriver {
  int (*Allocate)(bank* b, SS* ss);                                          // 0
  int (*SSDescGetSize)(SS* ss, uint32_t* bytes);                             // 1
  int (*SSHWGetSize)(SS* ss, uint32_t* bytes);                               // 2
  int (*Load)(bank* b, SS* ss);                                              // 3
  int (*Destroy)(SS* ss);                                                    // 4
  int (*HWIsAvailable)(SS* ss);                                              // 5
  int (*Unload)(SS* ss);                                                     // 6
  int (*Play)(aePlayer* player, SS* ss, int32_t instance, aeChannel* channel);  // 7
  int (*Start)(SS* ss, int32_t instance, aeChannel* channel);                // 8
  int (*Stop)(SS* ss, int32_t instance);                                     // 9
  int (*Pause)(SS* ss, int32_t instance);                                    // 10
  int (*Resume)(SS* ss, int32_t instance);                                   // 11
  int (*Lock)(SS* ss, int32_t instance);                                     // 12
  int (*Unlock)(SS* ss, int32_t instance);                                   // 13
  int (*SetPos)(SS* ss, int32_t instance, uint32_t bytes);                   // 14
  int (*GetPos)(SS* ss, int32_t instance, uint32_t* bytes);                  // 15
  int (*SetVolume)(SS* ss, int32_t instance, int32_t* volume, int32_t master);  // 16
  int (*GetVolume)(SS* ss, int32_t instance, int32_t* volume);               // 17
  int (*SetFreq)(SS* ss, int32_t instance, int32_t hz);                      // 18
  int (*GetFreq)(SS* ss, int32_t instance, int32_t* hz);                     // 19
  int (*SetPan)(SS* ss, int32_t instance, int32_t pan);                      // 20
  int (*GetPan)(SS* ss, int32_t instance, int32_t* pan);                     // 21
  int (*SetTrigger)(SS* ss, int32_t instance, int32_t trigger);              // 22
  int (*GetTrigger)(SS* ss, int32_t instance, int32_t* trigger);             // 23
  int (*SetType)(SS* ss, int32_t value);                                     // 24
  int (*GetType)(SS* ss, int32_t* value);                                    // 25
  int (*GetStatus)(SS* ss, int32_t instance, int32_t* status);               // 26
  int (*GetUseCount)(SS* ss, int32_t* count);                                // 27
  int (*SetFrameUseCount)(SS* ss, int32_t count);                            // 28
  int (*GetFrameUseCount)(SS* ss, int32_t* count);                           // 29
  int (*IncFrameUseCount)(SS* ss);                                           // 30
  int (*DecFrameUseCount)(SS* ss);                                           // 31
  int (*GetDuration)(SS* ss, uint32_t* ms);                                  // 32
  int (*GetBytesPerSec)(SS* ss, uint32_t* bytes);                            // 33
  int (*GetSize)(SS* ss, uint32_t* bytes);                                   // 34
  int (*GetRecordedFreq)(SS* ss, uint32_t* hz);                              // 35
  int (*Set3dParams)(SS* ss, int32_t instance, const aeDs3dBuffer* block, int32_t mode);  // 36
  int (*GetCaps)(SS* ss, int32_t instance, uint32_t* caps);                  // 37
  int (*GetDataSize)(SS* ss, uint32_t* bytes);                               // 38
  int (*Slot39)(intptr_t value);                                             // 39 (CD audio only)
  int (*GetOutputSamples)(SS* ss, int32_t instance, void* destination, uint32_t bytes);  // 40
  int (*GetWFMT)(SS* ss, const aeWaveFormat** format);                       // 41
  int (*CreateNew)(SS* ss, uint32_t length, int32_t unit);                   // 42
  int (*CopyData)(SS* ss, int32_t unused, const void* source);               // 43
};

// A driver's register function: fills its table and hands out its address; 0 or an error code.
using AEDRIVERREGISTER = int (*)(aeDriver** out);

// The name of a type in the null driver's traces ("wav", "mid", "stream", "3d", "cd", "wma");
// "unknown" outside 0..5.
const char* aeGetTypeName(int32_t type);
// The file extension of a type's sounds ("wav", "mid", "cd", "wma"); null outside 0..5.
const char* aeGetTypeExtension(int32_t type);
// Runs the register function of every type not yet registered, in type order; stops at the first
// that fails and returns its code (a later call tries it again), else 0.
int aeRegisterDrivers();
// The registered table of a type, or null.
aeDriver* aeGetDriver(int32_t type);
// Replaces the register function of a type (null restores the driver's own), so that tests can
// install recording tables; the registry forgets that type's table.
void aeSetDriverRegister(int32_t type, AEDRIVERREGISTER fn);
// Forgets every registered table, so that the next aeRegisterDrivers registers all six again.
void aeClearDrivers();

// The 3-D parameters the engine sends a sound's instance, in DirectSound's DS3DBUFFER layout
// (left-handed: x right, y up, z ahead; volumes in hundredths of a decibel).
struct aeDs3dBuffer {
  uint32_t size;  // 64
  float position[3];
  float velocity[3];
  uint32_t insideConeAngle;
  uint32_t outsideConeAngle;
  float coneOrientation[3];
  int32_t coneOutsideVolume;
  float minDistance;
  float maxDistance;
  uint32_t mode;  // 0 world, 1 relative to the listener, 2 at the listener
};

// The engine's listener block, in DirectSound's DS3DLISTENER layout.
struct aeDs3dListener {
  uint32_t size;  // 64
  float position[3];
  float velocity[3];
  float orientFront[3];
  float orientTop[3];
  float distanceFactor;
  float rolloffFactor;
  float dopplerFactor;
};
