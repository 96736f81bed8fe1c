// Sample materials of the race's views: "scrfade", the black full-screen fade drawn with the
// vertices' alpha over the picture, and "console", the network console's background.
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmats/qvmat.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"

namespace {

int makeViewMaterials(const std::string&, const std::string& outDir) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  // Unlit, unfogged and drawn over everything: only the vertex colour and its alpha count.
  d.type = QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE;
  d.priority = 10;
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/mats/scrfade", bytes.data(), bytes.size());
}

// The network console's background: a dark, half-transparent band behind its rows of text.
int makeConsoleMaterial(const std::string&, const std::string& outDir) {
  const SDMATERIAL console{"mats/console", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE,
                           10, {0.05f, 0.1f, 0.05f}, 0.5f, 0, nullptr};
  return sdWriteMaterial(outDir, console);
}

SdRegister reg("views", makeViewMaterials);
SdRegister regConsole("views-console", makeConsoleMaterial);

}  // namespace
