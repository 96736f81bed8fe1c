// The texture cache on the recording device: counts and groups, the detail level, the device
// texture's size, levels and format, one row order for every image path, and the restore.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx.h"
#include "tests/support/data_folder.h"
#include "tests/support/le_bytes.h"

namespace fs = std::filesystem;

using lebytes::put32;

namespace {

using Bytes = std::vector<uint8_t>;

// A lopsided picture, top row first: red grows to the right, green downwards, and the top rows
// are white, so that any flip or mirror shows. Alpha fades to the right.
uint32_t pixel(int x, int y, int w, int h) {
  // The white band is a quarter of the height by integer division: 4 rows of 16, 1 of 4, and none
  // in a picture under 4 rows high.
  if (y < h / 4) return 0xFFFFFFFFu;
  // The divisors keep a side of one pixel from dividing by zero; on 16 pixels each step adds 17,
  // so the last pixel reaches exactly 255.
  uint32_t r = static_cast<uint32_t>(x * 255 / (w > 1 ? w - 1 : 1)), g = static_cast<uint32_t>(y * 255 / (h > 1 ? h - 1 : 1));
  // Below the white band alpha runs from 255 at the left to 128 at the right, since 255 / 2 is
  // 127.
  uint32_t a = 255 - r / 2;
  return (a << 24) | (r << 16) | (g << 8) | 0x40;
}
std::vector<uint32_t> picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = pixel(x, y, w, h);
  return px;
}

// A bitmap of the picture, rows bottom up at the padded stride.
Bytes bmp(int w, int h, int bits) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as
  // 16.
  const uint32_t bytes = static_cast<uint32_t>(bits / 8), stride = (static_cast<uint32_t>(w) * bytes + 3) & ~3u;
  Bytes b(54 + stride * static_cast<uint32_t>(h), 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  const std::vector<uint32_t> px = picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Stored row 0 takes the picture's last row, h - 1, which is what makes the positive height
      // in the header true.
      uint32_t p = px[static_cast<size_t>((h - 1 - y) * w + x)];
      uint8_t* d = &b[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytes];
      // The word is A8R8G8B8, so its low byte is blue and the file gets blue, green, red, then
      // alpha at 32 bits only.
      d[0] = static_cast<uint8_t>(p), d[1] = static_cast<uint8_t>(p >> 8), d[2] = static_cast<uint8_t>(p >> 16);
      if (bytes == 4) d[3] = static_cast<uint8_t>(p >> 24);
    }
  return b;
}

// A DDS file of the picture in a DXT format, rows top first, with `levels` levels.
Bytes dds(int format, int w, int h, int levels) {
  Bytes b(128, 0);
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put32(b, 4, 124);
  put32(b, 8, 0x21007);
  put32(b, 12, static_cast<uint32_t>(h));
  put32(b, 16, static_cast<uint32_t>(w));
  put32(b, 28, static_cast<uint32_t>(levels));
  put32(b, 76, 32);
  put32(b, 80, 4);
  // The digit is the format's distance from DXT1 plus one, so the five DXT constants must follow
  // one another for DXT5 to give '5'.
  b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = static_cast<uint8_t>('0' + format - PLGFX_TEXFMT_DXT1 + 1);
  // Each level is the picture drawn again at its own size, not a filtered copy of the level above,
  // and the levels follow the 128 header bytes without gaps.
  for (int i = 0; i < levels; ++i) {
    int lw = plgfxTexMipSize(w, i), lh = plgfxTexMipSize(h, i);
    Bytes level(plgfxTexLevelBytes(format, lw, lh));
    std::vector<uint32_t> px = picture(lw, lh);
    plgfxTexEncode(format, px.data(), lw, lh, nullptr, level.data(), plgfxTexLevelPitch(format, lw));
    b.insert(b.end(), level.begin(), level.end());
  }
  return b;
}

// What made() reads back from the device, and what the size test's cases expect. All zeros stand
// for a source without a device texture.
struct Made {
  int width, height, levels, format;
};

