// Heightfield to terrain tiles. Tiles are square and centred on their own origin; neighbours read
// the same heightfield points along their shared edges, so their edges meet exactly. Every quad
// is split along its (x0, z0)-(x1, z1) diagonal into two upward-facing triangles wound so that the
// ground's x-z point test accepts them.
#include "tools/trackgen/trackgen.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/qvmodels/bmfbuild.h"

namespace {

// Cuts each line at its first ';' and puts the newline back, so the last word of one line cannot
// run into the first of the next.
std::string stripComments(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t c = line.find(';');
    if (c != std::string::npos) line.resize(c);
    out += line;
    out += '\n';
  }
  return out;
}

// Centre of the first tile on an axis, such that the row of tiles lies symmetrically about 0. With
// size 100, three tiles give -100 (centres -100, 0, 100) and four give -200 + 50 = -150 (centres
// -150, -50, 50, 150).
int origin(int tiles, int size) { return -(tiles / 2) * size + (tiles % 2 == 0 ? size / 2 : 0); }

// Heightfield points along one axis: neighbouring tiles share their edge points, so only one extra
// closes the far edge. Two tiles of 8 quads have 17 points, not 18.
int side(const TGDESC& d, bool x) { return (x ? d.tilesX : d.tilesZ) * d.quads + 1; }

// Row-major lookup without a range check: callers keep gx and gz below side() of their axis.
float heightAtPoint(const TGDESC& d, int gx, int gz) {
  return d.heights[static_cast<size_t>(gz) * static_cast<size_t>(side(d, true)) + static_cast<size_t>(gx)];
}

// The first limit not below h wins, so the list must rise. With limits 10 and 20, a height of 10
// takes the first, 10.5 the second, and 25 falls through to the last. The result refers into
// d.materials, and tileMesh relies on that to compare addresses.
const std::string& materialFor(const TGDESC& d, float h) {
  for (const TGMATERIAL& m : d.materials)
    if (h <= m.maxHeight) return m.name;
  return d.materials.back().name;
}

// Gives the corners of the mesh's last triangle the colours of their heightfield points (x, z
// pairs), when the description has point colours; each point's colour is stored once a mesh
// (`stored` maps a point to its colour's index).
void colourCorners(const TGDESC& d, BMF* m, const std::array<int, 6>& points, std::map<size_t, uint16_t>* stored) {
  if (d.pointColours.empty()) return;
  m->hasColours = 1;
  for (int k = 0; k < 3; ++k) {
    // Same row-major index as the heights; tgBuild checks that both arrays have the same length.
    const size_t at = static_cast<size_t>(points[2 * k + 1]) * static_cast<size_t>(side(d, true)) + static_cast<size_t>(points[2 * k]);
    // The colour count before the push is the index a new point will get. A point met before keeps
    // its old index and adds nothing.
    auto [it, added] = stored->try_emplace(at, static_cast<uint16_t>(m->colours.size()));
    if (added) m->colours.push_back(d.pointColours[at]);
    m->tris.back().c[k] = it->second;
  }
}

// One tile mesh at a step of `step` heightfield points per quad.
BMF tileMesh(const TGDESC& d, int tx, int tz, int step) {
  // The start call takes material 0 and the loop adds the rest in order, so a material's number in
  // the mesh equals its index in d.materials.
  BMF m = bmfBuildStart(d.materials[0].name.c_str());
  for (size_t mi = 1; mi < d.materials.size(); ++mi) bmfBuildAddMaterial(&m, d.materials[mi].name.c_str());
  // A step of 4 on a 16-quad tile of size 64 gives 4 quads a side, each 16 units wide.
  const int n = d.quads / step;
  const float q = static_cast<float>(d.tileSize) / static_cast<float>(n);
  const float half = static_cast<float>(d.tileSize) / 2.0f;
  std::map<size_t, uint16_t> stored;
  // One pass over the tile's quads for each material, so that all triangles of a material land in
  // one group.
  for (size_t mi = 0; mi < d.materials.size(); ++mi) {
    bool started = false;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        // From tile-local quad to heightfield point: tile 2 of 8-quad tiles, quad 3 at step 1,
        // starts at point 19.
        const int gx = tx * d.quads + i * step, gz = tz * d.quads + j * step;
        const float h00 = heightAtPoint(d, gx, gz), h10 = heightAtPoint(d, gx + step, gz);
        const float h01 = heightAtPoint(d, gx, gz + step), h11 = heightAtPoint(d, gx + step, gz + step);
        if (!d.quadMaterials.empty()) {
          // A quad of the coarser model takes the material of its first full-size quad.
          const size_t at = static_cast<size_t>(gz) * static_cast<size_t>(d.tilesX * d.quads) + static_cast<size_t>(gx);
          if (at >= d.quadMaterials.size() || d.quadMaterials[at] != mi) continue;
        } else if (&materialFor(d, (h00 + h10 + h01 + h11) / 4.0f) != &d.materials[mi].name) {
          continue;
        }
        // The group is opened at the first matching quad, so a material absent from this tile gets
        // none.
        if (!started) {
          bmfBuildGroup(&m, static_cast<uint16_t>(mi));  // reuses a group that stayed empty
          started = true;
        }
        // The last column and row end at exactly half the tile size; adding up a rounded q could
        // miss the edge the neighbouring tile starts from.
        const float x0 = -half + static_cast<float>(i) * q, x1 = i + 1 == n ? half : -half + static_cast<float>(i + 1) * q;
        const float z0 = -half + static_cast<float>(j) * q, z1 = j + 1 == n ? half : -half + static_cast<float>(j + 1) * q;
        const float p00[3] = {x0, h00, z0}, p10[3] = {x1, h10, z0}, p01[3] = {x0, h01, z1}, p11[3] = {x1, h11, z1};
        float c[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        if (d.quadUV) d.quadUV(mi, gx, gz, step, c);
        // c lists corners as 00, 10, 01, 11; the triangles want 00, 01, 11 and 00, 11, 10, the
        // order of the positions below.
        const float uvA[6] = {c[0], c[1], c[4], c[5], c[6], c[7]}, uvB[6] = {c[0], c[1], c[6], c[7], c[2], c[3]};
        bmfBuildTri(&m, p00, p01, p11, uvA);
        // The points must follow the triangle's corner order, or colours end up on the wrong
        // vertices.
        colourCorners(d, &m, {gx, gz, gx, gz + step, gx + step, gz + step}, &stored);
        bmfBuildTri(&m, p00, p11, p10, uvB);
        colourCorners(d, &m, {gx, gz, gx + step, gz + step, gx + step, gz}, &stored);
      }
    }
  }
  if (!m.groups.empty() && m.groups.back().triCount == 0) m.groups.pop_back();
  bmfBuildFinish(&m);
  return m;
}

}  // namespace

