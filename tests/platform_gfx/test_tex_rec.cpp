// Textures on the recording device: the calls each texture operation hands the device, the checks
// that refuse bad handles, levels, stages and sizes, and blits with format change onto the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_rec.h"

namespace {

// Runs texture calls on the recording backend, with no window, and compares the text log they
// leave against exact strings. The fixture opens a small 16-bit device and clears the log last, so
// what `lines()` returns starts with the test's own calls. Texture handles count from 2 after an
// open, and 1 stands for the back buffer, which is why the expected strings can hold fixed handle
// numbers. Several tests clear the log again after creating their textures, to compare just the
// calls that follow. Refused calls are checked by their return code and, in some tests, by the
// absence of a log line.
class RecTex : public testing::Test {
 protected:
  void SetUp() override {
    plgfxSetBackend(PLGFX_BACKEND_REC);
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_EQ(plgfxOpen(0, nullptr), PLGFX_OK);
    // The size matters to later tests: the refused blit ends at column 66 of these 64, and the
    // converted pixels are read as 16-bit words.
    ASSERT_EQ(plgfxCreateSurfaces(64, 32, 16, 1, PLGFX_MEM_VIDEO), PLGFX_OK);
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_HAL), PLGFX_OK);
    plgfxTexForceCpuDecode(0);
    // Must come last, or the opening calls would show up in the exact comparisons.
    plgfxRecClear();
  }
  // Two tests close the device themselves, so this close also runs on one that is already closed.
  void TearDown() override {
    plgfxClose();
    plgfxTexForceCpuDecode(0);
  }
  // Joins the log in index order, a newline after each entry. It does not clear the log, so a
  // second call returns the earlier lines again.
  static std::string lines() {
    std::string s;
    for (int i = 0; i < plgfxRecCount(); ++i) s += std::string(plgfxRecLine(i)) + "\n";
    return s;
  }
};

