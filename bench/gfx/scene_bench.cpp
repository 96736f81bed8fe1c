// A lit, fogged scene at 800 by 600: 2,000 draws of 100 triangles a frame from one static vertex
// buffer, two texture stages, three lights, linear vertex fog and a state change every 10 draws.
// The device layer runs it on OpenGL offscreen, then a raw OpenGL loop does the same work with the
// same generated programs on a context of its own; the layer's benchmark reports the ratio of the
// raw loop's draws per second to its own, and the programs it looks up and builds per frame.
// Both stages read one mipmapped 64 by 64 texture with trilinear filtering.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_gl.h"
#include "platform/gfx/plgfx_glsl.h"
#include "platform/gfx/plgfx_tex.h"
#include "platform/window/plwin.h"

namespace {
// Draws one scene in two ways, through the device layer and through plain OpenGL calls, and
// compares their speed. makeScene() builds the mesh, indices and matrices that both loops read.
// openLayer() must come before openRaw(), which takes its shader keys and lights from the layer's
// state; each side then has its own window and context, so the raw benchmark makes its context
// current before its loop. The reporter picks the draw rates out of the finished runs and prints
// their ratio at the end.
constexpr int kWidth = 800, kHeight = 600;
// A frame has 2000 / 10 = 200 batches, and the operation alternates from one batch to the next.
constexpr int kDraws = 2000, kChangeEvery = 10;
constexpr int kCols = 11, kRows = 6;  // a grid of 10 by 5 quads: 100 triangles
// That is 11 * 6 = 66 vertices and 10 * 5 * 6 = 300 indices, small enough for 16-bit indices.
constexpr uint32_t kVertices = kCols * kRows, kIndices = (kCols - 1) * (kRows - 1) * 6;
constexpr uint32_t kFvf = PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL | PLGFX_FVF_DIFFUSE | PLGFX_FVF_SPECULAR | (1u << 8);

// The order of the members is part of the format: openRaw() gives OpenGL the byte offsets 0, 12,
// 24, 28 and 32 by hand. The size check below does not notice two members of equal size changing
// places.
struct Vertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Vertex) == 40, "the format's layout");

intptr_t proc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

std::vector<Vertex> g_mesh;
std::vector<uint16_t> g_indices;
float g_world[kDraws][16];
float g_view[16], g_projection[16];

void identity(float* m) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Row-major product for row vectors, so a is applied first and b second. out must not be a or b,
// since its elements are written while both inputs are still being read.
void multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
    }
  }
}

void makeScene() {
  // Both benchmarks call this, and the library may run each of them several times, so a filled
  // mesh is kept; appending again would break the fixed vertex and index counts.
  if (!g_mesh.empty()) return;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      float fx = static_cast<float>(x) * 0.1f, fy = static_cast<float>(y) * 0.1f;
      g_mesh.push_back({fx, fy, 0.05f * std::sin(fx * 9.0f), 0.0f, 0.3f, -1.0f, 0xFFC08040u, 0x40000000u, fx, fy});
    }
  }
  for (int y = 0; y + 1 < kRows; ++y) {
    for (int x = 0; x + 1 < kCols; ++x) {
      auto at = [](int cx, int cy) { return static_cast<uint16_t>(cy * kCols + cx); };
      // The first quad gives 0, 1, 11 and 11, 1, 12: two triangles that share the edge from 1 to
      // 11.
      const uint16_t q[6] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1)};
      g_indices.insert(g_indices.end(), q, q + 6);
    }
  }
  // Draws spread over the view at a few depths, so that fog and the lights vary across them.
  for (int i = 0; i < kDraws; ++i) {
    identity(g_world[i]);
    // The offsets repeat after 40 * 25 = 1000 draws, but the depth does not repeat with them:
    // draws 0 and 1000 share x and y and lie at depths 5 and 11, as 1000 % 7 is 6.
    g_world[i][12] = static_cast<float>(i % 40) * 0.3f - 6.0f;
    g_world[i][13] = static_cast<float>((i / 40) % 25) * 0.18f - 2.2f;
    g_world[i][14] = 5.0f + static_cast<float>(i % 7);
  }
  identity(g_view);
  // A left-handed perspective, near 1, far 100, row vectors.
  memset(g_projection, 0, sizeof g_projection);
  // far / (far - near). With element 11 copying z into w, z = 1 gives (q - q) / 1 = 0 and z = 100
  // gives (100q - q) / 100 = 1, the depth range 0 to 1.
  const float q = 100.0f / 99.0f;
  g_projection[0] = 1.0f;
  // About 800 / 600, which makes up for the window's shape so that equal lengths in x and y look
  // equal.
  g_projection[5] = 1.33f;
  g_projection[10] = q;
  g_projection[11] = 1.0f;
  g_projection[14] = -q;
}

