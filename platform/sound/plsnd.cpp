// Sound output over OpenAL Soft: the device, buffers and voices in DirectSound's meanings, the
// listener with deferred commits and the reverb slot.
#include "platform/sound/plsnd.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <AL/efx-presets.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Both tables get their full size when a device opens and keep it until it closes, so Buffer and
// Voice pointers stay valid while other slots are filled or freed.
constexpr uint32_t kMaxBuffers = 4096;
constexpr uint32_t kMaxVoices = 1024;
constexpr ALCint kRate = 22050;

// A sound's bytes together with its AL copies. The bytes are the master: upload() always derives
// the AL data from them, so a rewrite changes the bytes first and then uploads again.
struct Buffer {
  bool used = false;
  PlSndFormat format{};
  int layout = PLSND_LAYOUT_PANNED;
  std::vector<uint8_t> bytes;  // the data in its own format: cursors, reads and rewrites use it
  uint32_t frames = 0;
  ALuint al[2] = {0, 0};  // panned: left-only and right-only stereo; 3-D: one mono
};

// A playing instance of one buffer. It owns its AL sources, two for a panned buffer and one for a
// 3-D buffer, and count is what the other functions test to tell the two kinds apart.
struct Voice {
  bool used = false;
  uint32_t buffer = 0;
  ALuint src[2] = {0, 0};
  int count = 0;
  // Volume and pan are kept apart in hundredths of a decibel because applyGains() needs both
  // whenever either changes.
  int32_t volume = 0;
  int32_t pan = 0;
  // 0 means the buffer's own sample rate.
  uint32_t hz = 0;
  bool looping = false;
  bool started = false;    // played since the cursor was last set while idle
  uint32_t idleFrame = 0;  // where an idle voice starts
  // Set while deferred holds 3-D parameters that plsndCommitDeferred() has yet to apply.
  bool pending = false;
  PlSnd3dParams deferred{};
};

// Listener values in the caller's left-handed coordinates; applyListener() flips them when it
// hands them to AL.
struct Listener {
  float position[3];
  float front[3];
  float up[3];
  float rolloff;
};

ALCdevice* g_device = nullptr;
// Doubles as the test for an open device: the handle lookups fail while it is null.
ALCcontext* g_context = nullptr;
bool g_efxPresent = false;
ALuint g_slot = 0;
ALuint g_effect = 0;
bool g_eaxReverb = false;
// Kept outside the presets so that a change of environment does not lose the air absorption that
// was set.
float g_airGain = 1.0f;
int g_environment = 0;
bool g_failReverb = false;
// The rolloff last applied. AL keeps this factor per source, so new 3-D voices take it from here.
float g_rolloff = 1.0f;
bool g_listenerPending = false;
Listener g_listener{};
std::vector<Buffer> g_buffers;
std::vector<Voice> g_voices;

// Codes without a counterpart here come back as an invalid operation, so an unknown AL error is
// never taken for success.
int fromAl(ALenum e) {
  switch (e) {
    case AL_NO_ERROR: return PLSND_OK;
    case AL_INVALID_NAME: return PLSND_ERR_INVALID_NAME;
    case AL_INVALID_ENUM: return PLSND_ERR_INVALID_ENUM;
    case AL_INVALID_VALUE: return PLSND_ERR_INVALID_VALUE;
    case AL_INVALID_OPERATION: return PLSND_ERR_INVALID_OPERATION;
    case AL_OUT_OF_MEMORY: return PLSND_ERR_OUT_OF_MEMORY;
    default: return PLSND_ERR_INVALID_OPERATION;
  }
}
// Reading the AL error also clears it, and AL holds the first error until it is read. One call
// after a batch therefore covers the whole batch, provided that nothing stale was left before it.
int alResult() { return fromAl(alGetError()); }

// Hundredths of a decibel to an amplitude; -10000 and below is exact silence.
float gainOf(int32_t mB) { return mB <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, mB / 2000.0)); }

// Handles are table index plus one, which leaves 0 free to mean failure: handle 1 is g_buffers[0].
// Null comes back for 0, a number past the table, a free slot or a closed device. Slots are
// reused, so a destroyed handle's number can later name another buffer.
Buffer* bufferOf(uint32_t h) {
  if (!g_context || h == 0 || h > g_buffers.size() || !g_buffers[h - 1].used) return nullptr;
  return &g_buffers[h - 1];
}
// Same handle scheme as bufferOf(), over the voice table.
Voice* voiceOf(uint32_t h) {
  if (!g_context || h == 0 || h > g_voices.size() || !g_voices[h - 1].used) return nullptr;
  return &g_voices[h - 1];
}

