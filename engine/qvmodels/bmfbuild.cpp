// Mesh geometry made in code.
#include "engine/qvmodels/bmfbuild.h"

#include <cmath>
#include <cstring>

namespace {
// Builds a mesh in memory from plain coordinates. The shape builders turn boxes, cylinders and
// cones into calls of bmfBuildTri, which looks up or appends positions, normals and texture
// coordinates in shared lists and stores their indices. Triangles go to the group opened last, so
// bmfBuildStart, which opens the first one, has to come before any shape. bmfBuildFinish comes
// last, since it drops a trailing empty group and takes the bounds from the finished vertex list.
uint16_t addVec(std::vector<BMFVEC4>& list, const float p[3]) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].x == p[0] && list[i].y == p[1] && list[i].z == p[2]) return static_cast<uint16_t>(i);
  }
  list.push_back({p[0], p[1], p[2], 0.0f});
  return static_cast<uint16_t>(list.size() - 1);
}
uint16_t addUv(std::vector<BMFUV>& list, float u, float v) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].u == u && list[i].v == v) return static_cast<uint16_t>(i);
  }
  list.push_back({u, v});
  return static_cast<uint16_t>(list.size() - 1);
}
}  // namespace

BMF bmfBuildStart(const char* material) {
  BMF m{};
  m.version = BMF_VERSION;
  bmfBuildAddMaterial(&m, material);
  bmfBuildGroup(&m, 0);
  return m;
}

uint16_t bmfBuildAddMaterial(BMF* m, const char* material) {
  // Of the 17 zeroed bytes at most 16 are overwritten, so the name stays terminated; a
  // 20-character name keeps its first 16.
  std::vector<char> name(17, '\0');
  memcpy(name.data(), material, strnlen(material, 16));
  m->materialNames.push_back(name);
  return static_cast<uint16_t>(m->materialNames.size() - 1);
}

void bmfBuildGroup(BMF* m, uint16_t materialIndex) {
  // A last group without triangles takes the new material instead of staying behind empty, so the
  // group from bmfBuildStart can still be given another material.
  if (!m->groups.empty() && m->groups.back().triCount == 0) {
    m->groups.back().materialIndex = materialIndex;
    return;
  }
  // The group starts at the current end of the triangle list: after 12 triangles firstTri is 12.
  // This holds because triangles are only appended.
  m->groups.push_back(BMFGROUP{0, 0, materialIndex, nullptr, static_cast<uint32_t>(m->tris.size())});
}

void bmfBuildTri(BMF* m, const float a[3], const float b[3], const float c[3], const float uv[6]) {
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The cross product points to the side from which a, b, c run counter-clockwise: (0,0,0),
  // (1,0,0), (0,1,0) gives (0,0,1).
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area has length 0 and keeps the zero normal, which avoids a division by
  // zero.
  if (len > 0) n[0] /= len, n[1] /= len, n[2] /= len;
  BMFTRI t{};
  t.faceNormal = addVec(m->normals, n);
  const float* corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    t.v[k] = addVec(m->vertices, corners[k]);
    t.n[k] = t.faceNormal;
    t.t[k] = addUv(m->uvs, uv[2 * k], uv[2 * k + 1]);
  }
  m->tris.push_back(t);
  ++m->groups.back().triCount;
  m->triCount = static_cast<uint16_t>(m->tris.size());
}

void bmfBuildBox(BMF* m, const float lo[3], const float hi[3]) {
  // Each face as four corners counter-clockwise seen from outside.
  const float c[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
                         {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  // The row 0, 3, 2 has edges along +y and along +x +y, whose cross product points to -z, out of
  // the box. This needs lo below hi on each axis.
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
  const float uvA[6] = {0, 1, 0, 0, 1, 0}, uvB[6] = {0, 1, 1, 0, 1, 1};
  for (const auto& f : faces) {
    bmfBuildTri(m, c[f[0]], c[f[1]], c[f[2]], uvA);
    // Both triangles share the diagonal f[0] to f[2], and uvA and uvB agree there: (0,1) and
    // (1,0).
    bmfBuildTri(m, c[f[0]], c[f[2]], c[f[3]], uvB);
  }
}

void bmfBuildCylinder(BMF* m, float radius, float width, int sides) {
  const float pi2 = 6.28318531f;
  const float h = width * 0.5f;
  const float l[3] = {-h, 0, 0}, r[3] = {h, 0, 0};
  for (int i = 0; i < sides; ++i) {
    const float a0 = pi2 * static_cast<float>(i) / static_cast<float>(sides);
    const float a1 = pi2 * static_cast<float>(i + 1) / static_cast<float>(sides);
    const float p0l[3] = {-h, radius * std::cos(a0), radius * std::sin(a0)};
    const float p1l[3] = {-h, radius * std::cos(a1), radius * std::sin(a1)};
    const float p0r[3] = {h, p0l[1], p0l[2]}, p1r[3] = {h, p1l[1], p1l[2]};
    const float u0 = static_cast<float>(i) / static_cast<float>(sides);
    // The last segment ends at u = 1 instead of returning to 0, so the texture runs once round:
    // with 8 sides it covers 0.875 to 1.
    const float u1 = static_cast<float>(i + 1) / static_cast<float>(sides);
    const float sideA[6] = {u0, 0, u0, 1, u1, 1}, sideB[6] = {u0, 0, u1, 1, u1, 0};
    bmfBuildTri(m, p0l, p0r, p1r, sideA);
    bmfBuildTri(m, p0l, p1r, p1l, sideB);
    const float cap[6] = {0.5f, 0.5f, 0, 0, 1, 0};
    bmfBuildTri(m, l, p1l, p0l, cap);
    // The two caps take the rim points in opposite order, so that one faces -x and the other +x.
    bmfBuildTri(m, r, p0r, p1r, cap);
  }
}

void bmfBuildCone(BMF* m, float radius, float height, int sides) {
  const float pi2 = 6.28318531f;
  const float top[3] = {0, height, 0}, base[3] = {0, 0, 0};
  for (int i = 0; i < sides; ++i) {
    const float a0 = pi2 * static_cast<float>(i) / static_cast<float>(sides);
    const float a1 = pi2 * static_cast<float>(i + 1) / static_cast<float>(sides);
    const float p0[3] = {radius * std::cos(a0), 0, radius * std::sin(a0)};
    const float p1[3] = {radius * std::cos(a1), 0, radius * std::sin(a1)};
    const float uv[6] = {0.5f, 0, 0, 1, 1, 1};
    bmfBuildTri(m, top, p1, p0, uv);
    // The base takes p0 before p1, the reverse of the slope, to face down.
    bmfBuildTri(m, base, p0, p1, uv);
  }
}

void bmfBuildFinish(BMF* m) {
  if (!m->groups.empty() && m->groups.back().triCount == 0) m->groups.pop_back();
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (size_t i = 0; i < m->vertices.size(); ++i) {
    const float p[3] = {m->vertices[i].x, m->vertices[i].y, m->vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      // The first vertex sets both bounds, so the initial zeros don't count: x values 2 and 5 give
      // 2 to 5. A mesh without vertices keeps a zero box.
      if (i == 0 || p[k] < lo[k]) lo[k] = p[k];
      if (i == 0 || p[k] > hi[k]) hi[k] = p[k];
    }
  }
  for (int k = 0; k < 3; ++k) m->boxMin[k] = lo[k], m->boxMax[k] = hi[k];
  m->triCount = static_cast<uint16_t>(m->tris.size());
}
