// Coordinate frames: trees of frames whose world matrices and inverses are derived on demand.
#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/scnlocal.h"

namespace {
// Keeps a tree of frames in which a change to a local matrix just marks the frame and its subtree,
// and world matrices and inverses are computed when somebody asks. Setters convert their input
// from the reference frame into the parent's space, store it in the local matrix and mark the
// frame; getters go through the lazy updates. A null reference means the scene's root, whose
// matrices stay identity, so steps through the root are skipped.
bool isRoot(const CRD* crd) { return crd->parent == nullptr; }

CRD* refOrRoot(CRD* crd, CRD* ref) { return ref ? ref : crd->scene->root; }

// Marks the frame and its subtree; stops at frames already marked, whose subtrees are marked too.
void crdMarkDirty(CRD* crd) {
  // Holds because a clean frame has clean ancestors: crdUpdateWorld cleans from the top down, so
  // nothing below a marked frame can be clean.
  if (crd->world_dirty) return;
  for (CRD* c = crd->child; c; c = c->next)
    if (!c->world_dirty) crdMarkDirty(c);
  crd->world_dirty = 1;
  crd->inverse_dirty = 1;
  crd->moved = 1;
}

// Brings the world matrix up to date, ancestors first; the root's identity is never recomputed.
void crdUpdateWorld(CRD* crd) {
  if (!crd->parent || !crd->world_dirty) return;
  // The root is identity, so a copy replaces the multiplication.
  if (isRoot(crd->parent)) {
    crd->world = crd->local;
  } else {
    crdUpdateWorld(crd->parent);
    // Vectors are rows, so the local matrix comes first and the parent's world matrix second.
    qvMtxMultiply(&crd->world, &crd->local, &crd->parent->world);
  }
  crd->world_dirty = 0;
}

void crdUpdateInverse(CRD* crd) {
  if (!crd->parent || !crd->inverse_dirty) return;
  // The world matrix must be current before it is inverted; its flag can already be clear while
  // the inverse is still stale.
  crdUpdateWorld(crd);
  qvMtxInvert(&crd->inverse, &crd->world);
  crd->inverse_dirty = 0;
}

const MAT34* world(CRD* crd) {
  crdUpdateWorld(crd);
  return &crd->world;
}

const MAT34* inverse(CRD* crd) {
  crdUpdateInverse(crd);
  return &crd->inverse;
}

// v times the axis rows of m (a direction through the matrix).
VEC3 turned(const VEC3& v, const MAT34* m) {
  return {v.x * m->x.x + v.y * m->y.x + v.z * m->z.x, v.x * m->x.y + v.y * m->y.y + v.z * m->z.y,
          v.x * m->x.z + v.y * m->y.z + v.z * m->z.z};
}

VEC3 point(const VEC3& v, const MAT34* m) {
  VEC3 r;
  qvVecTransform(&r, &v, m);
  return r;
}

void turnLocal(MAT34* m, ANGLE16 ay, ANGLE16 ax, ANGLE16 az) {
  if (ay) qvMtxRotateLocalY(m, ay);
  if (ax) qvMtxRotateLocalX(m, ax);
  if (az) qvMtxRotateLocalZ(m, az);
}

float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void writeFour(float* out, const VEC3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = 1.0f;
}

// The frame must not be in a sibling list, since its old links are overwritten.
void linkFirst(CRD* crd, CRD* parent) {
  crd->parent = parent;
  crd->prev = nullptr;
  crd->next = parent->child;
  if (parent->child) parent->child->prev = crd;
  parent->child = crd;
}

}  // namespace

// The parent pointer stays as it was. A frame that is already unlinked passes through unchanged,
// because it has no neighbours and is not its parent's first child.
void crdUnlink(CRD* crd) {
  if (crd->prev) {
    crd->prev->next = crd->next;
  } else if (crd->parent && crd->parent->child == crd) {
    crd->parent->child = crd->next;
  }
  if (crd->next) crd->next->prev = crd->prev;
  crd->prev = crd->next = nullptr;
}

CRD* crdCreate(CRD* parent) {
  if (!parent) QV_FATAL("crdCreate() - no parent frame!");
  CRD* crd = qvscnAllocCrd(parent->scene);
  crd->scene = parent->scene;
  crd->child = nullptr;
  linkFirst(crd, parent);
  crd->int_refs = crd->ext_refs = 0;
  qvMtxIdentity(&crd->local);
  qvMtxIdentity(&crd->world);
  qvMtxIdentity(&crd->inverse);
  // Starting dirty makes the first query take in the parent's matrix.
  crd->world_dirty = 1;
  crd->inverse_dirty = 1;
  crd->moved = 0;
  return crd;
}