// All three lights share these values and differ in type and position. attenuation2 stays 0 from
// the initialiser, so the falloff with distance is linear: at distance 4 the divisor is 1 + 0.05 *
// 4 = 1.2. theta and phi are whole cone angles, which is why openRaw() halves them.
PLGFXLIGHT makeLight(uint32_t type, float x, float y, float z) {
  PLGFXLIGHT l{};
  l.type = type;
  l.diffuse = {0.6f, 0.6f, 0.5f, 1.0f};
  l.specular = {0.3f, 0.3f, 0.3f, 1.0f};
  l.ambient = {0.05f, 0.05f, 0.05f, 1.0f};
  l.position[0] = x, l.position[1] = y, l.position[2] = z;
  l.direction[0] = 0.2f, l.direction[1] = -0.3f, l.direction[2] = 1.0f;
  l.range = 50.0f;
  l.falloff = 1.0f;
  l.attenuation0 = 1.0f;
  l.attenuation1 = 0.05f;
  l.theta = 0.5f;
  l.phi = 1.0f;
  return l;
}

// Render states are 32-bit integers, so a float travels as its bit pattern: 4.0f becomes
// 0x40800000. A plain conversion would pass the integer 4 instead.
uint32_t fbits(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// The scene's states on the device; stage 1's operation is the one that changes every 10 draws.
void setSceneStates() {
  plgfxSetRenderState(PLGFX_RS_ZENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_ZWRITEENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
  plgfxSetRenderState(PLGFX_RS_LIGHTING, 1);
  plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_AMBIENT, 0xFF202020u);
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, PLGFX_FOG_LINEAR);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, 0xFF8090A0u);
  // The meshes lie at depths of about 5 to 11, inside the fog's range: at 5 the unfogged share is
  // (14 - 5) / (14 - 4) = 0.9, at 11 it is 0.3. openRaw() repeats both limits and the colour in
  // its fog block, so change them together.
  plgfxSetRenderState(PLGFX_RS_FOGSTART, fbits(4.0f));
  plgfxSetRenderState(PLGFX_RS_FOGEND, fbits(14.0f));
  plgfxSetRenderState(PLGFX_RS_TEXTUREFACTOR, 0xFFE0D0C0u);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_MODULATE);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG2, PLGFX_TA_DIFFUSE);
  plgfxSetTextureStageState(1, PLGFX_TSS_COLOROP, PLGFX_TOP_MODULATE2X);
  plgfxSetTextureStageState(1, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
  plgfxSetTextureStageState(1, PLGFX_TSS_COLORARG2, PLGFX_TA_CURRENT);
  // The vertex carries a single pair of texture coordinates, so stage 1 has to read the same set
  // as stage 0.
  plgfxSetTextureStageState(1, PLGFX_TSS_TEXCOORDINDEX, 0);
  plgfxSetTextureStageState(2, PLGFX_TSS_COLOROP, PLGFX_TOP_DISABLE);
  // openRaw() asks for the same filtering on its texture; if the two differ, the ratio no longer
  // compares equal work.
  for (uint32_t i = 0; i < 2; ++i) {
    plgfxSetTextureStageState(i, PLGFX_TSS_MAGFILTER, PLGFX_TEXF_LINEAR);
    plgfxSetTextureStageState(i, PLGFX_TSS_MINFILTER, PLGFX_TEXF_LINEAR);
    plgfxSetTextureStageState(i, PLGFX_TSS_MIPFILTER, PLGFX_TEXF_LINEAR);
  }
  const PLGFXLIGHT lights[3] = {makeLight(PLGFX_LIGHT_DIRECTIONAL, 0, 0, 0), makeLight(PLGFX_LIGHT_POINT, 0, 1, 4),
                                makeLight(PLGFX_LIGHT_SPOT, -1, 1, 2)};
  for (uint32_t i = 0; i < 3; ++i) {
    plgfxSetLight(i, &lights[i]);
    plgfxLightEnable(i, 1);
  }
  PLGFXMATERIAL m{};
  m.diffuse = m.ambient = {1, 1, 1, 1};
  m.specular = {0.5f, 0.5f, 0.5f, 1};
  m.power = 12.0f;
  plgfxSetMaterial(&m);
  plgfxSetTransform(PLGFX_TS_VIEW, g_view);
  plgfxSetTransform(PLGFX_TS_PROJECTION, g_projection);
}
// Indexed by the batch number's lowest bit in both loops, and by key and program in the raw one.
// The last batch, 199, uses entry 1 and the next frame starts with entry 0, so the operation
// changes at every batch, across frames too.
const uint32_t kStage1Ops[2] = {PLGFX_TOP_MODULATE2X, PLGFX_TOP_ADD};

