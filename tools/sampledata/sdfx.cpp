// Sample effect shapes: the small quads that the sample particles are drawn with, written as mesh
// files below "fxdata\bmf\" for the models of data/fxdata/dmf.
#include <string>
#include <vector>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

// A square of the given half size in the x-y plane, facing -z (towards a camera that looks along
// +z), so that a camera-facing particle shows its front.
BMF quad(const char* material, float half) {
  BMF m = bmfBuildStart(material);
  const float a[3] = {-half, -half, 0}, b[3] = {-half, half, 0}, c[3] = {half, half, 0}, d[3] = {half, -half, 0};
  const float uvA[6] = {0, 1, 0, 0, 1, 0}, uvB[6] = {0, 1, 1, 0, 1, 1};
  bmfBuildTri(&m, a, b, c, uvA);
  bmfBuildTri(&m, a, c, d, uvB);
  bmfBuildFinish(&m);
  return m;
}

int writeQuad(const std::string& outDir, const char* file, const char* material, float half) {
  const BMF mesh = quad(material, half);
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/fxdata/bmf/" + file, bytes.data(), bytes.size());
}

int makeEffectShapes(const std::string&, const std::string& outDir) {
  if (writeQuad(outDir, "puff.bmf", "puff", 4.0f) != 0) return 1;
  return writeQuad(outDir, "leaf.bmf", "leaf", 1.5f);
}

SdRegister reg("fxshapes", makeEffectShapes);

}  // namespace