// Destroys the subtree, children first. A light holds its frame through int_refs, so it has to be
// destroyed before the frame.
void qvcrdDestroy(CRD* crd) {
  if (!crd->in_use) QV_FATAL("qvcrdDestroy() - frame is not in use!");
  if (crd->int_refs > 0) QV_FATAL("qvcrdDestroy() - int_refs > 0!");
  if (crd->ext_refs > 0) QV_FATAL("qvcrdDestroy() - ext_refs > 0!");
  while (crd->child) qvcrdDestroy(crd->child);
  qvscnFreeCrd(crd->scene, crd);
}

// The local matrix is kept, so the frame generally moves in the world. The new parent must not lie
// in the frame's own subtree, or the tree would become a loop.
void qvcrdSetParent(CRD* crd, CRD* newParent) {
  CRD* parent = refOrRoot(crd, newParent);
  crdUnlink(crd);
  linkFirst(crd, parent);
  crdMarkDirty(crd);
}

MAT34* qvcrdGetLocalMatrix(CRD* crd) { return &crd->local; }

void qvcrdSetLocalMatrix(CRD* crd, const MAT34* m) {
  crd->local = m ? *m : *qvMtxGetIdentity();
  crdMarkDirty(crd);
}

const MAT34* qvcrdGetWorldMatrix(CRD* crd) { return world(crd); }

void qvcrdSetWorldMatrix(CRD* crd, const MAT34* m) {
  const MAT34* w = m ? m : qvMtxGetIdentity();
  // Solves world = local * parent world for the local matrix. The root has no parent and cannot be
  // passed here.
  qvMtxMultiplySafe(&crd->local, w, inverse(crd->parent));
  crdMarkDirty(crd);
}

const MAT34* qvcrdGetInverseMatrix(CRD* crd) { return inverse(crd); }

// Writes four floats, the last being 1. The frame itself and its parent are answered without
// touching the world matrices.
void qvcrdGetPosition(CRD* crd, CRD* ref, float* out) {
  ref = refOrRoot(crd, ref);
  if (crd == ref) {
    writeFour(out, {0, 0, 0});
  } else if (ref == crd->parent) {
    writeFour(out, crd->local.t);
  } else {
    VEC3 p = world(crd)->t;
    if (!isRoot(ref)) p = point(p, inverse(ref));
    writeFour(out, p);
  }
}

void qvcrdSetPosition(CRD* crd, CRD* ref, const VEC3* p) {
  ref = refOrRoot(crd, ref);
  if (crd == ref) {
    // Relative to itself the frame is moved along its own axes from where it is, so repeated calls
    // add up; with other references the position is replaced.
    qvMtxTranslateLocal(&crd->local, p->x, p->y, p->z);
  } else if (ref == crd->parent) {
    crd->local.t = *p;
  } else {
    VEC3 w = *p;
    if (!isRoot(ref)) w = point(w, world(ref));
    const MAT34* inv = inverse(crd->parent);
    crd->local.t = {qvVecTransformX(&w, inv), qvVecTransformY(&w, inv), qvVecTransformZ(&w, inv)};
  }
  crdMarkDirty(crd);
}

void qvcrdRotate(CRD* crd, CRD* ref, ANGLE16 ay, ANGLE16 ax, ANGLE16 az) {
  ref = refOrRoot(crd, ref);
  if (crd == ref) {
    turnLocal(&crd->local, ay, ax, az);
  } else {
    // With another reference the rotation replaces the old axes, including any scale they held.
    MAT34 r;
    qvMtxIdentity(&r);
    turnLocal(&r, ay, ax, az);
    if (ref == crd->parent) {
      qvMtxCopy3x3(&crd->local, &r);
    } else {
      if (!isRoot(ref)) qvMtxMultiply3x3(&r, &r, world(ref));
      qvMtxMultiply3x3(&crd->local, &r, inverse(crd->parent));
    }
  }
  crdMarkDirty(crd);
}

