// The sample flagpole: a white pole whose top node carries the cloth "FLAG" through its model's
// attribute block ("%FLAG" near, none far), placed in the tracks' effect layers, where the race
// hangs a simulated flag on every such node.
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

int writeMesh(const std::string& outDir, const char* file, BMF mesh) {
  bmfBuildFinish(&mesh);
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/bmf/" + file, bytes.data(), bytes.size());
}

int writeText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

int makeFlagpole(const std::string&, const std::string& outDir) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.priority = 5;
  for (int i = 0; i < 3; ++i) d.info.diffuse[i] = d.info.ambient[i] = 0.9f;
  d.info.diffuse[3] = d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  const std::vector<uint8_t> mat = matfileWrite(&d);
  if (sdWriteFile(outDir + "/mats/flagpole", mat.data(), mat.size()) != 0) return 1;
  // A pole 600 high and the knob at its top that carries the cloth.
  BMF pole = bmfBuildStart("flagpole");
  const float lo[3] = {-5, 0, -5}, hi[3] = {5, 600, 5};
  bmfBuildBox(&pole, lo, hi);
  if (writeMesh(outDir, "flagpole.bmf", pole) != 0) return 1;
  BMF knob = bmfBuildStart("flagpole");
  const float klo[3] = {-8, 0, -8}, khi[3] = {8, 12, 8};
  bmfBuildBox(&knob, klo, khi);
  if (writeMesh(outDir, "flagknob.bmf", knob) != 0) return 1;
  if (writeText(outDir + "/dmf/flagknob.dmf",
                "[BEGINDMF]\nNAME flagknob\nNUMLODS 1\nLOD flagknob.bmf 0\n[USERDATA]\nCLOTH 1.0 2 %FLAG none\n"
                "[ENDUSERDATA]\n[ENDDMF]\n") != 0)
    return 1;
  return writeText(outDir + "/hmf/flagpole.hmf",
                   "ComponentShape pole_shape flagpole.bmf\nComponentShape knob_shape flagknob.dmf\n"
                   "[BeginObject]\nIdentifier pole\nComponentShape pole\nTranslation 0 0 0\nInitialAngPos 0 0 0\n"
                   "[EndObject]\n[BeginObject]\nIdentifier knob\nParent pole\nComponentShape knob\n"
                   "Translation 0 600 0\nInitialAngPos 0 0 0\n[EndObject]\n");
}

SdRegister reg("gamefxflag", makeFlagpole);

}  // namespace