// One sample of channel c of frame i, as signed 16 bits.
int16_t sampleAt(const Buffer& b, uint32_t i, int c) {
  // For 16-bit stereo (blockAlign 4), frame 3 of channel 1 starts at byte 3 * 4 + 1 * 2 = 14.
  const uint32_t at = i * b.format.blockAlign + static_cast<uint32_t>(c) * (b.format.bitsPerSample / 8u);
  // 8-bit samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
  if (b.format.bitsPerSample == 8) return static_cast<int16_t>((static_cast<int>(b.bytes[at]) - 128) * 256);
  // 16-bit samples are stored low byte first and joined bytewise, so the data needs no alignment.
  return static_cast<int16_t>(static_cast<uint16_t>(b.bytes[at] | (b.bytes[at + 1] << 8)));
}

// Fills the AL buffers from the bytes. The panned layout puts each side into its own stereo buffer
// played on direct channels, so that the two sides' gains render DirectSound's pan law exactly.
int upload(Buffer& b, ALuint target[2]) {
  const uint32_t n = b.frames;
  // For a mono sound this is channel 0 again, so both sides, or both terms of the mix, read the
  // same sample.
  const int last = b.format.channels > 1 ? 1 : 0;
  if (b.layout == PLSND_LAYOUT_3D) {
    // At least one silent frame is uploaded, so a buffer with no whole frame still gives AL valid
    // data.
    std::vector<int16_t> mono(std::max<uint32_t>(n, 1), 0);
    // The two samples are added as int, so 30000 + 30000 does not overflow before it is halved
    // back to 30000.
    for (uint32_t i = 0; i < n; ++i)
      mono[i] = static_cast<int16_t>((sampleAt(b, i, 0) + sampleAt(b, i, last)) / 2);
    alBufferData(target[0], AL_FORMAT_MONO16, mono.data(), static_cast<ALsizei>(mono.size() * 2),
                 static_cast<ALsizei>(b.format.samplesPerSec));
    return alResult();
  }
  // Interleaved stereo, two samples a frame; the same scratch array serves both sides in turn.
  std::vector<int16_t> side(std::max<uint32_t>(n, 1) * 2, 0);
  for (int s = 0; s < 2; ++s) {
    // Wipes the previous side's samples. Without it the right-only buffer would also carry the
    // left channel.
    std::fill(side.begin(), side.end(), 0);
    for (uint32_t i = 0; i < n; ++i) side[i * 2 + static_cast<uint32_t>(s)] = sampleAt(b, i, s == 0 ? 0 : last);
    alBufferData(target[s], AL_FORMAT_STEREO16, side.data(), static_cast<ALsizei>(side.size() * 2),
                 static_cast<ALsizei>(b.format.samplesPerSec));
    // The first failure ends the upload and may leave target[1] unfilled; the callers then delete
    // the whole set of AL buffers.
    if (int r = alResult()) return r;
  }
  return PLSND_OK;
}

// Pan only ever lowers the opposite side. With volume 0 and pan 600 the left source gets
// 10^(-600/2000), about 0.5, and the right stays at 1.0; at pan 10000 the left is silent. A 3-D
// voice has one source and takes the volume alone.
void applyGains(const Voice& v) {
  const float g = gainOf(v.volume);
  if (v.count == 2) {
    alSourcef(v.src[0], AL_GAIN, g * gainOf(v.pan > 0 ? -v.pan : 0));
    alSourcef(v.src[1], AL_GAIN, g * gainOf(v.pan < 0 ? v.pan : 0));
  } else {
    alSourcef(v.src[0], AL_GAIN, g);
  }
}

// The rate is expressed as a ratio to the buffer's own: 44100 Hz on a 22050 Hz buffer gives pitch
// 2.0. Both sources of a panned voice get the same pitch, otherwise its sides would drift apart.
void applyPitch(const Voice& v, const Buffer& b) {
  const float pitch = v.hz == 0 ? 1.0f : static_cast<float>(v.hz) / static_cast<float>(b.format.samplesPerSec);
  for (int i = 0; i < v.count; ++i) alSourcef(v.src[i], AL_PITCH, pitch);
}

// Left-handed (z ahead) to OpenAL's right-handed (z behind).
void flipZ(const float in[3], ALfloat out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = -in[2];
}

