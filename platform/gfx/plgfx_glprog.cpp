// The OpenGL back end's programs: building the generated shaders of a state key, the cache of
// programs by key, their uniforms, and the light, material and fog uniform blocks.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx/plgfx_gl.h"

namespace plgfxgl {
// Turns a fixed-function state key into a linked GL program and keeps that program's uniforms in
// step with the device state. program() looks a key up or builds it, and useProgram() then binds
// the result and sends just the values that differ from those recorded in that Program. The light,
// material and fog values travel separately, through uniform buffers that programs share by
// binding point. cache_.program mirrors what GL has bound, so code that binds a program behind its
// back must reset it.
uint64_t g_programsBuilt = 0;
}  // namespace plgfxgl

namespace {
using plgfxgl::Program;

// Returns 0 on failure with the shader object already deleted, so the caller has nothing to
// release. The driver's message is appended to log when there is one and goes to stderr otherwise.
GLuint compile(GLenum kind, const std::string& text, std::string* log) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048];
    glGetShaderInfoLog(s, sizeof text, nullptr, text);
    if (log) *log += text;
    else fprintf(stderr, "plgfx: shader compile failed: %s\n", text);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles and links the shaders of a key and finds its uniforms; id 0 when the driver refuses them.
Program buildProgram(const PlgfxFfKey& key, std::string* log) {
  Program p;
  // Both shaders are compiled even if the first fails, so a log collects the messages of both.
  GLuint vs = compile(GL_VERTEX_SHADER, plgfxGlslVertex(key), log);
  GLuint fs = compile(GL_FRAGMENT_SHADER, plgfxGlslFragment(key), log);
  if (vs && fs) {
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[2048];
      glGetProgramInfoLog(p.id, sizeof text, nullptr, text);
      if (log) *log += text;
      else fprintf(stderr, "plgfx: program link failed: %s\n", text);
      glDeleteProgram(p.id);
      p.id = 0;
    }
  }
  // Shaders still attached to a linked program are only marked for deletion here; GL frees them
  // together with the program.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) return p;
  ++plgfxgl::g_programsBuilt;
  // A uniform that the shader lacks, or that the linker dropped as unused, gets location -1, which
  // is why useProgram() tests each location before sending.
  p.uTarget = glGetUniformLocation(p.id, "uTarget");
  p.uHalfPixel = glGetUniformLocation(p.id, "uHalfPixel");
  p.uWVP = glGetUniformLocation(p.id, "uWVP");
  p.uWV = glGetUniformLocation(p.id, "uWV");
  p.uAlphaRef = glGetUniformLocation(p.id, "uAlphaRef");
  p.uWorld = glGetUniformLocation(p.id, "uWorld");
  p.uClip = glGetUniformLocation(p.id, "uClip");
  p.uTFactor = glGetUniformLocation(p.id, "uTFactor");
  p.uBumpMat = glGetUniformLocation(p.id, "uBumpMat");
  p.uBumpLum = glGetUniformLocation(p.id, "uBumpLum");
  const char* blocks[3] = {"PlgfxLights", "PlgfxMaterial", "PlgfxFog"};
  // The position of a name is its binding point: lights 0, material 1, fog 2. Reordering the names
  // would make shaders read the wrong buffer. An unlit or fogless key has no such block and is
  // skipped.
  for (GLuint b = 0; b < 3; ++b) {
    GLuint at = glGetUniformBlockIndex(p.id, blocks[b]);
    if (at != GL_INVALID_INDEX) glUniformBlockBinding(p.id, at, b);
  }
  // Samplers read the unit of their stage; texture transforms start as the identity.
  glUseProgram(p.id);
  // Sampler values are stored in the program object, so setting them once here lasts for its
  // lifetime.
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    char name[16];
    snprintf(name, sizeof name, "uTex%d", i);
    GLint at = glGetUniformLocation(p.id, name);
    if (at >= 0) glUniform1i(at, i);
  }
  GLint tm = glGetUniformLocation(p.id, "uTexMatrix");
  if (tm >= 0) {
    float ident[PLGFX_MAX_STAGES * 16] = {};
    for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
      // Steps of 5 walk the diagonal of a 4x4 matrix: for i = 2 the ones land at 32, 37, 42 and
      // 47.
      for (int d = 0; d < 4; ++d) ident[i * 16 + d * 5] = 1.0f;
    }
    glUniformMatrix4fv(tm, PLGFX_MAX_STAGES, GL_FALSE, ident);
  }
  return p;
}
}  // namespace

