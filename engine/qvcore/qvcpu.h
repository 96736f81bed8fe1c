// Processor detection, the SSE control word, the 1/50-second tick clock and the table square root.
#pragma once
#include <cstdint>

// Vendors of the processor record.
enum { QVCPU_OTHER = 0, QVCPU_INTEL = 1, QVCPU_AMD = 2 };

// Fills the processor record from the identification instruction.
void qvDetectProcessor();
// Vendor and feature word of the processor record.
int qvGetProcessorVendor();
uint32_t qvGetProcessorFeatures();
// Overrides the processor record (tests stand in for other processors).
void qvSetProcessorRecord(int vendor, uint32_t features);
// 1 when the feature word has the streaming SIMD bit (25) and "-nokatmai" was not given.
int qvKatmaiEnabled();
// Sets the no-Katmai switch; returns the previous value.
int qvSetNoKatmai(int value);

// Saves the SSE control word and sets flush-to-zero (0x8000); the restore writes it back.
void qvEnableSSEFlushToZero();
void qvRestoreSSEControl();

// The performance counter in seconds; tests may install their own clock (null restores it).
double qvPerfSeconds();
void qvSetPerfClock(double (*clock)());
// The performance counter in ticks of 1/50 second, rounded.
uint32_t qvGetTicks();

// The tick clock shared with the game's frame timing.
extern uint16_t qvTickCount;
extern double qvSmoothTicks;
extern double qvTickSeconds;
// One step of the tick clock: the 16-bit tick difference clamped to 1..50, then smoothed.
void qvUpdateFrameTime();

// The table square root: exact root of the input with its mantissa cut to 11 bits.
float qvSqrtFast(float x);
// Absolute value by clearing the sign bit.
float qvFabsFast(float x);
// Installs the two function pointers (the table itself is built at compile time).
void qvSqrtInit();
// The square root and absolute value the vector maths calls through.
extern float (*qvfSqrt)(float);
extern float (*qvfAbs)(float);
// Entry i of the 4096-word mantissa table.
uint32_t qvSqrtTableEntry(int i);
