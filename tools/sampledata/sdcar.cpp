// Sample car data beside the body hierarchy: the texture "textures\shad_alpha.bmp" that the cars'
// fixed shadows are drawn with (a dark blob whose alpha falls from its middle to its rim), the
// cockpit hierarchy "hmf\carint.hmf" with its steering wheel, and the head and reverse light
// shapes "dmf\headlt.dmf" and "dmf\revlt.dmf".
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"

namespace {

constexpr int kSide = 64;

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A 32-bit bitmap (rows bottom up) of a black blob: alpha 255 inside half the radius, then fading.
std::vector<uint8_t> shadowBlob() {
  const uint32_t stride = kSide * 4;
  std::vector<uint8_t> b(54 + stride * kSide, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, kSide);
  put32(b, 22, kSide);
  put16(b, 26, 1);
  put16(b, 28, 32);
  put32(b, 34, stride * kSide);
  const float c = (kSide - 1) / 2.0f;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;  // 0 middle, 1 rim
      float a = d < 0.5f ? 1.0f : (d < 1.0f ? (1.0f - d) * 2.0f : 0.0f);
      uint8_t* px = b.data() + 54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
      px[0] = px[1] = px[2] = 0;
      px[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
  return b;
}

int putText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// The cockpit seen from the driver's seat: a dashboard and, on it, the wheel the STEERING part turns.
const char* const kInterior =
    "ComponentShape dash_shape crate.bmf\n"
    "ComponentShape steer_shape wheel.bmf\n"
    "[BeginObject]\nIdentifier dash\nComponentShape dash_shape\nTranslation 0 70 60\nInitialAngPos 0 0 0\n"
    "[EndObject]\n"
    "[BeginObject]\nIdentifier steer_wheel\nParent dash\nComponentShape steer_shape\nTranslation -30 30 -20\n"
    "InitialAngPos 0 0 0\n[EndObject]\n";

// A light shape: one level of an existing mesh, drawn at the car's frame.
std::string lightShape(const char* name, const char* mesh) {
  return std::string("[BEGINDMF]\nNAME ") + name + "\nNUMLODS 1\nLOD " + mesh + " 0\n[ENDDMF]\n";
}

int makeCarData(const std::string&, const std::string& outDir) {
  const std::vector<uint8_t> blob = shadowBlob();
  if (sdWriteFile(outDir + "/textures/shad_alpha.bmp", blob.data(), blob.size()) != 0) return 1;
  if (putText(outDir + "/hmf/carint.hmf", kInterior) != 0) return 1;
  if (putText(outDir + "/dmf/headlt.dmf", lightShape("headlt", "crate.bmf")) != 0) return 1;
  return putText(outDir + "/dmf/revlt.dmf", lightShape("revlt", "crate.bmf"));
}

SdRegister reg("cars", makeCarData);

}  // namespace
