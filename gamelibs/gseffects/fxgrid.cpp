// Two-sided grid meshes (the shape of a cloth) and drawing an editable mesh on a frame.
#include <cstdint>
#include <memory>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvmodels/qvrender.h"
#include "gamelibs/gseffects/fx.h"

namespace {

struct MufDeleter {
  void operator()(MUF* m) const { mufDestroy(m); }
};

}  // namespace

MUF* fxModelCreateGrid(const FXGRIDDESC* d) {
  const int64_t nx = d->nx, nz = d->nz;
  // Every corner and triangle index of the group is 16-bit: a larger grid cannot be one mesh.
  if (nx < 2 || nz < 2 || 2 * nx * nz > MUF_MAX_VERTS || 12 * (nx - 1) * (nz - 1) > 65535) {
    QV_TRACE(2, "fxModelCreateGrid(): a grid of %d x %d nodes cannot be a mesh", d->nx, d->nz);
    return nullptr;
  }
  const int w = d->nx, h = d->nz;
  const int stripLen = 2 * w - 2;  // triangles of one band
  std::unique_ptr<int[]> stripNrms(qvTryNewArray<int>(static_cast<size_t>(stripLen)));
  if (!stripNrms) QV_FATAL("fxModelCreateGrid(): Could not allocate memory for strip_nrms");
  std::unique_ptr<int[]> stripVrts(qvTryNewArray<int>(static_cast<size_t>(2 * w)));
  if (!stripVrts) QV_FATAL("fxModelCreateGrid(): Could not allocate memory for strip_vrts");

  const float zero[4] = {0, 0, 0, 1};
  // Held until it is complete, so that a fatal refusal of the material leaks nothing.
  std::unique_ptr<MUF, MufDeleter> mesh(mufCreate(zero, zero, w * h, 1));
  if (!mesh) QV_FATAL("fxModelCreateGrid(): no mesh for %d vertices", w * h);
  MUF* m = mesh.get();
  const char* name = d->material ? d->material : "";
  MATERIAL mat = nullptr;
  if (!qvmatLoad(name, 0, &mat)) {
    QV_TRACE(4, "Failed to load material %s", name);
    // The mesh refuses a group without a material; said here, as the reference cannot be taken.
    QV_FATAL("Failed to add material reference. %s", qvmatInterpretErrorCode());
  }
  const int topPoints = 2 * (w - 1) * (h - 1);
  const int g = mufAddGroup(m, mat, 2 * topPoints, 2 * w * h, 2 * h - 2, 0);
  // The group holds its own reference now.
  qvmatRelease(mat);

  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const float v[4] = {static_cast<float>(i) / static_cast<float>(w - 1) * d->width - d->width / 2, 0,
                          static_cast<float>(j) / static_cast<float>(h - 1) * d->depth - d->depth / 2, 1};
      mufAddVertex(m, v);
    }
  }
  const float up[4] = {0, 1, 0, 0}, down[4] = {0, -1, 0, 0};
  for (const float* normal : {up, down}) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const float uv[2] = {static_cast<float>(i) / static_cast<float>(w - 1) * d->u,
                             static_cast<float>(j) / static_cast<float>(h - 1) * d->v};
        mufAddVertRec(m, g, j * w + i, normal, uv);
      }
    }
  }
  for (const float* normal : {up, down}) {
    for (int k = 0; k < topPoints; ++k) mufAddPoint(m, g, normal);
  }
  for (int side = 0; side < 2; ++side) {
    const int recBase = side * w * h, pointBase = side * topPoints;
    for (int j = 0; j < h - 1; ++j) {
      for (int i = 0; i < w; ++i) {
        stripVrts[static_cast<size_t>(2 * i)] = recBase + j * w + i;
        stripVrts[static_cast<size_t>(2 * i + 1)] = recBase + (j + 1) * w + i;
      }
      for (int k = 0; k < stripLen; ++k) stripNrms[static_cast<size_t>(k)] = pointBase + j * stripLen + k;
      mufAddStrip(m, g, stripLen, stripNrms.get(), stripVrts.get());
    }
  }
  mufCalcBounds(m, 0);
  // Built here so that the grid draws as it is made; a cloth that moves the vertices rebuilds it.
  mufValidateVB(m, mufGetGroup(m, g));
  return mesh.release();
}

int fxRenderMuf(CRD* crd, MUF* muf) {
  rndrSetModelCrd(crd);
  return mufRender(muf);
}
