// The device side of materials: each material classified into precomputed state words, and the
// apply functions that send them through one state cache, so that many draws with few materials
// send few device calls; also the device reset, z, wireframe, normalising and texture coordinates.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvtexture/bltmgr.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "settings/store/regstore.h"

namespace {

// The texture transform slots of the device: stage k's is this plus k (Direct3D's numbering).
constexpr int kTsTexture0 = 16;

// While known is false, value says nothing about the device, so the next filtered write is sent
// even when the numbers match. The static cache is zero-initialised, so every entry starts out
// unknown.
struct Known {
  uint32_t value;
  bool known;
};

// Refilled by readCaps on each d3dmatInit. The stage count steers the apply table, the mip flags
// steer setupStages.
struct DeviceCaps {
  int maxBlendStages = 1;
  int pointMip = 0, linearMip = 0;
};

// The upper members mirror what the device was last sent. The switches at the end are the engine's
// wishes, which apply combines with each material's own flags; d3dmatResetStates rewrites the
// mirror but leaves the wishes alone.
struct Cache {
  Known rs[PLGFX_RS_COUNT];
  Known tss[PLGFX_MAX_STAGES][PLGFX_TSS_COUNT];
  // Borrowed pointers compared by address only. A texture that goes away must be taken out through
  // d3dmatForgetTexture, or a new one at the same address would pass for already bound.
  TexSource* texture[PLGFX_MAX_STAGES];
  uint32_t transformMarker[PLGFX_MAX_STAGES];  // 0 identity, 1 sphere map, 2 other
  float transform[PLGFX_MAX_STAGES][16];
  bool transformKnown[PLGFX_MAX_STAGES];
  // Diffuse, ambient, specular and emissive as four floats each, then the power at index 16, the
  // same layout as a material's d3dMaterial block.
  float material[17];
  bool materialKnown;
  // Set while wireframe is on, so that leaving it sends the culling mode again.
  int cullUnknown;
  uint32_t fillMode = PLGFX_FILL_SOLID;
  // Engine switches.
  int fogAllowed = 0, zWriteAllowed = 1, lightingAllowed = 1, normaliseAsked = 0;
};
Cache c;
DeviceCaps g_caps;

void rs(uint32_t state, uint32_t value) {
  Known& k = c.rs[state];
  if (k.known && k.value == value) return;
  plgfxSetRenderState(state, value);
  k = {value, true};
}
// Sends without comparing, for moments when the cache may disagree with the device, such as after
// a reset; the value is then recorded so that rs can filter again.
void rsForce(uint32_t state, uint32_t value) {
  plgfxSetRenderState(state, value);
  c.rs[state] = {value, true};
}
void tss(uint32_t stage, uint32_t type, uint32_t value) {
  Known& k = c.tss[stage][type];
  if (k.known && k.value == value) return;
  plgfxSetTextureStageState(stage, type, value);
  k = {value, true};
}
void tssForce(uint32_t stage, uint32_t type, uint32_t value) {
  plgfxSetTextureStageState(stage, type, value);
  c.tss[stage][type] = {value, true};
}
// Float-valued states travel as 32-bit words, so the bit pattern is copied; a numeric conversion
// would turn 0.025 into 0.
uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The marker is stored before the comparison, so it stays right even when an equal matrix is not
// sent. The comparison is bytewise: 0.0 and -0.0 count as different, which costs one extra call
// and nothing else.
void setTransform(uint32_t stage, const float* m, uint32_t marker) {
  c.transformMarker[stage] = marker;
  if (c.transformKnown[stage] && memcmp(c.transform[stage], m, sizeof c.transform[stage]) == 0) return;
  memcpy(c.transform[stage], m, sizeof c.transform[stage]);
  c.transformKnown[stage] = true;
  plgfxSetTransform(kTsTexture0 + static_cast<int>(stage), m);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Needs a selected device entry. An index outside the enumerated devices is fatal, because the
// description at that place would never have been filled in.
void readCaps() {
  g_caps = DeviceCaps{};
  D3DDEVENTRY* e = d3dSelectedEntry();
  if (!e) QV_FATAL("d3dmatInit(): Failed to query device desc.");
  PLGFXDEVICEDESC devs[4];
  int n = plgfxEnumDevices(e->driver->adapter, devs, 4);
  if (e->deviceIndex < 0 || e->deviceIndex >= n) QV_FATAL("d3dmatInit(): Failed to query device desc.");
  const PLGFXDEVICEDESC& d = devs[e->deviceIndex];
  g_caps.maxBlendStages = d.maxTextureBlendStages;
  g_caps.pointMip = (d.filterCaps & PLGFX_FILTER_MIPPOINT) != 0;
  g_caps.linearMip = (d.filterCaps & PLGFX_FILTER_MIPLINEAR) != 0;
}

// The order is both operations, then the two colour arguments, then the two alpha arguments. It
// matters for SELECTARG1 and SELECTARG2, which pass one argument through and ignore the other.
void setStageOps(D3DSTAGEBLOCK& s, uint32_t colourOp, uint32_t alphaOp, uint32_t c1, uint32_t c2, uint32_t a1,
                 uint32_t a2) {
  s.colourOp = colourOp;
  s.alphaOp = alphaOp;
  s.colourArg1 = c1;
  s.colourArg2 = c2;
  s.alphaArg1 = a1;
  s.alphaArg2 = a2;
}

constexpr uint32_t TEX = PLGFX_TA_TEXTURE, DIF = PLGFX_TA_DIFFUSE, CUR = PLGFX_TA_CURRENT;

// Two passes: each stage gets its address and filter words from its own flags, then stageMask as a
// whole picks the combining operations. It reads dev.singleAlphaOp and may clear dev.blended, so
// both must be set before the call. A combination it does not know clears setupValid.
void setupStages(MATREC* m) {
  for (uint32_t i = 0; i < m->stageCount && i < MAT_MAX_STAGES; ++i) {
    MATSTAGE& st = m->stages[i];
    // The block is zeroed only the first time; a later classification overwrites the words it
    // computes and keeps the rest.
    if (!st.hasSetup) {
      st.setup = D3DSTAGEBLOCK{};
      st.hasSetup = 1;
    }
    D3DSTAGEBLOCK& s = st.setup;
    s.address = (st.devFlags & 0x2) ? PLGFX_TADDRESS_WRAP : PLGFX_TADDRESS_CLAMP;
    // Filter words in the layer's terms: point or linear sampling, mip levels none, nearest or blended.
    constexpr uint32_t P = PLGFX_TEXF_POINT, L = PLGFX_TEXF_LINEAR, NONE = PLGFX_TEXF_NONE;
    // One of the bits 0x4, 0x8 and 0x10 picks the filter, and 0x100 adds mip levels. 0x108, for
    // example, is linear sampling with the nearest mip level where the device has point mips,
    // otherwise with none. Other combinations leave the filter words unchanged and mark the setup
    // invalid.
    switch (st.devFlags & (0x4 | 0x8 | 0x10 | 0x100)) {
      case 0x4: s.minFilter = s.magFilter = P; s.mipFilter = NONE; break;
      case 0x8: s.minFilter = s.magFilter = L; s.mipFilter = NONE; break;
      case 0x104: s.minFilter = s.magFilter = P; s.mipFilter = g_caps.pointMip ? P : NONE; break;
      case 0x108: s.minFilter = s.magFilter = L; s.mipFilter = g_caps.pointMip ? P : NONE; break;
      case 0x110: s.minFilter = s.magFilter = L; s.mipFilter = g_caps.linearMip ? L : g_caps.pointMip ? P : NONE; break;
      default: m->setupValid = 0; break;
    }
    // Nearest mips become blended mips where the device can do it. With both mip flags set, 0x104
    // ends as point min and mag filters with a linear mip filter.
    if (s.mipFilter == PLGFX_TEXF_POINT && g_caps.linearMip) s.mipFilter = PLGFX_TEXF_LINEAR;
  }
  MATSTAGE* st = m->stages;
  // The mask is a sum of stage type bits: 3 is 1 + 2, 12 is 4 + 8, 13 is 1 + 4 + 8 and 19 is 1 + 2
  // + 16. The stages lie in the array in that order, so type 8 is stage 1 under mask 12 but stage
  // 2 under mask 13.
  switch (m->stageMask) {
    // Colour is texture times vertex colour. The alpha operation follows the blend mode:
    // SELECTARG1 takes the texture's alpha alone, MODULATE multiplies it by the vertex alpha.
    case 1: setStageOps(st[0].setup, PLGFX_TOP_MODULATE, m->dev.singleAlphaOp, TEX, DIF, TEX, DIF); break;
    case 3: {
      uint32_t bits = st[1].devFlags & 0x37F000;
      uint32_t op = 0;
      switch (bits) {
        case 0x1000: case 0x2000: op = PLGFX_TOP_ADD; break;
        case 0x4000: op = PLGFX_TOP_MODULATE; break;
        // This operation blends by the alpha of the device's texture factor, which apply fills
        // from stage 0's factorAlpha.
        case 0x8000: case 0x10000: op = PLGFX_TOP_BLENDFACTORALPHA; break;
        case 0x20000: op = PLGFX_TOP_MODULATE2X; break;
        case 0x40000: op = PLGFX_TOP_ADDSIGNED; break;
        case 0x100000: break;
        case 0x200000:
          // Stage 0 keeps the texture's alpha as a mask. Stage 1 computes current colour plus
          // current alpha times the second texture, so that texture shows only where the mask is
          // high, and the alpha that leaves the chain is the vertex's.
          setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_SELECTARG1, TEX, DIF, TEX, DIF);
          setStageOps(st[1].setup, PLGFX_TOP_MODULATEALPHA_ADDCOLOR, PLGFX_TOP_SELECTARG1, CUR, TEX, DIF, CUR);
          // Without 0x40 the mask is not meant for blending as well: clearing blended sends apply
          // down its opaque branch, with alpha blending off.
          if (!(m->devType & 0x40)) m->dev.blended = 0;
          break;
        default: m->setupValid = 0; break;
      }
      if (op) {
        setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_MODULATE, TEX, DIF, TEX, DIF);
        // SELECTARG2 on alpha carries stage 0's result through, so the second texture changes only
        // the colour.
        setStageOps(st[1].setup, op, PLGFX_TOP_SELECTARG2, TEX, CUR, TEX, CUR);
      }
      break;
    }
    case 12: {
      uint32_t bits = st[1].devFlags & 0x37F000;
      if (bits != 0x200000) {
        setStageOps(st[0].setup, PLGFX_TOP_BUMPENVMAP, PLGFX_TOP_DISABLE, TEX, DIF, TEX, DIF);
        setStageOps(st[1].setup, st[1].devFlags & 0x7F000, PLGFX_TOP_DISABLE, TEX, CUR, TEX, CUR);
      } else {
        setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_SELECTARG1, TEX, DIF, TEX, DIF);
        setStageOps(st[1].setup, PLGFX_TOP_MODULATEALPHA_ADDCOLOR, PLGFX_TOP_SELECTARG1, CUR, TEX, DIF, CUR);
        if (!(m->devType & 0x40)) m->dev.blended = 0;
      }
      break;
    }
    case 13: {
      uint32_t bits = st[2].devFlags & 0x37F000;
      if (bits != 0x200000) {
        setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_DISABLE, TEX, DIF, TEX, DIF);
        setStageOps(st[1].setup, PLGFX_TOP_BUMPENVMAP, PLGFX_TOP_DISABLE, TEX, CUR, TEX, CUR);
        setStageOps(st[2].setup, st[2].devFlags & 0x7F000, PLGFX_TOP_SELECTARG1, TEX, CUR, TEX, CUR);
      } else {
        setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_SELECTARG1, TEX, DIF, TEX, DIF);
        // The bump stage passes the current alpha on unchanged, because stage 2 still needs stage
        // 0's texture alpha as its mask.
        setStageOps(st[1].setup, PLGFX_TOP_BUMPENVMAP, PLGFX_TOP_SELECTARG2, TEX, CUR, TEX, CUR);
        setStageOps(st[2].setup, PLGFX_TOP_MODULATEALPHA_ADDCOLOR, PLGFX_TOP_SELECTARG1, CUR, TEX, DIF, CUR);
        if (!(m->devType & 0x40)) m->dev.blended = 0;
      }
      break;
    }
    case 19:
      if (st[2].devFlags & 0x400000) {
        setStageOps(st[0].setup, PLGFX_TOP_MODULATE, PLGFX_TOP_MODULATE, TEX, DIF, TEX, DIF);
        setStageOps(st[1].setup, PLGFX_TOP_BLENDFACTORALPHA, PLGFX_TOP_SELECTARG2, TEX, CUR, TEX, CUR);
        setStageOps(st[2].setup, PLGFX_TOP_BLENDFACTORALPHA, PLGFX_TOP_SELECTARG2, TEX, CUR, TEX, CUR);
      }
      break;
    default: m->setupValid = 0; break;
  }
}