PLHWND g_window = nullptr;
uint32_t g_vb = 0, g_texture = 0;
constexpr int kTexSize = 64;

// The texel of the scene's texture at level size s: a checker of two warm colours.
uint32_t checker(int x, int y, int s) { return ((x * 8 / s) ^ (y * 8 / s)) & 1 ? 0xFFE0C080u : 0xFF806040u; }

// The raw benchmark calls this too, because its keys and lights come from the layer's state. Later
// calls return at once and keep the same window, buffer and texture.
bool openLayer() {
  if (g_window) return true;
  plgfxSetBackend(PLGFX_BACKEND_GL);
  if (!plwinInit()) return false;
  plwinRegisterClass("SceneBench", &proc, 0);
  g_window = plwinCreateWindow(0, "SceneBench", "scene", WS_CAPTION, kWidth, kHeight);
  // The chain stops at the first step that fails, so the order matters: the surfaces and the depth
  // buffer are made before the device that draws to them.
  if (!g_window || plgfxOpen(0, g_window) != PLGFX_OK || plgfxSetCooperativeLevel(0) != PLGFX_OK ||
      plgfxCreateSurfaces(kWidth, kHeight, 32, 1, PLGFX_MEM_VIDEO) != PLGFX_OK || plgfxCreateZBuffer(24, PLGFX_MEM_VIDEO) != PLGFX_OK ||
      plgfxCreateDevice(PLGFX_DEVICE_TNLHAL) != PLGFX_OK)
    return false;
  if (plgfxCreateVertexBuffer(kFvf, kVertices, PLGFX_VB_WRITEONLY, &g_vb) != PLGFX_OK) return false;
  void* p = nullptr;
  if (plgfxLockVertexBuffer(g_vb, 0, &p, nullptr) != PLGFX_OK) return false;
  // The 66 vertices of 40 bytes fill the buffer exactly. They are written once here, and no frame
  // touches them again.
  memcpy(p, g_mesh.data(), g_mesh.size() * sizeof(Vertex));
  plgfxUnlockVertexBuffer(g_vb);
  plgfxOptimizeVertexBuffer(g_vb);
  if (plgfxCreateTexture(kTexSize, kTexSize, 0, PLGFX_TEXFMT_A8R8G8B8, 0, &g_texture) != PLGFX_OK) return false;
  PLGFXTEXDESC d{};
  plgfxGetTextureDesc(g_texture, &d);
  // The texture was created with a level count of 0, so the loop takes the real number of levels
  // from the description.
  for (int l = 0; l < d.levels; ++l) {
    PLGFXTEXLOCK lock{};
    if (plgfxLockTexture(g_texture, l, &lock) != PLGFX_OK) return false;
    for (int y = 0; y < lock.height; ++y) {
      for (int x = 0; x < lock.width; ++x) {
        // The pattern has 8 by 8 cells at any size. At 64 a cell is 8 texels wide and at 8 it is
        // one texel; below that x * 8 / s is always even, so those levels are plain 0xFF806040.
        uint32_t v = checker(x, y, lock.width);
        // Rows are stepped by the lock's pitch, which need not equal the width times 4.
        memcpy(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch + static_cast<size_t>(x) * 4, &v, 4);
      }
    }
    plgfxUnlockTexture(g_texture, l);
  }
  plgfxSetTexture(0, g_texture);
  plgfxSetTexture(1, g_texture);
  const PLGFXVIEWPORT vp = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
  plgfxSetViewport(&vp);
  setSceneStates();
  return true;
}

