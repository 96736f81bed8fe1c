// The track writer: a heightfield and a tile description become the terrain tiles of a track,
// collision meshes and level-of-detail models, through the mesh writers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TGMATERIAL {
  float maxHeight;  // a quad whose mean height is at most this takes the material
  std::string name;
};

struct TGDESC {
  std::string landscape;  // file name stem of the tiles
  int tilesX = 0, tilesZ = 0;
  int tileSize = 0;       // world units, square tiles
  int quads = 0;          // quads per tile side at full resolution; the quarter model has quads / 4
  std::vector<TGMATERIAL> materials;  // by rising height; the last one takes everything above
  std::vector<float> heights;         // (tilesX * quads + 1) x (tilesZ * quads + 1), row 0 southmost
  // Optional: each quad's material (index into materials), (tilesX * quads) x (tilesZ * quads),
  // row 0 southmost; when empty a quad's mean height picks its material.
  std::vector<uint8_t> quadMaterials;
  // Optional: the texture coordinates of a quad's corners (x0 z0, x1 z0, x0 z1, x1 z1) as u, v
  // pairs, given the quad's material and its first heightfield point and size in points; when
  // unset every quad spans its texture once.
  std::function<void(size_t material, int gx, int gz, int step, float uv[8])> quadUV;
  // Optional: each heightfield point's colour (0xAARRGGBB), which every vertex standing on it
  // carries; the ground is drawn unlit, so this is its light.
  std::vector<uint32_t> pointColours;
  bool writeTileList = false;         // a ".fls" naming each tile's neighbours
  int tileListRadius = 1;             // ... within this many tiles along each axis
};

// One file of the output, its path relative to the track folder ("bmf/...", "dmf/...").
struct TGFILE {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Parses a description script (TILES, TILESIZE, QUADS, LANDSCAPE, MATERIAL, TILELIST with an
// optional radius) and the
// heightfield text (whitespace-separated numbers). Returns "" or the reason it was refused.
std::string tgParseDesc(const std::string& text, TGDESC* out);
std::string tgParseHeights(const std::string& text, TGDESC* desc);
// The height of the heightfield at world (x, z) between its points (on the triangles the tiles use).
float tgHeightAt(const TGDESC& d, float x, float z);
// Makes every file; "" or the reason the description cannot be built.
std::string tgBuild(const TGDESC& d, std::vector<TGFILE>* files);