// Writes only the first source, so callers must have checked that the voice has exactly one.
void apply3d(const Voice& v, const PlSnd3dParams& p) {
  const ALuint s = v.src[0];
  ALfloat pos[3], vel[3], dir[3];
  flipZ(p.position, pos);
  flipZ(p.velocity, vel);
  flipZ(p.coneOrientation, dir);
  // Mode 2 puts the sound at the listener: the position is zeroed here and the next line makes it
  // relative to the listener. Mode 0 uses world coordinates, and other modes keep the given
  // position as an offset from the listener.
  if (p.mode == 2) pos[0] = pos[1] = pos[2] = 0.0f;
  alSourcei(s, AL_SOURCE_RELATIVE, p.mode == 0 ? AL_FALSE : AL_TRUE);
  alSourcefv(s, AL_POSITION, pos);
  alSourcefv(s, AL_VELOCITY, vel);
  alSourcefv(s, AL_DIRECTION, dir);
  // AL rejects negative distances and cone angles above 360, so the values are clamped rather than
  // passed on to raise an error.
  alSourcef(s, AL_REFERENCE_DISTANCE, std::max(p.minDistance, 0.0f));
  alSourcef(s, AL_MAX_DISTANCE, std::max(p.maxDistance, 0.0f));
  alSourcef(s, AL_CONE_INNER_ANGLE, static_cast<float>(std::min<uint32_t>(p.insideConeAngle, 360)));
  alSourcef(s, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min<uint32_t>(p.outsideConeAngle, 360)));
  // A positive volume is cut to 0, which keeps the gain within AL's range of 0 to 1.
  alSourcef(s, AL_CONE_OUTER_GAIN, gainOf(std::min(p.coneOutsideVolume, 0)));
}

void applyListener(const Listener& l) {
  // AL takes the orientation as one array of six floats, the front vector followed by the up
  // vector.
  ALfloat pos[3], o[6];
  flipZ(l.position, pos);
  flipZ(l.front, o);
  flipZ(l.up, o + 3);
  alListenerfv(AL_POSITION, pos);
  alListenerfv(AL_ORIENTATION, o);
  // The listener has no rolloff of its own in AL, so a change is copied to each 3-D source. Panned
  // sources are left out, as their rolloff must stay 0.
  if (l.rolloff != g_rolloff) {
    g_rolloff = l.rolloff;
    for (Voice& v : g_voices)
      if (v.used && v.count == 1) alSourcef(v.src[0], AL_ROLLOFF_FACTOR, g_rolloff);
  }
}

// Routes a 3-D voice into the reverb slot, unfiltered; without a slot, or for a panned voice, it
// does nothing. It is called both when a voice is created and when the reverb is, so the two may
// come in either order.
void attachSend(const Voice& v) {
  if (g_slot && v.count == 1) alSource3i(v.src[0], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(g_slot), 0, AL_FILTER_NULL);
}

// Resetting the record also marks the slot free. A voice must be freed before its buffer's AL data
// is deleted, because AL refuses to delete a buffer that a source still holds.
void freeVoice(Voice& v) {
  alSourceStopv(v.count, v.src);
  alDeleteSources(v.count, v.src);
  v = Voice{};
}

void freeReverb() {
  if (g_slot) alDeleteAuxiliaryEffectSlots(1, &g_slot);
  if (g_effect) alDeleteEffects(1, &g_effect);
  g_slot = g_effect = 0;
  // Drops any error from the deletes so that the next alResult() does not report it.
  alGetError();
}

// Takes over the device: on failure it is closed here, and the globals are set only once the
// context is current. Every open starts with empty tables and default reverb and rolloff settings.
int openWith(ALCdevice* device, const ALCint* attrs, bool efx) {
  if (!device) return PLSND_ERR_NO_DEVICE;
  ALCcontext* ctx = alcCreateContext(device, attrs);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(device);
    return PLSND_ERR_NO_DEVICE;
  }
  g_device = device;
  g_context = ctx;
  // Stays false when the caller did not ask for effects, even if the device has them;
  // plsndReverbCreate() then refuses.
  g_efxPresent = efx && alcIsExtensionPresent(device, "ALC_EXT_EFX");
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // The engine shifts frequencies for Doppler itself.
  alDopplerFactor(0.0f);
  // Starts the new context with no error pending, so the first real call reports only its own.
  alGetError();
  g_buffers.assign(kMaxBuffers, Buffer{});
  g_voices.assign(kMaxVoices, Voice{});
  g_rolloff = 1.0f;
  g_listenerPending = false;
  g_airGain = 1.0f;
  g_environment = 0;
  return PLSND_OK;
}