// Reads keyword by keyword; line breaks mean nothing and the order is free. A repeated scalar
// keyword overrides the earlier one, while MATERIAL adds to the list. `out` is assigned only after
// every check has passed.
std::string tgParseDesc(const std::string& text, TGDESC* out) {
  TGDESC d;
  std::istringstream in(stripComments(text));
  std::string word;
  while (in >> word) {
    if (word == "LANDSCAPE") {
      in >> d.landscape;
    } else if (word == "TILES") {
      in >> d.tilesX >> d.tilesZ;
    } else if (word == "TILESIZE") {
      in >> d.tileSize;
    } else if (word == "QUADS") {
      in >> d.quads;
    } else if (word == "MATERIAL") {
      TGMATERIAL m;
      in >> m.maxHeight >> m.name;
      d.materials.push_back(m);
    } else if (word == "TILELIST") {
      d.writeTileList = true;
      in >> std::ws;
      // Peeks for the optional radius: without a digit the next keyword stays unread and the
      // radius keeps its default of 1.
      if (std::isdigit(in.peek())) in >> d.tileListRadius;
    } else {
      return "unknown word " + word;
    }
    // Running out of text is tolerated here, since a final TILELIST without a radius does so
    // legitimately. A script that ends inside TILES leaves a zero, which the range checks refuse.
    if (!in && !in.eof()) return "bad value after " + word;
  }
  if (d.landscape.empty() || d.landscape.size() > 19) return "LANDSCAPE needs a name of 1..19 characters";
  // Tile numbers then run 0..998 at most and fit the three digits of the collision mesh names.
  if (d.tilesX < 1 || d.tilesZ < 1 || d.tilesX * d.tilesZ > 999) return "TILES must give 1..999 tiles";
  // origin() and tgHeightAt halve the size in integers, which is exact only for even sizes.
  if (d.tileSize < 2 || d.tileSize % 2 != 0) return "TILESIZE must be even and positive";
  if (d.quads < 1 || d.quads > 64) return "QUADS must be 1..64";
  if (d.materials.empty()) return "at least one MATERIAL is needed";
  if (d.tileListRadius < 1 || d.tileListRadius > 8) return "TILELIST radius must be 1..8";
  *out = d;
  return "";
}

// Needs the tile and quad counts already in d: 2 x 1 tiles of 4 quads want 9 * 5 = 45 heights.
std::string tgParseHeights(const std::string& text, TGDESC* d) {
  std::istringstream in(stripComments(text));
  d->heights.clear();
  float h;
  while (in >> h) d->heights.push_back(h);
  if (!in.eof()) return "heightfield holds something that is not a number";
  const size_t want = static_cast<size_t>(side(*d, true)) * static_cast<size_t>(side(*d, false));
  if (d->heights.size() != want) {
    char msg[96];
    snprintf(msg, sizeof msg, "heightfield holds %zu heights, the tiles need %zu", d->heights.size(), want);
    return msg;
  }
  return "";
}