// Gives a signed int so that two channels can be subtracted and passed to std::abs without
// wrapping.
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// SetUp opens a data folder and a device but no cache, because tests want different caps: each
// calls makeCache itself after setting what it needs. A test that builds several caches must
// release cache and caps and null both pointers, or TearDown releases them a second time.
class TexCacheTest : public testing::Test {
 protected:
  std::string base, data;
  TexCaps* caps = nullptr;
  TexCache* cache = nullptr;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests that run side by side out of each other's
    // files.
    base = testing::TempDir() + "qvtexcache_" + info->name() + "_" + std::to_string(getpid());
    data = datafolder::open(base, {"textures"});
    // These switches outlive a single test, and several tests turn DXT off, so each test starts by
    // setting them again.
    qvtexEnableDXTC(1);
    qvtexSetDumpDXTC(0);
    qvtexTestPlaceholders(0);
    open();
  }
  void TearDown() override {
    // The cache goes first, then its caps, and the device last, so the cache can still give its
    // textures back to an open device.
    if (cache) cache->Release();
    if (caps) caps->Release();
    plgfxClose();
    qvtexEnableDXTC(1);
    // The fatal test installs a hook that throws; it must not stay in place for the tests that
    // follow.
    qvSetFatalHook(nullptr);
    qvfsShutdown();
    fs::remove_all(base);
  }
  // Also called in mid-test, after plgfxClose, to stand for a device made again. It returns void
  // because the ASSERT macros need that.
  static void open() {
    plgfxSetBackend(PLGFX_BACKEND_REC);
    ASSERT_EQ(plgfxOpen(0, nullptr), PLGFX_OK);
    ASSERT_EQ(plgfxCreateSurfaces(64, 64, 32, 1, PLGFX_MEM_VIDEO), PLGFX_OK);
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_HAL), PLGFX_OK);
  }
  // A cache over the open device's caps, changed by `edit`.
  template <typename F>
  void makeCache(F edit) {
    // Starts from the caps the device reports, so `edit` sets only the fields a test cares about.
    // The pointers are overwritten unreleased: both must be null on entry.
    PLGFXTEXCAPS c{};
    ASSERT_EQ(plgfxGetTextureCaps(&c), PLGFX_OK);
    edit(c);
    ASSERT_EQ(TexCaps::CreateFrom(&caps, c, 1), QVTEX_OK);
    ASSERT_EQ(TexCache::Create(&cache, caps), QVTEX_OK);
  }
  void makeCache() {
    makeCache([](PLGFXTEXCAPS&) {});
  }
  void write(const std::string& name, const Bytes& b) {
    std::ofstream(data + "/textures/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A source of that name added to the cache; the caller's reference is given back.
  TexSource* add(const char* name, uint32_t stage = 0, uint32_t premultiplied = 0, uint32_t lodControl = 1) {
    TexSource* s = nullptr;
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_EQ(FileTexSource::Create(&s, name, stage, premultiplied), QVTEX_OK);
    EXPECT_EQ(cache->AddTexture(s, lodControl, 0, premultiplied), QVTEX_OK);
    // From here the cache's reference keeps the source alive, so the returned pointer is borrowed
    // and good only until the texture is removed or the cache released. When the name was already
    // cached the cache keeps its first source, so use the pointer from the first add.
    s->Release();
    return s;
  }
  static Made made(TexSource* s) {
    Texture* t = nullptr;
    s->GetTexture(&t);
    PLGFXTEXDESC d{};
    // A source outside the active group has no texture or no surface number; that is an expected
    // answer here, not a failure.
    if (!t || !t->surface || plgfxGetTextureDesc(t->surface, &d) != PLGFX_OK) return {0, 0, 0, 0};
    return {d.width, d.height, d.levels, d.format};
  }
  // Level 0 of the source's texture as A8R8G8B8 words, in its memory's row order.
  static std::vector<uint32_t> texels(TexSource* s) {
    // The source must have a device texture, since t is used unchecked.
    Texture* t = nullptr;
    s->GetTexture(&t);
    PLGFXTEXLOCK lock{};
    EXPECT_EQ(plgfxLockTexture(t->surface, 0, &lock), PLGFX_OK);
    std::vector<uint32_t> out(static_cast<size_t>(lock.width) * static_cast<size_t>(lock.height));
    // Decoded while the lock is held, as the pixel pointer belongs to the lock; the copy in `out`
    // outlives it.
    plgfxTexDecode(lock.format, lock.pixels, lock.pitch, lock.width, lock.height, nullptr, out.data());
    plgfxUnlockTexture(t->surface, 0);
    return out;
  }
};

}  // namespace

