// The OpenGL back end's textures: render textures with their framebuffer objects, and which
// framebuffer draws go to.
#include <epoxy/gl.h>

#include "platform/gfx/plgfx_gl.h"

namespace plgfxgl {
int32_t GlBackend::createRenderTexture(uint32_t id, int w, int h) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  RenderTexture t;
  t.width = w;
  t.height = h;
  glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenFramebuffers(1, &t.fbo);
  GLuint old = cache_.drawFbo;
  bindDrawFbo(t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (old != ~0u) bindDrawFbo(old);
  if (!ok) {
    deleteTexture(t);
    return PLGFX_ERR_UNSUPPORTED;
  }
  textures_[id] = t;
  return PLGFX_OK;
}

void GlBackend::releaseTexture(uint32_t id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (current()) deleteTexture(it->second);
  textures_.erase(it);
}

int32_t GlBackend::setRenderTarget(uint32_t id) {
  if (id >= 2 && !textures_.count(id)) return PLGFX_ERR_INVALIDPARAMS;
  target_ = id;
  bindTarget();
  pipelineDirty_ = true;
  return PLGFX_OK;
}

void GlBackend::deleteTexture(RenderTexture& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.tex) glDeleteTextures(1, &t.tex);
  t.fbo = t.tex = 0;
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
}  // namespace plgfxgl
