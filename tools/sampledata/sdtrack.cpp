// The sample tracks' own files beside their tiles: the ground materials the tiles name with their
// textures (the tiles load with the track folder as the current folder, so "mats\grass" and its
// texture are looked for there), and the zone boxes of trk2's camera and collision layers.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

struct Ground {
  const char* name;
  float diffuse[3];
  const char* texture;
};

// The same surfaces the effects scripts and the wheel-effect definitions name, textured as the
// shared ground textures.
const Ground kGrounds[] = {
    {"grass", {0.6f, 0.9f, 0.5f}, "grass"},
    {"mud", {0.7f, 0.6f, 0.5f}, "mud"},
};

int writeGround(const std::string& outDir, const char* track, const Ground& g) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.stageMask = 1;
  d.stageCount = 1;
  d.priority = 3;
  for (int i = 0; i < 3; ++i) {
    d.info.diffuse[i] = g.diffuse[i];
    d.info.ambient[i] = g.diffuse[i];
  }
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  MATFILESTAGE& s = d.stages[0];
  s.flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR;
  const float transform[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) s.transform[i] = transform[i];
  snprintf(s.texName, sizeof s.texName, "%s", g.texture);
  std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/tracks/" + track + "/mats/" + g.name, bytes.data(), bytes.size());
}

// Zone boxes in whole units around their layer positions: the camera zones are long slabs across
// the start straight; the shadow box is a tunnel-shaped block over the straight's far end, the
// light box a cube beside the grid.
const struct {
  const char* file;
  COLBOXFILEBOX box;
} kBoxes[] = {
    {"box/zone1.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/zone2.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/zone3.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/tunnel.box", {{-600, -100, -1500}, {600, 700, 1500}}},
    {"box/lamp.box", {{-400, -100, -400}, {400, 700, 400}}},
};

// The ground textures the texture generator wrote (it runs before this one), copied into the
// track's own texture folder.
int copyTextures(const std::string& outDir, const char* track, const char* texture) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path to = fs::path(outDir) / "tracks" / track / "textures";
  int copied = 0;
  for (const auto& e : fs::directory_iterator(fs::path(outDir) / "textures", ec)) {
    if (!e.is_regular_file() || e.path().stem() != texture) continue;
    fs::create_directories(to, ec);
    fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return 1;
    ++copied;
  }
  return copied ? 0 : 1;
}

int makeTracks(const std::string&, const std::string& outDir) {
  for (const char* track : {"trk2", "trk3"})
    for (const Ground& g : kGrounds)
      if (writeGround(outDir, track, g) != 0 || copyTextures(outDir, track, g.texture) != 0) return 1;
  for (const auto& b : kBoxes) {
    const std::vector<uint8_t> bytes = colboxWrite({b.box});
    if (sdWriteFile(outDir + "/" + b.file, bytes.data(), bytes.size()) != 0) return 1;
  }
  return 0;
}

SdRegister g_register("track", &makeTracks);

}  // namespace