// The cases sit at the steps: 16777216 bytes give full detail and 104858 fewer give level 1;
// 8388608 is still level 1, and one byte less is level 2.
TEST_F(TexCacheTest, DetailLevelComesFromTextureMemory) {
  struct Case {
    uint64_t bytes;
    uint32_t level;
  } cases[] = {{16777216, 0}, {16777216 - 104858, 1}, {8388608, 1}, {8388607, 2}, {0, 2}};
  for (const Case& c : cases) {
    makeCache([&](PLGFXTEXCAPS& tc) { tc.totalTextureMemory = c.bytes; });
    // A value no case expects, so a call that left it unwritten would fail the check.
    uint32_t level = 9;
    cache->GetDetailLevel(&level);
    EXPECT_EQ(level, c.level) << c.bytes;
    cache->Release();
    caps->Release();
    // Nulled so that TearDown has nothing to release twice if the next makeCache stops early.
    cache = nullptr;
    caps = nullptr;
  }
  // Without a device the memory is not known: full detail.
  plgfxClose();
  ASSERT_EQ(TexCaps::Create(&caps), QVTEX_OK);
  ASSERT_EQ(TexCache::Create(&cache, caps), QVTEX_OK);
  EXPECT_EQ(cache->detailLevel, 0u);
  EXPECT_EQ(caps->caps.formatCount, 0);
}

TEST_F(TexCacheTest, NamesAreCountedAndGroupsDecideWhichHaveDeviceTextures) {
  makeCache();
  write("bark.bmp", bmp(8, 8, 24));
  // A pointer that is not null, to show that a failed search writes null rather than leaving the
  // argument alone.
  TexSource* none = reinterpret_cast<TexSource*>(1);
  EXPECT_EQ(cache->FindTexture("bark", &none), QVTEX_OK);
  EXPECT_EQ(none, nullptr);

  cache->SetDefaultGroup(1);
  ASSERT_EQ(cache->SetActiveGroup(3), QVTEX_OK);
  TexSource* bark = add("bark");
  add("bark");  // the same name: one texture, two users
  EXPECT_EQ(cache->Count(), 1u);
  EXPECT_EQ(made(bark).width, 0) << "default 1 is not the active group 3: no device texture yet";
  // Setting the group that is already active is refused and makes nothing, even though 3 and the
  // texture's group 1 share a bit.
  EXPECT_EQ(cache->SetActiveGroup(3), QVTEX_E_FAIL);
  EXPECT_EQ(made(bark).width, 0);
  // The change of group makes the device texture: 5 shares bit 1 with the texture's group 1. Group
  // 2 below shares none, and the device texture is released while the source stays in the cache.
  ASSERT_EQ(cache->SetActiveGroup(5), QVTEX_OK);
  EXPECT_EQ(made(bark).width, 8);
  ASSERT_EQ(cache->SetActiveGroup(2), QVTEX_OK);
  EXPECT_EQ(made(bark).width, 0);
  EXPECT_EQ(plgfxTextureCount(), 0);

  TexSource* found = nullptr;
  cache->FindTexture("bark", &found);
  EXPECT_EQ(found, bark);
  // FindTexture handed out a reference of its own; keeping it would leave a live source after the
  // two removals below.
  found->Release();
  // Two adds need two removals: the first only drops a user, the second frees the source.
  cache->RemoveTexture(bark);
  EXPECT_EQ(cache->Count(), 1u);
  EXPECT_EQ(qvtexTestLiveSources(), 1);
  cache->RemoveTexture(bark);
  EXPECT_EQ(cache->Count(), 0u);
  EXPECT_EQ(qvtexTestLiveSources(), 0);
  EXPECT_EQ(cache->SetDetailLevel(cache->detailLevel), QVTEX_E_FAIL);
}

