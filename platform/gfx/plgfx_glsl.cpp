// The fixed-function state key and the GLSL generator: the texture stage cascade with the
// device's meanings, written as shader text from the key alone.
#include "platform/gfx/plgfx_glsl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// An argument as the key keeps it: the source (anything unknown reads as CURRENT) and its modifiers.
uint8_t keyArg(uint32_t a) {
  uint32_t sel = a & PLGFX_TA_SELECTMASK;
  if (sel > PLGFX_TA_SPECULAR) sel = PLGFX_TA_CURRENT;
  return static_cast<uint8_t>(sel | (a & (PLGFX_TA_COMPLEMENT | PLGFX_TA_ALPHAREPLICATE)));
}

// An operation as the key keeps it; an unknown one disables the stage.
uint8_t keyOp(uint32_t op) {
  return static_cast<uint8_t>(op >= PLGFX_TOP_DISABLE && op <= PLGFX_TOP_LAST ? op : PLGFX_TOP_DISABLE);
}

// Clears the arguments an operation never reads, so that they make no programs of their own.
void dropUnusedArgs(uint8_t op, uint8_t* args) {
  if (op == PLGFX_TOP_DISABLE || op == PLGFX_TOP_BUMPENVMAP || op == PLGFX_TOP_BUMPENVMAPLUMINANCE) {
    args[0] = args[1] = 0;
  } else if (op == PLGFX_TOP_SELECTARG1) {
    args[1] = 0;
  } else if (op == PLGFX_TOP_SELECTARG2) {
    args[0] = 0;
  }
}
}  // namespace

