// ".fvf" bytes to native records and back.
#include "engine/qvmodels/fvffile.h"

#include <cstring>

#include "engine/qvmodels/modbytes.h"

using qvmodbytes::Reader;
using qvmodbytes::Writer;

// Builds the model in a local and moves it into *out only after the last check, so a refused file
// leaves *out as it was. One reader takes the header from the whole file and a second takes the
// lists from the first block alone; vertices and names are then copied from the raw bytes.
FVFPARSE fvfParse(const uint8_t* data, size_t size, FVFMODEL* out) {
  Reader r(data, size);
  if (size < FVF_HEADER_SIZE) return FVFPARSE_SHORT;
  FVFMODEL m{};
  if (r.u32() != 0) return FVFPARSE_NOTFVF;
  m.blockSize = r.u32();
  const uint8_t nSections = r.u8(), nMaterials = r.u8();
  const uint16_t nExtra = r.u16(), nExtraWords = r.u16();
  r.skip(2);
  for (float& f : m.box_min) f = r.f32();
  for (float& f : m.box_max) f = r.f32();
  for (float& f : m.sphere) f = r.f32();
  if (nMaterials > FVF_MAX_MATERIALS) return FVFPARSE_MATERIAL;
  if (m.blockSize > size) return FVFPARSE_SHORT;
  // Everything of the first block is read from within the size it declares.
  Reader b(data, m.blockSize);
  // The second reader ends at blockSize, so a block smaller than the header already fails the
  // seek. Testing all section records here means that the reads in the loop below cannot run
  // short.
  if (!b.seek(FVF_HEADER_SIZE) || !b.has(nSections, FVF_SECTION_SIZE)) return FVFPARSE_BLOCK;
  m.sections.resize(nSections);
  std::vector<uint16_t> entryCounts(nSections);
  for (size_t i = 0; i < nSections; ++i) {
    FVFSECTION& s = m.sections[i];
    // The skipped fields keep the cursor in step with the 32-byte record: 4+4+8+4+2+2+2+2+4.
    b.skip(4);
    s.fileOffset = b.u32();
    b.skip(8);
    s.fvf = b.u32();
    s.vertexSize = b.u16();
    s.vertexCount = b.u16();
    b.skip(2);
    entryCounts[i] = b.u16();
    b.skip(4);
  }
  // The entry records of all sections follow the last section record, and the index lists follow
  // the last entry, hence one pass for each kind.
  for (size_t i = 0; i < nSections; ++i) {
    if (!b.has(entryCounts[i], FVF_ENTRY_SIZE)) return FVFPARSE_BLOCK;
    FVFSECTION& s = m.sections[i];
    s.entries.resize(entryCounts[i]);
    for (FVFENTRY& e : s.entries) {
      e.materialIndex = static_cast<uint16_t>(b.u32() & 0xFFFF);
      for (float& f : e.sphere) f = b.f32();
      e.firstVertex = b.u16(), e.vertexCount = b.u16(), e.indexCount = b.u16();
      b.skip(6);
      if (e.materialIndex >= nMaterials) return FVFPARSE_MATERIAL;
      // The sum is taken in 32 bits: a first vertex of 65535 with a count of 2 gives 65537 and is
      // refused, where 16 bits would wrap to 1.
      if (uint32_t{e.firstVertex} + e.vertexCount > s.vertexCount) return FVFPARSE_RANGE;
    }
  }
  for (FVFSECTION& s : m.sections) {
    for (FVFENTRY& e : s.entries) {
      if (!b.has(e.indexCount, 2)) return FVFPARSE_BLOCK;
      e.indices.resize(e.indexCount);
      for (uint16_t& x : e.indices) {
        x = b.u16();
        // Indices count from the range's first vertex.
        if (x >= e.vertexCount) return FVFPARSE_RANGE;
      }
    }
  }
  // The extra words count only when there are extra records; fvfWrite leaves them out under the
  // same condition.
  if (nExtra > 0) {
    if (!b.has(nExtra, 16)) return FVFPARSE_BLOCK;
    m.extra.resize(size_t{nExtra} * 16);
    b.bytes(m.extra.data(), m.extra.size());
    if (!b.has(nExtraWords, 2)) return FVFPARSE_BLOCK;
    m.extraWords.resize(nExtraWords);
    for (uint16_t& x : m.extraWords) x = b.u16();
  }
  // Bytes of the first block after its lists are not interpreted: the block ends at its stated size.
  size_t namesAt = m.blockSize;
  for (FVFSECTION& s : m.sections) {
    const uint64_t bytes = uint64_t{s.vertexSize} * s.vertexCount;
    if (s.vertexSize < 12 && s.vertexCount > 0) return FVFPARSE_RANGE;
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (s.fileOffset > size || bytes > size - s.fileOffset) return FVFPARSE_SHORT;
    s.vertices.assign(data + s.fileOffset, data + s.fileOffset + bytes);
    // The names are located by adding up vertex bytes, not from the file offsets: a block of 400
    // with sections of 320 and 120 bytes puts them at 840.
    namesAt += bytes;
  }
  if (namesAt > size || uint64_t{nMaterials} * 16 > size - namesAt) return FVFPARSE_SHORT;
  for (uint8_t i = 0; i < nMaterials; ++i) {
    const char* p = reinterpret_cast<const char*>(data + namesAt + 16u * i);
    // A name may fill all 16 bytes and then has no terminator, so the length is bounded.
    m.materialNames.emplace_back(p, strnlen(p, 16));
  }
  *out = std::move(m);
  return FVFPARSE_OK;
}

