// Finding a texture's file: the plain name first, then "_AB", then "_AT"; DDS before bitmap.
#include "engine/qvtexture/texload.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/sys/plsys.h"

namespace {
int g_dxtc = 1;
int g_dump = 0;
const char* const kSuffix[3] = {"", "_AB", "_AT"};
// The first file of the search that was there but could not be read: when no file gives the
// image, the report its caller makes names it.
char g_damaged[QVFS_MAXNAME];

void noteDamaged(const char* file) {
  if (!g_damaged[0]) snprintf(g_damaged, sizeof g_damaged, "%s", file);
}

void unload(void* block) {
  if (block && !qvfsUnloadAddr(block)) FreeMem(block);
}

// The first of the three DDS names that exists decides: its variant, checked or refused.
int32_t loadDds(const char* name, TEXIMAGE* image) {
  for (uint32_t v = 0; v < 3; ++v) {
    char file[QVFS_MAXNAME];
    if (snprintf(file, sizeof file, "textures\\%s%s.dds", name, kSuffix[v]) >= static_cast<int>(sizeof file)) return QVTEX_E_FAIL;
    int size = qvfsFileSize(file);
    if (size < 0) continue;
    void* block = qvfsLoad(file, 0);
    if (!block) return QVTEX_E_FAIL;
    if (!texddsParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), &image->dds)) {
      QV_TRACE(1, "Not a DDS file.");
      noteDamaged(file);
      unload(block);
      return QVTEX_E_FAIL;
    }
    image->kind = QVTEXIMG_DDS;
    image->variant = v;
    image->block = block;
    image->size = static_cast<uint32_t>(size);
    return QVTEX_OK;
  }
  return QVTEX_E_FAIL;
}

// Appends the bitmap's conversion line to the batch in the overlay, rewriting it whole so that a
// crash leaves the old batch or the new one.
void dumpLine(const char* file, uint32_t variant, uint32_t premultiplied) {
  const char* format = variant == 1 ? (premultiplied ? "DXT2" : "DXT3") : "DXT1";
  char key[QVFS_MAXNAME], full[1024];
  int root = qvfsSetLocalDir(0);
  qvfsBuildPath(full, file, sizeof full);
  int made = qvfsMakeKey("dxtc\\textures.bat", key);
  std::string batch;
  if (made) {
    int size = qvfsFileSize(key);
    if (void* old = size > 0 ? qvfsLoad(key, 0) : nullptr) {
      batch.assign(static_cast<const char*>(old), static_cast<size_t>(size));
      unload(old);
    }
  }
  qvfsSetLocalDir(root);
  if (!made) return;
  batch += "makedds ";
  batch += format;
  batch += " \"";
  batch += full;
  batch += ".bmp\" \r\n";
  if (!plsysWriteFileAtomic(qvfsOverlayFilePath(key), batch.data(), batch.size()))
    QV_TRACE(0, "could not write the texture batch '%s'.", key);
}

int32_t loadBmp(const char* name, uint32_t premultiplied, TEXIMAGE* image) {
  for (uint32_t v = 0; v < 3; ++v) {
    char file[QVFS_MAXNAME];
    if (snprintf(file, sizeof file, "textures\\%s%s", name, kSuffix[v]) >= static_cast<int>(sizeof file) - 4) return QVTEX_E_FAIL;
    void* block = nullptr;
    int code = 0;
    char withExt[QVFS_MAXNAME];
    snprintf(withExt, sizeof withExt, "%s.bmp", file);
    if (!qvmatLoadBitmap(file, &block, &image->bmp, &code)) {
      if (qvfsFileSize(withExt) >= 0) noteDamaged(withExt);
      continue;
    }
    if (g_dump) dumpLine(file, v, premultiplied);
    image->kind = QVTEXIMG_BMP;
    image->variant = v;
    image->block = block;
    image->size = static_cast<uint32_t>(qvfsFileSize(withExt));
    return QVTEX_OK;
  }
  return QVTEX_E_FAIL;
}
}  // namespace

void qvtexEnableDXTC(int flag) { g_dxtc = flag & 0xFF ? 1 : 0; }
void qvtexSetDumpDXTC(int flag) { g_dump = flag & 0xFF ? 1 : 0; }
int qvtexDXTCActive() { return g_dxtc && !g_dump; }

int32_t qvtexLoadImage(const char* name, uint32_t premultiplied, TEXIMAGE* image) {
  memset(image, 0, sizeof *image);
  g_damaged[0] = 0;
  if (qvtexDXTCActive() && loadDds(name, image) == QVTEX_OK) return QVTEX_OK;
  memset(image, 0, sizeof *image);
  if (loadBmp(name, premultiplied, image) == QVTEX_OK) return QVTEX_OK;
  memset(image, 0, sizeof *image);
  if (g_damaged[0]) qvFatalNoteDamagedFile(g_damaged);
  return QVTEX_E_FAIL;
}

void qvtexGetImage(const char* name, uint32_t premultiplied, TEXIMAGE* image) {
  if (qvtexLoadImage(name, premultiplied, image) != QVTEX_OK) QV_FATAL("Failed to load texture %s", name);
}

void qvtexFreeImage(TEXIMAGE* image) {
  unload(image->block);
  memset(image, 0, sizeof *image);
}