namespace plgfxgl {
// The cached program of a key, built on first use; null when the driver refused it (and it
// is not tried again).
Program* GlBackend::program(const PlgfxFfKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
  Program p = buildProgram(key, nullptr);
  cache_.program = ~0u;  // a build leaves its own program bound
  // The reference is to the cached entry, not the local copy, so what useProgram() records through
  // the returned pointer is still there at the next lookup.
  Program& stored = programs_[key] = p;
  return stored.id ? &stored : nullptr;
}

// Builds a key's programs and throws them away (tests).
int32_t GlBackend::compileKey(const PlgfxFfKey& key, std::string* log) {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  Program p = buildProgram(key, log);
  cache_.program = ~0u;
  if (!p.id) return PLGFX_ERR_GENERIC;
  // The program is still bound, so GL defers the deletion until another one takes its place; the
  // reset above makes the next useProgram() bind one.
  glDeleteProgram(p.id);
  return PLGFX_OK;
}

// p must not be null, so a refused key has to be handled before this call. Binding comes first
// because the glUniform calls act on the bound program.
void GlBackend::useProgram(Program* p, bool rhw, uint32_t alphaFunc) {
  if (cache_.program != p->id) {
    glUseProgram(p->id);
    cache_.program = p->id;
  }
  const PlgfxState& s = plgfxState();
  if (rhw) {
    // Scale from pixels to the 2-unit width of NDC. With a 640-pixel viewport it is 0.003125, and
    // the shader maps x = 0 to 0.5 * 0.003125 - 1 = -0.9984.
    float t[2] = {2.0f / static_cast<float>(cache_.viewport[2]), 2.0f / static_cast<float>(cache_.viewport[3])};
    if (p->uTarget >= 0 && memcmp(t, p->target, sizeof t) != 0) {
      glUniform2fv(p->uTarget, 1, t);
      memcpy(p->target, t, sizeof t);
    }
  } else {
    // Half a pixel in NDC, 1/640 for a 640-pixel viewport; the clamp to 1 avoids dividing by zero.
    float hp[2] = {1.0f / static_cast<float>(std::max(cache_.viewport[2], 1)),
                   1.0f / static_cast<float>(std::max(cache_.viewport[3], 1))};
    if (p->uHalfPixel >= 0 && memcmp(hp, p->halfPixel, sizeof hp) != 0) {
      glUniform2fv(p->uHalfPixel, 1, hp);
      memcpy(p->halfPixel, hp, sizeof hp);
    }
    // Row vectors pass through world, view, then projection, so the products are taken in that
    // order. tmp_ keeps world * view and must survive until the next recompute, since a program
    // used later sends it as uWV.
    if (wvpDirty_) {
      multiply(s.world, s.view, tmp_);
      multiply(tmp_, s.projection, wvp_);
      wvpDirty_ = false;
    }
    // Uniforms belong to each program, so one left unused while the matrices changed has an old
    // serial and catches up here.
    if (p->wvpSerial != wvpSerial_) {
      if (p->uWVP >= 0) glUniformMatrix4fv(p->uWVP, 1, GL_FALSE, wvp_);
      if (p->uWV >= 0) glUniformMatrix4fv(p->uWV, 1, GL_FALSE, tmp_);
      p->wvpSerial = wvpSerial_;
    }
  }
  if (p->uTFactor >= 0) {
    uint32_t f = s.renderState[PLGFX_RS_TEXTUREFACTOR];
    // Every 32-bit value is a valid factor, so a separate flag tells whether one was ever sent.
    if (!p->tfactorSent || f != p->tfactor) {
      glUniform4f(p->uTFactor, static_cast<float>((f >> 16) & 255u) / 255.0f, static_cast<float>((f >> 8) & 255u) / 255.0f,
                  static_cast<float>(f & 255u) / 255.0f, static_cast<float>(f >> 24) / 255.0f);
      p->tfactor = f;
      p->tfactorSent = true;
    }
  }
  if ((p->uBumpMat >= 0 || p->uBumpLum >= 0) && p->bumpSerial != bumpSerial_) {
    float mat[PLGFX_MAX_STAGES * 4], lum[PLGFX_MAX_STAGES * 2];
    for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
      const uint32_t* t = s.stageState[i];
      // Stage states hold floats as raw bits, so they are copied, not converted. The four matrix
      // states must be consecutive: they become x, y, z, w, and the shader takes .xz for u and .yw
      // for v.
      for (int m = 0; m < 4; ++m) memcpy(&mat[i * 4 + m], &t[PLGFX_TSS_BUMPENVMAT00 + static_cast<uint32_t>(m)], 4);
      memcpy(&lum[i * 2], &t[PLGFX_TSS_BUMPENVLSCALE], 4);
      memcpy(&lum[i * 2 + 1], &t[PLGFX_TSS_BUMPENVLOFFSET], 4);
    }
    if (p->uBumpMat >= 0) glUniform4fv(p->uBumpMat, PLGFX_MAX_STAGES, mat);
    if (p->uBumpLum >= 0) glUniform2fv(p->uBumpLum, PLGFX_MAX_STAGES, lum);
    p->bumpSerial = bumpSerial_;
  }
  if (alphaFunc && p->uAlphaRef >= 0) {
    // The reference stays on the 0 to 255 scale because the shader rounds alpha to it: 0.5 becomes
    // floor(128.0) = 128 before the comparison.
    float ref = static_cast<float>(s.renderState[PLGFX_RS_ALPHAREF] & 255u);
    if (ref != p->alphaRef) {
      glUniform1f(p->uAlphaRef, ref);
      p->alphaRef = ref;
    }
  }
}