bool blendedOrMultiplying(const MATREC* m) { return m->dev.blended || m->dev.multiplying; }

void bindStage(uint32_t i, TexSource* tex) {
  if (c.texture[i] == tex) return;
  if (matmgrTexCache()) matmgrTexCache()->BindTexture(tex);
  c.texture[i] = tex;
}

// Sends a material with its first n stages; a smaller n gives the reduced forms in the apply
// table. Values are compared with the cache before they are sent, so applying the same material
// twice in a row makes no device call the second time.
void apply(MATREC* m, uint32_t n) {
  if (!m->hasDevBlock) d3dmatSetupMaterial(m);
  if (!c.materialKnown || memcmp(c.material, m->d3dMaterial, sizeof c.material) != 0) {
    PLGFXMATERIAL mat;
    const float* f = m->d3dMaterial;
    mat.diffuse = {f[0], f[1], f[2], f[3]};
    mat.ambient = {f[4], f[5], f[6], f[7]};
    mat.specular = {f[8], f[9], f[10], f[11]};
    mat.emissive = {f[12], f[13], f[14], f[15]};
    mat.power = f[16];
    plgfxSetMaterial(&mat);
    memcpy(c.material, m->d3dMaterial, sizeof c.material);
    c.materialKnown = true;
  }
  // Fog needs the consent of both the material and the engine switch.
  rs(PLGFX_RS_FOGENABLE, (m->dev.fogAllowed && c.fogAllowed) ? 1u : 0u);
  rs(PLGFX_RS_SPECULARENABLE, m->dev.specular);
  rs(PLGFX_RS_ALPHATESTENABLE, m->dev.alphaTest);
  rs(PLGFX_RS_LIGHTING, (!(m->devType & 0x100) && c.lightingAllowed) ? 1u : 0u);
  // Puts the engine's own wish back after a reflection setup that forced normalising on. Texture
  // coordinates therefore have to be set up after the apply, or this line undoes that forcing.
  rs(PLGFX_RS_NORMALIZENORMALS, static_cast<uint32_t>(c.normaliseAsked));
  // The factor's alpha is the top byte of an ARGB word: 0x80 becomes 0x80000000. Only blends of
  // two or three stages read it.
  if (n == 2 || n == 3) rs(PLGFX_RS_TEXTUREFACTOR, m->stages[0].factorAlpha << 24);
  for (uint32_t i = 0; i < n && i < m->stageCount; ++i) {
    const MATSTAGE& st = m->stages[i];
    const D3DSTAGEBLOCK& s = st.setup;
    bindStage(i, st.texture);
    tss(i, PLGFX_TSS_COLOROP, s.colourOp);
    tss(i, PLGFX_TSS_ALPHAOP, s.alphaOp);
    tss(i, PLGFX_TSS_ADDRESS, s.address);
    // Taken before the filter is written, since tss overwrites the cached value that this test
    // needs.
    bool minChanged = !c.tss[i][PLGFX_TSS_MINFILTER].known || c.tss[i][PLGFX_TSS_MINFILTER].value != s.minFilter;
    tss(i, PLGFX_TSS_MINFILTER, s.minFilter);
    if (minChanged && (s.minFilter & 3)) tss(i, PLGFX_TSS_MAXANISOTROPY, s.maxAnisotropy);
    tss(i, PLGFX_TSS_MAGFILTER, s.magFilter);
    tss(i, PLGFX_TSS_MIPFILTER, s.mipFilter);
    tss(i, PLGFX_TSS_ALPHAARG1, s.alphaArg1);
    tss(i, PLGFX_TSS_ALPHAARG2, s.alphaArg2);
    tss(i, PLGFX_TSS_COLORARG1, s.colourArg1);
    tss(i, PLGFX_TSS_COLORARG2, s.colourArg2);
  }
  // Direct3D stops at the first stage whose colour operation is disabled, so closing stage n is
  // enough and the stages above it can keep their old words.
  if (n < PLGFX_MAX_STAGES) {
    if (c.texture[n]) {
      qvtexSetNoTexture(n);
      c.texture[n] = nullptr;
    }
    tss(n, PLGFX_TSS_COLOROP, PLGFX_TOP_DISABLE);
    if (n != 3) tss(n, PLGFX_TSS_ALPHAOP, PLGFX_TOP_DISABLE);
  }
  // Blended surfaces leave the z buffer alone, so that something drawn later behind them is not
  // cut away.
  if (blendedOrMultiplying(m)) {
    rs(PLGFX_RS_ZWRITEENABLE, 0);
    rs(PLGFX_RS_ALPHABLENDENABLE, 1);
    rs(PLGFX_RS_SRCBLEND, m->dev.srcBlend);
    rs(PLGFX_RS_DESTBLEND, m->dev.destBlend);
    rs(PLGFX_RS_ALPHAREF, m->dev.alphaRefBlended);
  } else {
    // Either the engine switch or the material can forbid z writes; both must allow them.
    rs(PLGFX_RS_ZWRITEENABLE, (c.zWriteAllowed && m->dev.zWriteAllowed) ? 1u : 0u);
    rs(PLGFX_RS_ALPHABLENDENABLE, 0);
    rs(PLGFX_RS_ALPHAREF, m->dev.alphaRefOther);
  }
}

