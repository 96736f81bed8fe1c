// The effects library's hooks into the game: started for each race with the game's ground
// queries, converters and scene, and the effects that environment layers carry.
#include "engine/qvmath/qvmath.h"
#include "engine/qvscene/qvscene.h"
#include "game/gamefx/gamefx.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxmodules.h"

namespace {

constexpr int kArenaBytes = 128000;

// The library works in double world positions; the terrain answers for floats.
double groundHeightD(const DVEC3* pos) {
  float p[3] = {static_cast<float>(pos->x), static_cast<float>(pos->y), static_cast<float>(pos->z)};
  return GetGroundHeight(p);
}

int groundPlane(float plane[4]) { return trnGetGroundPlane(plane); }

// Nothing in the game disturbs media by perturbation.
int noPerturbation() { return 0; }

}  // namespace

void fxInstallGameHooks(SCENE* scene) {
  fxSetWorldScale(1.0f);
  fxInitEffects(kArenaBytes);
  fxSetGroundHeightFn(groundHeightD);
  fxSetGroundPlaneFn(groundPlane);
  pertSetBit(100);
  pertSetCallback(noPerturbation);
  (void)xplodeSetGravity(50.0f);
  fxSetFloatToWorldFn(qvVecToDVec);
  fxSetWorldToFloatFn(qvDVecToVec);
  fxSetScene(scene);
}

void fxSetTrackWind(const float* wind) { fxSetWind(wind); }

void fxStartLayerEffects(int layerType, ENVOBJ* first) {
  // The layer's list runs newest first: from its first object read, the later ones are before it.
  for (ENVOBJ* obj = first; obj && obj->layer == layerType; obj = obj->prev) {
    if (!obj->templ) {
      // A static particle: one particle of its definition where the object stands.
      if (!obj->particleDef) continue;
      DVEC3 at{obj->position[0], obj->position[1], obj->position[2]};
      CreateParticle(nullptr, &at, reinterpret_cast<PARTICLEDEF*>(obj->particleDef));
      continue;
    }
    if (!obj->instance) continue;
    for (HOBJECT* node = obj->instance->nodes; node; node = node->nextSibling) {
      auto* attr = static_cast<OBJATTR*>(node->user);
      if (!attr) continue;
      if ((attr->flags & OA_CLOTH) && node->frame) {
        float p[4] = {};
        qvcrdGetPosition(node->frame, nullptr, p);
        DVEC3 at{p[0], p[1], p[2]};
        fxMediumPlace(attr->cloth, node->frame, &at);
      }
      if (attr->effect && node->frame) fxStartEffectOnObject(node->frame, nullptr, attr->effect);
    }
  }
}