void layerFrame() {
  plgfxBeginScene();
  plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF8090A0u, 1.0f, 0);
  for (int i = 0; i < kDraws; ++i) {
    if (i % kChangeEvery == 0) plgfxSetTextureStageState(1, PLGFX_TSS_COLOROP, kStage1Ops[(i / kChangeEvery) & 1]);
    plgfxSetTransform(PLGFX_TS_WORLD, g_world[i]);
    // The vertices stay in the buffer, but the indices are passed from memory at every draw;
    // rawFrame() uploads its own per draw to match this.
    plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, g_vb, 0, kVertices, g_indices.data(), kIndices);
  }
  plgfxEndScene();
  plgfxPresent();
  // Waits until the drawing is done, so that the measured time covers the work itself and not just
  // its queueing. rawFrame() ends the same way.
  glFinish();
}

// The raw loop: its own window and context, the generator's programs for the two keys, the same
// uniform blocks filled once, a static vertex buffer, and per draw the matrices and the draw's
// indices streamed into an index buffer, as the device's draw hands them over from memory.
struct Raw {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // program holds one entry per stage-1 operation, as do the uniform locations below; blocks is
  // indexed by binding point: lights, material, fog.
  GLuint program[2] = {}, vao = 0, vbo = 0, ebo = 0, fbo = 0, colour = 0, depth = 0, blocks[3] = {}, texture = 0;
  GLint wvp[2] = {-1, -1}, wv[2] = {-1, -1};
};
Raw g_raw;
// A draw takes 300 * 2 = 600 bytes, so 8 MiB holds 13981 draws, just under seven frames, before
// the buffer is renewed.
constexpr GLsizeiptr kRawStream = 8 << 20;
// Kept from one frame to the next, so that the stream goes on where the last frame ended.
GLsizeiptr g_rawOffset = 0;

// The compile status is not read here: a shader that did not compile makes the link fail, which
// openRaw() checks. The caller deletes the shader.
GLuint compileShader(GLenum kind, const std::string& text) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