void installZHooks() {}
}  // namespace

// Runs on a material's first use or through the classify hook, and can run again: the words are
// recomputed from devType, cls and the stages. setupValid starts at 1 and setupStages may clear
// it, so that call comes last.
void d3dmatSetupMaterial(MATREC* m) {
  if (!m->hasDevBlock) {
    m->dev = D3DMATBLOCK{};
    m->hasDevBlock = 1;
  }
  D3DMATBLOCK& d = m->dev;
  // The vertex format holds its number of texture coordinate sets from bit 8 up: two stages give
  // 0x200.
  d.fvf = m->stageCount << 8;
  d.fogAllowed = (m->devType & 0x1) ? 0 : 1;
  d.specular = (m->devType & 0x10) ? 1 : 0;
  d.zWriteAllowed = (m->devType & 0x20) ? 0 : 1;
  // 0x02 adds, 0x04 blends by alpha, and 0x40 on top of either brings in the vertex alpha; 0x80
  // multiplies. Mixtures such as 0x06 fall to the default, ordinary alpha blending.
  switch (m->devType & 0xC6) {
    case 0x02: d.srcBlend = PLGFX_BLEND_ONE; d.destBlend = PLGFX_BLEND_ONE; d.singleAlphaOp = PLGFX_TOP_SELECTARG1; break;
    case 0x04:
      d.srcBlend = PLGFX_BLEND_SRCALPHA; d.destBlend = PLGFX_BLEND_INVSRCALPHA; d.singleAlphaOp = PLGFX_TOP_SELECTARG1;
      break;
    case 0x42: d.srcBlend = PLGFX_BLEND_SRCALPHA; d.destBlend = PLGFX_BLEND_ONE; d.singleAlphaOp = PLGFX_TOP_MODULATE; break;
    case 0x44:
      d.srcBlend = PLGFX_BLEND_SRCALPHA; d.destBlend = PLGFX_BLEND_INVSRCALPHA; d.singleAlphaOp = PLGFX_TOP_MODULATE;
      break;
    case 0x80: {
      // A zero source factor leaves only the scaled destination. With destination 0.8 and source
      // 0.25, INVSRCCOLOR gives 0.8 * 0.75 = 0.6, SRCCOLOR gives 0.2, and ONE leaves the picture
      // as it was.
      d.srcBlend = PLGFX_BLEND_ZERO;
      D3DDEVENTRY* e = d3dSelectedEntry();
      if (e && e->destBlendInvSrcColour) d.destBlend = PLGFX_BLEND_INVSRCCOLOR;
      else if (e && e->destBlendSrcColour) d.destBlend = PLGFX_BLEND_SRCCOLOR;
      else d.destBlend = PLGFX_BLEND_ONE;
      d.singleAlphaOp = PLGFX_TOP_DISABLE;
      break;
    }
    default:
      d.srcBlend = PLGFX_BLEND_SRCALPHA; d.destBlend = PLGFX_BLEND_INVSRCALPHA; d.singleAlphaOp = PLGFX_TOP_DISABLE;
      break;
  }
  d.alphaTest = (m->cls == 2 || m->cls == 3) ? 1 : 0;
  d.blended = m->cls == 3 ? 1 : 0;
  d.multiplying = m->cls == 4 ? 1 : 0;
  // The reset sets the alpha test to GREATER, so a tested and blended material drops alpha 0 and
  // 1, while one that is tested but not blended drops only alpha 0.
  d.alphaRefBlended = 1;
  d.alphaRefOther = 0;
  m->setupValid = 1;
  if (m->stageCount) setupStages(m);
}

