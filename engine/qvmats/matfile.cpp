// Material files: the tables checked and decoded into native form, and written back. Table 3 is
// kept for older readers; table 6 carries the exact colours, so a save and load round-trip.
#include "engine/qvmats/matfile.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/qvmats/exten.h"

namespace {
uint32_t rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// The bits are copied rather than converted, so the float comes back exactly as stored.
float rdf(const uint8_t* p) {
  uint32_t u = rd32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}
void wr32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void wrf(uint8_t* p, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  wr32(p, u);
}
// Keeps the low 16 bits only. The record reader takes them as signed, so offsets and sizes must
// stay at or below 32767.
void wr16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// MATINFO is 18 consecutive floats (four colours, power, opacity) and the blend factor.
void decodeInfo(const uint8_t* p, MATINFO* info) {
  float words[18];
  for (int i = 0; i < 18; ++i) words[i] = rdf(p + 4 * i);
  // The 18 words fill 72 bytes, and the copy is right only if the blend factor starts exactly
  // there. A changed MATINFO layout stops the build here.
  static_assert(offsetof(MATINFO, blendFactor) == sizeof words);
  memcpy(static_cast<void*>(info), words, sizeof words);
  info->blendFactor = rd32(p + 72);
}

// The first colour layout: specular, diffuse, third colour (ambient, or emissive with 0x800),
// opacity, integer power, blend factor.
void decodeColours(const uint8_t* p, uint32_t type, MATINFO* info) {
  *info = MATINFO{};
  for (int i = 0; i < 3; ++i) {
    info->specular[i] = rdf(p + 4 * i);
    info->diffuse[i] = rdf(p + 12 + 4 * i);
  }
  float opacity = rdf(p + 36);
  // Opacity becomes the diffuse alpha only for semitransparent types; others are drawn with 1. The
  // stored opacity is kept in its own field either way.
  info->diffuse[3] = (type & QVMAT_TYPE_SEMITRANS) ? opacity : 1.0f;
  // Only one of the two colours is filled; the other stays zero from the clearing above.
  float* third = (type & QVMAT_TYPE_EMISSIVE3) ? info->emissive : info->ambient;
  for (int i = 0; i < 3; ++i) third[i] = rdf(p + 24 + 4 * i);
  info->power = static_cast<float>(static_cast<int32_t>(rd32(p + 40)));
  info->opacity = opacity;
  info->blendFactor = rd32(p + 44);
}

float toByte(float c) { return std::round(c * 255.0f); }
}  // namespace

// Stores a pointer into the file's bytes, which must therefore outlive the decoding. If a code
// appears twice, the later record replaces the earlier one.
void matfileNoteTable(MATFILETABLES* tables, uint32_t code, const uint8_t* at, int32_t size) {
  if (code < 1 || code > 6) return;
  tables->at[code] = at;
  tables->size[code] = size;
  tables->seen[code] = 1;
}

