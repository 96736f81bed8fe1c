// The interface between the graphics layer's texture objects (plgfx_tex.cpp) and the texture part
// of each back end: device textures, their uploads, the stages that read them, render targets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_tex.h"

// One back end's textures. Levels reach it as A8R8G8B8 words, or as DXT1, DXT3 or DXT5 blocks when
// it keeps block formats compressed; render targets are made through PlgfxBackend's
// createRenderTexture and share the handle space.
class PlgfxTexBackend {
 public:
  virtual ~PlgfxTexBackend() = default;
  // Fills the device's maximum sizes, whether it keeps block formats compressed, and its memory.
  virtual void caps(PLGFXTEXCAPS* out) = 0;
  // Makes a texture whose levels arrive in storeFormat.
  virtual int32_t create(uint32_t id, const PLGFXTEXDESC& desc, int storeFormat) = 0;
  virtual void release(uint32_t id) = 0;
  // One whole level: width by height pixels, bytes of A8R8G8B8 rows or of blocks.
  virtual int32_t upload(uint32_t id, int level, int storeFormat, const void* data, size_t bytes, int width, int height) = 0;
  // The most detailed level the texture's samplers may read.
  virtual void setLod(uint32_t id, int level) = 0;
  // The texture a stage reads (0 none); render targets may be read too.
  virtual void setTexture(uint32_t stage, uint32_t id) = 0;
  // A render target's pixels as A8R8G8B8 rows, top row first, and back.
  virtual int32_t readTarget(uint32_t id, int width, int height, uint32_t* argb) = 0;
  virtual int32_t writeTarget(uint32_t id, int width, int height, const uint32_t* argb) = 0;
  // Reads or writes a rectangle of the back buffer (id 1) or of a render target as A8R8G8B8 rows,
  // top row first; false where the back end has no such path (the layer then locks the back buffer).
  virtual bool readRect(uint32_t, const PLGFXRECT&, uint32_t*) { return false; }
  virtual bool writeRect(uint32_t, const PLGFXRECT&, const uint32_t*) { return false; }
  // Notices of what the layer did, for the record: a blit, a priority, a preload, an eviction.
  virtual void blitDone(uint32_t dst, int level, const PLGFXRECT& dstRect, const PLGFXRECT& srcRect, int srcFormat,
                        uint32_t flags) = 0;
  virtual void preload(uint32_t id) = 0;
  virtual void evict() = 0;
  // The device is closing: objects of its own (samplers) go now.
  virtual void closing() {}
};

// The texture parts of the recording and the OpenGL back ends.
PlgfxTexBackend* plgfxRecTexBackend();
PlgfxTexBackend* plgfxGlTexBackend();
// Releases a texture or render target of the pool (unknown handles are ignored).
void plgfxTexRelease(uint32_t id);
// 1 while the back buffer is locked (plgfx.cpp).
int plgfxBackBufferLocked();
// A new device reads no textures on any stage.
void plgfxTexResetStages();
// Forgets every texture (the layer's close, while the back end can still free them).
void plgfxForgetTextures();
// The size of a texture that can be a render target; 0 when the handle is none.
int plgfxTexTargetSize(uint32_t id, int* width, int* height);