void d3dmatApplyUntextured(MATREC* m) { apply(m, 0); }
void d3dmatApplyOneStage(MATREC* m) { apply(m, 1); }
void d3dmatApplyTwoStages(MATREC* m) { apply(m, 2); }
void d3dmatApplyThreeStages(MATREC* m) { apply(m, 3); }

void d3dmatGetFVF(MATREC* m, uint32_t* out) {
  if (!m->hasDevBlock) d3dmatSetupMaterial(m);
  *out = m->dev.fvf;
}

// Runs for every device made. readCaps must precede the table below, which depends on the stage
// count, and the classification of materials, which depends on the mip flags.
void d3dmatInit() {
  // A device made anew has textures of its own to make: the cache moves to it. A mode change
  // that kept the device's objects keeps the textures where they are.
  if (TexCache* cache = matmgrTexCache(); cache && !d3dKeptDeviceObjects()) {
    cache->ForgetSurfaces();
    TexCaps* caps = nullptr;
    if (TexCaps::Create(&caps) == QVTEX_OK) {
      if (cache->SetDevice(caps) != QVTEX_OK) QV_TRACE(0, "textures could not move to the new device.");
      // Gives back the reference obtained from Create, whether or not the move succeeded.
      caps->Release();
    }
  }
  MATMGRHOOKS* h = matmgrHooks();
  h->classify = &d3dmatSetupMaterial;
  readCaps();
  MATAPPLYFN two = g_caps.maxBlendStages > 1 ? &d3dmatApplyTwoStages : &d3dmatApplyOneStage;
  // With exactly two blend stages a three-stage material falls back to one stage, not to two.
  MATAPPLYFN three = g_caps.maxBlendStages > 2 ? &d3dmatApplyThreeStages : &d3dmatApplyOneStage;
  uint32_t multex = 0;
  // The value 2 forces single texturing whatever the device can do; a missing setting or another
  // value changes nothing.
  if (regReadNumber("multex", &multex) && multex == 2) two = three = &d3dmatApplyOneStage;
  MATAPPLYFN (*t)[3] = matmgrApplyTable();
  // Column 0 is the full form, column 1 uses at most one stage and column 2 none. Row 3 on a
  // three-stage device thus reads three stages, one stage, untextured; row 2 and rows 4 to 8 start
  // from the two-stage form.
  for (int row = 0; row < 9; ++row) {
    MATAPPLYFN level0 = row == 0 ? &d3dmatApplyUntextured : row == 1 ? &d3dmatApplyOneStage : row == 3 ? three : two;
    t[row][0] = level0;
    t[row][1] = row == 0 ? &d3dmatApplyUntextured : &d3dmatApplyOneStage;
    t[row][2] = &d3dmatApplyUntextured;
  }
  h->deviceCreated = &d3dmatResetStates;
  h->fvf = &d3dmatGetFVF;
  h->textureReleased = &d3dmatForgetTexture;
}