// Sizes and offsets are computed afresh; the model's blockSize and fileOffset are not used. Each
// entry's indexCount must equal the size of its index list, and each section's vertices must hold
// vertexSize * vertexCount bytes, or fvfParse will look for later data in the wrong place.
std::vector<uint8_t> fvfWrite(const FVFMODEL* m) {
  Writer w;
  size_t entries = 0, indices = 0;
  for (const FVFSECTION& s : m->sections) {
    entries += s.entries.size();
    for (const FVFENTRY& e : s.entries) indices += e.indices.size();
  }
  // One section with one entry of 6 indices and no extra records gives 120 + 32 + 32 + 12 = 196.
  const size_t block = FVF_HEADER_SIZE + FVF_SECTION_SIZE * m->sections.size() + FVF_ENTRY_SIZE * entries +
                       2 * indices + (m->extra.empty() ? 0 : m->extra.size() + 2 * m->extraWords.size());
  w.u32(0);
  w.u32(static_cast<uint32_t>(block));
  w.u8(static_cast<uint32_t>(m->sections.size()));
  w.u8(static_cast<uint32_t>(m->materialNames.size()));
  w.u16(static_cast<uint32_t>(m->extra.size() / 16));
  w.u16(static_cast<uint32_t>(m->extraWords.size()));
  w.u16(0);
  for (float f : m->box_min) w.f32(f);
  for (float f : m->box_max) w.f32(f);
  for (float f : m->sphere) w.f32(f);
  // Pads the header to its full size, which works only while the writer holds nothing but the
  // header.
  w.zeros(FVF_HEADER_SIZE - w.out.size());
  size_t vertexAt = block;
  for (const FVFSECTION& s : m->sections) {
    w.u32(0);
    w.u32(static_cast<uint32_t>(vertexAt));
    w.zeros(8);
    w.u32(s.fvf);
    w.u16(s.vertexSize);
    w.u16(s.vertexCount);
    w.u16(0);
    w.u16(static_cast<uint32_t>(s.entries.size()));
    w.u32(0);
    vertexAt += s.vertices.size();
  }
  for (const FVFSECTION& s : m->sections) {
    for (const FVFENTRY& e : s.entries) {
      w.u32(e.materialIndex);
      for (float f : e.sphere) w.f32(f);
      w.u16(e.firstVertex), w.u16(e.vertexCount), w.u16(e.indexCount);
      w.zeros(6);
    }
  }
  for (const FVFSECTION& s : m->sections)
    for (const FVFENTRY& e : s.entries)
      for (uint16_t x : e.indices) w.u16(x);
  if (!m->extra.empty()) {
    w.bytes(m->extra.data(), m->extra.size());
    for (uint16_t x : m->extraWords) w.u16(x);
  }
  for (const FVFSECTION& s : m->sections) w.bytes(s.vertices.data(), s.vertices.size());
  for (const std::string& name : m->materialNames) {
    char n[16] = {};
    // Longer names are cut to 16 bytes, shorter ones are padded with zeros.
    memcpy(n, name.data(), name.size() < 16 ? name.size() : 16);
    w.bytes(n, 16);
  }
  return w.out;
}