// Row-major product a * b. out must not overlap a or b, which are still being read while it is
// written.
void GlBackend::multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
    }
  }
}

// Rewrites the light and material blocks when their state changed: the enabled lights in the
// key's order, moved into camera space by the view matrix.
void GlBackend::writeLightBlocks(const PlgfxState& s) {
  if (lightsDirty_) {
    // Copied to the buffer byte for byte, so its layout must match the std140 block PlgfxLights in
    // the generated shader.
    LightBlock b;
    memset(&b, 0, sizeof b);
    const float* v = s.view;
    int n = 0;
    for (int i = 0; i < PLGFX_MAX_LIGHTS; ++i) {
      const PLGFXLIGHT& l = s.lights[i];
      // The same test as in plgfxFfKeyFromState(), so slot n here is light n in the shader. With
      // lights 0 and 3 on, they fill slots 0 and 1.
      if (!s.lightOn[i] || l.type < PLGFX_LIGHT_POINT || l.type > PLGFX_LIGHT_DIRECTIONAL) continue;
      colour4(l.diffuse, b.diffuse[n]);
      colour4(l.specular, b.specular[n]);
      colour4(l.ambient, b.ambient[n]);
      const float* p = l.position;
      const float* d = l.direction;
      for (int c = 0; c < 3; ++c) {
        // A position takes the view's translation row; a direction does not.
        b.position[n][c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
        b.direction[n][c] = d[0] * v[c] + d[1] * v[4 + c] + d[2] * v[8 + c];
      }
      float len = std::sqrt(b.direction[n][0] * b.direction[n][0] + b.direction[n][1] * b.direction[n][1] +
                            b.direction[n][2] * b.direction[n][2]);
      // A zero direction stays zero instead of becoming NaN.
      if (len > 0.0f) {
        for (int c = 0; c < 3; ++c) b.direction[n][c] /= len;
      }
      b.position[n][3] = l.range;
      b.direction[n][3] = l.falloff;
      b.attenuation[n][0] = l.attenuation0;
      b.attenuation[n][1] = l.attenuation1;
      b.attenuation[n][2] = l.attenuation2;
      // The shader compares these with a dot product, so the full cone angles are halved and
      // stored as cosines: 60 degrees gives cos 30 = 0.866.
      b.spot[n][0] = std::cos(l.theta * 0.5f);
      b.spot[n][1] = std::cos(l.phi * 0.5f);
      ++n;
    }
    argb4(s.renderState[PLGFX_RS_AMBIENT], b.globalAmbient);
    glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kLightBinding]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
    // The stored values are in camera space, so a change of view must raise this flag just as a
    // change of light does.
    lightsDirty_ = false;
    ++blockWrites_;
  }
  if (materialDirty_) {
    MaterialBlock b;
    memset(&b, 0, sizeof b);
    colour4(s.material.diffuse, b.diffuse);
    colour4(s.material.ambient, b.ambient);
    colour4(s.material.specular, b.specular);
    colour4(s.material.emissive, b.emissive);
    b.power[0] = s.material.power;
    glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kMaterialBinding]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
    materialDirty_ = false;
    ++blockWrites_;
  }
}

