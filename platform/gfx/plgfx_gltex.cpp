// The OpenGL back end's textures: texture objects with their levels (block formats kept compressed
// where the driver has S3TC), one sampler per stage made from the stage states, render textures
// with their framebuffer objects and z-buffers, and which framebuffer draws go to.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/gfx/plgfx_gl.h"
#include "platform/gfx/plgfx_texbackend.h"

namespace plgfxgl {
// Builds the texture, the depth buffer and the framebuffer in a local record that enters textures_
// only once GL has accepted them all. On failure deleteTexture frees what was made, and the id
// stays unknown to setRenderTarget.
int32_t GlBackend::createRenderTexture(uint32_t id, int w, int h) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  RenderTexture t;
  t.width = w;
  t.height = h;
  // GL holds errors until they are read, so leftovers from earlier calls are drained first.
  // Otherwise the check below could blame this texture for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // One level, so that a stage's mipmap filter still finds it complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A render texture draws with a z-buffer of its own size.
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glGenFramebuffers(1, &t.fbo);
  GLuint old = cache_.drawFbo;
  bindDrawFbo(t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  GLenum err = glGetError();
  // Attaching needed the new framebuffer bound, so the previous one is put back. A cached value of
  // ~0u means the earlier binding is unknown and there is nothing to restore.
  if (old != ~0u) bindDrawFbo(old);
  if (!ok || err != GL_NO_ERROR) {
    deleteTexture(t);
    return err == GL_OUT_OF_MEMORY ? PLGFX_ERR_OUTOFVIDEOMEMORY : PLGFX_ERR_UNSUPPORTED;
  }
  textures_[id] = t;
  return PLGFX_OK;
}

// An unknown id is ignored. Without a current context no GL call is possible, so just the record
// goes; bindTarget and targetSize then treat a target of that id as the back buffer.
void GlBackend::releaseTexture(uint32_t id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (current()) {
    // A target released while drawn into leaves the back buffer as the target.
    if (target_ == id) {
      target_ = PLGFX_TARGET_BACKBUFFER;
      bindTarget();
      pipelineDirty_ = true;
    }
    deleteTexture(it->second);
  }
  textures_.erase(it);
}

// Ids below 2 need no record and draw to the back buffer's framebuffer. A higher id must come from
// createRenderTexture, and a refused one leaves the current target in place.
int32_t GlBackend::setRenderTarget(uint32_t id) {
  if (id >= 2 && !textures_.count(id)) return PLGFX_ERR_INVALIDPARAMS;
  target_ = id;
  bindTarget();
  pipelineDirty_ = true;
  return PLGFX_OK;
}

// GL may hand a deleted name out again, so the cached binding is forgotten first; a new
// framebuffer could otherwise pass for one already bound. Zero names are skipped and the names end
// as zero, so a half-built record or a second call does no harm.
void GlBackend::deleteTexture(RenderTexture& t) {
  if (cache_.drawFbo == t.fbo) cache_.drawFbo = ~0u;
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  if (t.tex) glDeleteTextures(1, &t.tex);
  t.fbo = t.tex = t.depth = 0;
}

void GlBackend::bindTarget() {
  if (target_ >= 2) {
    auto it = textures_.find(target_);
    if (it != textures_.end()) {
      bindDrawFbo(it->second.fbo);
      return;
    }
  }
  bindDrawFbo(backFbo_);
}

// Chooses between render texture and back buffer by the same test as bindTarget. The two must stay
// in step, or the size would describe a different surface from the one drawn to.
void GlBackend::targetSize(int* w, int* h) const {
  if (target_ >= 2) {
    auto it = textures_.find(target_);
    if (it != textures_.end()) {
      *w = it->second.width;
      *h = it->second.height;
      return;
    }
  }
  *w = backW_;
  *h = backH_;
}

// The pointer refers to the map's own element: it stays valid while other textures are added, but
// not after releaseTexture of this id. It is null for an id without a record.
const RenderTexture* GlBackend::renderTexture(uint32_t id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : &it->second;
}

bool GlBackend::targetHasDepth() const {
  if (target_ == PLGFX_TARGET_BACKBUFFER) return depth_ != 0;
  const RenderTexture* t = renderTexture(target_);
  return t && t->depth != 0;
}

namespace {
// Texture unit that uploads and the device's own texture work use, so that the stages' units keep
// what the stages bound.
constexpr GLuint kScratchUnit = PLGFX_MAX_STAGES;
// The first is the sampler parameter, the second the driver limit to query. The EXT and ARB
// extensions share both values, so either one is enough for applySampler.
constexpr GLenum kMaxAnisotropy = 0x84FE, kMaxAnisotropyLimit = 0x84FF;

// lod is what setLod asked for, while base is what GL was last told. bindStages reconciles them at
// draw time, together with the stage's own limit.
struct GlTexture {
  GLuint tex = 0;
  int levels = 1;
  int lod = 0;
  int base = 0;  // GL_TEXTURE_BASE_LEVEL as set
};

// The sampler-relevant stage states, as last given to a stage's sampler.
struct SamplerState {
  uint32_t u = 0, v = 0, border = 0, mag = 0, min = 0, mip = 0, aniso = 0, bias = 0;
  // Comparing memory works because the fields are all uint32_t and leave no padding. The bias is
  // compared as bits, so a NaN pattern equals itself and does not cause the sampler to be set
  // again on each draw.
  bool operator==(const SamplerState& o) const { return memcmp(this, &o, sizeof *this) == 0; }
};

bool softwareRasteriser() { return plgfxgl::softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))); }