int matfileDecode(const MATFILETABLES* t, MATFILEDATA* out, uint32_t* badTable) {
  *out = MATFILEDATA{};
  *badTable = 0;
  // The stage entry is 0 because its size depends on the stage mask, which is not read until
  // later.
  static const int32_t kSizes[7] = {0, MATFILE_VERSION_SIZE, MATFILE_TYPE_SIZE, MATFILE_COLOURS_SIZE, 0,
                                    MATFILE_PRIORITY_SIZE, MATFILE_INFO_SIZE};
  // All sizes are tested before any table is read, so the fixed offsets below stay inside their
  // tables. Longer tables pass and their extra bytes are ignored.
  for (uint32_t code = 1; code <= 6; ++code) {
    if (t->seen[code] && code != MATFILE_STAGES && t->size[code] < kSizes[code]) {
      *badTable = code;
      return MATFILE_ERR_SIZE;
    }
  }
  if (t->seen[MATFILE_VERSION]) {
    out->version = rd32(t->at[MATFILE_VERSION]);
    if (out->version == 0) {
      *badTable = MATFILE_VERSION;
      return MATFILE_ERR_OUTOFDATE;
    }
  }
  // The exact info table can stand in for the colour table, and priority is optional. A higher
  // version number matters only here: a newer file with every needed table still decodes, while an
  // incomplete one is reported as newer rather than as missing tables.
  if (!t->seen[MATFILE_VERSION] || !t->seen[MATFILE_TYPE] || !t->seen[MATFILE_STAGES] ||
      !(t->seen[MATFILE_COLOURS] || t->seen[MATFILE_INFO]))
    return t->seen[MATFILE_VERSION] && out->version > MATFILE_CURRENT_VERSION ? MATFILE_ERR_NEWER : MATFILE_ERR_MISSING;
  out->type = rd32(t->at[MATFILE_TYPE]);
  out->stageMask = rd32(t->at[MATFILE_TYPE] + 4);
  // Refusing higher bits keeps the count at five or fewer, which is what the stage array can hold.
  if (out->stageMask & ~MATFILE_STAGE_BITS) {
    *badTable = MATFILE_TYPE;
    return MATFILE_ERR_MASK;
  }
  // One packed entry per set bit: a mask of 0x15 means 3 stages, so the stage table needs at least
  // 216 bytes.
  out->stageCount = static_cast<uint32_t>(__builtin_popcount(out->stageMask));
  if (t->size[MATFILE_STAGES] < MATFILE_STAGE_SIZE * static_cast<int32_t>(out->stageCount)) {
    *badTable = MATFILE_STAGES;
    return MATFILE_ERR_SIZE;
  }
  if (t->seen[MATFILE_INFO]) decodeInfo(t->at[MATFILE_INFO], &out->info);
  else decodeColours(t->at[MATFILE_COLOURS], out->type, &out->info);
  // Only the first word of the 20-byte table is used; without the table the priority stays 0.
  if (t->seen[MATFILE_PRIORITY]) out->priority = rd32(t->at[MATFILE_PRIORITY]);
  for (uint32_t i = 0; i < out->stageCount; ++i) {
    // Entries follow each other without gaps for unset mask bits, so i counts the stages present
    // and is not a bit number.
    const uint8_t* p = t->at[MATFILE_STAGES] + MATFILE_STAGE_SIZE * i;
    MATFILESTAGE& s = out->stages[i];
    s.flags = rd32(p);
    s.animFlags = rd32(p + 4);
    for (int k = 0; k < 4; ++k) s.transform[k] = rdf(p + 8 + 4 * k);
    for (int k = 0; k < 4; ++k) s.params[k] = rd32(p + 24 + 4 * k);
    // The name field is 32 bytes; a name without its terminator is cut to 31 characters.
    size_t n = strnlen(reinterpret_cast<const char*>(p + 40), 32);
    if (n > 31) n = 31;
    memcpy(s.texName, p + 40, n);
    s.texName[n] = 0;
  }
  return MATFILE_OK;
}

namespace {
void noteWalk(uint32_t code, const uint8_t* at, void* context, int32_t size) {
  matfileNoteTable(static_cast<MATFILETABLES*>(context), code, at, size);
}
}  // namespace

// Runs the same walk as a loaded file, but over bytes in memory. A bad record table returns a size
// error before out is touched. The decoded data holds copies, so the caller may free the bytes
// afterwards.
int matfileParse(const uint8_t* data, size_t size, MATFILEDATA* out) {
  const char* reason = nullptr;
  if (!extenCheck(data, size, &reason)) return MATFILE_ERR_SIZE;
  // The callback and the set live on the stack and must not go to extenDestroy, which would free
  // them.
  EXTENLOADCB cb{nullptr, &noteWalk};
  EXTENSET set{nullptr, nullptr, &cb, nullptr};
  MATFILETABLES tables{};
  extenWalk(data, size, &set, &tables);
  uint32_t bad = 0;
  return matfileDecode(&tables, out, &bad);
}

int32_t matfileTableSize(const MATFILEDATA* data, uint32_t code) {
  switch (code) {
    case MATFILE_VERSION: return MATFILE_VERSION_SIZE;
    case MATFILE_TYPE: return MATFILE_TYPE_SIZE;
    case MATFILE_COLOURS: return MATFILE_COLOURS_SIZE;
    // The count must equal the number of bits set in stageMask, because the reader works it out
    // from the mask and not from the table size.
    case MATFILE_STAGES: return MATFILE_STAGE_SIZE * static_cast<int32_t>(data->stageCount);
    case MATFILE_PRIORITY: return MATFILE_PRIORITY_SIZE;
    case MATFILE_INFO: return MATFILE_INFO_SIZE;
    default: return 0;
  }
}