PlgfxFfKey plgfxFfKeyFromState(const PlgfxState& s, uint32_t fvf, uint32_t boundMask, int clipOn) {
  PlgfxFfKey k;
  memset(&k, 0, sizeof k);
  const uint32_t* rs = s.renderState;
  k.rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
  k.normal = (fvf & PLGFX_FVF_NORMAL) != 0;
  k.diffuse = (fvf & PLGFX_FVF_DIFFUSE) != 0;
  k.specular = (fvf & PLGFX_FVF_SPECULAR) != 0;
  k.texCount = static_cast<uint8_t>(std::min((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT, 8u));
  for (int i = 0; i < k.texCount; ++i) k.texSize[i] = static_cast<uint8_t>(plgfxFvfTexCoordSize(fvf, i));

  // The cascade ends at the first stage whose colour operation is disabled.
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    const uint32_t* t = s.stageState[i];
    uint8_t op = keyOp(t[PLGFX_TSS_COLOROP]);
    if (op == PLGFX_TOP_DISABLE) break;
    PlgfxStageKey& st = k.stage[i];
    st.colourOp = op;
    st.colourArg[0] = keyArg(t[PLGFX_TSS_COLORARG1]);
    st.colourArg[1] = keyArg(t[PLGFX_TSS_COLORARG2]);
    st.colourArg[2] = keyArg(t[PLGFX_TSS_COLORARG0]);
    dropUnusedArgs(st.colourOp, st.colourArg);
    st.alphaOp = keyOp(t[PLGFX_TSS_ALPHAOP]);
    st.alphaArg[0] = keyArg(t[PLGFX_TSS_ALPHAARG1]);
    st.alphaArg[1] = keyArg(t[PLGFX_TSS_ALPHAARG2]);
    st.alphaArg[2] = keyArg(t[PLGFX_TSS_ALPHAARG0]);
    dropUnusedArgs(st.alphaOp, st.alphaArg);
    if (st.alphaOp == PLGFX_TOP_DISABLE) st.alphaArg[2] = 0;
    st.bound = (boundMask >> i) & 1u;
    // Coordinates matter only where a texture is read.
    if (st.bound) {
      uint32_t tci = t[PLGFX_TSS_TEXCOORDINDEX];
      st.coordIndex = static_cast<uint8_t>(tci & 7u);
      uint32_t gen = tci >> 16;
      st.texgen = static_cast<uint8_t>(gen <= 3 ? gen : 0);
      uint32_t tt = t[PLGFX_TSS_TEXTURETRANSFORMFLAGS];
      st.transform = static_cast<uint8_t>(std::min(tt & 0xFFu, 4u) | ((tt & PLGFX_TTFF_PROJECTED) ? 8u : 0u));
    }
  }

  // Pre-transformed vertices are lit already.
  if (rs[PLGFX_RS_LIGHTING] && !k.rhw) {
    k.lighting = 1;
    for (int i = 0; i < PLGFX_MAX_LIGHTS; ++i) {
      uint32_t type = s.lights[i].type;
      if (!s.lightOn[i] || type < PLGFX_LIGHT_POINT || type > PLGFX_LIGHT_DIRECTIONAL) continue;
      k.lightKind[k.lightCount++] = static_cast<uint8_t>(type);
    }
    k.colourVertex = rs[PLGFX_RS_COLORVERTEX] != 0;
    if (k.colourVertex) {
      const uint32_t src[4] = {rs[PLGFX_RS_DIFFUSEMATERIALSOURCE], rs[PLGFX_RS_AMBIENTMATERIALSOURCE],
                               rs[PLGFX_RS_SPECULARMATERIALSOURCE], rs[PLGFX_RS_EMISSIVEMATERIALSOURCE]};
      for (int i = 0; i < 4; ++i) k.materialSource[i] = static_cast<uint8_t>(src[i] <= PLGFX_MCS_COLOR2 ? src[i] : 0);
    }
    k.normalizeNormals = rs[PLGFX_RS_NORMALIZENORMALS] != 0;
    k.localViewer = rs[PLGFX_RS_LOCALVIEWER] != 0;
  }
  k.specularEnable = rs[PLGFX_RS_SPECULARENABLE] != 0;

  if (rs[PLGFX_RS_FOGENABLE]) {
    k.fog = 1;
    k.fogTable = static_cast<uint8_t>(std::min(rs[PLGFX_RS_FOGTABLEMODE], 3u));
    // Table fog wins over vertex fog; range fog applies to vertex fog only.
    if (!k.fogTable) {
      k.fogVertex = static_cast<uint8_t>(std::min(rs[PLGFX_RS_FOGVERTEXMODE], 3u));
      k.rangeFog = rs[PLGFX_RS_RANGEFOGENABLE] != 0 && !k.rhw;
    }
  }

  if (rs[PLGFX_RS_ALPHATESTENABLE]) {
    uint32_t f = rs[PLGFX_RS_ALPHAFUNC];
    k.alphaFunc = static_cast<uint8_t>(f >= PLGFX_CMP_NEVER && f < PLGFX_CMP_ALWAYS ? f : 0);
  }
  k.flat = rs[PLGFX_RS_SHADEMODE] == PLGFX_SHADE_FLAT;
  k.clip = clipOn && !k.rhw;
  return k;
}

bool plgfxFfKeyEqual(const PlgfxFfKey& a, const PlgfxFfKey& b) { return memcmp(&a, &b, sizeof a) == 0; }