// One texture may sit in several stages, so every slot is searched. The device is not touched; the
// next bind simply no longer matches.
void d3dmatForgetTexture(TexSource* texture) {
  for (TexSource*& bound : c.texture)
    if (bound == texture) bound = nullptr;
}

void d3dmatResetStates() {
  // Without a device nothing is sent and the cache stays as it is.
  if (!plgfxHasDevice()) return;
  rsForce(PLGFX_RS_COLORVERTEX, 1);
  rsForce(PLGFX_RS_CLIPPING, 1);
  rsForce(PLGFX_RS_LIGHTING, 1);
  rsForce(PLGFX_RS_LOCALVIEWER, 0);
  rsForce(PLGFX_RS_CULLMODE, PLGFX_CULL_CCW);
  rsForce(138, 0);  // EXTENTS
  rsForce(PLGFX_RS_DITHERENABLE, 1);
  rsForce(PLGFX_RS_SHADEMODE, PLGFX_SHADE_GOURAUD);
  rsForce(PLGFX_RS_SPECULARENABLE, 0);
  rsForce(PLGFX_RS_ALPHATESTENABLE, 0);
  rsForce(PLGFX_RS_SRCBLEND, PLGFX_BLEND_ONE);
  rsForce(PLGFX_RS_DESTBLEND, PLGFX_BLEND_ONE);
  rsForce(PLGFX_RS_ALPHABLENDENABLE, 0);
  rsForce(PLGFX_RS_ALPHAFUNC, PLGFX_CMP_GREATER);
  rsForce(PLGFX_RS_ALPHAREF, 0);
  // The fog module sends its states directly and bypasses this cache.
  d3dFogRestore();
  // The restore sent the fog request; the cache holds what the device now has.
  c.rs[PLGFX_RS_FOGENABLE] = {matmgrGetFogRequest() ? 1u : 0u, true};
  rsForce(PLGFX_RS_ZENABLE, 1);
  rsForce(PLGFX_RS_ZFUNC, PLGFX_CMP_LESSEQUAL);
  rsForce(PLGFX_RS_ZWRITEENABLE, 1);
  for (uint32_t i = 0; i < PLGFX_MAX_STAGES; ++i) {
    c.transformMarker[i] = 0;
    // The next setTransform on this stage reaches the device whatever matrix it carries.
    c.transformKnown[i] = false;
    tssForce(i, PLGFX_TSS_COLOROP, PLGFX_TOP_DISABLE);
    tssForce(i, PLGFX_TSS_ALPHAOP, PLGFX_TOP_DISABLE);
    qvtexSetNoTexture(i);
    c.texture[i] = nullptr;
    tssForce(i, PLGFX_TSS_TEXCOORDINDEX, 0);
    tssForce(i, PLGFX_TSS_ADDRESS, PLGFX_TADDRESS_WRAP);
    tssForce(i, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
    tssForce(i, PLGFX_TSS_MIPFILTER, PLGFX_TEXF_NONE);
    tssForce(i, PLGFX_TSS_MAGFILTER, PLGFX_TEXF_POINT);
    tssForce(i, PLGFX_TSS_MINFILTER, PLGFX_TEXF_POINT);
    c.tss[i][PLGFX_TSS_MAXANISOTROPY] = {0, true};
    tssForce(i, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
    tssForce(i, PLGFX_TSS_COLORARG2, PLGFX_TA_CURRENT);
    tssForce(i, PLGFX_TSS_ALPHAARG1, PLGFX_TA_TEXTURE);
    tssForce(i, PLGFX_TSS_ALPHAARG2, PLGFX_TA_CURRENT);
  }
  // Stage 0 has no earlier stage to take a current colour from, so its second arguments become the
  // vertex colour. This must follow the loop, which set them to CURRENT.
  tssForce(0, PLGFX_TSS_COLORARG2, PLGFX_TA_DIFFUSE);
  tssForce(0, PLGFX_TSS_ALPHAARG2, PLGFX_TA_DIFFUSE);
  // The fill mode is kept across the reset, so wireframe survives a new device.
  rsForce(PLGFX_RS_FILLMODE, c.fillMode);
  // A bump texel shifts the lookup by 0.025 of its value: du = 1 moves u by 0.025, and the zero
  // cross terms keep v out of it. Two stages suffice, since setupStages puts the bump operation on
  // stage 0 or stage 1.
  for (uint32_t i = 0; i < 2; ++i) {
    tssForce(i, PLGFX_TSS_BUMPENVMAT00, fbits(0.025f));
    tssForce(i, PLGFX_TSS_BUMPENVMAT11, fbits(0.025f));
    tssForce(i, PLGFX_TSS_BUMPENVLSCALE, fbits(0.025f));
    tssForce(i, PLGFX_TSS_BUMPENVMAT01, 0);
    tssForce(i, PLGFX_TSS_BUMPENVMAT10, 0);
    tssForce(i, PLGFX_TSS_BUMPENVLOFFSET, 0);
  }
  // The device forgot its material as well.
  c.materialKnown = false;
  c.cullUnknown = 0;
}

// Only the exact value 1 turns the comparison on; other nonzero values also give ALWAYS.
void d3dmatSetZCompare(int on) { rs(PLGFX_RS_ZFUNC, on == 1 ? PLGFX_CMP_LESSEQUAL : PLGFX_CMP_ALWAYS); }
// Nothing is sent here; the next apply takes the switch into account.
void d3dmatAllowZWrite(int flag) { c.zWriteAllowed = flag; }

// The state is sent at once and the wish is kept, because the next apply combines it with the
// material's own fog flag.
void d3dmatSetFogEnable(int on) {
  if (on == 1) {
    c.fogAllowed = 1;
    if (!c.rs[PLGFX_RS_FOGENABLE].value) rsForce(PLGFX_RS_FOGENABLE, 1);
  } else {
    if (c.rs[PLGFX_RS_FOGENABLE].value) rsForce(PLGFX_RS_FOGENABLE, 0);
    c.fogAllowed = 0;
  }
}

void d3dmatSetWireframe(int on) {
  if (on == 1) {
    c.fillMode = PLGFX_FILL_WIREFRAME;
    rsForce(PLGFX_RS_FILLMODE, PLGFX_FILL_WIREFRAME);
    c.cullUnknown = 1;
  } else {
    c.fillMode = PLGFX_FILL_SOLID;
    rsForce(PLGFX_RS_FILLMODE, PLGFX_FILL_SOLID);
    // Culling is sent again only when wireframe had been on, so repeated calls that turn it off
    // leave the culling mode alone.
    if (c.cullUnknown) {
      rsForce(PLGFX_RS_CULLMODE, PLGFX_CULL_CCW);
      c.cullUnknown = 0;
    }
  }
}

void d3dmatSetNormalize(int flag) {
  c.normaliseAsked = flag;
  rs(PLGFX_RS_NORMALIZENORMALS, flag ? 1u : 0u);
}

void d3dmatSetLightingAllowed(int flag) { c.lightingAllowed = flag; }

// For material writes that do not come from a MATREC. The cache must follow them, or apply could
// skip a material the device no longer holds. The pointer is read after the call, so it must not
// be null.
int d3dmatSetDeviceMaterial(const PLGFXMATERIAL* material) {
  const int r = plgfxSetMaterial(material);
  // The cache keeps the layout of a material's own block, so that its next selection compares.
  const PLGFXCOLOUR* parts[4] = {&material->diffuse, &material->ambient, &material->specular, &material->emissive};
  for (int i = 0; i < 4; ++i) {
    c.material[4 * i] = parts[i]->r;
    c.material[4 * i + 1] = parts[i]->g;
    c.material[4 * i + 2] = parts[i]->b;
    c.material[4 * i + 3] = parts[i]->a;
  }
  c.material[16] = material->power;
  // A refused write leaves the device's material unknown.
  c.materialKnown = r == PLGFX_OK;
  return r;
}

// Writes from outside the material code go through here so that the caches stay true: a state that
// rs filters, changed behind its back, would make a later apply skip a needed call. A skipped
// write reports PLGFX_OK.
int d3dmatSetRenderState(uint32_t state, uint32_t value) {
  switch (state) {
    case PLGFX_RS_FOGENABLE:
    case PLGFX_RS_SPECULARENABLE:
    case PLGFX_RS_ALPHATESTENABLE:
    case PLGFX_RS_LIGHTING:
    case PLGFX_RS_NORMALIZENORMALS:
    case PLGFX_RS_TEXTUREFACTOR:
    case PLGFX_RS_ZWRITEENABLE:
    case PLGFX_RS_ALPHABLENDENABLE:
    case PLGFX_RS_SRCBLEND:
    case PLGFX_RS_DESTBLEND:
    case PLGFX_RS_ALPHAREF:
    case PLGFX_RS_ZFUNC:
    case PLGFX_RS_FILLMODE:
    case PLGFX_RS_CULLMODE: {
      Known& k = c.rs[state];
      if (k.known && k.value == value) return PLGFX_OK;
      const int r = plgfxSetRenderState(state, value);
      // A refused write leaves the device's value unknown.
      k = {value, r == PLGFX_OK};
      return r;
    }
    // Sent without comparing, and noted in the fog module's cache only on success, so that its
    // setters compare against what the device accepted.
    case PLGFX_RS_FOGCOLOR:
    case PLGFX_RS_FOGSTART:
    case PLGFX_RS_FOGEND:
    case PLGFX_RS_FOGDENSITY:
    case PLGFX_RS_FOGVERTEXMODE: {
      const int r = plgfxSetRenderState(state, value);
      if (r == PLGFX_OK) d3dFogNoteSent(state, value);
      return r;
    }
    default: return plgfxSetRenderState(state, value);
  }
}

void d3dmatTexCoordPlain(uint32_t stage, uint32_t index) {
  if (c.transformMarker[stage] != 0) setTransform(stage, kIdentity, 0);
  tss(stage, PLGFX_TSS_TEXCOORDINDEX, index);
  tss(stage, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_DISABLE);
}

// With scale 2 and offset 0.25, u = 0.5 gives 1.25. The offsets sit in the third row, where the
// padded 1 of a two-component coordinate picks them up.
void d3dmatTexTransform(uint32_t stage, uint32_t index, float uOffset, float vOffset, float uScale, float vScale) {
  // Row vectors: (u, v, 1, 1) * M gives (u * su + ou, v * sv + ov).
  float m[16] = {};
  m[0] = uScale;
  m[5] = vScale;
  m[8] = uOffset;
  m[9] = vOffset;
  m[10] = m[15] = 1.0f;
  setTransform(stage, m, 2);
  tss(stage, PLGFX_TSS_TEXCOORDINDEX, index);
  tss(stage, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
}

// Maps the camera-space normal from -1 .. 1 to 0 .. 1: a component of -1 gives 0, 0 gives 0.5 and
// 1 gives 1. The offset sits in the fourth row, since the normal itself fills three components.
void d3dmatTexGenSphere(uint32_t stage, uint32_t index) {
  if (c.transformMarker[stage] != 1) {
    float m[16] = {};
    m[0] = m[5] = 0.5f;
    m[10] = m[15] = 1.0f;
    m[12] = m[13] = 0.5f;
    setTransform(stage, m, 1);
  }
  tss(stage, PLGFX_TSS_TEXCOORDINDEX, index | PLGFX_TCI_CAMERASPACENORMAL);
  tss(stage, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
}

// The reflection vector is used as it is, with three components and no scaling. Normalising is
// forced on because the reflection is computed from the normal; the next apply restores the
// engine's wish.
void d3dmatTexGenReflection(uint32_t stage, uint32_t index) {
  if (c.transformMarker[stage] != 0) setTransform(stage, kIdentity, 0);
  rs(PLGFX_RS_NORMALIZENORMALS, static_cast<uint32_t>(c.normaliseAsked) | 1u);
  tss(stage, PLGFX_TSS_TEXCOORDINDEX, index | PLGFX_TCI_CAMERASPACEREFLECTIONVECTOR);
  tss(stage, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT3);
}

// Each coordinate set in use is either generated from normals or reflections, or transformed from
// the vertex data; the sets beyond count are made plain. The environment mask says which stage
// types want generation.
void d3dmatSetupTexCoords(MATREC* m) {
  uint32_t count = (m->type.vertex.fvf >> 8) & 0xF;
  if (count > 3) QV_FATAL("Vertex-type is currently unsupported by Nimbra");
  uint32_t env = m->type.vertex.envMask;
  // Which stage type's binder decides each generated stage (0: not generated).
  uint32_t gen[3] = {0, 0, 0};
  uint32_t gen2[3] = {0, 0, 0};
  if (env & 1) gen[0] = 1;
  // With two sets only the second can serve type 2 or type 8, and the material's stages decide
  // which: mask 3 picks 2, mask 12 picks 8.
  if (count == 2 && (env & (2 | 8))) gen[1] = (m->stageMask & 2) ? 2 : 8;
  if (count == 3) {
    if (env & 2) gen[1] = 2;
    if (env & 8) gen[2] = 8;
    // Types 8 and 16 share the third set, so both are kept and the loop below tests them against
    // the material: mask 19 has no 8, so only 16 takes effect.
    if (env & 16) {
      if (gen[2]) gen2[2] = 16;
      else gen[2] = 16;
    }
  }
  for (uint32_t k = 0; k < count; ++k) {
    if (gen[k]) {
      for (uint32_t type : {gen[k], gen2[k]}) {
        if (!type || !(m->stageMask & type)) continue;
        // A nonzero binder chooses reflection, zero the sphere map.
        uint32_t binder = 0;
        matmgrStageHasBinder(m, type, &binder);
        if (binder) d3dmatTexGenReflection(k, k);
        else d3dmatTexGenSphere(k, k);
      }
      continue;
    }
    // The current offset is added to the fixed one: 0.25 and 0.5 give 0.75. Entries 2 and 3 are
    // the scales.
    const MATSTAGEINFO& si = m->stageInfo[k];
    d3dmatTexTransform(k, k, si.curU + si.transform[0], si.curV + si.transform[1], si.transform[2], si.transform[3]);
  }
  // Clears what an earlier material left in the unused sets; with count 1 these are sets 1 and 2.
  for (uint32_t k = count; k < 3; ++k) d3dmatTexCoordPlain(k, k);
}

// Connects the device manager to the material layer through function pointers. A repeated call
// stores the same targets again.
void qvmatInstallDeviceHooks() {
  QVDEVHOOKS* h = qvdevHooks();
  h->matmgrDeleteAll = &matmgrDeleteAll;
  h->matmgrReset = &matmgrReset;
  h->matmgrResetFogHooks = &matmgrResetFogHooks;
  h->matmgrBeginFrame = &matmgrBeginFrame;
  h->d3dmatResetStates = &d3dmatResetStates;
  h->d3dmatInit = &d3dmatInit;
  h->d3dmatSetWireframe = &d3dmatSetWireframe;
  h->d3dmatInstallZHooks = &installZHooks;
  h->d3dFogInstall = &d3dFogInstall;
  // Pictures are blitted by the device once it exists, and by nobody on the dummy device.
  h->bltInstallD3DHooks = &d3dbltInstallHooks;
  h->bltResetHooks = &bltSetNullHooks;
  // The device restored its surfaces: the cached textures follow.
  h->texRestoreAll = [] {
    // Having no texture cache counts as success, since there is nothing to restore.
    TexCache* cache = matmgrTexCache();
    return cache ? (cache->RestoreAll() == QVTEX_OK ? 1 : 0) : 1;
  };
  // Each presented frame ends the texture cache's frame as well.
  h->texEndFrame = [] {
    if (TexCache* cache = matmgrTexCache()) cache->EndFrame();
  };
}

namespace {
// The device manager calls into the material layer from its first use on.
struct InstallAtStart {
  // Runs during static initialisation, whose order between source files C++ does not fix, so it
  // only stores function addresses in the table that qvdevHooks returns.
  InstallAtStart() { qvmatInstallDeviceHooks(); }
};
InstallAtStart g_install;
}  // namespace
