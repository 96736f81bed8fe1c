// The OpenGL 3.3 core back end's draw core: the device's fixed-function state as generated
// shaders, and GL state changed only where the cached value differs. Adapters and display,
// programs and textures live in plgfx_gldisplay.cpp, plgfx_glprog.cpp and plgfx_gltex.cpp.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/plgfx_gl.h"

namespace plgfxgl {
GlBackend* g_gl = nullptr;

bool softwareRenderer(const char* renderer) {
  return renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe"));
}
}  // namespace plgfxgl

namespace {
GLenum glCompare(uint32_t f) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? map[f] : GL_ALWAYS;
}

GLenum glBlend(uint32_t b) {
  switch (b) {
    case PLGFX_BLEND_ZERO: return GL_ZERO;
    case PLGFX_BLEND_ONE: return GL_ONE;
    case PLGFX_BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case PLGFX_BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case PLGFX_BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case PLGFX_BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case PLGFX_BLEND_DESTALPHA: return GL_DST_ALPHA;
    case PLGFX_BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case PLGFX_BLEND_DESTCOLOR: return GL_DST_COLOR;
    case PLGFX_BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case PLGFX_BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum glPrimitive(int p) {
  switch (p) {
    case PLGFX_POINTLIST: return GL_POINTS;
    case PLGFX_LINELIST: return GL_LINES;
    case PLGFX_LINESTRIP: return GL_LINE_STRIP;
    case PLGFX_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PLGFX_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}
}  // namespace

namespace plgfxgl {
void GlBackend::renderState(uint32_t state, uint32_t) {
  pipelineDirty_ = true;
  keyDirty_ = true;
  if (state == PLGFX_RS_AMBIENT) lightsDirty_ = true;
  if (state == PLGFX_RS_FOGCOLOR || state == PLGFX_RS_FOGSTART || state == PLGFX_RS_FOGEND ||
      state == PLGFX_RS_FOGDENSITY) {
    fogDirty_ = true;
  }
}

void GlBackend::stageState(uint32_t, uint32_t, uint32_t) {
  keyDirty_ = true;
  ++bumpSerial_;
}

void GlBackend::transform(int which) {
  if (which >= PLGFX_TS_TEXTURE0) {
    // Texture transforms touch no other matrix.
    ++texSerial_;
    return;
  }
  wvpDirty_ = true;
  ++wvpSerial_;
  if (which == PLGFX_TS_WORLD) ++clipSerial_;
  // Lights live in camera space; table fog's choice of depth follows the projection.
  if (which == PLGFX_TS_VIEW) lightsDirty_ = true;
  if (which == PLGFX_TS_PROJECTION) fogDirty_ = true;
}

void GlBackend::light(uint32_t) {
  keyDirty_ = true;
  lightsDirty_ = true;
}

void GlBackend::lightEnable(uint32_t) {
  keyDirty_ = true;
  lightsDirty_ = true;
}

int32_t GlBackend::clear(uint32_t flags, uint32_t colour, float z, uint32_t) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  applyScissor();
  GLbitfield mask = 0;
  if (flags & PLGFX_CLEAR_TARGET) {
    glClearColor(static_cast<float>((colour >> 16) & 255u) / 255.0f, static_cast<float>((colour >> 8) & 255u) / 255.0f,
                 static_cast<float>(colour & 255u) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & PLGFX_CLEAR_ZBUFFER) && targetHasDepth()) {
    setDepthMask(1);
    glClearDepth(static_cast<double>(std::clamp(z, 0.0f, 1.0f)));
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask) glClear(mask);
  pipelineDirty_ = true;
  return PLGFX_OK;
}

int32_t GlBackend::draw(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
             uint32_t indexCount) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  if (!prepareDraw(fvf)) return PLGFX_ERR_GENERIC;
  int stride = plgfxFvfSize(fvf);
  size_t vbytes = static_cast<size_t>(stride) * vertexCount;
  size_t ibytes = static_cast<size_t>(indexCount) * 2;
  streamRoom(vbytes + ibytes + static_cast<size_t>(stride) + 16);
  // Vertices land on a multiple of the stride, so the attribute pointers stay and a base
  // vertex picks the block.
  size_t voff = (streamOffset_ + static_cast<size_t>(stride) - 1) / static_cast<size_t>(stride) * static_cast<size_t>(stride);
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(voff), static_cast<GLsizeiptr>(vbytes), vertices);
  size_t ioff = (voff + vbytes + 3) & ~static_cast<size_t>(3);
  if (ibytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ioff), static_cast<GLsizeiptr>(ibytes), indices);
  streamOffset_ = ioff + ibytes;
  setAttributes(stream_, fvf, stride);
  GLint base = static_cast<GLint>(voff / static_cast<size_t>(stride));
  if (indexCount) {
    glDrawElementsBaseVertex(glPrimitive(primitive), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(ioff), base);
  } else {
    glDrawArrays(glPrimitive(primitive), base, static_cast<GLsizei>(vertexCount));
  }
  return PLGFX_OK;
}

