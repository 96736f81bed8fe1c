// The sample flagpole: a white pole whose top node carries the cloth "FLAG" through its model's
// attribute block ("%FLAG" near, none far), placed in the tracks' effect layers, where the race
// hangs a simulated flag on every such node; and the flag's own starting shape, an upright sheet
// whose hoist runs down the pole from its top, so that the cloth hangs from the pole and its free
// edge waves in the wind.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/muffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

int writeMesh(const std::string& outDir, const char* file, BMF mesh) {
  bmfBuildFinish(&mesh);
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/bmf/" + file, bytes.data(), bytes.size());
}

int writeText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// An upright two-sided sheet of w x h nodes, `width` out from the pole along +x and `depth` down
// from its top, laid out row by row from the top, as the cloth reads its nodes.
MUF flagSheet(int w, int h, float width, float depth) {
  MUF m{};
  m.vert_capacity = w * h;
  m.group_capacity = 1;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      m.verts.push_back({width * static_cast<float>(c) / static_cast<float>(w - 1),
                         -depth * static_cast<float>(r) / static_cast<float>(h - 1), 0.0f, 1.0f});
  auto g = std::make_unique<MUFGROUP>();
  snprintf(g->material_name, sizeof g->material_name, "%s", "flag");
  const int stripLen = 2 * w - 2;
  const MUFVEC4 normals[2] = {{0, 0, 1, 0}, {0, 0, -1, 0}};
  for (const MUFVEC4& n : normals)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        g->vert_recs.push_back({static_cast<uint32_t>(r * w + c), n, static_cast<float>(c) / static_cast<float>(w - 1),
                                static_cast<float>(r) / static_cast<float>(h - 1)});
  for (const MUFVEC4& n : normals)
    for (int k = 0; k < stripLen * (h - 1); ++k) g->points.push_back(n);
  for (int side = 0; side < 2; ++side)
    for (int r = 0; r < h - 1; ++r) {
      g->strip_table.push_back(static_cast<uint32_t>(g->strip_list.size()));
      g->strip_list.push_back(static_cast<uint32_t>(stripLen));
      for (int k = 0; k < stripLen; ++k) g->strip_list.push_back(static_cast<uint32_t>(side * stripLen * (h - 1) + r * stripLen + k));
      for (int c = 0; c < w; ++c)
        for (int k = 0; k < 2; ++k) g->strip_list.push_back(static_cast<uint32_t>(side * w * h + (r + k) * w + c));
    }
  g->point_capacity = static_cast<int32_t>(g->points.size());
  g->vert_rec_capacity = static_cast<int32_t>(g->vert_recs.size());
  g->strip_list_capacity = static_cast<int32_t>(g->strip_list.size());
  g->strip_capacity = 2 * (h - 1);
  m.groups.push_back(std::move(g));
  return m;
}

int makeFlagpole(const std::string&, const std::string& outDir) {
  // The cloth "FLAG" (fxdata/scripts/cloths.txt): 8 x 8 nodes, 200 out and 120 down.
  const MUF sheet = flagSheet(8, 8, 200.0f, 120.0f);
  const std::vector<uint8_t> sheetBytes = mufWrite(&sheet);
  if (sdWriteFile(outDir + "/muf/flagsheet.muf", sheetBytes.data(), sheetBytes.size()) != 0) return 1;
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