TEST_F(RecTex, CreationUploadsEveryLevelInTheFormTheDeviceKeeps) {
  struct Case {
    const char* name;
    int format, levels;
    int cpu;
    const char* want;
  };
  // Level count 0 asks for the whole chain: 8x4, 4x2, 2x1, 1x1. Upload sizes follow the stored
  // form: 8x4 in DXT1 is two blocks of 8 bytes, 16 in all, and the smaller levels still take one
  // whole block. Store 7 has four bytes a texel, so 8x4 gives 128 and 4x2 gives 32.
  const Case cases[] = {
      {"compressed blocks reach the device as they are", PLGFX_TEXFMT_DXT1, 0, 0,
       "CreateTexture 2 8x4 levels 4 format 9 store 9\nUploadTexture 2 0 8x4 store 9 16\n"
       "UploadTexture 2 1 4x2 store 9 8\nUploadTexture 2 2 2x1 store 9 8\nUploadTexture 2 3 1x1 store 9 8\n"},
      {"premultiplied blocks are kept as their plain kind", PLGFX_TEXFMT_DXT4, 1, 0,
       "CreateTexture 2 8x4 levels 1 format 12 store 13\nUploadTexture 2 0 8x4 store 13 32\n"},
      {"blocks decoded by the layer", PLGFX_TEXFMT_DXT5, 1, 1,
       "CreateTexture 2 8x4 levels 1 format 13 store 7\nUploadTexture 2 0 8x4 store 7 128\n"},
      {"16-bit texels widen to words", PLGFX_TEXFMT_R5G6B5, 2, 0,
       "CreateTexture 2 8x4 levels 2 format 1 store 7\nUploadTexture 2 0 8x4 store 7 128\n"
       "UploadTexture 2 1 4x2 store 7 32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plgfxClose();
    SetUp();  // handles count from 2 again
    // Has to follow SetUp, which sets the switch back to 0, and precede the creation, whose log
    // line already names the stored form.
    plgfxTexForceCpuDecode(c.cpu);
    uint32_t t = 0;
    ASSERT_EQ(plgfxCreateTexture(8, 4, c.levels, c.format, 0, &t), PLGFX_OK);
    EXPECT_EQ(t, 2u);
    // Creation alone uploads the levels; no lock or blit is needed for these lines to appear.
    EXPECT_EQ(lines(), c.want);
  }
}

TEST_F(RecTex, LocksUploadTheirLevelAndRefuseWhatTheyCannotDo) {
  uint32_t t = 0;
  ASSERT_EQ(plgfxCreateTexture(16, 16, 3, PLGFX_TEXFMT_A4R4G4B4, 0, &t), PLGFX_OK);
  plgfxRecClear();
  PLGFXTEXLOCK lock{};
  // Level 1 of 16x16 is 8x8. The lock shows the texture's own 16-bit format, so a row is 16 bytes
  // and the level 128.
  ASSERT_EQ(plgfxLockTexture(t, 1, &lock), PLGFX_OK);
  EXPECT_EQ(lock.width, 8);
  EXPECT_EQ(lock.height, 8);
  EXPECT_EQ(lock.pitch, 16u);
  EXPECT_EQ(lock.bytes, 128u);
  EXPECT_EQ(lock.format, PLGFX_TEXFMT_A4R4G4B4);
  EXPECT_EQ(plgfxLockTexture(t, 1, &lock), PLGFX_ERR_GENERIC);  // locked already
  uint32_t one = 0;
  PLGFXSURFACE src = {1, 1, PLGFX_TEXFMT_A8R8G8B8, 4, &one, nullptr};
  EXPECT_EQ(plgfxBlt(t, 1, nullptr, &src, nullptr, 0, 0), PLGFX_ERR_GENERIC);  // a blit needs the level
  ASSERT_EQ(plgfxUnlockTexture(t, 1), PLGFX_OK);
  // The upload comes with the unlock and is in the stored form: 8 * 8 * 4 = 256 bytes. The refused
  // second lock and the refused blit leave no line.
  EXPECT_EQ(lines(), "UploadTexture 2 1 8x8 store 7 256\n");
  EXPECT_EQ(plgfxUnlockTexture(t, 1), PLGFX_ERR_GENERIC);       // not locked
  EXPECT_EQ(plgfxLockTexture(t, 3, &lock), PLGFX_ERR_INVALIDPARAMS);
  EXPECT_EQ(plgfxLockTexture(t, -1, &lock), PLGFX_ERR_INVALIDPARAMS);
  EXPECT_EQ(plgfxLockTexture(99, 0, &lock), PLGFX_ERR_INVALIDPARAMS);
  EXPECT_EQ(plgfxSetTexturePalette(t, nullptr), PLGFX_ERR_INVALIDPARAMS);
  // The level of detail stops at the last level.
  ASSERT_EQ(plgfxSetTextureLOD(t, 9), PLGFX_OK);
  int lod = 0;
  ASSERT_EQ(plgfxGetTextureLOD(t, &lod), PLGFX_OK);
  EXPECT_EQ(lod, 2);
  // The device is handed the limited value 2, not the 9 that was asked for.
  EXPECT_TRUE(plgfxRecHas("SetTextureLOD 2 2"));
  ASSERT_EQ(plgfxSetTexturePriority(t, 7), PLGFX_OK);
  uint32_t priority = 0;
  ASSERT_EQ(plgfxGetTexturePriority(t, &priority), PLGFX_OK);
  EXPECT_EQ(priority, 7u);
}

TEST_F(RecTex, CreationChecksSizesLevelsAndFormats) {
  PLGFXTEXCAPS caps{};
  ASSERT_EQ(plgfxGetTextureCaps(&caps), PLGFX_OK);
  struct Case {
    int w, h, levels, format;
    uint32_t flags;
    int32_t want;
  };
  // The size limits come from the capabilities, so the cases test the edge itself: the maximum
  // passes, one more fails. A render target takes one level and no block format.
  const Case cases[] = {
      {caps.maxTextureWidth, 1, 1, PLGFX_TEXFMT_A8R8G8B8, 0, PLGFX_OK},
      {caps.maxTextureWidth + 1, 1, 1, PLGFX_TEXFMT_A8R8G8B8, 0, PLGFX_ERR_INVALIDPARAMS},
      {1, caps.maxTextureHeight + 1, 1, PLGFX_TEXFMT_A8R8G8B8, 0, PLGFX_ERR_INVALIDPARAMS},
      {0, 4, 1, PLGFX_TEXFMT_A8R8G8B8, 0, PLGFX_ERR_INVALIDPARAMS},
      {4, 4, -1, PLGFX_TEXFMT_A8R8G8B8, 0, PLGFX_ERR_INVALIDPARAMS},
      {4, 4, 1, PLGFX_TEXFMT_NONE, 0, PLGFX_ERR_INVALIDPARAMS},
      {4, 4, 1, PLGFX_TEXFMT_COUNT, 0, PLGFX_ERR_INVALIDPARAMS},
      {4, 4, 99, PLGFX_TEXFMT_DXT3, 0, PLGFX_OK},  // more levels than the chain: the chain
      {16, 16, 1, PLGFX_TEXFMT_X8R8G8B8, PLGFX_TEX_RENDERTARGET, PLGFX_OK},
      {16, 16, 2, PLGFX_TEXFMT_A8R8G8B8, PLGFX_TEX_RENDERTARGET, PLGFX_ERR_INVALIDPARAMS},
      {16, 16, 1, PLGFX_TEXFMT_DXT1, PLGFX_TEX_RENDERTARGET, PLGFX_ERR_INVALIDPARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " levels " << c.levels << " format " << c.format);
    // Starts at a nonzero value so that the 0 a refused creation writes can be seen.
    uint32_t t = 5;
    EXPECT_EQ(plgfxCreateTexture(c.w, c.h, c.levels, c.format, c.flags, &t), c.want);
    if (c.want != PLGFX_OK) {
      EXPECT_EQ(t, 0u);
    }
    PLGFXTEXDESC d{};
    if (c.want == PLGFX_OK) {
      ASSERT_EQ(plgfxGetTextureDesc(t, &d), PLGFX_OK);
      // The one accepted case with more than one level is 4x4, whose chain is 4, 2, 1. A new
      // multi-level case of another size would need its own expected count.
      EXPECT_EQ(d.levels, c.levels > 1 ? 3 : 1);
    }
  }
  // Before the adapter is open there are no textures to make.
  plgfxClose();
  uint32_t t = 0;
  EXPECT_EQ(plgfxCreateTexture(4, 4, 1, PLGFX_TEXFMT_A8R8G8B8, 0, &t), PLGFX_ERR_NOTCREATED);
  EXPECT_EQ(plgfxGetTextureCaps(&caps), PLGFX_ERR_NOTCREATED);
}

TEST_F(RecTex, CapabilitiesListTheFormatsAndTheAdaptersMemory) {
  PLGFXTEXCAPS caps{};
  ASSERT_EQ(plgfxGetTextureCaps(&caps), PLGFX_OK);
  EXPECT_EQ(caps.minTextureWidth, 1);
  EXPECT_EQ(caps.maxTextureWidth, 2048);
  // SetUp gives the recorder no machine of its own, so the memory is that of its default adapter.
  EXPECT_EQ(caps.totalTextureMemory, plgfxRecDefaultAdapter().info.totalTextureMemory);
  ASSERT_GT(caps.formatCount, 0);
  ASSERT_LE(caps.formatCount, PLGFX_MAX_TEXFORMATS);
  int blocks = 0;
  for (int i = 0; i < caps.formatCount; ++i) {
    // The two arrays run in parallel: looking up a listed format must give the id at the same
    // index.
    EXPECT_EQ(plgfxTexFormatFind(caps.formats[i]), caps.formatIds[i]) << i;
    blocks += plgfxTexFormatIsBlock(caps.formatIds[i]);
  }
  EXPECT_EQ(blocks, 5);  // DXT1 to DXT5, decoded by the layer where the device cannot keep them
  EXPECT_EQ(caps.formatIds[0], PLGFX_TEXFMT_A8R8G8B8);
}

TEST_F(RecTex, StagesForgetTexturesThatGoAndANewDeviceReadsNone) {
  uint32_t a = 0, b = 0;
  ASSERT_EQ(plgfxCreateTexture(4, 4, 1, PLGFX_TEXFMT_A8R8G8B8, 0, &a), PLGFX_OK);
  ASSERT_EQ(plgfxCreateTexture(4, 4, 1, PLGFX_TEXFMT_A8R8G8B8, 0, &b), PLGFX_OK);
  plgfxRecClear();
  ASSERT_EQ(plgfxSetTexture(0, a), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(3, a), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(1, b), PLGFX_OK);
  EXPECT_EQ(plgfxSetTexture(PLGFX_MAX_STAGES, a), PLGFX_ERR_INVALIDPARAMS);
  EXPECT_EQ(plgfxSetTexture(2, 77), PLGFX_ERR_INVALIDPARAMS);
  plgfxReleaseTexture(a);
  // Release first empties the stages that hold the texture, in stage order, and then lets it go.
  // Stage 1 keeps the other texture, and the two refused calls left no line.
  EXPECT_EQ(lines(), "SetTexture 0 2\nSetTexture 3 2\nSetTexture 1 3\nSetTexture 0 0\nSetTexture 3 0\nReleaseTexture 2\n");
  uint32_t got = 9;
  ASSERT_EQ(plgfxGetTexture(3, &got), PLGFX_OK);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_HAL), PLGFX_OK);
  ASSERT_EQ(plgfxGetTexture(1, &got), PLGFX_OK);
  EXPECT_EQ(got, 0u);
  // A new device empties the stages but keeps the textures: the second one still exists until the
  // close.
  EXPECT_EQ(plgfxTextureCount(), 1);
  plgfxClose();
  EXPECT_EQ(plgfxTextureCount(), 0);
}