int32_t GlBackend::createVertexBuffer(uint32_t id, uint32_t, uint32_t, uint32_t, size_t bytes) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  GLuint b = 0;
  glGenBuffers(1, &b);
  glBindBuffer(GL_ARRAY_BUFFER, b);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, stream_);
  vbos_[id] = b;
  return PLGFX_OK;
}

void GlBackend::releaseVertexBuffer(uint32_t id) {
  auto it = vbos_.find(id);
  if (it == vbos_.end()) return;
  // A later buffer may get the same name: the attribute pointers must be set again.
  if (cache_.attribBuffer == it->second) cache_.attribFvf = ~0u;
  if (current()) glDeleteBuffers(1, &it->second);
  vbos_.erase(it);
}

int32_t GlBackend::unlockVertexBuffer(uint32_t id, const void* data, size_t bytes, size_t offset, size_t size,
                                      uint32_t flags) {
  auto it = vbos_.find(id);
  if (it == vbos_.end() || !current()) return PLGFX_ERR_NOTCREATED;
  glBindBuffer(GL_ARRAY_BUFFER, it->second);
  // A discarding lock orphans the old storage, so draws still reading it never hold the upload up
  // and keep what they were issued with. An appending lock (no-overwrite, which wins over discard
  // as the engine asks for both when it appends) keeps the storage: earlier draws of the frame
  // read vertices the append does not touch, and GL orders the upload after them.
  if ((flags & PLGFX_LOCK_DISCARD) && !(flags & PLGFX_LOCK_NOOVERWRITE)) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
  }
  // Only what the lock said it writes goes up.
  if (size && offset < bytes) {
    size = std::min(size, bytes - offset);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                    static_cast<const uint8_t*>(data) + offset);
  }
  glBindBuffer(GL_ARRAY_BUFFER, stream_);
  return PLGFX_OK;
}

int32_t GlBackend::drawBuffer(int primitive, uint32_t fvf, uint32_t id, const void*, uint32_t firstVertex, uint32_t,
                   const uint16_t* indices, uint32_t indexCount) {
  auto it = vbos_.find(id);
  if (it == vbos_.end() || !current()) return PLGFX_ERR_NOTCREATED;
  if (!prepareDraw(fvf)) return PLGFX_ERR_GENERIC;
  // Indices go through the stream buffer; the vertices stay in the buffer's own VBO, whose layout
  // follows the format, and the first vertex is the base every index counts from.
  size_t ibytes = static_cast<size_t>(indexCount) * 2;
  streamRoom(ibytes + 16);
  size_t ioff = (streamOffset_ + 3) & ~static_cast<size_t>(3);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ioff), static_cast<GLsizeiptr>(ibytes), indices);
  streamOffset_ = ioff + ibytes;
  setAttributes(it->second, fvf, plgfxFvfSize(fvf));
  glDrawElementsBaseVertex(glPrimitive(primitive), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(ioff), static_cast<GLint>(firstVertex));
  return PLGFX_OK;
}