float tgHeightAt(const TGDESC& d, float x, float z) {
  const float q = static_cast<float>(d.tileSize) / static_cast<float>(d.quads);
  // Distance from the land's edge in quads. Four tiles of 100 with 10 quads each start at -200, so
  // x = -175 gives 2.5: quad 2, halfway across.
  const float fx = (x - static_cast<float>(origin(d.tilesX, d.tileSize) - d.tileSize / 2)) / q;
  const float fz = (z - static_cast<float>(origin(d.tilesZ, d.tileSize) - d.tileSize / 2)) / q;
  int gx = static_cast<int>(std::floor(fx)), gz = static_cast<int>(std::floor(fz));
  // Clamped to the last quad, so gx + 1 stays a valid point; the far edge itself is u = 1 there.
  // Outside the land u and v are not clamped, and the border triangle's plane is carried on.
  gx = gx < 0 ? 0 : (gx >= side(d, true) - 1 ? side(d, true) - 2 : gx);
  gz = gz < 0 ? 0 : (gz >= side(d, false) - 1 ? side(d, false) - 2 : gz);
  const float u = fx - static_cast<float>(gx), v = fz - static_cast<float>(gz);
  const float h00 = heightAtPoint(d, gx, gz), h10 = heightAtPoint(d, gx + 1, gz);
  const float h01 = heightAtPoint(d, gx, gz + 1), h11 = heightAtPoint(d, gx + 1, gz + 1);
  // v >= u is the triangle 00, 01, 11. With h00 = 0, h01 = 4, h11 = 6, u = 0.25 and v = 0.5 the
  // height is 2 + 0.5 = 2.5. On the diagonal both formulas agree.
  if (v >= u) return h00 + v * (h01 - h00) + u * (h11 - h01);
  return h00 + u * (h10 - h00) + v * (h11 - h10);
}

// Expects a description that passed both parsers; their checks are not repeated. After a refusal
// `files` may hold the tiles made so far, so use it only when "" comes back.
std::string tgBuild(const TGDESC& d, std::vector<TGFILE>* files) {
  files->clear();
  if (!d.quadMaterials.empty()) {
    if (d.quadMaterials.size() != static_cast<size_t>(d.tilesX * d.quads) * static_cast<size_t>(d.tilesZ * d.quads))
      return "the quad materials do not cover the heightfield";
    // An unlisted material would match no pass of tileMesh and leave a hole in the ground.
    for (uint8_t m : d.quadMaterials)
      if (m >= d.materials.size()) return "a quad names a material that is not listed";
  }
  if (!d.pointColours.empty() && d.pointColours.size() != d.heights.size()) return "the point colours do not cover the heightfield";
  const int quarter = d.quads >= 4 ? 4 : 1;
  char name[96];
  for (int tz = 0; tz < d.tilesZ; ++tz) {
    for (int tx = 0; tx < d.tilesX; ++tx) {
      // Row-major tile number, the same one the tile list uses. Tile 7 of "isle" becomes
      // islec007.bmf, isle0007q.bmf and isle0007.dmf.
      const int i = tz * d.tilesX + tx;
      BMF full = tileMesh(d, tx, tz, 1);
      if (full.vertices.size() > 65535) return "a tile has too many vertices";
      // The full-detail drawing model is the collision mesh itself: one file serves both.
      snprintf(name, sizeof name, "bmf/%sc%03d.bmf", d.landscape.c_str(), i);
      files->push_back({name, bmfWrite(&full)});
      BMF low = tileMesh(d, tx, tz, quarter);
      snprintf(name, sizeof name, "bmf/%s%04dq.bmf", d.landscape.c_str(), i);
      files->push_back({name, bmfWrite(&low)});
      char text[512];
      snprintf(text, sizeof text,
               "[BEGINDMF]\nNAME %s%04d\nNUMLODS 2\nLOD %sc%03d.bmf 0\nLOD %s%04dq.bmf %d\n[ENDDMF]\n", d.landscape.c_str(), i,
               d.landscape.c_str(), i, d.landscape.c_str(), i, 2 * d.tileSize);
      snprintf(name, sizeof name, "dmf/%s%04d.dmf", d.landscape.c_str(), i);
      files->push_back({name, std::vector<uint8_t>(text, text + strlen(text))});
    }
  }
  if (d.writeTileList) {
    std::string fls;
    char line[64];
    for (int tz = 0; tz < d.tilesZ; ++tz) {
      for (int tx = 0; tx < d.tilesX; ++tx) {
        // Tiles beyond the grid and the tile itself are left out: in a 3 x 3 grid with radius 1,
        // tile 0 gives "TILE 0 3 1 3 4".
        std::vector<int> near;
        const int r = d.tileListRadius;
        for (int dz = -r; dz <= r; ++dz)
          for (int dx = -r; dx <= r; ++dx) {
            const int x = tx + dx, z = tz + dz;
            if ((dx || dz) && x >= 0 && x < d.tilesX && z >= 0 && z < d.tilesZ) near.push_back(z * d.tilesX + x);
          }
        snprintf(line, sizeof line, "TILE %d %zu", tz * d.tilesX + tx, near.size());
        fls += line;
        for (int t : near) fls += " " + std::to_string(t);
        fls += "\r\n";
      }
    }
    files->push_back({d.landscape + ".fls", std::vector<uint8_t>(fls.begin(), fls.end())});
  }
  return "";
}