GLint glAddress(uint32_t mode) {
  switch (mode) {
    case PLGFX_TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case PLGFX_TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case PLGFX_TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Owns the ordinary textures and the stage samplers; render textures belong to GlBackend and are
// looked up through g_gl. Stages hold ids, which bindStages turns into GL names at draw time, so
// setting a stage needs no context.
class GlTexBackend final : public PlgfxTexBackend {
 public:
  void caps(PLGFXTEXCAPS* out) override {
    if (!ready()) return;
    out->maxTextureWidth = out->maxTextureHeight = maxSize_;
    out->compressed = s3tc_;
    // The memory-info extensions, where the driver has one (figures in KiB).
    GLint kb[4] = {};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
      glGetIntegerv(0x9048 /* total available memory */, kb);
      // KiB become bytes by a shift of 10, widened first because the result can pass 32 bits:
      // 8388608 KiB gives 8589934592 bytes.
      if (kb[0] > 0) out->totalTextureMemory = static_cast<uint64_t>(kb[0]) << 10;
      // Cleared so that a second query that writes nothing cannot report the total as the free
      // amount.
      kb[0] = 0;
      glGetIntegerv(0x9049 /* currently available */, kb);
      if (kb[0] > 0) out->freeTextureMemory = static_cast<uint64_t>(kb[0]) << 10;
    } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
      // This query writes four integers, which is why kb has four elements. It reports free memory
      // only, so the total is given the same figure.
      glGetIntegerv(0x87FC /* texture free memory */, kb);
      if (kb[0] > 0) out->totalTextureMemory = out->freeTextureMemory = static_cast<uint64_t>(kb[0]) << 10;
    }
  }

  // Makes the name and its level range but no storage; upload defines each level. Limiting the
  // maximum level to levels - 1 lets a chain that stops before 1x1 count as complete.
  int32_t create(uint32_t id, const PLGFXTEXDESC& d, int) override {
    if (!ready()) return PLGFX_ERR_NOTCREATED;
    GlTexture t;
    t.levels = d.levels;
    glGenTextures(1, &t.tex);
    bindScratch(t.tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, d.levels - 1);
    textures_[id] = t;
    return PLGFX_OK;
  }

  void release(uint32_t id) override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    if (ready()) {
      // A later texture may receive the same GL name. If a unit still remembered it, bindStages
      // would skip the bind and the stage would sample nothing of the new texture.
      for (GLuint& b : unitTex_) {
        if (b == it->second.tex) b = ~0u;
      }
      glDeleteTextures(1, &it->second.tex);
    }
    textures_.erase(it);
  }

  // Replaces one whole level, so w and h are that level's size. The byte count matters for block
  // formats alone, and a store other than A8R8G8B8, DXT1 or DXT3 is taken as DXT5.
  int32_t upload(uint32_t id, int level, int store, const void* data, size_t bytes, int w, int h) override {
    auto it = textures_.find(id);
    if (it == textures_.end() || !ready()) return PLGFX_ERR_NOTCREATED;
    while (glGetError() != GL_NO_ERROR) {
    }
    bindScratch(it->second.tex);
    if (store == PLGFX_TEXFMT_A8R8G8B8) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
    } else {
      // DXT1 keeps its transparent texels: the RGBA variant of the format.
      GLenum f = store == PLGFX_TEXFMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                 : store == PLGFX_TEXFMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                              : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      glCompressedTexImage2D(GL_TEXTURE_2D, level, f, w, h, 0, static_cast<GLsizei>(bytes), data);
    }
    GLenum err = glGetError();
    if (err == GL_OUT_OF_MEMORY) return PLGFX_ERR_OUTOFVIDEOMEMORY;
    return err == GL_NO_ERROR ? PLGFX_OK : PLGFX_ERR_GENERIC;
  }

  // Just records the level; no context is needed. bindStages limits it to the levels the texture
  // has.
  void setLod(uint32_t id, int level) override {
    auto it = textures_.find(id);
    if (it != textures_.end()) it->second.lod = level;
  }

  // The id is not checked here. Zero, or an id with no texture at draw time, makes the stage count
  // as empty. The stage must be below PLGFX_MAX_STAGES.
  void setTexture(uint32_t stage, uint32_t id) override { stage_[stage] = id; }

  int32_t readTarget(uint32_t id, int w, int h, uint32_t* argb) override {
    if (!ready() || !g_gl) return PLGFX_ERR_NOTCREATED;
    const RenderTexture* t = g_gl->renderTexture(id);
    if (!t) return PLGFX_ERR_INVALIDPARAMS;
    // Binding the read framebuffer alone leaves the draw framebuffer, and so the cached drawFbo,
    // untouched. Rows arrive in GL's order from row 0, with no flip.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    return PLGFX_OK;
  }

  int32_t writeTarget(uint32_t id, int w, int h, const uint32_t* argb) override {
    if (!ready() || !g_gl) return PLGFX_ERR_NOTCREATED;
    const RenderTexture* t = g_gl->renderTexture(id);
    if (!t) return PLGFX_ERR_INVALIDPARAMS;
    bindScratch(t->tex);
    // Writes into the existing storage rather than redefining the image, so the texture stays a
    // valid attachment of its framebuffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    return PLGFX_OK;
  }

  bool readRect(uint32_t id, const PLGFXRECT& r, uint32_t* argb) override {
    GLuint fbo = 0, tex = 0;
    if (!surface(id, &fbo, &tex)) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    return true;
  }

  bool writeRect(uint32_t id, const PLGFXRECT& r, const uint32_t* argb) override {
    GLuint fbo = 0, tex = 0;
    if (!surface(id, &fbo, &tex)) return false;
    bindScratch(tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    return true;
  }

  void blitDone(uint32_t, int, const PLGFXRECT&, const PLGFXRECT&, int, uint32_t) override {}
  void preload(uint32_t) override {}
  // The driver pages textures in and out itself.
  void evict() override {}

  void closing() override {
    // Sampler names mean something only in the context that made them, so they are deleted only
    // while that context is current. Clearing context_ makes the next successful ready() rebuild
    // samplers and caches.
    if (context_ && g_gl && g_gl->texCurrent() && g_gl->texContext() == context_) glDeleteSamplers(PLGFX_MAX_STAGES, samplers_);
    context_ = nullptr;
    textures_.clear();
    for (uint32_t& s : stage_) s = 0;
  }

  // Binds every stage's texture and sampler; returns the stages that have a texture.
  uint32_t bindStages() {
    if (!ready()) return 0;
    const PlgfxState& s = plgfxState();
    uint32_t mask = 0;
    for (uint32_t i = 0; i < PLGFX_MAX_STAGES; ++i) {
      GLuint name = 0;
      GlTexture* tex = nullptr;
      if (stage_[i]) {
        auto it = textures_.find(stage_[i]);
        if (it != textures_.end()) {
          tex = &it->second;
          name = tex->tex;
        } else if (const RenderTexture* rt = g_gl->renderTexture(stage_[i])) {
          name = rt->tex;
        }
      }
      // An empty stage's unit and sampler are left as they were; its clear bit in the mask is what
      // marks it as untextured.
      if (!name) continue;
      mask |= 1u << i;
      const uint32_t* t = s.stageState[i];
      if (name != unitTex_[i]) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, name);
        unitTex_[i] = name;
        activeUnit_ = i;
      }
      // The most detailed level: the texture's own, or the stage's maximum mip level if larger.
      if (tex) {
        // The larger of the two requests wins, capped at the last level. With five levels, a lod
        // of 1 and a stage limit of 2 give 2, while a stage limit of 9 gives 4. The cap of 15
        // comes before the cast, since a huge unsigned value would turn negative as an int.
        int base = std::min(std::max(tex->lod, static_cast<int>(std::min(t[PLGFX_TSS_MAXMIPLEVEL], 15u))), tex->levels - 1);
        if (base != tex->base) {
          // glTexParameteri acts on the texture bound to the active unit. When the bind above was
          // skipped, another unit may be active, so this stage's unit is selected first.
          if (activeUnit_ != i) glActiveTexture(GL_TEXTURE0 + i), activeUnit_ = i;
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
          tex->base = base;
        }
      }
      applySampler(i, t);
    }
    // Leaves the scratch unit active, so that a plain glBindTexture elsewhere, as in
    // createRenderTexture, does not replace a stage's texture behind unitTex_.
    if (activeUnit_ != kScratchUnit) {
      glActiveTexture(GL_TEXTURE0 + kScratchUnit);
      activeUnit_ = kScratchUnit;
    }
    // Which stages have textures is part of the shader key, so a change is reported to the back
    // end. A new context sets lastMask_ to ~0u, which makes its first call report one.
    if (mask != lastMask_) {
      lastMask_ = mask;
      g_gl->texKeyChanged();
    }
    return mask;
  }

 private:
  // The context is current; objects of an earlier context are forgotten (they went with it).
  bool ready() {
    // Calls that need GL pass through here first. A different context drops the texture records,
    // makes new samplers and resets the cached bindings; the stage ids are kept.
    if (!g_gl || !g_gl->texCurrent()) return false;
    SDL_GLContext ctx = g_gl->texContext();
    if (ctx != context_) {
      context_ = ctx;
      textures_.clear();
      glGenSamplers(PLGFX_MAX_STAGES, samplers_);
      for (uint32_t i = 0; i < PLGFX_MAX_STAGES; ++i) {
        // Each sampler stays on its unit for the life of the context, so applySampler need only
        // change parameters. A bound sampler overrides the filter and wrap settings of the texture
        // itself.
        glBindSampler(i, samplers_[i]);
        sampler_[i] = SamplerState{};
        samplerSet_[i] = false;
        // ~0u stands for an unknown binding. It differs from the names bindStages compares it
        // with, so the first use of the unit binds for real.
        unitTex_[i] = ~0u;
      }
      activeUnit_ = ~0u;
      lastMask_ = ~0u;
      GLint max = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
      maxSize_ = max > 0 ? max : 2048;
      // A rasteriser on the CPU decodes a compressed texel at every fetch, which costs far more than
      // reading plain texels: there the layer decodes the blocks once, at upload.
      s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc") && !softwareRasteriser();
      aniso_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
      maxAniso_ = 1.0f;
      // The limit is queried only with an extension present, as the enum is an error otherwise;
      // maxAniso_ then stays at 1.
      if (aniso_) glGetFloatv(kMaxAnisotropyLimit, &maxAniso_);
    }
    return true;
  }

  // The framebuffer and texture of the back buffer or a render target.
  bool surface(uint32_t id, GLuint* fbo, GLuint* tex) {
    if (!ready()) return false;
    if (id == PLGFX_TARGET_BACKBUFFER) {
      *fbo = g_gl->texBackFbo();
      *tex = g_gl->texBackTex();
    } else if (const RenderTexture* t = g_gl->renderTexture(id)) {
      *fbo = t->fbo;
      *tex = t->tex;
    }
    // An id that matches nothing leaves both outputs as the caller set them, so callers must start
    // them at zero for this test to fail.
    return *fbo && *tex;
  }

  // The name is bound without comparing or recording it: no stage samples from this unit, so there
  // is no cached binding to keep right.
  void bindScratch(GLuint name) {
    if (activeUnit_ != kScratchUnit) {
      glActiveTexture(GL_TEXTURE0 + kScratchUnit);
      activeUnit_ = kScratchUnit;
    }
    glBindTexture(GL_TEXTURE_2D, name);
  }

  // A stage's sampler from its address, border, filter, anisotropy and bias states.
  void applySampler(uint32_t i, const uint32_t* t) {
    SamplerState st;
    st.u = t[PLGFX_TSS_ADDRESSU];
    st.v = t[PLGFX_TSS_ADDRESSV];
    st.border = t[PLGFX_TSS_BORDERCOLOR];
    st.mag = t[PLGFX_TSS_MAGFILTER];
    st.min = t[PLGFX_TSS_MINFILTER];
    st.mip = t[PLGFX_TSS_MIPFILTER];
    st.aniso = t[PLGFX_TSS_MAXANISOTROPY];
    st.bias = t[PLGFX_TSS_MIPMAPLODBIAS];
    // samplerSet_ is needed as well as the comparison: states that are all zero would equal a
    // fresh SamplerState although the GL sampler still has its own defaults.
    if (samplerSet_[i] && st == sampler_[i]) return;
    GLuint sm = samplers_[i];
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, glAddress(st.u));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, glAddress(st.v));
    // The colour is packed as ARGB and GL wants RGBA floats. 0x80FF0000 becomes red 1, green 0,
    // blue 0 and alpha 128/255, about 0.5.
    float border[4] = {static_cast<float>((st.border >> 16) & 255u) / 255.0f, static_cast<float>((st.border >> 8) & 255u) / 255.0f,
                       static_cast<float>(st.border & 255u) / 255.0f, static_cast<float>(st.border >> 24) / 255.0f};
    glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
    bool magLinear = st.mag == PLGFX_TEXF_LINEAR || st.mag == PLGFX_TEXF_ANISOTROPIC;
    bool minLinear = st.min == PLGFX_TEXF_LINEAR || st.min == PLGFX_TEXF_ANISOTROPIC;
    GLint minFilter;
    // In GL's names the first part filters within a level and the last between levels. Linear
    // minification with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST; a mip filter that is
    // neither point nor linear reads the base level alone.
    if (st.mip == PLGFX_TEXF_POINT) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (st.mip == PLGFX_TEXF_LINEAR) minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    else minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minFilter);
    if (aniso_) {
      bool on = st.mag == PLGFX_TEXF_ANISOTROPIC || st.min == PLGFX_TEXF_ANISOTROPIC;
      // Held between 1 and the driver's limit: a request of 16 with a limit of 8 gives 8, and 0
      // gives 1. When off, 1 is still written, because the sampler would keep its earlier degree.
      float a = on ? std::clamp(static_cast<float>(st.aniso), 1.0f, maxAniso_) : 1.0f;
      glSamplerParameterf(sm, kMaxAnisotropy, a);
    }
    float bias;
    // The state holds the bits of a float, so they are copied and not converted: 0xBF000000 is a
    // bias of -0.5. Infinity and NaN become 0.
    memcpy(&bias, &st.bias, sizeof bias);
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
    sampler_[i] = st;
    samplerSet_[i] = true;
  }

  SDL_GLContext context_ = nullptr;
  std::unordered_map<uint32_t, GlTexture> textures_;
  uint32_t stage_[PLGFX_MAX_STAGES] = {};
  GLuint samplers_[PLGFX_MAX_STAGES] = {};
  SamplerState sampler_[PLGFX_MAX_STAGES];
  bool samplerSet_[PLGFX_MAX_STAGES] = {};
  // The GL name last bound to each stage's unit, whether an ordinary or a render texture. It must
  // follow the real bindings, since bindStages skips a bind when the names match.
  GLuint unitTex_[PLGFX_MAX_STAGES] = {};
  GLuint activeUnit_ = ~0u;
  uint32_t lastMask_ = ~0u;
  int maxSize_ = 2048;
  int s3tc_ = 0;
  bool aniso_ = false;
  float maxAniso_ = 1.0f;
};

// One instance, built on first use. The back end interface and plgfxGlBindStageTextures both reach
// it, so textures set through the one are bound by the other.
GlTexBackend& glTex() {
  static GlTexBackend b;
  return b;
}
}  // namespace

uint32_t plgfxGlBindStageTextures() { return glTex().bindStages(); }
}  // namespace plgfxgl

PlgfxTexBackend* plgfxGlTexBackend() { return &plgfxgl::glTex(); }