// Pipeline, program and uniforms for a draw of the format; null when the program cannot be made.
Program* GlBackend::prepareDraw(uint32_t fvf) {
  const PlgfxState& s = plgfxState();
  bool rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
  if (pipelineDirty_ || rhw != lastRhw_) applyPipeline(rhw);
  uint32_t alphaFunc = s.renderState[PLGFX_RS_ALPHATESTENABLE] ? std::min(s.renderState[PLGFX_RS_ALPHAFUNC], 8u) : 0u;
  if (alphaFunc == PLGFX_CMP_ALWAYS) alphaFunc = 0;
  // User clip planes act on untransformed geometry only.
  uint32_t clipMask = rhw ? 0u : s.renderState[PLGFX_RS_CLIPPLANEENABLE] & ((1u << kGlClipPlanes) - 1u);
  int clipOn = clipMask != 0;
  // The stages' textures are bound first; a change of which stages have one dirties the key.
  uint32_t bound = plgfxGlBindStageTextures();
  if (keyDirty_ || fvf != lastKeyFvf_ || clipOn != lastKeyClip_) {
    lastProgram_ = program(plgfxFfKeyFromState(s, fvf, bound, clipOn));
    keyDirty_ = false;
    lastKeyFvf_ = fvf;
    lastKeyClip_ = clipOn;
  }
  Program* p = lastProgram_;
  if (!p) return nullptr;
  if (!rhw && s.renderState[PLGFX_RS_LIGHTING]) writeLightBlocks(s);
  if (s.renderState[PLGFX_RS_FOGENABLE] && fogDirty_) writeFogBlock(s);
  useProgram(p, rhw, alphaFunc);
  applyClip(p, clipMask);
  return p;
}

// Enables the clip distances of the mask; the world matrix and the planes are sent when either
// changed since the program last had them.
void GlBackend::applyClip(Program* p, uint32_t mask) {
  for (int i = 0; i < kGlClipPlanes; ++i) {
    uint32_t bit = 1u << i;
    if ((mask & bit) == (cache_.clipMask & bit)) continue;
    if (mask & bit) glEnable(static_cast<GLenum>(GL_CLIP_DISTANCE0 + i));
    else glDisable(static_cast<GLenum>(GL_CLIP_DISTANCE0 + i));
  }
  cache_.clipMask = mask;
  if (!mask || p->clipSerial == clipSerial_) return;
  p->clipSerial = clipSerial_;
  const PlgfxState& s = plgfxState();
  float planes[kGlClipPlanes * 4];
  memcpy(planes, s.clipPlanes, sizeof planes);
  if (p->uWorld >= 0) glUniformMatrix4fv(p->uWorld, 1, GL_FALSE, s.world);
  if (p->uClip >= 0) glUniform4fv(p->uClip, kGlClipPlanes, planes);
}