// The slots that do nothing leave the cache as it was; the format blocks come back zeroed.
TEST_F(TexCacheTest, EmptySlotsChangeNothingAndTheFormatBlocksAreZeroed) {
  makeCache();
  write("bark.bmp", bmp(8, 8, 24));
  add("bark");
  const uint32_t level = cache->detailLevel, group = cache->activeGroup;
  EXPECT_EQ(cache->NullMethod1(0xFFFFFFFFu), QVTEX_OK);
  EXPECT_EQ(cache->NullMethod0(), QVTEX_OK);
  EXPECT_EQ(cache->EndFrame(), QVTEX_OK);
  EXPECT_EQ(cache->Count(), 1u);
  EXPECT_EQ(cache->detailLevel, level);
  EXPECT_EQ(cache->activeGroup, group);

  uint32_t first[11], second[10];
  // Filled with a pattern first, so the zeros counted below can only come from the call.
  std::fill(std::begin(first), std::end(first), 0xABABABABu);
  std::fill(std::begin(second), std::end(second), 0xABABABABu);
  EXPECT_EQ(cache->GetFormatInfo(&first, &second), QVTEX_OK);
  EXPECT_EQ(std::count(std::begin(first), std::end(first), 0u), 11);
  EXPECT_EQ(std::count(std::begin(second), std::end(second), 0u), 10);
  EXPECT_EQ(cache->GetFormatInfo(nullptr, &second), QVTEX_E_FAIL);
  EXPECT_EQ(cache->GetFormatInfo(&first, nullptr), QVTEX_E_FAIL);

  const PLGFXTEXCAPS *a = nullptr, *b = nullptr;
  EXPECT_EQ(caps->GetDDCaps(&a), QVTEX_OK);
  EXPECT_EQ(caps->GetDeviceDesc(&b), QVTEX_OK);
  // Both getters point at the one caps record inside the object, not at copies.
  EXPECT_TRUE(a == &caps->caps && b == &caps->caps);

  // The device and the adapter exist while open, and are gone once closed.
  int device = 0, adapter = 0;
  EXPECT_EQ(caps->GetDevice(&device), QVTEX_OK);
  EXPECT_EQ(caps->GetDirectDraw(&adapter), QVTEX_OK);
  EXPECT_EQ(device + adapter, 2);
  plgfxClose();
  EXPECT_EQ(caps->GetDevice(&device), QVTEX_E_FAIL);
  EXPECT_EQ(caps->GetDirectDraw(&adapter), QVTEX_E_FAIL);
  // Both were 1 before the close, so a sum of 0 shows that the failing calls also clear their
  // results.
  EXPECT_EQ(device + adapter, 0);
}