int32_t matfileEncodeTable(const MATFILEDATA* d, uint32_t code, uint8_t* out) {
  int32_t size = matfileTableSize(d, code);
  // Clearing first gives the unused bytes a fixed value: the last 16 of the priority table and the
  // tail of each name.
  memset(out, 0, static_cast<size_t>(size));
  const MATINFO& in = d->info;
  switch (code) {
    // Writes the current version whatever the data carries, since the layout produced is the
    // current one.
    case MATFILE_VERSION: wr32(out, MATFILE_CURRENT_VERSION); break;
    case MATFILE_TYPE:
      wr32(out, d->type);
      wr32(out + 4, d->stageMask);
      break;
    case MATFILE_COLOURS: {
      const float* third = (d->type & QVMAT_TYPE_EMISSIVE3) ? in.emissive : in.ambient;
      for (int i = 0; i < 3; ++i) {
        // Colours lose precision in this table: 0.5 is stored as 128. The info table keeps the
        // unrounded floats.
        wrf(out + 4 * i, toByte(in.specular[i]));
        wrf(out + 12 + 4 * i, toByte(in.diffuse[i]));
        wrf(out + 24 + 4 * i, toByte(third[i]));
      }
      wrf(out + 36, in.opacity);
      wr32(out + 40, static_cast<uint32_t>(static_cast<int32_t>(std::lround(in.power))));
      wr32(out + 44, in.blendFactor);
      break;
    }
    case MATFILE_STAGES:
      for (uint32_t i = 0; i < d->stageCount; ++i) {
        uint8_t* p = out + MATFILE_STAGE_SIZE * i;
        const MATFILESTAGE& s = d->stages[i];
        wr32(p, s.flags);
        wr32(p + 4, s.animFlags);
        for (int k = 0; k < 4; ++k) wrf(p + 8 + 4 * k, s.transform[k]);
        for (int k = 0; k < 4; ++k) wr32(p + 24 + 4 * k, s.params[k]);
        // At most 31 characters are copied, so the last byte of the 32-byte field stays zero and
        // ends the name.
        memcpy(p + 40, s.texName, strnlen(s.texName, 31));
      }
      break;
    case MATFILE_PRIORITY: wr32(out, d->priority); break;
    case MATFILE_INFO: {
      // decodeInfo copies these words straight over a MATINFO, so this order must match the order
      // of its fields.
      const float* f[4] = {in.diffuse, in.ambient, in.specular, in.emissive};
      for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 4; ++i) wrf(out + 16 * c + 4 * i, f[c][i]);
      }
      wrf(out + 64, in.power);
      wrf(out + 68, in.opacity);
      wr32(out + 72, in.blendFactor);
      break;
    }
    default: break;
  }
  return size;
}

std::vector<uint8_t> matfileWrite(const MATFILEDATA* data) {
  static const uint32_t kOrder[6] = {MATFILE_VERSION, MATFILE_TYPE, MATFILE_COLOURS, MATFILE_STAGES,
                                     MATFILE_PRIORITY, MATFILE_INFO};
  // Six tables and the closing record take 56 bytes, so the first table starts at offset 56.
  size_t head = EXTEN_RECORD_SIZE * 7;
  size_t total = head;
  // Uses the same size function as the encoder, so the cursor below ends exactly at total. With 2
  // stages the tables take 300 bytes and the file 356; with 5 stages it is 572, well within the
  // 16-bit offsets.
  for (uint32_t code : kOrder) total += static_cast<size_t>(matfileTableSize(data, code));
  std::vector<uint8_t> out(total, 0);
  size_t at = head;
  for (int i = 0; i < 6; ++i) {
    int32_t size = matfileEncodeTable(data, kOrder[i], out.data() + at);
    uint8_t* r = out.data() + EXTEN_RECORD_SIZE * static_cast<size_t>(i);
    wr32(r, kOrder[i]);
    // With 2 stages the offsets come out as 56, 60, 68, 116, 260 and 280.
    wr16(r + 4, static_cast<int32_t>(at));
    wr16(r + 6, size);
    at += static_cast<size_t>(size);
  }
  // The closing record points at the end of the tables with no bytes.
  uint8_t* r = out.data() + EXTEN_RECORD_SIZE * 6;
  // The type and size words are already zero from the vector's fill. An offset equal to the file
  // size passes extenCheck because the record covers no bytes.
  wr16(r + 4, static_cast<int32_t>(at));
  return out;
}