// Room for need bytes at the stream's offset; the storage is orphaned when it is full.
void GlBackend::streamRoom(size_t need) {
  if (need > streamSize_) {
    streamSize_ = std::max(need, streamSize_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
  } else if (streamOffset_ + need > streamSize_) {
    // Orphan the storage so that the driver never waits for draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
  }
}

void GlBackend::bindDrawFbo(GLuint fbo) {
  if (cache_.drawFbo == fbo) return;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  cache_.drawFbo = fbo;
}

void GlBackend::setScissorTest(int on) {
  if (cache_.scissor == on) return;
  if (on) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
  cache_.scissor = on;
}

void GlBackend::setDepthMask(int on) {
  if (cache_.depthMask == on) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  cache_.depthMask = on;
}

// Draws and clears stay inside the device viewport, clamped to the render target.
void GlBackend::applyScissor() {
  bindTarget();
  const PLGFXVIEWPORT& v = plgfxState().viewport;
  int tw, th;
  targetSize(&tw, &th);
  int x = std::min(static_cast<int>(std::min<uint32_t>(v.x, 16384)), tw);
  int y = std::min(static_cast<int>(std::min<uint32_t>(v.y, 16384)), th);
  int w = std::min(static_cast<int>(std::min<uint32_t>(v.width, 16384)), tw - x);
  int h = std::min(static_cast<int>(std::min<uint32_t>(v.height, 16384)), th - y);
  setScissorTest(1);
  int rect[4] = {x, y, w, h};
  if (memcmp(rect, cache_.scissorRect, sizeof rect) != 0) {
    glScissor(x, y, w, h);
    memcpy(cache_.scissorRect, rect, sizeof rect);
  }
}

void GlBackend::applyPipeline(bool rhw) {
  const PlgfxState& s = plgfxState();
  const uint32_t* rs = s.renderState;
  applyScissor();
  int tw, th;
  targetSize(&tw, &th);
  // Pre-transformed vertices are in target pixels with depth as given; others pass through the
  // viewport and its depth range.
  int vp[4];
  float range[2];
  if (rhw) {
    vp[0] = 0, vp[1] = 0, vp[2] = tw, vp[3] = th;
    range[0] = 0.0f, range[1] = 1.0f;
  } else {
    vp[0] = static_cast<int>(s.viewport.x), vp[1] = static_cast<int>(s.viewport.y);
    vp[2] = static_cast<int>(s.viewport.width), vp[3] = static_cast<int>(s.viewport.height);
    range[0] = s.viewport.minZ, range[1] = s.viewport.maxZ;
  }
  if (memcmp(vp, cache_.viewport, sizeof vp) != 0) {
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    memcpy(cache_.viewport, vp, sizeof vp);
  }
  if (memcmp(range, cache_.depthRange, sizeof range) != 0) {
    glDepthRange(static_cast<double>(range[0]), static_cast<double>(range[1]));
    memcpy(cache_.depthRange, range, sizeof range);
  }
  int depthTest = rs[PLGFX_RS_ZENABLE] != 0 && targetHasDepth();
  if (depthTest != cache_.depthTest) {
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    cache_.depthTest = depthTest;
  }
  GLenum func = glCompare(rs[PLGFX_RS_ZFUNC]);
  if (func != cache_.depthFunc) {
    glDepthFunc(func);
    cache_.depthFunc = func;
  }
  setDepthMask(rs[PLGFX_RS_ZWRITEENABLE] != 0);
  int blend = rs[PLGFX_RS_ALPHABLENDENABLE] != 0;
  if (blend != cache_.blend) {
    if (blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    cache_.blend = blend;
  }
  GLenum src = glBlend(rs[PLGFX_RS_SRCBLEND]), dst = glBlend(rs[PLGFX_RS_DESTBLEND]);
  if (rs[PLGFX_RS_SRCBLEND] == PLGFX_BLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
  if (rs[PLGFX_RS_SRCBLEND] == PLGFX_BLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
  if (src != cache_.blendSrc || dst != cache_.blendDst) {
    glBlendFunc(src, dst);
    cache_.blendSrc = src;
    cache_.blendDst = dst;
  }
  // Window coordinates keep the device's numbers (y down), so the device's clockwise front
  // faces are GL's counter-clockwise ones.
  int cull = rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CW || rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CCW;
  if (cull != cache_.cull) {
    if (cull) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    cache_.cull = cull;
  }
  GLenum face = rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CW ? GL_FRONT : GL_BACK;
  if (cull && face != cache_.cullFace) {
    glCullFace(face);
    cache_.cullFace = face;
  }
  GLenum mode = rs[PLGFX_RS_FILLMODE] == PLGFX_FILL_POINT ? GL_POINT
                : rs[PLGFX_RS_FILLMODE] == PLGFX_FILL_WIREFRAME ? GL_LINE : GL_FILL;
  if (mode != cache_.polygonMode) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    cache_.polygonMode = mode;
  }
  pipelineDirty_ = false;
  lastRhw_ = rhw;
}

// Points the attributes at a buffer's vertices of the format; the stream stays the bound buffer.
void GlBackend::setAttributes(GLuint buffer, uint32_t fvf, int stride) {
  if (cache_.attribFvf == fvf && cache_.attribBuffer == buffer) return;
  cache_.attribFvf = fvf;
  cache_.attribBuffer = buffer;
  if (buffer != stream_) glBindBuffer(GL_ARRAY_BUFFER, buffer);
  size_t off = 0;
  bool rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
  off += rhw ? 16 : 12;
  if (fvf & PLGFX_FVF_NORMAL) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
    off += 12;
  } else {
    glDisableVertexAttribArray(3);
    glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  if (fvf & PLGFX_FVF_DIFFUSE) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(off));
    off += 4;
  } else {
    // Without a colour of its own a vertex is white.
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (fvf & PLGFX_FVF_SPECULAR) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(off));
    off += 4;
  } else {
    // ... and its specular colour is black.
    glDisableVertexAttribArray(2);
    glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  int sets = static_cast<int>(std::min((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT, 8u));
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    GLuint at = static_cast<GLuint>(4 + i);
    if (i >= sets) {
      glDisableVertexAttribArray(at);
      continue;
    }
    int n = plgfxFvfTexCoordSize(fvf, i);
    glEnableVertexAttribArray(at);
    glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
    off += static_cast<size_t>(n) * 4;
  }
  if (buffer != stream_) glBindBuffer(GL_ARRAY_BUFFER, stream_);
}
}  // namespace plgfxgl

PlgfxBackend* plgfxMakeGlBackend() { return new plgfxgl::GlBackend(); }