TEST_F(RecTex, RenderTexturesShareTheHandlesAndLeaveTheTargetWhenReleased) {
  uint32_t rt = plgfxCreateRenderTexture(32, 16);
  ASSERT_NE(rt, 0u);
  EXPECT_TRUE(plgfxRecHas("CreateRenderTexture 2 32x16"));
  ASSERT_EQ(plgfxSetRenderTarget(rt), PLGFX_OK);
  PLGFXVIEWPORT vp = {0, 0, 32, 16, 0, 1};
  EXPECT_EQ(plgfxSetViewport(&vp), PLGFX_OK);
  // 33 would fit the 64 wide back buffer but not the 32 wide target, so the refusal shows which
  // size is checked.
  vp.width = 33;
  EXPECT_EQ(plgfxSetViewport(&vp), PLGFX_ERR_INVALIDPARAMS);  // the target's size, not the back buffer's
  ASSERT_EQ(plgfxSetTexture(0, rt), PLGFX_OK);
  PLGFXTEXLOCK lock{};
  ASSERT_EQ(plgfxLockTexture(rt, 0, &lock), PLGFX_OK);
  EXPECT_EQ(lock.format, PLGFX_TEXFMT_A8R8G8B8);
  EXPECT_EQ(lock.pitch, 128u);
  ASSERT_EQ(plgfxUnlockTexture(rt, 0), PLGFX_OK);
  plgfxRecClear();
  plgfxReleaseTexture(rt);
  // The order matters: the target goes back to the back buffer and the stage is emptied before the
  // texture is released, so nothing still refers to it.
  EXPECT_EQ(lines(), "SetRenderTarget 1\nSetTexture 0 0\nReleaseTexture 2\n");
  EXPECT_EQ(plgfxGetRenderTarget(), PLGFX_TARGET_BACKBUFFER);
  EXPECT_EQ(plgfxSetRenderTarget(rt), PLGFX_ERR_INVALIDPARAMS);
}