TEST_F(TexCacheTest, DeviceTextureSizeLevelsAndFormat) {
  struct Case {
    const char* file;
    Bytes bytes;
    // `dxt` decides which files may be loaded, not the device format: bitmaps become DXT1 or DXT3
    // with it off too. With `pow2`, 100 x 60 grows to 128 x 64, and `square` makes that 128 x 128.
    // A `max` of 0 still limits 512 to 256. For DDS files the chain stops when the smaller side
    // reaches 4: 256 x 64 keeps 64, 32, 16, 8 and 4, so 5 levels of the file's 9.
    int dxt, pow2, square, max, premultiplied;
    Made want;
  } cases[] = {
      {"a.bmp", bmp(100, 60, 24), 1, 1, 0, 256, 0, {128, 64, 1, PLGFX_TEXFMT_DXT1}},
      {"a.bmp", bmp(100, 60, 24), 1, 1, 1, 256, 0, {128, 128, 1, PLGFX_TEXFMT_DXT1}},
      {"a.bmp", bmp(100, 60, 24), 0, 0, 0, 256, 0, {100, 60, 1, PLGFX_TEXFMT_DXT1}},
      {"a.bmp", bmp(512, 512, 24), 1, 1, 0, 0, 0, {256, 256, 1, PLGFX_TEXFMT_DXT1}},
      {"a.bmp", bmp(16, 16, 32), 1, 1, 0, 256, 0, {16, 16, 1, PLGFX_TEXFMT_DXT3}},
      {"a.bmp", bmp(16, 16, 32), 1, 1, 0, 256, 1, {16, 16, 1, PLGFX_TEXFMT_DXT2}},
      {"a.bmp", bmp(16, 16, 32), 0, 1, 0, 256, 0, {16, 16, 1, PLGFX_TEXFMT_DXT3}},
      {"a.dds", dds(PLGFX_TEXFMT_DXT5, 256, 256, 9), 1, 1, 0, 256, 0, {256, 256, 7, PLGFX_TEXFMT_DXT5}},
      {"a.dds", dds(PLGFX_TEXFMT_DXT1, 256, 64, 9), 1, 1, 0, 256, 0, {256, 64, 5, PLGFX_TEXFMT_DXT1}},
      {"a.dds", dds(PLGFX_TEXFMT_DXT1, 8, 8, 4), 1, 1, 0, 256, 0, {8, 8, 2, PLGFX_TEXFMT_DXT1}},
      {"a.dds", dds(PLGFX_TEXFMT_DXT3, 4, 4, 2), 1, 1, 0, 256, 0, {4, 4, 1, PLGFX_TEXFMT_DXT3}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    // The source is named without an extension, so a file left by the previous case could be
    // loaded in place of this one.
    fs::remove(data + "/textures/a.bmp");
    fs::remove(data + "/textures/a.dds");
    write(c.file, c.bytes);
    qvtexEnableDXTC(c.dxt);
    makeCache([&](PLGFXTEXCAPS& tc) {
      tc.texturePow2 = c.pow2;
      tc.textureSquareOnly = c.square;
      tc.maxTextureWidth = tc.maxTextureHeight = c.max;
    });
    TexSource* s = add("a", 0, c.premultiplied);
    Made m = made(s);
    EXPECT_EQ(m.width, c.want.width);
    EXPECT_EQ(m.height, c.want.height);
    EXPECT_EQ(m.levels, c.want.levels);
    EXPECT_EQ(m.format, c.want.format);
    cache->Release();
    caps->Release();
    cache = nullptr;
    caps = nullptr;
    // Releasing the cache must have given every device texture back before the next case starts.
    EXPECT_EQ(plgfxTextureCount(), 0);
  }
}

// Texture memory holds a picture bottom row first, whichever file brought it: a bitmap's rows
// go in as stored, a DDS file's (top row first) are reversed once.
TEST_F(TexCacheTest, EveryImagePathKeepsOneRowOrder) {
  struct Case {
    const char* file;
    Bytes bytes;
    // A 4 x 4 block spans 51 steps of red and of green, more than DXT can hold exactly, hence 40.
    // A flipped picture misses by far more: at the left of the bottom row red is 0, in the white
    // band 255.
    int dxt, tolerance;
  } cases[] = {
      {"p.bmp", bmp(16, 16, 32), 0, 40},
      {"p.bmp", bmp(16, 16, 24), 1, 40},
      {"p.dds", dds(PLGFX_TEXFMT_DXT1, 16, 16, 3), 1, 40},
      {"p.dds", dds(PLGFX_TEXFMT_DXT2, 16, 16, 3), 1, 40},
      {"p.dds", dds(PLGFX_TEXFMT_DXT3, 16, 16, 3), 1, 40},
      {"p.dds", dds(PLGFX_TEXFMT_DXT4, 16, 16, 3), 1, 40},
      {"p.dds", dds(PLGFX_TEXFMT_DXT5, 16, 16, 3), 1, 40},
  };
  const std::vector<uint32_t> want = picture(16, 16);
  makeCache();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    fs::remove(data + "/textures/p.bmp");
    fs::remove(data + "/textures/p.dds");
    write(c.file, c.bytes);
    qvtexEnableDXTC(c.dxt);
    TexSource* s = add("p");
    std::vector<uint32_t> got = texels(s);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Row y of the texture memory is compared with picture row 15 - y, because the expected
        // picture is top row first.
        uint32_t g = got[static_cast<size_t>(y * 16 + x)], w = want[static_cast<size_t>((15 - y) * 16 + x)];
        // Only green and red are compared; alpha is left out, as the 24-bit bitmap has none to
        // bring.
        for (int shift : {8, 16}) worst = std::max(worst, std::abs(channel(g, shift) - channel(w, shift)));
      }
    EXPECT_LE(worst, c.tolerance);
    // Without the removal the next add("p") would find the cached name and never read the new
    // file.
    cache->RemoveTexture(s);
  }
}

