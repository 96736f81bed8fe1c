// What a new emitter starts with, and what a parameter of an emitter changes in its record, said
// once for the engine and for the recording double that stands in for it in tests.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/qvaudio/aeengine.h"
#include "engine/qvcore/qvfatal.h"

// A new emitter of owner: no frame, sound, channel, callback or direction of its own, full
// rolloff and directivity, facing +z, at the base frequency of 22050 Hz.
inline void aeStartEmitterRecord(emitter* e, emitter** owner) {
  e->frame = nullptr;
  e->applyMode = 1;
  e->worldDirection.z = 1.0f;
  e->channel = 0;
  e->sound = 0;
  e->endCallback = nullptr;
  e->callbackUser = nullptr;
  e->owner = owner;
  e->pan = 0;
  e->rolloff = 1.0f;
  e->attenuation = 0.0f;
  e->frequency = 0;
  e->baseFrequency = 22050;
  e->directivity = 1;
  e->hasDirection = 0;
  e->flags = 0;
}

// Sets parameter id of an emitter to value (a number, or a pointer to the floats or doubles it
// takes); fatal on an obsolete or unknown parameter. Parameter 0 (the trigger) is only noted: the
// engine passes it on to the channel itself.
inline void aeApplyEmitterParam(emitter* e, int32_t id, intptr_t value) {
  const int32_t v = static_cast<int32_t>(value);
  switch (id) {
    case 0:
      e->trigger = v;
      break;
    case 1:
      if (value) memcpy(e->offset, reinterpret_cast<const float*>(value), sizeof e->offset);
      break;
    case 3:
      e->volume = static_cast<int16_t>(value);
      break;
    case 4:
      e->rolloff = v != 0 ? static_cast<float>(v) : 1.0f;
      break;
    case 5:
      e->keptParam5 = static_cast<float>(v) * 0.01f;
      break;
    case 6:
      e->baseFrequency = v;
      break;
    case 7:
      if (value) memcpy(e->direction, reinterpret_cast<const float*>(value), sizeof e->direction);
      e->hasDirection = 1;
      break;
    case 8:
      e->directivity = v;
      break;
    case 9:
      e->flags |= static_cast<uint16_t>(value);
      break;
    case 10:
      QV_FATAL("AE_OBJECT obsolete");
    case 11:
    case 12:
      if (value) memcpy(&e->worldPosition, reinterpret_cast<const double*>(value), sizeof e->worldPosition);
      e->flags &= ~aeEF_FRAME;
      e->flags |= aeEF_WORLD | (id == 11 ? aeEF_AUTOFREE : 0u);
      break;
    case 13:
      e->frame = reinterpret_cast<const aeFrame*>(value);
      e->flags = aeEF_FRAME;
      break;
    case 14:
      if (v == 0)
        e->flags |= aeEF_NO_DOPPLER;
      else
        e->flags &= ~aeEF_NO_DOPPLER;
      break;
    case 15:
      e->applyMode = v;
      break;
    default:
      QV_FATAL("Invalid Emitter Parameter");
  }
}
