// Sample car data beside the body hierarchy and the body and wheel meshes: the texture "textures\shad_alpha.bmp" that the cars'
// fixed shadows are drawn with (a dark blob whose alpha falls from its middle to its rim), the
// shadow hierarchy "hmf\carshad.hmf" whose plate gives the shadow its size, the cockpit hierarchy "hmf\carint.hmf" with its steering wheel, the driver "hmf\cardrv.hmf" whose
// arms follow the steering ("hmf\cardrv.ani", with the sound list "hmf\cardrv.ans"), the head, brake and reverse light shapes
// ("dmf\headlt.dmf", "dmf\brklton.dmf", "dmf\revlt.dmf"), the unlit tail-light strip the body's
// "blt" node carries ("bmf\brklt.bmf") and their plain materials.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/qvbmf.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

constexpr int kSide = 64;

// A 32-bit bitmap (rows bottom up) of a black blob that fills the square the shadow's box maps
// onto: a rounded rectangle (so the car's corners stay dark), alpha 255 out to 0.6 of the way to
// the rim, then fading smoothly to 0 on the rim, which the clamped texture carries beyond the box.
std::vector<uint8_t> shadowBlob() {
  std::vector<uint8_t> b = sdBmpBlank(kSide, kSide, 32);
  const float c = (kSide - 1) / 2.0f;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float dx = (x - c) / c, dy = (y - c) / c;
      const float d = std::sqrt(std::sqrt(dx * dx * dx * dx + dy * dy * dy * dy));  // 0 middle, 1 rim
      const float t = d < 0.6f ? 0.0f : (d < 1.0f ? (d - 0.6f) / 0.4f : 1.0f);
      const float a = 1.0f - t * t * (3.0f - 2.0f * t);
      uint8_t* px = sdBmpRow(b, y) + static_cast<size_t>(x) * 4;
      px[0] = px[1] = px[2] = 0;
      px[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
  return b;
}

int putText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// The cockpit seen from the driver's seat: a dashboard and, on it, the wheel the STEERING part turns.
const char* const kInterior =
    "ComponentShape dash_shape rcdash.bmf\n"
    "ComponentShape steer_shape rcsteer.bmf\n"
    "[BeginObject]\nIdentifier dash\nComponentShape dash_shape\nTranslation 0 70 60\nInitialAngPos 0 0 0\n"
    "[EndObject]\n"
    "[BeginObject]\nIdentifier steer_wheel\nParent dash\nComponentShape steer_shape\nTranslation -30 20 -20\n"
    "InitialAngPos 0 0 0\n[EndObject]\n";

// The shadow hierarchy: one node whose plate, never drawn, is the box the shadow is fitted to. It
// reaches 35 units beyond the wheels on each side and 60 beyond the body's ends, at its floor, so
// that the shadow shows round the car from any height of the camera.
const char* const kShadow =
    "ComponentShape shad_shape rcshad.bmf\n"
    "[BeginObject]\nIdentifier shadow\nComponentShape shad_shape\nTranslation 0 0 0\nInitialAngPos 0 0 0\n"
    "[EndObject]\n";

// A light shape: one level of a mesh, drawn at the car's frame.
std::string lightShape(const char* name, const char* mesh) {
  return std::string("[BEGINDMF]\nNAME ") + name + "\nNUMLODS 1\nLOD " + mesh + " 0\n[ENDDMF]\n";
}

// The driver in the left seat (under the DRIVERCAM point): a torso, a head and two arms reaching
// for the wheel.
const char* const kDriver =
    "ComponentShape torso_shape drvbody.bmf\n"
    "ComponentShape head_shape drvhead.bmf\n"
    "ComponentShape arm_shape drvarm.bmf\n"
    "[BeginObject]\nIdentifier torso\nComponentShape torso_shape\nTranslation -30 55 -15\nInitialAngPos 0 0 0\n"
    "[EndObject]\n"
    "[BeginObject]\nIdentifier head\nParent torso\nComponentShape head_shape\nTranslation 0 50 0\n"
    "InitialAngPos 0 0 0\n[EndObject]\n"
    "[BeginObject]\nIdentifier arm_l\nParent torso\nComponentShape arm_shape\nTranslation -16 38 5\n"
    "InitialAngPos 0 0 0\n[EndObject]\n"
    "[BeginObject]\nIdentifier arm_r\nParent torso\nComponentShape arm_shape\nTranslation 16 38 5\n"
    "InitialAngPos 0 0 0\n[EndObject]\n";

// The steering display: both arms rolled about the car's forward axis from full left (-25 degrees)
// to full right over nine frames, each at its own node's place.
std::string driverAnimation() {
  const char* const arms[2] = {"arm_l", "arm_r"};
  const int at[2][3] = {{-16, 38, 5}, {16, 38, 5}};
  const int frames = 9;
  std::string s = "[BeginAnimation]\nFrameList arm_l\nFrameList arm_r\n[EndAnimation]\n";
  char line[256];
  for (int k = 0; k < 2; ++k) {
    s += std::string("[BeginFrameList]\nName ") + arms[k] + "\n";
    for (int f = 0; f < frames; ++f) {
      const double roll = (-25.0 + 50.0 * f / (frames - 1)) * 3.14159265358979 / 180.0;
      const double c = std::cos(roll), sn = std::sin(roll);
      snprintf(line, sizeof line, "Frame %.5f %.5f 0 %.5f %.5f 0 0 0 1 %d %d %d\n", c, sn, -sn, c, at[k][0], at[k][1],
               at[k][2]);
      s += line;
    }
    s += "[EndFrameList]\n";
  }
  return s;
}

// The sound list of the driver's animation: sounds named at frames of its two arms, from the
// cars' 3-D sample bank; the frame past the last of the arm's nine is one the reader drops.
const char kDriverSounds[] =
    "; Sounds at frames of the driver's arms: the steering at the ends of its travel.\n"
    "[BeginSoundList]\n"
    "Name arm_l\n"
    "Sound 0 whine1 40 90 0\n"
    "Sound 8 whine1\n"
    "Sound 9 whine1 ; past the last frame\n"
    "[EndSoundList]\n"
    "[BeginSoundList]\n"
    "Name arm_r\n"
    "Sound 4 skid 0 0 1\n"
    "[EndSoundList]\n";

int writeMesh(const std::string& outDir, const char* name, BMF m) {
  bmfBuildFinish(&m);
  const std::vector<uint8_t> bytes = bmfWrite(&m);
  return sdWriteFile(outDir + "/bmf/" + name, bytes.data(), bytes.size());
}

// One colour over a whole texture.
std::vector<uint32_t> flatPicture(const float colour[3]) {
  uint32_t c = 0xFF000000u;
  for (int i = 0; i < 3; ++i) c |= static_cast<uint32_t>(std::lround(colour[i] * 255.0f)) << (16 - 8 * i);
  return std::vector<uint32_t>(static_cast<size_t>(kSdTextureSide) * kSdTextureSide, c);
}

struct Box {
  float lo[3], hi[3];
};

// Boxes of one material (the lamps come in pairs).
int writeBoxes(const std::string& outDir, const char* name, const char* material, const std::vector<Box>& boxes) {
  BMF m = bmfBuildStart(material);
  for (const Box& b : boxes) bmfBuildBox(&m, b.lo, b.hi);
  return writeMesh(outDir, name, m);
}

// The race car's shadow plate (the body, wheels and cockpit meshes are sdcarbody.cpp's).
int makeCarMeshes(const std::string& outDir) {
  if (writeBoxes(outDir, "rcshad.bmf", "driver", {{{-130, 28, -270}, {130, 30, 270}}}) != 0) return 1;
  return putText(outDir + "/hmf/carshad.hmf", kShadow);
}

int makeDriverAndLamps(const std::string& outDir) {
  const float dim[3] = {0.35f, 0.02f, 0.02f}, lit[3] = {1.0f, 0.1f, 0.05f}, suit[3] = {0.15f, 0.25f, 0.7f};
  const float lamp[3] = {1.0f, 0.95f, 0.7f};
  if (sdWriteColourMaterial(outDir, "brakeoff", 0, dim, nullptr) != 0) return 1;
  // Unlit, a surface takes its colour from its texture alone (without one it is white): the lit
  // lamps' colours are their textures'.
  if (sdWriteTexture(outDir + "/textures/brakeon", flatPicture(lit), 0) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/lamp", flatPicture(lamp), 0) != 0) return 1;
  if (sdWriteColourMaterial(outDir, "brakeon", QVMAT_TYPE_NOLIGHT, lit, "brakeon") != 0) return 1;
  if (sdWriteColourMaterial(outDir, "lamp", QVMAT_TYPE_NOLIGHT, lamp, "lamp") != 0) return 1;
  if (sdWriteColourMaterial(outDir, "driver", 0, suit, nullptr) != 0) return 1;
  // The tail strip across the body's back face (the "blt" node's own shape) and the lit strip that
  // takes its place on the same node when braking, both in the node's frame; the head lamps in
  // the nose and the reverse lamps below the tail strip, in the body's.
  if (writeBoxes(outDir, "brklt.bmf", "brakeoff", {{{-58, -5, -2}, {58, 5, 0}}}) != 0) return 1;
  if (writeBoxes(outDir, "brklton.bmf", "brakeon", {{{-59, -6, -3}, {59, 6, 0}}}) != 0) return 1;
  if (writeBoxes(outDir, "headlt.bmf", "lamp", {{{-62, 50, 215}, {-40, 64, 218}}, {{40, 50, 215}, {62, 64, 218}}}) != 0)
    return 1;
  if (writeBoxes(outDir, "revlt.bmf", "lamp", {{{-58, 46, -219}, {-40, 52, -216}}, {{40, 46, -219}, {58, 52, -216}}}) != 0)
    return 1;
  if (writeBoxes(outDir, "drvbody.bmf", "driver", {{{-20, 0, -12}, {20, 50, 12}}}) != 0) return 1;
  if (writeBoxes(outDir, "drvhead.bmf", "driver", {{{-11, 0, -11}, {11, 24, 11}}}) != 0) return 1;
  if (writeBoxes(outDir, "drvarm.bmf", "driver", {{{-4, -4, 0}, {4, 4, 38}}}) != 0) return 1;
  if (putText(outDir + "/hmf/cardrv.hmf", kDriver) != 0) return 1;
  if (putText(outDir + "/hmf/cardrv.ani", driverAnimation()) != 0) return 1;
  if (putText(outDir + "/hmf/cardrv.ans", kDriverSounds) != 0) return 1;
  return putText(outDir + "/dmf/brklton.dmf", lightShape("brklton", "brklton.bmf"));
}

int makeCarData(const std::string&, const std::string& outDir) {
  const std::vector<uint8_t> blob = shadowBlob();
  if (sdWriteFile(outDir + "/textures/shad_alpha.bmp", blob.data(), blob.size()) != 0) return 1;
  if (putText(outDir + "/hmf/carint.hmf", kInterior) != 0) return 1;
  if (putText(outDir + "/dmf/headlt.dmf", lightShape("headlt", "headlt.bmf")) != 0) return 1;
  if (putText(outDir + "/dmf/revlt.dmf", lightShape("revlt", "revlt.bmf")) != 0) return 1;
  if (makeCarMeshes(outDir) != 0) return 1;
  return makeDriverAndLamps(outDir);
}

SdRegister reg("cars", makeCarData);

}  // namespace