// Rewrites the fog block: colour, start, end, density, and whether table fog reads eye depth
// (a perspective projection) or the device's z.
void GlBackend::writeFogBlock(const PlgfxState& s) {
  // Writes on each call without testing fogDirty_, which leaves that test to the caller.
  FogBlock b;
  memset(&b, 0, sizeof b);
  const uint32_t* rs = s.renderState;
  argb4(rs[PLGFX_RS_FOGCOLOR], b.colour);
  b.params[0] = stateFloat(rs[PLGFX_RS_FOGSTART]);
  b.params[1] = stateFloat(rs[PLGFX_RS_FOGEND]);
  b.params[2] = stateFloat(rs[PLGFX_RS_FOGDENSITY]);
  // Element 11 is the factor by which z enters w; it is zero in an orthographic projection, where
  // w does not vary with depth.
  b.params[3] = s.projection[11] != 0.0f ? 1.0f : 0.0f;
  glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kFogBinding]);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
  fogDirty_ = false;
  ++blockWrites_;
}

void GlBackend::colour4(const PLGFXCOLOUR& c, float* out) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Unpacks alpha from the top byte, then red, green, blue: 0xFF336699 gives 0.2, 0.4, 0.6, 1.0.
void GlBackend::argb4(uint32_t c, float* out) {
  out[0] = static_cast<float>((c >> 16) & 255u) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 255u) / 255.0f;
  out[2] = static_cast<float>(c & 255u) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0.
float GlBackend::stateFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}
}  // namespace plgfxgl

using plgfxgl::g_gl;

int32_t plgfxGlCompileKey(const PlgfxFfKey& key, std::string* log) {
  // The GL back end may exist without being the active one; both cases are refused.
  if (!g_gl || plgfxBackend() != g_gl) return PLGFX_ERR_NOTCREATED;
  return g_gl->compileKey(key, log);
}

// Counts successful links, including the throwaway ones of compileKey(); cache hits and refused
// keys add nothing.
uint64_t plgfxGlProgramsBuilt() { return plgfxgl::g_programsBuilt; }

uint64_t plgfxGlBlockWrites() { return g_gl && plgfxBackend() == g_gl ? g_gl->blockWrites() : 0; }