TEST_F(RecTex, BlitsOntoTheBackBufferConvertToItsFormat) {
  // The back buffer is 5-6-5: a red and a grey source pixel land as 5-6-5 words.
  uint32_t px[2] = {0xFFFF0000u, 0xFF808080u};
  PLGFXSURFACE s = {2, 1, PLGFX_TEXFMT_A8R8G8B8, 8, px, nullptr};
  PLGFXRECT dr = {10, 3, 4, 1};
  ASSERT_EQ(plgfxBlt(PLGFX_TARGET_BACKBUFFER, 0, &dr, &s, nullptr, PLGFX_BLT_MIRRORLEFTRIGHT, 0), PLGFX_OK);
  // The layer writes the pixels through a back buffer lock, so that pair is logged ahead of the
  // blit. The null source rectangle is logged as the full 2x1.
  EXPECT_EQ(lines(), "LockBackBuffer\nUnlockBackBuffer\nBlt 1 0 10,3 4x1 <- 0,0 2x1 format 7 flags 2\n");
  PLGFXLOCK lock{};
  ASSERT_EQ(plgfxLockBackBuffer(&lock), PLGFX_OK);
  uint16_t row[16];
  memcpy(row, static_cast<uint8_t*>(lock.pixels) + 3 * lock.pitch, sizeof row);
  plgfxUnlockBackBuffer();
  // 0x80 keeps its top bits: 128 >> 3 = 16 for red and blue, 128 >> 2 = 32 for green.
  const uint16_t grey = (16u << 11) | (32u << 5) | 16u;
  EXPECT_EQ(row[9], 0);
  // Two source pixels over four columns give two columns each, and mirroring puts the grey one
  // first: 10 and 11 grey, 12 and 13 red. Columns 9 and 14 show that the neighbours stay
  // untouched.
  EXPECT_EQ(row[10], grey);
  EXPECT_EQ(row[11], grey);
  EXPECT_EQ(row[12], 0xF800);
  EXPECT_EQ(row[13], 0xF800);
  EXPECT_EQ(row[14], 0);
  // A rectangle past the back buffer is refused and nothing is written; a locked back buffer too.
  PLGFXRECT outside = {62, 0, 4, 1};
  EXPECT_EQ(plgfxBlt(PLGFX_TARGET_BACKBUFFER, 0, &outside, &s, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS);
  // The back buffer has level 0 alone.
  EXPECT_EQ(plgfxBlt(PLGFX_TARGET_BACKBUFFER, 1, &dr, &s, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS);
  ASSERT_EQ(plgfxLockBackBuffer(&lock), PLGFX_OK);
  EXPECT_EQ(plgfxBlt(PLGFX_TARGET_BACKBUFFER, 0, &dr, &s, nullptr, 0, 0), PLGFX_ERR_GENERIC);
  plgfxUnlockBackBuffer();
}

TEST_F(RecTex, ARenderTargetSceneRecordsItsCallsInOrder) {
  // The scene of the OpenGL render-target test: draw into the target, then read it on stage 0.
  struct V {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  // The flags must describe V in its field order: position, colour, one pair of coordinates.
  const uint32_t fvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | (1u << PLGFX_FVF_TEXCOUNT_SHIFT);
  const V quad[4] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0}, {16, 0, 0.5f, 1, 0xFFFF0000u, 1, 0},
                     {0, 16, 0.5f, 1, 0xFFFF0000u, 0, 1}, {16, 16, 0.5f, 1, 0xFFFF0000u, 1, 1}};
  uint32_t rt = plgfxCreateRenderTexture(16, 16);
  ASSERT_NE(rt, 0u);
  plgfxRecClear();
  ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
  ASSERT_EQ(plgfxSetRenderTarget(rt), PLGFX_OK);
  ASSERT_EQ(plgfxClear(PLGFX_CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), PLGFX_OK);
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, fvf, quad, 4), PLGFX_OK);
  // The target is left before its texture is bound, so the second draw does not read the texture
  // it is drawing into.
  ASSERT_EQ(plgfxSetRenderTarget(PLGFX_TARGET_BACKBUFFER), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(0, rt), PLGFX_OK);
  ASSERT_EQ(plgfxSetTextureStageState(0, PLGFX_TSS_MAGFILTER, PLGFX_TEXF_LINEAR), PLGFX_OK);
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, fvf, quad, 4), PLGFX_OK);
  ASSERT_EQ(plgfxEndScene(), PLGFX_OK);
  // The whole log is compared, so an extra, missing or reordered call fails here.
  EXPECT_EQ(lines(),
            "BeginScene\nSetRenderTarget 2\nClear 1 FF0000FF 1 0\nDrawPrimitive 5 144 4\nSetRenderTarget 1\n"
            "SetTexture 0 2\nSetTextureStageState 0 16 3\nDrawPrimitive 5 144 4\nEndScene\n");
}

}  // namespace