bool openRaw(const PlgfxFfKey keys[2]) {
  // SDL reads these when the window and context are created, so they have to be set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  Raw& r = g_raw;
  r.window = SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!r.window) return false;
  r.context = SDL_GL_CreateContext(r.window);
  if (!r.context) return false;
  SDL_GL_MakeCurrent(r.window, r.context);
  // No waiting for the display's refresh, which would cap the frame rate and hide the cost of the
  // draws.
  SDL_GL_SetSwapInterval(0);
  for (int k = 0; k < 2; ++k) {
    GLuint vs = compileShader(GL_VERTEX_SHADER, plgfxGlslVertex(keys[k]));
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, plgfxGlslFragment(keys[k]));
    GLuint p = r.program[k] = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // The shaders are still attached, so OpenGL only marks them and frees them along with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!ok) return false;
    const char* names[3] = {"PlgfxLights", "PlgfxMaterial", "PlgfxFog"};
    for (GLuint b = 0; b < 3; ++b) {
      // A block that the linker dropped as unused has no index and is passed over. The others get
      // the binding point b, the same number their buffer is bound to below.
      GLuint at = glGetUniformBlockIndex(p, names[b]);
      if (at != GL_INVALID_INDEX) glUniformBlockBinding(p, at, b);
    }
    // glUniform calls write to the program in use, and the values stay with it. What is set here
    // therefore lasts for the whole run, and a frame has only the two matrices to send.
    glUseProgram(p);
    r.wvp[k] = glGetUniformLocation(p, "uWVP");
    r.wv[k] = glGetUniformLocation(p, "uWV");
    // Clip space is 2 wide over 800 pixels, so one pixel is 2 / 800 and half a pixel is 1 / 800;
    // the height works the same way.
    glUniform2f(glGetUniformLocation(p, "uHalfPixel"), 1.0f / kWidth, 1.0f / kHeight);
    // The layer's texture factor 0xFFE0D0C0 as rounded fractions: 0xE0 / 255 is about 0.88.
    glUniform4f(glGetUniformLocation(p, "uTFactor"), 0.88f, 0.82f, 0.75f, 1.0f);
    float ident[8 * 16] = {};
    for (int i = 0; i < 8; ++i) ident[i * 16] = ident[i * 16 + 5] = ident[i * 16 + 10] = ident[i * 16 + 15] = 1.0f;
    glUniformMatrix4fv(glGetUniformLocation(p, "uTexMatrix"), 8, GL_FALSE, ident);
    glUniform1i(glGetUniformLocation(p, "uTex0"), 0);
    glUniform1i(glGetUniformLocation(p, "uTex1"), 1);
  }
  // The same texture, every level filled the same way, on units 0 and 1.
  glGenTextures(1, &r.texture);
  glBindTexture(GL_TEXTURE_2D, r.texture);
  // Seven levels, from 64 down to 1. With a mipmapping filter the texture counts as incomplete if
  // one is missing.
  for (int l = 0, size = kTexSize; size >= 1; ++l, size /= 2) {
    std::vector<uint32_t> level(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) level[static_cast<size_t>(y * size + x)] = checker(x, y, size);
    }
    // On a little-endian machine a texel 0xAARRGGBB lies in memory as blue, green, red, alpha,
    // hence the BGRA order.
    glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, level.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, r.texture);
  glActiveTexture(GL_TEXTURE0);
  // The blocks as the layer fills them for the scene's lights (camera space is world space here).
  plgfxgl::LightBlock lb{};
  // Reads the lights that setSceneStates() put there. Positions and directions are used without a
  // view transform, which holds only while g_view is the identity.
  const PlgfxState& s = plgfxState();
  for (int i = 0; i < 3; ++i) {
    const PLGFXLIGHT& l = s.lights[i];
    const float c[3][4] = {{l.diffuse.r, l.diffuse.g, l.diffuse.b, 1}, {l.specular.r, l.specular.g, l.specular.b, 1},
                           {l.ambient.r, l.ambient.g, l.ambient.b, 1}};
    memcpy(lb.diffuse[i], c[0], 16);
    memcpy(lb.specular[i], c[1], 16);
    memcpy(lb.ambient[i], c[2], 16);
    // The block takes unit directions. The scene's (0.2, -0.3, 1) has a length of about 1.063; a
    // zero direction would divide by zero here.
    float len = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] + l.direction[2] * l.direction[2]);
    for (int k = 0; k < 3; ++k) {
      lb.position[i][k] = l.position[k];
      lb.direction[i][k] = l.direction[k] / len;
    }
    // Range and falloff travel in the fourth components of the position and the direction.
    lb.position[i][3] = l.range;
    lb.direction[i][3] = l.falloff;
    lb.attenuation[i][0] = l.attenuation0;
    lb.attenuation[i][1] = l.attenuation1;
    lb.attenuation[i][2] = l.attenuation2;
    // Cosines of the half angles: 0.5 gives cos(0.25), about 0.969, and 1.0 gives cos(0.5), about
    // 0.878.
    lb.spot[i][0] = std::cos(l.theta * 0.5f);
    lb.spot[i][1] = std::cos(l.phi * 0.5f);
  }
  // From here on the values are copied by hand from setSceneStates(), not read from the state:
  // ambient 0x20, a white material with specular 0.5 and power 12, and the fog. A change there has
  // to be made here too.
  lb.globalAmbient[0] = lb.globalAmbient[1] = lb.globalAmbient[2] = 0x20 / 255.0f;
  lb.globalAmbient[3] = 1.0f;
  plgfxgl::MaterialBlock mb{};
  mb.diffuse[0] = mb.diffuse[1] = mb.diffuse[2] = mb.diffuse[3] = 1.0f;
  memcpy(mb.ambient, mb.diffuse, 16);
  mb.specular[0] = mb.specular[1] = mb.specular[2] = 0.5f;
  mb.power[0] = 12.0f;
  plgfxgl::FogBlock fb{};
  fb.colour[0] = 0x80 / 255.0f, fb.colour[1] = 0x90 / 255.0f, fb.colour[2] = 0xA0 / 255.0f, fb.colour[3] = 1.0f;
  fb.params[0] = 4.0f, fb.params[1] = 14.0f, fb.params[3] = 1.0f;
  glGenBuffers(3, r.blocks);
  const void* data[3] = {&lb, &mb, &fb};
  const size_t sizes[3] = {sizeof lb, sizeof mb, sizeof fb};
  for (GLuint b = 0; b < 3; ++b) {
    glBindBuffer(GL_UNIFORM_BUFFER, r.blocks[b]);
    // The lights, material and fog never change between draws, so one upload serves the whole run.
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(sizes[b]), data[b], GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, b, r.blocks[b]);
  }
  glGenVertexArrays(1, &r.vao);
  // The vertex array records the attribute pointers and the index buffer binding, so it must be
  // bound before both. rawFrame() relies on it staying bound.
  glBindVertexArray(r.vao);
  glGenBuffers(1, &r.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_mesh.size() * sizeof(Vertex)), g_mesh.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &r.ebo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, kRawStream, nullptr, GL_STREAM_DRAW);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  // The attribute numbers follow the generated shaders, not the order in memory: 0 position, 3
  // normal, 1 diffuse, 2 specular, 4 texture coordinates.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
  glEnableVertexAttribArray(1);
  // With GL_BGRA the bytes 40 80 C0 of the diffuse colour 0xFFC08040 reach the shader as red C0,
  // green 80, blue 40, scaled to 0 to 1.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(24));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(28));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(32));
  glGenTextures(1, &r.colour);
  glBindTexture(GL_TEXTURE_2D, r.colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &r.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, r.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
  glGenFramebuffers(1, &r.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  glBindTexture(GL_TEXTURE_2D, r.texture);  // unit 0 again, after the target's own texture
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Direct3D takes a flat-shaded triangle's colour from its first vertex, OpenGL by default from
  // its last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  return true;
}

void rawFrame() {
  Raw& r = g_raw;
  // The copy at the end of a frame leaves the window bound for drawing, so the target is bound
  // again each time. The viewport, textures and vertex array still stand from openRaw().
  glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
  glClearColor(0x80 / 255.0f, 0x90 / 255.0f, 0xA0 / 255.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  float wv[16], wvp[16];
  int k = 0;
  for (int i = 0; i < kDraws; ++i) {
    // Draw 0 meets this condition too, so a program and its matching k are chosen before the first
    // matrices are sent.
    if (i % kChangeEvery == 0) {
      k = (i / kChangeEvery) & 1;
      glUseProgram(r.program[k]);
    }
    multiply(g_world[i], g_view, wv);
    multiply(wv, g_projection, wvp);
    // No transpose is asked for: the row-vector layout has its translation in elements 12 to 14,
    // just where OpenGL's column order expects it.
    glUniformMatrix4fv(r.wvp[k], 1, GL_FALSE, wvp);
    glUniformMatrix4fv(r.wv[k], 1, GL_FALSE, wv);
    const GLsizeiptr bytes = kIndices * 2;
    if (g_rawOffset + bytes > kRawStream) {
      // Giving the buffer new storage lets the driver keep the old one for draws still waiting,
      // instead of stalling until they finish. The test comes before the write, so a draw's
      // indices never run past the end.
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, kRawStream, nullptr, GL_STREAM_DRAW);
      g_rawOffset = 0;
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, g_rawOffset, bytes, g_indices.data());
    // With an index buffer bound, the last argument is a byte offset into it and not an address.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(kIndices), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(g_rawOffset));
    g_rawOffset += bytes;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
  // The destination runs from kHeight to 0, which turns the picture upside down on its way to the
  // window.
  glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(r.window);
  glFinish();
}

void BM_SceneRawGl(benchmark::State& state) {
  makeScene();
  if (!openLayer()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  // The keys of the two stage-1 operations, as the layer derives them for this scene.
  PlgfxFfKey keys[2];
  // The loop leaves stage 1 on the second operation; BM_SceneLayer sets all the scene's states
  // again before it draws.
  for (int k = 0; k < 2; ++k) {
    plgfxSetTextureStageState(1, PLGFX_TSS_COLOROP, kStage1Ops[k]);
    keys[k] = plgfxFfKeyFromState(plgfxState(), kFvf, 3u, 0);  // stages 0 and 1 textured
  }
  if (!g_raw.context && !openRaw(keys)) {
    state.SkipWithError("no raw context");
    return;
  }
  // The layer calls above may have made the layer's context current, and the raw objects exist
  // only in this one.
  SDL_GL_MakeCurrent(g_raw.window, g_raw.context);
  int64_t frames = 0;
  for (auto _ : state) {
    rawFrame();
    ++frames;
  }
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(frames) * kDraws, benchmark::Counter::kIsRate);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_SceneLayer(benchmark::State& state) {
  makeScene();
  if (!openLayer()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  // The layer's own context is made current again by its next call.
  setSceneStates();
  for (int i = 0; i < 3; ++i) layerFrame();  // the first frames build what the scene needs
  // Read after the warm-up frames, so that the differences below count only lookups and builds
  // made in the timed loop.
  uint64_t built = plgfxGlProgramsBuilt(), hits = plgfxGlProgramCacheHits();
  int64_t frames = 0;
  for (auto _ : state) {
    layerFrame();
    ++frames;
  }
  double perFrame = frames ? 1.0 / static_cast<double>(frames) : 0.0;
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(frames) * kDraws, benchmark::Counter::kIsRate);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["cache hits/frame"] = static_cast<double>(plgfxGlProgramCacheHits() - hits) * perFrame;
  state.counters["programs built/frame"] = static_cast<double>(plgfxGlProgramsBuilt() - built) * perFrame;
}
BENCHMARK(BM_SceneRawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SceneLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the ratio of the two runs' draws per second (raw over ours: 1.0 is as fast as raw).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Tells the two runs apart by "Raw" in the benchmark's name, so a rename can break the ratio.
  // Runs without the counter, such as skipped ones, are passed over, and a later run of the same
  // kind replaces the earlier value.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("draws/s");
      if (it == r.counters.end()) continue;
      double v = it->second.value;
      if (r.benchmark_name().find("Raw") != std::string::npos) raw_ = v;
      else ours_ = v;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Prints nothing unless both rates were seen, as when a filter selects one benchmark. Raw at
    // 1,200,000 and ours at 1,000,000 gives 1.2, just at the goal; missing the goal does not
    // change the exit code.
    if (raw_ > 0 && ours_ > 0) printf("raw OpenGL draws/s %.0f, ours %.0f: raw/ours = %.3f (goal <= 1.2)\n", raw_, ours_, raw_ / ours_);
  }

 private:
  double raw_ = 0, ours_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The layer is closed before its window goes, the raw context before its own, and the window
  // layer is shut down last.
  if (g_window) {
    plgfxClose();
    plwinDestroyWindow(g_window);
  }
  if (g_raw.context) SDL_GL_DeleteContext(g_raw.context);
  if (g_raw.window) SDL_DestroyWindow(g_raw.window);
  plwinShutdown();
  return 0;
}