TEST_F(TexCacheTest, LevelOfDetailStaysInsideTheChainAndTheMinimumSize) {
  write("m.dds", dds(PLGFX_TEXFMT_DXT1, 64, 64, 7));
  // With a smallest side of 16, the 64-pixel texture may drop two levels at most: 64, 32, 16. So
  // detail level 3 is held at 2, although the chain goes on down to 4.
  makeCache([](PLGFXTEXCAPS& tc) { tc.minTextureWidth = tc.minTextureHeight = 16; });
  TexSource* held = add("m");
  TexSource* fixed = nullptr;
  write("f.dds", dds(PLGFX_TEXFMT_DXT1, 64, 64, 7));
  // The last argument, lodControl 0, makes this texture ignore the detail level.
  fixed = add("f", 0, 0, 0);
  ASSERT_EQ(made(held).levels, 5);
  struct Case {
    uint32_t level;
    int lod;
  } cases[] = {{1, 1}, {3, 2}, {2, 2}, {0, 0}};
  // The levels go up and down again, ending at 0, so a level of detail that only ever grew would
  // be caught.
  for (const Case& c : cases) {
    cache->SetDetailLevel(c.level);
    Texture* t = nullptr;
    held->GetTexture(&t);
    int lod = -1;
    plgfxGetTextureLOD(t->surface, &lod);
    EXPECT_EQ(lod, c.lod) << c.level;
    fixed->GetTexture(&t);
    plgfxGetTextureLOD(t->surface, &lod);
    EXPECT_EQ(lod, 0) << "a texture made to ignore the detail level";
  }
}

TEST_F(TexCacheTest, BindingNeedsADeviceTextureAndUsesItsStage) {
  write("s.bmp", bmp(8, 8, 24));
  makeCache();
  cache->SetDefaultGroup(1);
  cache->SetActiveGroup(2);
  TexSource* s = add("s", 2);
  // Group 1 is not active, so there is nothing to bind; the call fails and stage 2 stays empty.
  EXPECT_EQ(cache->BindTexture(s), QVTEX_E_FAIL);
  uint32_t bound = 7;
  plgfxGetTexture(2, &bound);
  EXPECT_EQ(bound, 0u);
  cache->SetActiveGroup(1);
  EXPECT_EQ(cache->BindTexture(s), QVTEX_OK);
  Texture* t = nullptr;
  s->GetTexture(&t);
  plgfxGetTexture(2, &bound);
  EXPECT_EQ(bound, t->surface);
}

// The image is loaded after the file that named the texture was read: the report names that file
// too (a material with a damaged name sent the reader to the world file loaded after it).
TEST_F(TexCacheTest, ANameNoFileServesIsFatalAndNamesTheFileThatNamedIt) {
  makeCache();
  // The content does not matter: the file only has to be open while the source is created.
  std::ofstream(data + "/road.mat") << "material";
  // Throwing brings control back into the test from inside AddTexture, where the fatal is raised.
  qvSetFatalHook([](const char* text) { throw std::string(text); });
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "made while a file is read" : "made by code");
    FSHANDLE f = fromFile ? qvfsOpen("road.mat", QVFS_READ) : 0;
    if (fromFile) {
      ASSERT_TRUE(f);
    }
    TexSource* s = nullptr;
    const std::string name = fromFile ? "elsewhere" : "nowhere";
    FileTexSource::Create(&s, name.c_str(), 0, 0);
    // Closed before the image is loaded, so the report can only name road.mat if the source noted
    // it when it was created.
    if (f) qvfsClose(f);
    try {
      cache->AddTexture(s, 1, 0, 0);
      ADD_FAILURE() << "no fatal";
    } catch (const std::string& text) {
      EXPECT_NE(text.find("Failed to load texture " + name), std::string::npos) << text;
      // Checks both directions: the file is named when one was open, and no such text appears when
      // code made the source.
      EXPECT_EQ(text.find("named in road.mat") != std::string::npos, fromFile) << text;
      qvFatalRecover();
    }
    // The caller's reference is still held after the throw and is given back here.
    s->Release();
  }
}

