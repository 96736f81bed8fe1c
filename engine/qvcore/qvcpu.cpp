// Processor check, tick clock and the table square root.
#include "engine/qvcore/qvcpu.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/sys/plsys.h"

namespace {
int g_vendor = 0;
uint32_t g_features = 0;
int g_noKatmai = 0;
uint32_t g_savedMxcsr = 0;
int g_mxcsrSaved = 0;
double (*g_clock)() = nullptr;
uint32_t g_lastTicks = 0;
}  // namespace

void qvDetectProcessor() {
  uint32_t r[4];
  g_vendor = 0;
  g_features = 0;
  if (!plsysCpuid(0, r)) return;
  char vendor[13];
  memcpy(vendor, &r[1], 4);
  memcpy(vendor + 4, &r[3], 4);
  memcpy(vendor + 8, &r[2], 4);
  vendor[12] = 0;
  if (strcmp(vendor, "GenuineIntel") == 0) {
    g_vendor = QVCPU_INTEL;
    plsysCpuid(1, r);
    g_features = r[3];
  } else if (strcmp(vendor, "AuthenticAMD") == 0) {
    g_vendor = QVCPU_AMD;
    // Bit 25 of the extended leaf is not the streaming SIMD bit on AMD processors: that one is in
    // leaf 1 as on Intel's, so an AMD processor with SSE is not taken for one without.
    plsysCpuid(1, r);
    const uint32_t sse = r[3] & (1u << 25);
    plsysCpuid(0x80000001u, r);
    g_features = (r[3] & ~(1u << 25)) | sse;
  }
}

int qvGetProcessorVendor() { return g_vendor; }
uint32_t qvGetProcessorFeatures() { return g_features; }
void qvSetProcessorRecord(int vendor, uint32_t features) {
  g_vendor = vendor;
  g_features = features;
}

int qvKatmaiEnabled() { return ((g_features >> 25) & 1u) && g_noKatmai == 0; }

int qvSetNoKatmai(int value) {
  int old = g_noKatmai;
  g_noKatmai = value;
  return old;
}

void qvEnableSSEFlushToZero() {
  g_savedMxcsr = plsysGetMxcsr();
  g_mxcsrSaved = 1;
  plsysSetMxcsr(g_savedMxcsr | 0x8000u);
}

void qvRestoreSSEControl() {
  if (g_mxcsrSaved) plsysSetMxcsr(g_savedMxcsr);
  g_mxcsrSaved = 0;
}

double qvPerfSeconds() { return g_clock ? g_clock() : plsysSeconds(); }
void qvSetPerfClock(double (*clock)()) { g_clock = clock; }

uint32_t qvGetTicks() { return static_cast<uint32_t>(std::llround(qvPerfSeconds() * 50.0)); }

uint16_t qvTickCount = 1;
double qvSmoothTicks = 1.0;
double qvTickSeconds = 0.02;

void qvUpdateFrameTime() {
  uint32_t now = qvGetTicks() & 0xFFFFu;
  int diff = static_cast<int16_t>(static_cast<uint16_t>(now - g_lastTicks));
  if (diff < 1) diff = 1;
  if (diff > 50) diff = 50;
  qvTickCount = static_cast<uint16_t>(diff);
  g_lastTicks = now;
  qvSmoothTicks = (3.0 * qvSmoothTicks + diff) / 4.0;
  qvTickSeconds = diff * 0.02;
}

namespace {
// The correctly rounded square root of a float in [1, 4), as the mantissa of a result in [1, 2).
constexpr uint32_t rootMantissa(uint32_t pattern) {
  uint64_t m = (pattern & 0x7FFFFFu) | 0x800000u;  // value = m * 2^(e-23)
  int e = static_cast<int>((pattern >> 23) & 0xFFu) - 127;  // 0 or 1 here
  uint64_t n = m << (23 + e);  // root = sqrt(n) * 2^-23
  uint64_t s = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit; bit >>= 2) {
    if (n >= s + bit) {
      n -= s + bit;
      s = (s >> 1) + bit;
    } else {
      s >>= 1;
    }
  }
  // n now holds the remainder n - s*s; round to nearest (a tie cannot occur).
  if (n > s) ++s;
  return static_cast<uint32_t>(s) & 0x7FFFFFu;
}

constexpr std::array<uint32_t, 4096> buildTable() {
  std::array<uint32_t, 4096> t{};
  for (uint32_t i = 0; i < 2048; ++i) {
    t[i] = rootMantissa((i | 0x3F800u) << 12);
    t[2048 + i] = rootMantissa((i | 0x40000u) << 12);
  }
  return t;
}

constexpr std::array<uint32_t, 4096> kSqrtTable = buildTable();
}  // namespace

uint32_t qvSqrtTableEntry(int i) { return (i >= 0 && i < 4096) ? kSqrtTable[static_cast<size_t>(i)] : 0; }

float qvSqrtFast(float x) {
  uint32_t bits = std::bit_cast<uint32_t>(x);
  if (bits == 0) return x;
  uint32_t r = bits - 0x3F800000u;
  uint32_t index = (r >> 12) & 0xFFFu;
  uint32_t exponent = static_cast<uint32_t>((static_cast<int32_t>(r) >> 1) & static_cast<int32_t>(0xFF800000u)) + 0x3F800000u;
  return std::bit_cast<float>(kSqrtTable[index] | exponent);
}

float qvFabsFast(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }

float (*qvfSqrt)(float) = &qvSqrtFast;
float (*qvfAbs)(float) = &qvFabsFast;

void qvSqrtInit() {
  qvfSqrt = &qvSqrtFast;
  qvfAbs = &qvFabsFast;
}