void qvcrdSetScale(CRD* crd, CRD* ref, float sx, float sy, float sz) {
  ref = refOrRoot(crd, ref);
  MAT34* l = &crd->local;
  if (crd == ref) {
    qvMtxScaleLocal(l, sx, sy, sz);
  } else if (ref == crd->parent) {
    // Dividing by the present row length makes the scale absolute: a row of length 2 with sx = 6
    // is multiplied by 3. A row of length zero must not occur.
    qvMtxScaleLocal(l, sx / qvVecLength(&l->x), sy / qvVecLength(&l->y), sz / qvVecLength(&l->z));
  } else {
    // A unit of the parent's axis measured in ref's space, as the squared lengths of the rows.
    const MAT34* inv = inverse(crd->parent);
    // For a parent scaled by 2 the inverse row has length 0.5, so kx is 0.25; sx = 4 then gives a
    // local row of length 2, which is 4 in the world.
    float kx = dot(inv->x, inv->x), ky = dot(inv->y, inv->y), kz = dot(inv->z, inv->z);
    if (!isRoot(ref)) {
      const MAT34* w = world(ref);
      kx *= dot(w->x, w->x);
      ky *= dot(w->y, w->y);
      kz *= dot(w->z, w->z);
    }
    qvMtxScaleLocal(l, sx * qvfSqrt(kx) / qvVecLength(&l->x), sy * qvfSqrt(ky) / qvVecLength(&l->y),
                    sz * qvfSqrt(kz) / qvVecLength(&l->z));
  }
  crdMarkDirty(crd);
}

// The axis keeps the scale of the matrices it passed through and is not normalised.
void qvcrdGetAxis(CRD* crd, CRD* ref, float* out, char axis) {
  ref = refOrRoot(crd, ref);
  if (axis != 'x' && axis != 'y' && axis != 'z') QV_FATAL("qvcrdGetAxis() - Invalid axis specified!");
  auto row = [axis](const MAT34* m) { return axis == 'x' ? m->x : axis == 'y' ? m->y : m->z; };
  if (crd == ref) {
    writeFour(out, row(qvMtxGetIdentity()));
  } else if (ref == crd->parent) {
    writeFour(out, row(&crd->local));
  } else {
    VEC3 v = row(world(crd));
    if (!isRoot(ref)) v = turned(v, inverse(ref));
    writeFour(out, v);
  }
}

void qvcrdAlignAxis(CRD* crd, CRD* ref, const VEC3* dir, char axis) {
  ref = refOrRoot(crd, ref);
  void (*align)(MAT34*, const VEC3*) = nullptr;
  switch (axis) {
    case 'x': align = qvMtxAlignX; break;
    case 'y': align = qvMtxAlignY; break;
    case 'z': align = qvMtxAlignZ; break;
    default: QV_FATAL("qvcrdAlignAxis() - Invalid axis specified!");
  }
  VEC3 d = *dir;
  // The align functions work on the local matrix, so the direction must first be in the parent's
  // space: from ref to world, then through the parent's inverse.
  if (ref != crd->parent) {
    if (!isRoot(ref)) d = turned(d, world(ref));
    d = turned(d, inverse(crd->parent));
  }
  align(&crd->local, &d);
  crdMarkDirty(crd);
}

void qvcrdTransformPoint(CRD* crd, const VEC3* in, CRD* ref, VEC3* out) {
  ref = refOrRoot(crd, ref);
  // Works on a copy, so in and out may be the same vector.
  VEC3 p = *in;
  if (!isRoot(crd)) p = point(p, world(crd));
  if (!isRoot(ref)) p = point(p, inverse(ref));
  *out = p;
}

// Uses the axis rows alone, so translations have no effect on the result.
void qvcrdTransformVector(CRD* crd, const VEC3* in, CRD* ref, VEC3* out) {
  ref = refOrRoot(crd, ref);
  VEC3 v = *in;
  if (!isRoot(crd)) v = turned(v, world(crd));
  if (!isRoot(ref)) v = turned(v, inverse(ref));
  *out = v;
}

void qvcrdScale(CRD* crd, float sx, float sy, float sz) {
  crdMarkDirty(crd);
  qvMtxScaleLocal(&crd->local, sx, sy, sz);
}

void qvcrdRotateLocal(CRD* crd, ANGLE16 ay, ANGLE16 ax, ANGLE16 az) {
  crdMarkDirty(crd);
  turnLocal(&crd->local, ay, ax, az);
}

void qvcrdTranslate(CRD* crd, float x, float y, float z) {
  crdMarkDirty(crd);
  qvMtxTranslateLocal(&crd->local, x, y, z);
}

void qvcrdTranslateParent(CRD* crd, float x, float y, float z) {
  crdMarkDirty(crd);
  // Shifts along the parent's axes, where qvcrdTranslate moves along the frame's own.
  qvMtxTranslate(&crd->local, x, y, z);
}