uint64_t plgfxFfKeyHash(const PlgfxFfKey& key) {
  // FNV-1a over the key's bytes.
  uint64_t h = 1469598103934665603ull;
  const auto* p = reinterpret_cast<const uint8_t*>(&key);
  for (size_t i = 0; i < sizeof key; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

namespace {
std::string num(int i) {
  char b[16];
  snprintf(b, sizeof b, "%d", i);
  return b;
}

// The coordinates a stage reads, in the vertex shader: a set, padded the way the device pads it
// before a texture transform (u, v become u, v, 1, 0), or a camera-space vector.
std::string stageCoords(const PlgfxFfKey& k, int i) {
  const PlgfxStageKey& st = k.stage[i];
  std::string tc;
  if (st.texgen == 0) {
    int set = st.coordIndex;
    if (set >= k.texCount) {
      tc = "vec4(0.0, 0.0, 1.0, 0.0)";
    } else {
      std::string a = "aTex" + num(set);
      switch (k.texSize[set]) {
        case 1: tc = "vec4(" + a + ".x, 1.0, 0.0, 0.0)"; break;
        case 3: tc = "vec4(" + a + ".xyz, 1.0)"; break;
        case 4: tc = a; break;
        default: tc = "vec4(" + a + ".xy, 1.0, 0.0)"; break;
      }
    }
  } else if (k.rhw) {
    tc = "vec4(0.0, 0.0, 0.0, 1.0)";  // no camera space for pre-transformed vertices
  } else if (st.texgen == PLGFX_TCI_CAMERASPACENORMAL >> 16) {
    tc = "vec4(eyeNormal, 1.0)";
  } else if (st.texgen == PLGFX_TCI_CAMERASPACEPOSITION >> 16) {
    tc = "vec4(eyePos, 1.0)";
  } else {
    tc = "vec4(eyeReflect, 1.0)";
  }
  if (st.transform & 7) tc = "uTexMatrix[" + num(i) + "] * " + tc;
  return tc;
}

// The uniform blocks lighting and fog read; the back end fills them with std140 layout.
const char* kLightBlock =
    "layout(std140) uniform PlgfxLights {\n"
    "  vec4 uLightDiffuse[8]; vec4 uLightSpecular[8]; vec4 uLightAmbient[8];\n"
    "  vec4 uLightPos[8];   // camera space, range\n"
    "  vec4 uLightDir[8];   // camera-space direction of travel (unit), falloff\n"
    "  vec4 uLightAtt[8];   // a0, a1, a2\n"
    "  vec4 uLightSpot[8];  // cos(theta / 2), cos(phi / 2)\n"
    "  vec4 uAmbient;\n};\n"
    "layout(std140) uniform PlgfxMaterial { vec4 uMatDiffuse; vec4 uMatAmbient; vec4 uMatSpecular; "
    "vec4 uMatEmissive; vec4 uMatPower; };\n";
const char* kFogBlock =
    "layout(std140) uniform PlgfxFog { vec4 uFogColour; vec4 uFogParams; };  // start, end, density, w-based\n";

// The fog factor of a distance for a mode, as a GLSL function.
std::string fogFunction(int mode) {
  std::string s = "float fogFactor(float d) {\n";
  if (mode == PLGFX_FOG_LINEAR) {
    s += "  float span = uFogParams.y - uFogParams.x;\n"
         "  float f = span != 0.0 ? (uFogParams.y - d) / span : (d < uFogParams.y ? 1.0 : 0.0);\n";
  } else if (mode == PLGFX_FOG_EXP) {
    s += "  float f = exp(-uFogParams.z * d);\n";
  } else if (mode == PLGFX_FOG_EXP2) {
    s += "  float f = exp(-(uFogParams.z * d) * (uFogParams.z * d));\n";
  } else {
    s += "  float f = 1.0;\n";
  }
  return s + "  return clamp(f, 0.0, 1.0);\n}\n";
}

// Vertex fog computed from camera-space distance (pre-transformed vertices bring their own).
bool computedVertexFog(const PlgfxFfKey& k) { return k.fog && !k.fogTable && k.fogVertex && !k.rhw; }

// A material colour by its source: the material, or a vertex colour the format has.
std::string materialColour(const PlgfxFfKey& k, int which, const char* material) {
  uint8_t src = k.colourVertex ? k.materialSource[which] : 0;
  if (src == PLGFX_MCS_COLOR1 && k.diffuse) return "aDiffuse";
  if (src == PLGFX_MCS_COLOR2 && k.specular) return "aSpecular";
  return material;
}

// The lighting of one vertex: colours summed over the key's lights, into vDiffuse and vSpecular.
std::string lightingCode(const PlgfxFfKey& k) {
  std::string s = k.normal ? "  vec3 n = mat3(uWV) * aNormal;\n" : "  vec3 n = vec3(0.0);\n";
  if (k.normalizeNormals) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
  s += "  vec4 cd = " + materialColour(k, 0, "uMatDiffuse") + ";\n";
  s += "  vec4 ca = " + materialColour(k, 1, "uMatAmbient") + ";\n";
  s += "  vec4 cs = " + materialColour(k, 2, "uMatSpecular") + ";\n";
  s += "  vec4 ce = " + materialColour(k, 3, "uMatEmissive") + ";\n";
  s += "  vec3 dsum = vec3(0.0), asum = vec3(0.0), ssum = vec3(0.0);\n";
  s += "  vec3 L; float att; float nl;\n";
  for (int i = 0; i < k.lightCount; ++i) {
    std::string n = num(i);
    s += "  // light " + n + "\n";
    if (k.lightKind[i] == PLGFX_LIGHT_DIRECTIONAL) {
      s += "  L = -uLightDir[" + n + "].xyz;\n  att = 1.0;\n";
    } else {
      // Beyond its range a light gives nothing; nearer, 1 / (a0 + a1 d + a2 d^2).
      s += "  {\n    vec3 toL = uLightPos[" + n + "].xyz - eyePos;\n    float dist = length(toL);\n"
           "    L = dist > 0.0 ? toL / dist : vec3(0.0);\n"
           "    float den = uLightAtt[" + n + "].x + uLightAtt[" + n + "].y * dist + uLightAtt[" + n +
           "].z * dist * dist;\n"
           "    att = dist <= uLightPos[" + n + "].w && den > 0.0 ? 1.0 / den : 0.0;\n";
      if (k.lightKind[i] == PLGFX_LIGHT_SPOT) {
        // Full inside the inner cone, nothing outside the outer, the falloff power between.
        s += "    float rho = dot(-L, uLightDir[" + n + "].xyz);\n"
             "    float ci = uLightSpot[" + n + "].x, co = uLightSpot[" + n + "].y;\n"
             "    float spot = rho > ci ? 1.0 : rho <= co ? 0.0 : pow(clamp((rho - co) / max(ci - co, 1e-6), 1e-30, 1.0), "
             "uLightDir[" + n + "].w);\n"
             "    att *= spot;\n";
      }
      s += "  }\n";
    }
    s += "  nl = max(dot(n, L), 0.0);\n";
    s += "  asum += uLightAmbient[" + n + "].rgb * att;\n";
    s += "  dsum += uLightDiffuse[" + n + "].rgb * (nl * att);\n";
    if (k.specularEnable) {
      s += "  if (nl > 0.0) ssum += uLightSpecular[" + n + "].rgb * (att * (uMatPower.x > 0.0 ? "
           "pow(max(dot(n, normalize(L + toEye)), 1e-30), uMatPower.x) : 1.0));\n";
    }
  }
  s += "  vDiffuse = vec4(clamp(ce.rgb + ca.rgb * (uAmbient.rgb + asum) + cd.rgb * dsum, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));\n";
  s += std::string("  vSpecular = vec4(clamp(cs.rgb * ssum, 0.0, 1.0), ") + (k.specular ? "aSpecular.a" : "0.0") + ");\n";
  return s;
}

bool usesTexgen(const PlgfxFfKey& k) {
  for (const PlgfxStageKey& st : k.stage) {
    if (st.bound && st.texgen) return true;
  }
  return false;
}

// An argument's value as a vec4 expression.
std::string argValue(uint8_t a, int stage) {
  std::string v;
  switch (a & PLGFX_TA_SELECTMASK) {
    case PLGFX_TA_DIFFUSE: v = "d"; break;
    case PLGFX_TA_TEXTURE: v = "t" + num(stage); break;
    case PLGFX_TA_TFACTOR: v = "uTFactor"; break;
    case PLGFX_TA_SPECULAR: v = "sp"; break;
    default: v = "cur"; break;
  }
  if (a & PLGFX_TA_COMPLEMENT) v = "(1.0 - " + v + ")";
  if (a & PLGFX_TA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
  return v;
}

// One operation on arguments A and B of one channel group (".rgb" or ".a").
std::string opValue(uint8_t op, const std::string& A, const std::string& B, const std::string& ch, int stage,
                    bool colour) {
  std::string a = A + ch, b = B + ch, t = "t" + num(stage);
  switch (op) {
    case PLGFX_TOP_SELECTARG2: return b;
    case PLGFX_TOP_MODULATE: return a + " * " + b;
    case PLGFX_TOP_MODULATE2X: return a + " * " + b + " * 2.0";
    case PLGFX_TOP_MODULATE4X: return a + " * " + b + " * 4.0";
    case PLGFX_TOP_ADD: return a + " + " + b;
    case PLGFX_TOP_ADDSIGNED: return a + " + " + b + " - 0.5";
    case PLGFX_TOP_ADDSIGNED2X: return "(" + a + " + " + b + " - 0.5) * 2.0";
    case PLGFX_TOP_SUBTRACT: return a + " - " + b;
    case PLGFX_TOP_ADDSMOOTH: return a + " + " + b + " - " + a + " * " + b;
    case PLGFX_TOP_BLENDDIFFUSEALPHA: return "mix(" + b + ", " + a + ", d.a)";
    case PLGFX_TOP_BLENDTEXTUREALPHA: return "mix(" + b + ", " + a + ", " + t + ".a)";
    case PLGFX_TOP_BLENDFACTORALPHA: return "mix(" + b + ", " + a + ", uTFactor.a)";
    case PLGFX_TOP_BLENDTEXTUREALPHAPM: return a + " + " + b + " * (1.0 - " + t + ".a)";
    case PLGFX_TOP_BLENDCURRENTALPHA: return "mix(" + b + ", " + a + ", cur.a)";
    // The bump operations perturb the next stage's lookup and leave the colour as it was.
    case PLGFX_TOP_BUMPENVMAP:
    case PLGFX_TOP_BUMPENVMAPLUMINANCE: return "cur" + ch;
    case PLGFX_TOP_DOTPRODUCT3: {
      std::string dp = "clamp(4.0 * dot(" + A + ".rgb - 0.5, " + B + ".rgb - 0.5), 0.0, 1.0)";
      return colour ? "vec3(" + dp + ")" : dp;
    }
    default: break;
  }
  // The colour-only operations; as alpha operations they select the first argument.
  if (colour) {
    switch (op) {
      case PLGFX_TOP_MODULATEALPHA_ADDCOLOR: return a + " + " + A + ".a * " + b;
      case PLGFX_TOP_MODULATECOLOR_ADDALPHA: return a + " * " + b + " + " + A + ".a";
      case PLGFX_TOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + A + ".a) * " + b + " + " + a;
      case PLGFX_TOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + a + ") * " + b + " + " + A + ".a";
      default: break;
    }
  }
  // SELECTARG1, and PREMODULATE, which the cascade approximates by its first argument.
  return a;
}
}  // namespace

std::string plgfxGlslVertex(const PlgfxFfKey& k) {
  const char* q = k.flat ? "flat out" : "out";
  std::string s = "#version 330 core\nlayout(location = 0) in vec4 aPos;\nlayout(location = 1) in vec4 aDiffuse;\n"
                  "layout(location = 2) in vec4 aSpecular;\n";
  if (k.normal) s += "layout(location = 3) in vec3 aNormal;\n";
  for (int i = 0; i < k.texCount; ++i) s += "layout(location = " + num(4 + i) + ") in vec4 aTex" + num(i) + ";\n";
  s += "uniform vec2 uTarget;\nuniform vec2 uHalfPixel;\nuniform mat4 uWVP;\nuniform mat4 uWV;\n"
       "uniform mat4 uTexMatrix[8];\n";
  if (k.clip) s += "uniform mat4 uWorld;\nuniform vec4 uClip[6];\nout float gl_ClipDistance[6];\n";
  s += std::string(q) + " vec4 vDiffuse;\n" + q + " vec4 vSpecular;\n";
  if (k.lighting) s += kLightBlock;
  if (k.fog) s += kFogBlock;
  if (computedVertexFog(k)) s += fogFunction(k.fogVertex);
  if (k.fog && !k.fogTable) s += "out float vFog;\n";
  if (k.fogTable) s += "out float vFogDepth;\n";
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    if (k.stage[i].bound) s += "out vec4 vTex" + num(i) + ";\n";
  }
  s += "void main() {\n";
  if (k.rhw) {
    // Pre-transformed positions are render-target pixels whose centres lie on integers, so half a
    // pixel is added; depth arrives in [0, 1] and GL wants [-1, 1].
    s += "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = (aPos.xy + 0.5) * uTarget - 1.0;\n"
         "  gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);\n";
  } else {
    // Row-vector matrices sent as they are read column-major: uWVP * p is p * M. The device's
    // y grows downwards and its pixel centres lie on integers.
    s += "  vec4 p = uWVP * vec4(aPos.xyz, 1.0);\n"
         "  gl_Position = vec4(p.x + p.w * uHalfPixel.x, -p.y + p.w * uHalfPixel.y, 2.0 * p.z - p.w, p.w);\n";
    // A point is kept on the side of each enabled plane where a·x + b·y + c·z + d >= 0.
    if (k.clip) {
      s += "  vec4 wp = uWorld * vec4(aPos.xyz, 1.0);\n"
           "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(wp, uClip[i]);\n";
    }
    bool lit = k.lighting != 0;
    if (usesTexgen(k) || lit || computedVertexFog(k)) {
      s += "  vec3 eyePos = (uWV * vec4(aPos.xyz, 1.0)).xyz;\n";
      // The direction towards the eye: from the vertex with a local viewer, else straight back along z.
      s += k.localViewer ? "  vec3 toEye = dot(eyePos, eyePos) > 0.0 ? -normalize(eyePos) : vec3(0.0, 0.0, -1.0);\n"
                         : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
    }
    if (usesTexgen(k)) {
      s += k.normal ? "  vec3 eyeNormal = mat3(uWV) * aNormal;\n"
                      "  if (dot(eyeNormal, eyeNormal) > 0.0) eyeNormal = normalize(eyeNormal);\n"
                    : "  vec3 eyeNormal = vec3(0.0);\n";
      // The reflection of the view direction.
      s += "  vec3 eyeReflect = 2.0 * dot(toEye, eyeNormal) * eyeNormal - toEye;\n";
    }
  }
  if (k.lighting && !k.rhw) s += lightingCode(k);
  else s += "  vDiffuse = aDiffuse;\n  vSpecular = aSpecular;\n";
  // Vertex fog: computed from camera-space depth (or distance with range fog), else the
  // factor the vertex carries in its specular alpha.
  if (computedVertexFog(k)) {
    s += k.rangeFog ? "  vFog = fogFactor(length(eyePos));\n" : "  vFog = fogFactor(eyePos.z);\n";
  } else if (k.fog && !k.fogTable) {
    s += "  vFog = clamp(aSpecular.a, 0.0, 1.0);\n";
  }
  // Table fog reads the eye depth (w) under a perspective projection, else the device's z.
  if (k.fogTable) {
    s += k.rhw ? "  vFogDepth = uFogParams.w != 0.0 ? (aPos.w > 0.0 ? 1.0 / aPos.w : 1.0) : aPos.z;\n"
               : "  vFogDepth = uFogParams.w != 0.0 ? p.w : p.z / p.w;\n";
  }
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    if (k.stage[i].bound) s += "  vTex" + num(i) + " = " + stageCoords(k, i) + ";\n";
  }
  s += "}\n";
  return s;
}

std::string plgfxGlslFragment(const PlgfxFfKey& k) {
  const char* q = k.flat ? "flat in" : "in";
  std::string s = "#version 330 core\n";
  s += std::string(q) + " vec4 vDiffuse;\n" + q + " vec4 vSpecular;\n";
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    if (k.stage[i].bound) s += "in vec4 vTex" + num(i) + ";\nuniform sampler2D uTex" + num(i) + ";\n";
  }
  if (k.fog) {
    s += kFogBlock;
    s += k.fogTable ? "in float vFogDepth;\n" + fogFunction(k.fogTable) : "in float vFog;\n";
  }
  s += "uniform vec4 uTFactor;\nuniform vec4 uBumpMat[8];\nuniform vec2 uBumpLum[8];\nuniform float uAlphaRef;\n"
       "out vec4 oColour;\nvoid main() {\n"
       "  vec4 d = vDiffuse;\n  vec4 sp = vSpecular;\n  vec4 cur = d;\n"
       "  vec2 bump = vec2(0.0);\n  float lum = 1.0;\n";
  bool afterBump = false, afterLum = false;
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    const PlgfxStageKey& st = k.stage[i];
    if (st.colourOp == 0) break;
    std::string t = "t" + num(i);
    // A stage without a texture reads opaque white.
    if (st.bound) {
      std::string v = "vTex" + num(i);
      int count = st.transform & 7;
      std::string uv = v + ".xy";
      if ((st.transform & 8) && count >= 2) uv = "(" + v + ".xy / " + v + "." + "xyzw"[count - 1] + ")";
      if (afterBump) uv += " + bump";
      s += "  vec4 " + t + " = texture(uTex" + num(i) + ", " + uv + ");\n";
      if (afterLum) s += "  " + t + ".rgb *= lum;\n";
    } else {
      s += "  vec4 " + t + " = vec4(1.0);\n";
    }
    afterBump = afterLum = false;
    if (st.colourOp == PLGFX_TOP_BUMPENVMAP || st.colourOp == PLGFX_TOP_BUMPENVMAPLUMINANCE) {
      // u' = u + M00 du + M10 dv, v' = v + M01 du + M11 dv; the luminance L = saturate(l * scale + offset).
      std::string m = "uBumpMat[" + num(i) + "]";
      s += "  bump = vec2(dot(" + t + ".rg, " + m + ".xz), dot(" + t + ".rg, " + m + ".yw));\n";
      afterBump = true;
      if (st.colourOp == PLGFX_TOP_BUMPENVMAPLUMINANCE) {
        s += "  lum = clamp(" + t + ".b * uBumpLum[" + num(i) + "].x + uBumpLum[" + num(i) + "].y, 0.0, 1.0);\n";
        afterLum = true;
      }
    }
    std::string c = opValue(st.colourOp, argValue(st.colourArg[0], i), argValue(st.colourArg[1], i), ".rgb", i, true);
    std::string a = st.alphaOp == PLGFX_TOP_DISABLE
                        ? "cur.a"
                        : opValue(st.alphaOp, argValue(st.alphaArg[0], i), argValue(st.alphaArg[1], i), ".a", i, false);
    // A dot product in the colour goes to all four channels.
    if (st.colourOp == PLGFX_TOP_DOTPRODUCT3) {
      s += "  cur = vec4(" + c + ", 1.0);\n  cur = clamp(vec4(cur.rgb, cur.r), 0.0, 1.0);\n";
    } else {
      s += "  cur = clamp(vec4(" + c + ", " + a + "), 0.0, 1.0);\n";
    }
  }
  if (k.specularEnable) s += "  cur.rgb = clamp(cur.rgb + sp.rgb, 0.0, 1.0);\n";
  // f * colour + (1 - f) * fog colour.
  if (k.fog) {
    s += k.fogTable ? "  float f = fogFactor(vFogDepth);\n" : "  float f = vFog;\n";
    s += "  cur.rgb = mix(uFogColour.rgb, cur.rgb, f);\n";
  }
  static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", ""};
  if (k.alphaFunc == PLGFX_CMP_NEVER) {
    s += "  discard;\n";
  } else if (k.alphaFunc >= PLGFX_CMP_LESS && k.alphaFunc <= PLGFX_CMP_GREATEREQUAL) {
    s += std::string("  if (!(floor(cur.a * 255.0 + 0.5) ") + ops[k.alphaFunc] + " uAlphaRef)) discard;\n";
  }
  s += "  oColour = cur;\n}\n";
  return s;
}