// Changes the effect object only; nothing is heard until reloadSlot() attaches it again. The plain
// reverb branch sets fewer values because that effect has no low-frequency, pan, echo or
// modulation parameters.
void loadPreset(const EFXEAXREVERBPROPERTIES& p) {
  const ALuint e = g_effect;
  if (g_eaxReverb) {
    alEffectf(e, AL_EAXREVERB_DENSITY, p.flDensity);
    alEffectf(e, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    alEffectf(e, AL_EAXREVERB_GAIN, p.flGain);
    alEffectf(e, AL_EAXREVERB_GAINHF, p.flGainHF);
    alEffectf(e, AL_EAXREVERB_GAINLF, p.flGainLF);
    alEffectf(e, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    alEffectf(e, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    alEffectf(e, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    // Uses the separately kept gain in place of the preset's own value.
    alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, g_airGain);
    alEffectf(e, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    alEffectf(e, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  } else {
    alEffectf(e, AL_REVERB_DENSITY, p.flDensity);
    alEffectf(e, AL_REVERB_DIFFUSION, p.flDiffusion);
    alEffectf(e, AL_REVERB_GAIN, p.flGain);
    alEffectf(e, AL_REVERB_GAINHF, p.flGainHF);
    alEffectf(e, AL_REVERB_DECAY_TIME, p.flDecayTime);
    alEffectf(e, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(e, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(e, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    alEffectf(e, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(e, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    alEffectf(e, AL_REVERB_AIR_ABSORPTION_GAINHF, g_airGain);
    alEffectf(e, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(e, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  }
}

// The environments in their numbering, 0 generic .. 25 psychotic.
const EFXEAXREVERBPROPERTIES kPresets[26] = {
    EFX_REVERB_PRESET_GENERIC,     EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,    EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,  EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,       EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,     EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,      EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,      EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,   EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,       EFX_REVERB_PRESET_PSYCHOTIC,
};

// Loads the effect's current values into the slot (a slot keeps a copy of the effect).
int reloadSlot() {
  // The effect must be filled before it is attached, since later edits to it do not reach the
  // slot. Needs both g_slot and g_effect to exist.
  loadPreset(kPresets[g_environment]);
  alAuxiliaryEffectSloti(g_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(g_effect));
  return alResult();
}

}  // namespace

// Returns string literals, never null, so the caller has nothing to free.
const char* plsndErrorName(int result) {
  switch (result) {
    case PLSND_OK: return "AL_NO_ERROR";
    case PLSND_ERR_INVALID_NAME: return "AL_INVALID_NAME";
    case PLSND_ERR_INVALID_ENUM: return "AL_INVALID_ENUM";
    case PLSND_ERR_INVALID_VALUE: return "AL_INVALID_VALUE";
    case PLSND_ERR_INVALID_OPERATION: return "AL_INVALID_OPERATION";
    case PLSND_ERR_OUT_OF_MEMORY: return "AL_OUT_OF_MEMORY";
    case PLSND_ERR_INVALID_DEVICE: return "ALC_INVALID_DEVICE";
    case PLSND_ERR_INVALID_CONTEXT: return "ALC_INVALID_CONTEXT";
    case PLSND_ERR_NO_DEVICE: return "NO DEVICE";
    case PLSND_ERR_BAD_FORMAT: return "BADFORMAT";
    case PLSND_ERR_NO_VOICE: return "NO VOICE LEFT";
    case PLSND_ERR_BAD_HANDLE: return "BAD HANDLE";
    default: return "UNDEFINED ERROR";
  }
}

int plsndOpenDevice(const char* name) {
  // Any device already open is closed first, which ends all earlier buffer and voice handles even
  // if the new open fails.
  plsndCloseDevice();
  // A null or empty name selects the default device.
  ALCdevice* device = alcOpenDevice(name && *name ? name : nullptr);
  const ALCint attrs[] = {ALC_FREQUENCY,     kRate, ALC_HRTF_SOFT,          ALC_FALSE,
                          ALC_MONO_SOURCES,  static_cast<ALCint>(kMaxVoices),
                          ALC_STEREO_SOURCES, static_cast<ALCint>(kMaxVoices),
                          ALC_MAX_AUXILIARY_SENDS, 1, 0};
  return openWith(device, attrs, true);
}

// Opens a device that mixes only when plsndRender() asks for samples. With noReverb it has no
// auxiliary send and effects count as absent, so creating the reverb fails.
int plsndOpenLoopback(int noReverb) {
  plsndCloseDevice();
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  // The limiter would bend the levels that the tests measure.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,            kRate,           ALC_HRTF_SOFT,        ALC_FALSE,
                          ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
                          ALC_MONO_SOURCES,  static_cast<ALCint>(kMaxVoices),
                          ALC_STEREO_SOURCES, static_cast<ALCint>(kMaxVoices),
                          ALC_MAX_AUXILIARY_SENDS,  noReverb ? 0 : 1, 0};
  return openWith(device, attrs, !noReverb);
}

// For a device from plsndOpenLoopback(), whose format is stereo float: the caller's array needs
// room for frames * 2 values. With no device open the array is left untouched.
void plsndRender(float* interleaved, uint32_t frames) {
  if (g_device && interleaved) alcRenderSamplesSOFT(g_device, interleaved, static_cast<ALCsizei>(frames));
}

// While set, both reverb setters fail before changing anything. Opening or closing a device does
// not reset it.
void plsndTestFailReverb(int fail) { g_failReverb = fail != 0; }

// Teardown runs from users to what they use: voices hold buffers and feed the slot, so they go
// first, and the context outlives every AL object. A call with nothing open returns at once, which
// lets the open functions call it unconditionally.
void plsndCloseDevice() {
  if (!g_context) return;
  for (Voice& v : g_voices)
    if (v.used) freeVoice(v);
  for (Buffer& b : g_buffers)
    if (b.used) alDeleteBuffers(b.layout == PLSND_LAYOUT_3D ? 1 : 2, b.al);
  freeReverb();
  g_buffers.clear();
  g_voices.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(g_context);
  alcCloseDevice(g_device);
  g_context = nullptr;
  g_device = nullptr;
  g_efxPresent = false;
}

int plsndIsOpen() { return g_context ? 1 : 0; }

// Asks the device, since the frequency given at opening is only a request. 0 when no device is
// open.
uint32_t plsndOutputRate() {
  if (!g_device) return 0;
  ALCint rate = 0;
  alcGetIntegerv(g_device, ALC_FREQUENCY, 1, &rate);
  return static_cast<uint32_t>(rate);
}

uint32_t plsndCreateBuffer(const PlSndFormat* format, const void* data, uint32_t bytes, int layout, int* result) {
  int dummy = 0;
  // Lets result be null. The failure returns use the comma operator: they store the code in r and
  // return handle 0.
  int& r = result ? *result : dummy;
  if (!g_context) return r = PLSND_ERR_BAD_HANDLE, 0;
  // blockAlign must match exactly, for example 2 * 16 / 8 = 4 for 16-bit stereo, because
  // sampleAt() computes byte offsets from it.
  if (!format || (format->channels != 1 && format->channels != 2) ||
      (format->bitsPerSample != 8 && format->bitsPerSample != 16) ||
      format->blockAlign != format->channels * format->bitsPerSample / 8 || format->samplesPerSec == 0 ||
      (layout != PLSND_LAYOUT_PANNED && layout != PLSND_LAYOUT_3D))
    return r = PLSND_ERR_BAD_FORMAT, 0;
  auto it = std::find_if(g_buffers.begin(), g_buffers.end(), [](const Buffer& b) { return !b.used; });
  if (it == g_buffers.end()) return r = PLSND_ERR_NO_VOICE, 0;
  Buffer& b = *it;
  b = Buffer{};
  b.format = *format;
  b.layout = layout;
  // Without data the buffer starts silent, which is 0x80 for unsigned 8-bit samples and 0 for
  // 16-bit ones.
  b.bytes.assign(bytes, format->bitsPerSample == 8 ? 0x80 : 0);
  if (data) std::memcpy(b.bytes.data(), data, bytes);
  // Rounds down: 10 bytes at blockAlign 4 give 2 frames. The last 2 bytes can still be read and
  // written but are not played.
  b.frames = bytes / format->blockAlign;
  const int n = layout == PLSND_LAYOUT_3D ? 1 : 2;
  alGenBuffers(n, b.al);
  if ((r = alResult()) != PLSND_OK) return b = Buffer{}, 0;
  if ((r = upload(b, b.al)) != PLSND_OK) {
    alDeleteBuffers(n, b.al);
    alGetError();
    return b = Buffer{}, 0;
  }
  // Set last, so that a failure on the way leaves the slot free.
  b.used = true;
  return static_cast<uint32_t>(it - g_buffers.begin()) + 1;
}

void plsndDestroyBuffer(uint32_t buffer) {
  Buffer* b = bufferOf(buffer);
  if (!b) return;
  // Voices of this buffer are destroyed with it and their handles stop working.
  for (Voice& v : g_voices)
    if (v.used && v.buffer == buffer) freeVoice(v);
  alDeleteBuffers(b->layout == PLSND_LAYOUT_3D ? 1 : 2, b->al);
  alGetError();
  *b = Buffer{};
}

// Returns the number of bytes stored. A write past the end is cut: offset 900 with 200 bytes into
// a 1000-byte buffer stores 100. Even a small write uploads the whole sound again.
uint32_t plsndWriteBuffer(uint32_t buffer, uint32_t offset, const void* data, uint32_t bytes) {
  Buffer* b = bufferOf(buffer);
  if (!b || !data || offset >= b->bytes.size()) return 0;
  const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(b->bytes.size()) - offset);
  std::memcpy(b->bytes.data() + offset, data, n);
  // AL refuses new data for a buffer that sources hold: the voices move to fresh AL buffers and
  // carry on from where they were.
  const int count = b->layout == PLSND_LAYOUT_3D ? 1 : 2;
  ALuint fresh[2] = {0, 0};
  alGenBuffers(count, fresh);
  if (alResult() != PLSND_OK || upload(*b, fresh) != PLSND_OK) {
    // The stored bytes keep the change, but the voices go on with the old AL data until a later
    // write uploads successfully.
    alDeleteBuffers(count, fresh);
    alGetError();
    return n;
  }
  for (Voice& v : g_voices) {
    if (!v.used || v.buffer != buffer) continue;
    // State and offset are read before the stop, which would reset them. Source 0 speaks for both
    // sides, so the two resume at the same frame.
    ALint state = AL_INITIAL, offsetNow = 0;
    alGetSourcei(v.src[0], AL_SOURCE_STATE, &state);
    alGetSourcei(v.src[0], AL_SAMPLE_OFFSET, &offsetNow);
    alSourceStopv(v.count, v.src);
    for (int i = 0; i < v.count; ++i) alSourcei(v.src[i], AL_BUFFER, static_cast<ALint>(fresh[i]));
    // A playing voice restarts at its old frame. A paused one is now stopped in AL, so its
    // position moves to idleFrame, where the next play picks it up.
    if (state == AL_PLAYING || state == AL_PAUSED) {
      for (int i = 0; i < v.count; ++i) alSourcei(v.src[i], AL_SAMPLE_OFFSET, offsetNow);
      if (state == AL_PLAYING) alSourcePlayv(v.count, v.src);
      else v.idleFrame = static_cast<uint32_t>(offsetNow), v.started = false;
    }
  }
  // The old AL buffers can go only now that no voice holds them.
  alDeleteBuffers(count, b->al);
  b->al[0] = fresh[0];
  b->al[1] = fresh[1];
  alGetError();
  return n;
}

// Reads as from a ring, at most one full turn. With size 1000, offset 1900 and 300 bytes, it
// copies 100 bytes from position 900 and then 200 from the start.
uint32_t plsndReadBuffer(uint32_t buffer, uint32_t offset, void* out, uint32_t bytes) {
  Buffer* b = bufferOf(buffer);
  if (!b || !out || b->bytes.empty()) return 0;
  const uint32_t size = static_cast<uint32_t>(b->bytes.size());
  uint8_t* dst = static_cast<uint8_t*>(out);
  uint32_t at = offset % size, done = 0;
  const uint32_t want = std::min(bytes, size);
  while (done < want) {
    const uint32_t n = std::min(want - done, size - at);
    std::memcpy(dst + done, b->bytes.data() + at, n);
    done += n;
    at = 0;
  }
  return done;
}

uint32_t plsndBufferSize(uint32_t buffer) {
  Buffer* b = bufferOf(buffer);
  return b ? static_cast<uint32_t>(b->bytes.size()) : 0;
}

uint32_t plsndCreateVoice(uint32_t buffer, int* result) {
  int dummy = 0;
  int& r = result ? *result : dummy;
  Buffer* b = bufferOf(buffer);
  if (!b) return r = PLSND_ERR_BAD_HANDLE, 0;
  auto it = std::find_if(g_voices.begin(), g_voices.end(), [](const Voice& v) { return !v.used; });
  if (it == g_voices.end()) return r = PLSND_ERR_NO_VOICE, 0;
  // Built in a local copy and stored in the table only when every AL call succeeded, so a failure
  // leaves the slot unused.
  Voice v;
  v.buffer = buffer;
  v.count = b->layout == PLSND_LAYOUT_3D ? 1 : 2;
  alGenSources(v.count, v.src);
  // Running out of sources is reported as no voice left; other errors pass through unchanged.
  if (int e = alResult()) return r = (e == PLSND_ERR_OUT_OF_MEMORY || e == PLSND_ERR_INVALID_VALUE) ? PLSND_ERR_NO_VOICE : e, 0;
  for (int i = 0; i < v.count; ++i) alSourcei(v.src[i], AL_BUFFER, static_cast<ALint>(b->al[i]));
  // Direct channels send each side straight to its speaker. The zero relative position and zero
  // rolloff keep listener movement from changing the level.
  if (v.count == 2) {
    const ALfloat zero[3] = {0, 0, 0};
    for (int i = 0; i < 2; ++i) {
      alSourcei(v.src[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
      alSourcei(v.src[i], AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcefv(v.src[i], AL_POSITION, zero);
      alSourcef(v.src[i], AL_ROLLOFF_FACTOR, 0.0f);
    }
  } else {
    alSourcef(v.src[0], AL_ROLLOFF_FACTOR, g_rolloff);
    // DirectSound's default maximum distance: practically none.
    alSourcef(v.src[0], AL_MAX_DISTANCE, 1.0e9f);
  }
  if ((r = alResult()) != PLSND_OK) {
    alDeleteSources(v.count, v.src);
    alGetError();
    return 0;
  }
  v.used = true;
  *it = v;
  attachSend(*it);
  // An error from attaching the send is dropped: the voice still plays, only without reverb.
  alGetError();
  return static_cast<uint32_t>(it - g_voices.begin()) + 1;
}

void plsndDestroyVoice(uint32_t voice) {
  if (Voice* v = voiceOf(voice)) freeVoice(*v);
  alGetError();
}

// On a voice that is already playing this changes only the loop flag and does not restart it.
int plsndVoicePlay(uint32_t voice, int looping) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  ALint state = AL_INITIAL;
  alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
  for (int i = 0; i < v->count; ++i) alSourcei(v->src[i], AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  v->looping = looping != 0;
  if (state != AL_PLAYING) {
    // A paused source resumes at the cursor AL kept; any other starts from idleFrame.
    if (state != AL_PAUSED)
      for (int i = 0; i < v->count; ++i) alSourcei(v->src[i], AL_SAMPLE_OFFSET, static_cast<ALint>(v->idleFrame));
    // Both sides of a panned voice start in the same mixing step.
    alSourcePlayv(v->count, v->src);
    v->started = true;
  }
  return alResult();
}

int plsndVoiceStop(uint32_t voice) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  ALint state = AL_INITIAL;
  alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
  // A paused source keeps its cursor, as a stopped DirectSound buffer does.
  if (state == AL_PLAYING) alSourcePausev(v->count, v->src);
  return alResult();
}

// The position is rounded down to a whole frame: byte 10 at blockAlign 4 becomes frame 2. Byte 0
// is accepted even for an empty buffer.
int plsndVoiceSetCursor(uint32_t voice, uint32_t bytes) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  const Buffer& b = g_buffers[v->buffer - 1];
  if (bytes >= b.bytes.size() && bytes != 0) return PLSND_ERR_INVALID_VALUE;
  const uint32_t frame = bytes / b.format.blockAlign;
  ALint state = AL_INITIAL;
  alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
  // A playing or paused source is moved at once; for an idle one the frame is remembered until
  // plsndVoicePlay() applies it.
  if (state == AL_PLAYING || state == AL_PAUSED) {
    for (int i = 0; i < v->count; ++i) alSourcei(v->src[i], AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
  } else {
    v->idleFrame = frame;
    v->started = false;
  }
  return alResult();
}

// Reports whole frames in bytes, so a cursor set to byte 10 at blockAlign 4 reads back as 8.
// Source 0 stands for both sides.
int plsndVoiceGetCursor(uint32_t voice, uint32_t* bytes) {
  Voice* v = voiceOf(voice);
  if (!v || !bytes) return PLSND_ERR_BAD_HANDLE;
  const Buffer& b = g_buffers[v->buffer - 1];
  ALint state = AL_INITIAL, frame = 0;
  alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alGetSourcei(v->src[0], AL_SAMPLE_OFFSET, &frame);
  } else if (v->started) {
    // A one-shot that ran to its end starts again from the beginning.
    v->idleFrame = 0;
    v->started = false;
  }
  if (state != AL_PLAYING && state != AL_PAUSED) frame = static_cast<ALint>(v->idleFrame);
  *bytes = static_cast<uint32_t>(frame) * b.format.blockAlign;
  return alResult();
}

int plsndVoiceSetVolume(uint32_t voice, int32_t volume) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  // Out-of-range values are refused, not clamped, and leave the stored volume as it was. The same
  // holds for pan and frequency.
  if (volume < -10000 || volume > 0) return PLSND_ERR_INVALID_VALUE;
  v->volume = volume;
  applyGains(*v);
  return alResult();
}

int plsndVoiceGetVolume(uint32_t voice, int32_t* volume) {
  Voice* v = voiceOf(voice);
  if (!v || !volume) return PLSND_ERR_BAD_HANDLE;
  *volume = v->volume;
  return PLSND_OK;
}

int plsndVoiceSetPan(uint32_t voice, int32_t pan) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  if (pan < -10000 || pan > 10000) return PLSND_ERR_INVALID_VALUE;
  // A 3-D voice is placed by the listener; DirectSound refuses pan on such a buffer.
  if (v->count != 2) return PLSND_ERR_INVALID_OPERATION;
  v->pan = pan;
  applyGains(*v);
  return alResult();
}

int plsndVoiceGetPan(uint32_t voice, int32_t* pan) {
  Voice* v = voiceOf(voice);
  if (!v || !pan) return PLSND_ERR_BAD_HANDLE;
  *pan = v->pan;
  return PLSND_OK;
}

int plsndVoiceSetFrequency(uint32_t voice, uint32_t hz) {
  Voice* v = voiceOf(voice);
  if (!v) return PLSND_ERR_BAD_HANDLE;
  // 0 is allowed besides 100 to 100000 and returns the voice to the buffer's own rate.
  if (hz != 0 && (hz < 100 || hz > 100000)) return PLSND_ERR_INVALID_VALUE;
  v->hz = hz;
  applyPitch(*v, g_buffers[v->buffer - 1]);
  return alResult();
}

int plsndVoiceGetFrequency(uint32_t voice, uint32_t* hz) {
  Voice* v = voiceOf(voice);
  if (!v || !hz) return PLSND_ERR_BAD_HANDLE;
  *hz = v->hz ? v->hz : g_buffers[v->buffer - 1].format.samplesPerSec;
  return PLSND_OK;
}

// A paused, finished or never played voice reports 0; the looping flag appears only together with
// playing.
int plsndVoiceGetStatus(uint32_t voice, uint32_t* status) {
  Voice* v = voiceOf(voice);
  if (!v || !status) return PLSND_ERR_BAD_HANDLE;
  ALint state = AL_INITIAL;
  alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
  *status = 0;
  if (state == AL_PLAYING) *status = PLSND_STATUS_PLAYING | (v->looping ? PLSND_STATUS_LOOPING : 0u);
  return alResult();
}

int plsndVoiceSet3d(uint32_t voice, const PlSnd3dParams* params, int deferred) {
  Voice* v = voiceOf(voice);
  if (!v || !params) return PLSND_ERR_BAD_HANDLE;
  if (v->count != 1) return PLSND_ERR_INVALID_OPERATION;
  // A deferred call only records the values, and a second one before the commit replaces the
  // first.
  if (deferred) {
    v->deferred = *params;
    v->pending = true;
    return PLSND_OK;
  }
  // Cancels an earlier deferred set, which would otherwise overwrite these newer values at the
  // next commit.
  v->pending = false;
  apply3d(*v, *params);
  return alResult();
}

int plsndListenerSet(const float position[3], const float front[3], const float up[3], float rolloff, int deferred) {
  if (!g_context) return PLSND_ERR_BAD_HANDLE;
  if (!position || !front || !up) return PLSND_ERR_INVALID_VALUE;
  Listener l;
  std::memcpy(l.position, position, sizeof l.position);
  std::memcpy(l.front, front, sizeof l.front);
  std::memcpy(l.up, up, sizeof l.up);
  // AL accepts no negative rolloff factor, so such values become 0, which means no fading with
  // distance.
  l.rolloff = std::max(rolloff, 0.0f);
  if (deferred) {
    g_listener = l;
    g_listenerPending = true;
    return PLSND_OK;
  }
  applyListener(l);
  return alResult();
}

int plsndCommitDeferred() {
  if (!g_context) return PLSND_ERR_BAD_HANDLE;
  // The mixer sees the listener and every voice change of this commit in the same step.
  alDeferUpdatesSOFT();
  // Nothing between the defer and process calls may return early, or the context would stay in its
  // deferred state.
  if (g_listenerPending) applyListener(g_listener);
  g_listenerPending = false;
  for (Voice& v : g_voices) {
    if (v.used && v.pending) apply3d(v, v.deferred);
    v.pending = false;
  }
  alProcessUpdatesSOFT();
  return alResult();
}

// A second call finds the slot and succeeds without touching the current environment. Each failure
// path releases what was made so far, so a later call starts afresh.
int plsndReverbCreate() {
  if (!g_context) return PLSND_ERR_BAD_HANDLE;
  if (g_slot) return PLSND_OK;
  if (!g_efxPresent) return PLSND_ERR_INVALID_OPERATION;
  // Clears leftovers so that the check after the next call reports only that call.
  alGetError();
  alGenAuxiliaryEffectSlots(1, &g_slot);
  if (int r = alResult()) return g_slot = 0, r;
  alGenEffects(1, &g_effect);
  if (int r = alResult()) return g_effect = 0, freeReverb(), r;
  // Tries the fuller EAX reverb and falls back to the standard one. The outcome decides which
  // parameter set loadPreset() writes.
  alEffecti(g_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  g_eaxReverb = alGetError() == AL_NO_ERROR;
  if (!g_eaxReverb) {
    alEffecti(g_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    if (int r = alResult()) return freeReverb(), r;
  }
  g_environment = 0;
  if (int r = reloadSlot()) return freeReverb(), r;
  // Voices made before the reverb existed are connected here; later ones are connected as they are
  // created.
  for (Voice& v : g_voices)
    if (v.used) attachSend(v);
  alGetError();
  return PLSND_OK;
}

int plsndReverbActive() { return g_slot ? 1 : 0; }

int plsndReverbSetEnvironment(int n) {
  if (!g_slot) return PLSND_ERR_INVALID_OPERATION;
  if (n < 0 || n > 25) return PLSND_ERR_INVALID_VALUE;
  if (g_failReverb) return PLSND_ERR_INVALID_OPERATION;
  // Remembered because a later change of air absorption reloads this same preset.
  g_environment = n;
  return reloadSlot();
}

int plsndReverbSetAirAbsorptionHF(float mBPerMetre) {
  if (!g_slot) return PLSND_ERR_INVALID_OPERATION;
  if (g_failReverb) return PLSND_ERR_INVALID_OPERATION;
  // Hundredths of a decibel per metre become a gain: -5 gives 10^(-0.0025), about 0.994. At -100
  // the result, about 0.891, falls just below the effect's lower limit, so the next line raises it
  // to that limit.
  const float g = static_cast<float>(std::pow(10.0, std::clamp(mBPerMetre, -100.0f, 0.0f) / 2000.0));
  g_airGain = std::clamp(g, AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF, AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF);
  return reloadSlot();
}