// A device made again forgets every texture; the restore makes each one again from its file.
TEST_F(TexCacheTest, RestoreRemakesEveryTextureTheDeviceLost) {
  write("one.bmp", bmp(16, 16, 24));
  write("two.dds", dds(PLGFX_TEXFMT_DXT5, 32, 32, 6));
  write("three.bmp", bmp(8, 4, 32));
  makeCache();
  TexSource* s[3] = {add("one"), add("two"), add("three")};
  Made before[3];
  std::vector<uint32_t> pixels[3];
  for (int i = 0; i < 3; ++i) before[i] = made(s[i]), pixels[i] = texels(s[i]);
  // The cache is not told about the close, so its sources still hold surface numbers of the old
  // device.
  plgfxClose();
  open();
  // Another texture of the same kind takes the first number the new device hands out, which
  // the first cached texture had before.
  uint32_t stranger = 0;
  ASSERT_EQ(plgfxCreateTexture(16, 16, 1, PLGFX_TEXFMT_DXT1, 0, &stranger), PLGFX_OK);
  // Must come before RestoreAll: an old number now belongs to the stranger, which has the same
  // size and format, and would pass for a texture that was never lost.
  cache->ForgetSurfaces();
  ASSERT_EQ(cache->RestoreAll(), QVTEX_OK);
  PLGFXTEXDESC kept{};
  EXPECT_EQ(plgfxGetTextureDesc(stranger, &kept), PLGFX_OK);
  // The three remade textures and the stranger.
  EXPECT_EQ(plgfxTextureCount(), 4);
  for (int i = 0; i < 3; ++i) {
    Made m = made(s[i]);
    EXPECT_EQ(m.width, before[i].width) << i;
    EXPECT_EQ(m.levels, before[i].levels) << i;
    EXPECT_EQ(m.format, before[i].format) << i;
    EXPECT_EQ(texels(s[i]), pixels[i]) << i;
  }
  ASSERT_EQ(cache->RestoreAll(), QVTEX_OK);  // nothing lost now: nothing made
  EXPECT_EQ(plgfxTextureCount(), 4);
  plgfxReleaseTexture(stranger);
}

// The alpha kind of a texture that has no device texture yet comes from the files there are,
// looked for in the load's order.
TEST_F(TexCacheTest, TheVariantIsKnownBeforeTheImageIsLoaded) {
  write("glass_ab.bmp", bmp(8, 8, 32));
  write("fence_at.dds", dds(PLGFX_TEXFMT_DXT1, 8, 8, 1));
  write("fence.bmp", bmp(8, 8, 24));
  makeCache();
  // Keeps the default group out of the active one, so no device texture is made that could answer
  // instead.
  cache->SetDefaultGroup(1);
  cache->SetActiveGroup(2);
  struct Case {
    const char* name;
    int dxt;
    uint32_t variant;
  } cases[] = {{"glass", 1, 1}, {"fence", 1, 2}, {"fence", 0, 0}};
  // With DXT on, "fence" finds fence_at.dds and gives 2; with it off that file does not count, and
  // the plain fence.bmp gives 0.
  for (const Case& c : cases) {
    qvtexEnableDXTC(c.dxt);
    TexSource* s = nullptr;
    FileTexSource::Create(&s, c.name, 0, 0);
    uint32_t v = 9;
    s->GetVariant(&v);
    EXPECT_EQ(v, c.variant) << c.name << " dxt " << c.dxt;
    s->Release();
  }
}
