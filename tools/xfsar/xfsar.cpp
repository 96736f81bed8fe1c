// The archiver library: lays out "KUV DAT" archives, their second files and old-style indexes,
// and reads them back through the engine's own archive reader.
#include "tools/xfsar/xfsar.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qzunpack.h"
#include "engine/qvio/xfs.h"
#include "engine/qvio/xfsformat.h"

namespace fs = std::filesystem;

namespace {
// Appends v little-endian.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  // Grows first, then stores into the new tail, since xfsSetU16 writes in place.
  b.resize(b.size() + 2);
  xfsSetU16(&b[b.size() - 2], v);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  xfsSetU32(&b[b.size() - 4], v);
}
// Overwrites the word at an offset that the buffer already holds.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { xfsSetU32(&b.at(at + 3) - 3, v); }

// Writes to a ".part" file beside the target and renames it at the end, so a failed write does not
// replace the file already at `path`.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  fs::path p(path);
  // The result is not looked at here: if the folder is missing, opening the temporary file below
  // fails and is reported.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::string temp = path + ".part";
  {
    // The inner scope closes the stream, and so flushes its buffer, before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      *error = "cannot write " + temp;
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    *error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read in blocks, not a character at a time: the sample set's thousands of files went through
  // here byte by byte.
  out->clear();
  char block[65536];
  // A short last block makes read() fail but still counts its bytes, hence the gcount test. A file
  // of 70000 bytes arrives as 65536 and 4464; the next read yields 0 and ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    out->insert(out->end(), reinterpret_cast<const uint8_t*>(block), reinterpret_cast<const uint8_t*>(block) + in.gcount());
  // Reaching the end sets eof and fail, which is normal here; only bad() means a read error.
  return !in.bad();
}

// A member's entry: size, method and bytes.
std::vector<uint8_t> entryOf(const XfsarMember& m) {
  std::vector<uint8_t> packed;
  bool compress = m.method == XFSAR_COMPRESS || m.method == XFSAR_AUTO;
  // An empty member is always stored: its stream would have nothing to refill from.
  if (compress && !m.data.empty()) packed = xfsarQzPack(m.data.data(), m.data.size());
  // Automatic members stay packed only when that makes them smaller; forced ones stay packed
  // regardless. 100 bytes that pack to 104 are stored under XFSAR_AUTO and kept packed under
  // XFSAR_COMPRESS. An empty result from the packer means stored in either case.
  bool usePacked = !packed.empty() && (m.method == XFSAR_COMPRESS || packed.size() < m.data.size());
  std::vector<uint8_t> e;
  // The size field holds the unpacked length, for packed bodies too.
  put32(e, static_cast<uint32_t>(m.data.size()));
  put32(e, usePacked ? XFS_METHOD_QZ : XFS_METHOD_STORED);
  const std::vector<uint8_t>& body = usePacked ? packed : m.data;
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

// Replaces the last three characters whatever they are, without looking for a dot; a shorter path
// comes back unchanged.
std::string ndxName(const std::string& path) {
  std::string p = path;
  if (p.size() >= 3) p.replace(p.size() - 3, 3, XFS_OLD_INDEX_SUFFIX);
  return p;
}

// Context for memReadAt. It borrows the buffer, which must outlive every read through it.
struct MemImage {
  const std::vector<uint8_t>* bytes;
};

// Lets the engine's reader work on a buffer as if it were a file. Reads past the end come back
// short: 8 bytes asked at offset 6 of a 10-byte image return 4. An offset outside returns 0.
int memReadAt(void* context, void* buffer, int count, int64_t offset) {
  const auto* b = static_cast<MemImage*>(context)->bytes;
  if (offset < 0 || static_cast<uint64_t>(offset) >= b->size() || count <= 0) return 0;
  size_t n = std::min<size_t>(static_cast<size_t>(count), b->size() - static_cast<size_t>(offset));
  memcpy(buffer, b->data() + offset, n);
  return static_cast<int>(n);
}

// An archive opened for listing and extraction: its image, second file, index and names.
struct Opened {
  // `second` stays empty unless the archive is extended.
  std::vector<uint8_t> image, second;
  XFSARCHIVE a{};
  bool oldStyle = false;
  std::string missingSecond;  // the second file's path when it could not be read (listing only)
  // Keyed by name hash, as the index is; empty when the archive has no names section.
  std::map<uint32_t, std::string> names;
  // Releases the index on every way out, openArchive's failures included. An Opened is handed on
  // by pointer or reference, since a copy would free the same memory again.
  ~Opened() { xfsFreeArchive(&a); }
};

// Opens an archive; a listing may go on without its second file, whose members then read as corrupt.
bool openArchive(const std::string& path, Opened* o, std::string* error, bool listing = false) {
  if (!readFile(path, &o->image)) {
    *error = "cannot read " + path;
    return false;
  }
  MemImage img{&o->image};
  const char* message = "";
  // Three outcomes: negative means it is not a new-style archive and the old-style index is tried,
  // 0 means it was refused with a message, anything else is success.
  int r = xfsParseArchive(&memReadAt, &img, static_cast<int64_t>(o->image.size()), &o->a, &message);
  if (r < 0) {
    std::vector<uint8_t> idx;
    if (!readFile(ndxName(path), &idx)) {
      *error = "not an archive and no index " + ndxName(path);
      return false;
    }
    o->oldStyle = true;
    o->a = XFSARCHIVE{};
    // Whole records only: the division drops an incomplete one at the end.
    size_t records = idx.size() / XFS_INDEX_RECORD_SIZE;
    // GetMem takes a 32-bit byte count, so the limit keeps the size of records + 1 entries from
    // wrapping.
    if (records >= (UINT32_MAX - 64) / XFS_INDEX_RECORD_SIZE) {
      *error = "index " + ndxName(path) + " is too large";
      return false;
    }
    o->a.count = static_cast<uint32_t>(records);
    o->a.index = static_cast<DATINDEXENTRY*>(GetMem(static_cast<uint32_t>(XFS_INDEX_RECORD_SIZE * (records + 1))));
    for (size_t k = 0; k < records; ++k) {
      const uint8_t* r = &idx[XFS_INDEX_RECORD_SIZE * k];
      o->a.index[k] = {xfsGetU32(r), xfsGetU32(r + 4)};
    }
    return true;
  }
  if (r == 0) {
    char text[512];
    // The message serves as a format that takes the archive's path.
    snprintf(text, sizeof text, message, path.c_str());
    *error = text;
    return false;
  }
  if (o->a.extended) {
    std::string second = o->a.secondName;
    // The name is stored with backslashes and is relative to the archive's own folder, not to the
    // working folder.
    std::replace(second.begin(), second.end(), '\\', '/');
    std::string full = (fs::path(path).parent_path() / second).string();
    if (!readFile(full, &o->second)) {
      *error = "cannot read second file " + full;
      if (!listing) return false;
      // With an empty buffer memReadAt delivers nothing, so the members there fail to read one by
      // one while the others are still listed. The error text stays set although the call goes on
      // to succeed; missingSecond is what tells xfsarList.
      o->second.clear();
      o->missingSecond = full;
    }
  }
  const uint8_t* image = o->image.data();
  const size_t size = o->image.size();
  for (uint32_t i = 0; i < o->a.sectionCount; ++i) {
    // Sections are pairs of kind and offset: 2 * i is the kind, 2 * i + 1 where it lies in the
    // archive.
    if (o->a.sections[2 * i] != XFS_SECTION_NAMES) continue;
    size_t at = o->a.sections[2 * i + 1];
    uint32_t count;
    // Names are optional. A names section that runs past the image ends the reading, and the
    // members it did not reach are simply nameless.
    if (!xfsLoadU32(image, size, at, &count)) break;
    at += 4;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t hash;
      uint16_t len;
      // A record is a 4-byte hash, a 2-byte length and the characters, so a five-letter name takes
      // 11 bytes.
      if (!xfsLoadU32(image, size, at, &hash) || !xfsLoadU16(image, size, at + 4, &len)) break;
      at += 6;
      // The two loads above have shown that `at` is within the image, so the subtraction cannot
      // wrap.
      if (len > size - at) break;
      o->names[hash] = std::string(reinterpret_cast<const char*>(image + at), len);
      at += len;
    }
  }
  return true;
}

// The file (archive or second file) and offset in it where an entry lies.
const std::vector<uint8_t>& entryFile(const Opened& o, const DATINDEXENTRY& e, uint32_t* offset) {
  *offset = e.offset;
  if (!o.a.extended) return o.image;
  // Both files share one range of offsets: those below splitSize lie in the second file, the rest
  // in the archive after taking splitSize off. With a split of 1000, offset 400 is byte 400 of the
  // second file and 1500 is byte 500 of the archive.
  if (static_cast<int32_t>(e.offset) < static_cast<int32_t>(o.a.splitSize)) return o.second;
  *offset -= o.a.splitSize;
  return o.image;
}

// Reads one member of an opened archive into out; false when it is corrupt.
bool readEntry(const Opened& o, const DATINDEXENTRY& e, std::vector<uint8_t>* out, uint32_t* method) {
  uint32_t offset;
  const std::vector<uint8_t>* file = &entryFile(o, e, &offset);
  MemImage img{file};
  uint32_t size = 0;
  void* block = xfsReadMember(&memReadAt, &img, static_cast<int64_t>(file->size()), offset, 0, &size, method);
  if (!block) return false;
  auto* p = static_cast<uint8_t*>(block);
  // Copied out so that the engine's block can go back to the engine's allocator here and callers
  // deal only with a vector.
  out->assign(p, p + size);
  FreeMem(block);
  return true;
}
}  // namespace

// The form in which names are hashed, compared and stored; packing and lookup must both go through
// it or the hashes differ. "/Data//Car/A.bmp" becomes "data\car\a.bmp". Only ASCII letters are
// lowered.
std::string xfsarCanonName(const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
    // Runs after the slash is converted, so a mixed "/\" also shrinks to one separator. An empty s
    // means a leading separator, which is dropped too.
    if (c == '\\' && (s.empty() || s.back() == '\\')) continue;
    s += c;
  }
  return s;
}

int xfsarPack(const std::string& archivePath, const std::vector<XfsarMember>& members, const XfsarOptions& options,
              std::string* error) {
  // `m` points into the caller's vector, which must stay unchanged until the packing is done.
  struct Item {
    uint32_t hash;
    std::string name;
    const XfsarMember* m;
  };
  std::vector<Item> items;
  for (const XfsarMember& m : members) {
    std::string name = xfsarCanonName(m.name);
    // A one-character name hashes to 0 like the empty one, but the engine finds it all the same.
    if (name.empty() || name.size() > XFS_MAX_PATH) {
      *error = "member name '" + m.name + "' is empty or too long";
      return 0;
    }
    if (m.data.size() > XFS_MAX_MEMBER) {
      *error = "member '" + name + "' is too large";
      return 0;
    }
    items.push_back({xfsNameHash(name.c_str()), name, &m});
  }
  // The index is written in this order. Hashes compare as signed numbers, so ffffffff (-1) comes
  // before 00000001. The name as second key puts equal names side by side.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.hash != b.hash) return static_cast<int32_t>(a.hash) < static_cast<int32_t>(b.hash);
    return a.name < b.name;
  });
  // After the sort equal hashes are neighbours, so one pass over adjacent pairs finds every clash.
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i].hash != items[i - 1].hash) continue;
    if (items[i].name == items[i - 1].name) {
      *error = "member '" + items[i].name + "' is given twice";
    } else {
      // The index keeps only hashes: one of the two would be unreachable.
      char text[640];
      snprintf(text, sizeof text, "'%s' and '%s' have the same hash %08x: rename one of them",
               items[i - 1].name.c_str(), items[i].name.c_str(), items[i].hash);
      *error = text;
    }
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(items.size());
  std::vector<std::vector<uint8_t>> entries;
  // entries[i] belongs to items[i]; neither vector may be reordered from here on.
  for (const Item& it : items) entries.push_back(entryOf(*it.m));

  // Old style is two files: the bare entries one after another, and an index of hash and offset
  // pairs. The names and second file options have no effect here.
  if (options.oldStyle) {
    std::vector<uint8_t> data, index;
    for (uint32_t i = 0; i < n; ++i) {
      if (data.size() + entries[i].size() > XFS_MAX_OFFSET_SPACE) {
        *error = "archive too large";
        return 0;
      }
      put32(index, items[i].hash);
      // The offset is the data's size before the entry is appended, so this must precede the
      // insert.
      put32(index, static_cast<uint32_t>(data.size()));
      data.insert(data.end(), entries[i].begin(), entries[i].end());
    }
    // An old-style archive must not begin with the signature, or it would be read as new style.
    if (data.size() >= XFS_SIGNATURE_SIZE && memcmp(data.data(), XFS_SIGNATURE, XFS_SIGNATURE_SIZE) == 0) {
      *error = "old-style archive would begin with the signature";
      return 0;
    }
    // The index is written only once the data file is in place.
    return writeFile(archivePath, data, error) && writeFile(ndxName(archivePath), index, error) ? 1 : 0;
  }

  bool extended = !options.secondFile.empty();
  std::string secondName = xfsarCanonName(options.secondFile);
  if (secondName.size() > XFS_MAX_SECOND_NAME) {
    *error = "second file name too long";
    return 0;
  }
  std::vector<uint8_t> second;
  // Filled in two rounds: here for members of the second file, further down for those in the
  // archive, whose offsets need the final split.
  std::vector<uint32_t> offsets(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (extended && items[i].m->inSecondFile) {
      offsets[i] = static_cast<uint32_t>(second.size());
      second.insert(second.end(), entries[i].begin(), entries[i].end());
    }
  }
  if (second.size() > XFS_MAX_OFFSET_SPACE) {
    *error = "second file too large";
    return 0;
  }
  const uint32_t split = extended ? static_cast<uint32_t>(second.size()) : 0;

  // Info, index and data are always there; the count must match the sections pushed below, because
  // the table is reserved from it.
  uint32_t sectionCount = 3 + (extended ? 1 : 0) + (options.writeNames ? 1 : 0);
  std::vector<uint8_t> out(XFS_SIGNATURE, XFS_SIGNATURE + XFS_SIGNATURE_SIZE);
  put32(out, 0);  // checksum, filled below
  put32(out, sectionCount);
  const size_t table = out.size();
  // Only space for now: the sections' offsets are known once each has been laid out.
  out.resize(out.size() + XFS_SECTION_RECORD_SIZE * sectionCount);
  std::vector<std::pair<uint32_t, uint32_t>> sections;

  sections.push_back({XFS_SECTION_INFO, static_cast<uint32_t>(out.size())});
  put32(out, XFS_INFO_LENGTH);
  put32(out, n);
  put32(out, 0);
  put32(out, 0);

  sections.push_back({XFS_SECTION_INDEX, static_cast<uint32_t>(out.size())});
  size_t indexAt = out.size();
  // Zeroed room for n records and the closing one. The offsets to go in depend on the sections
  // that follow, so they are filled in at the end.
  out.resize(out.size() + XFS_INDEX_RECORD_SIZE * (static_cast<size_t>(n) + 1), 0);

  if (extended) {
    sections.push_back({XFS_SECTION_EXTENDED, static_cast<uint32_t>(out.size())});
    put32(out, split);
    // The length takes a single byte, followed by the characters without a terminator.
    out.push_back(static_cast<uint8_t>(secondName.size()));
    out.insert(out.end(), secondName.begin(), secondName.end());
  }
  if (options.writeNames) {
    sections.push_back({XFS_SECTION_NAMES, static_cast<uint32_t>(out.size())});
    // The layout that openArchive reads back: count, then hash, 16-bit length and characters for
    // each name.
    put32(out, n);
    for (const Item& it : items) {
      put32(out, it.hash);
      put16(out, static_cast<uint16_t>(it.name.size()));
      out.insert(out.end(), it.name.begin(), it.name.end());
    }
  }
  sections.push_back({XFS_SECTION_DATA, static_cast<uint32_t>(out.size())});
  for (uint32_t i = 0; i < n; ++i) {
    if (extended && items[i].m->inSecondFile) continue;
    // Summed in 64 bits, so a total past 32 bits is refused instead of wrapping. The second file's
    // bytes count too, as both share the offset range.
    if (static_cast<uint64_t>(out.size()) + split + entries[i].size() > XFS_MAX_OFFSET_SPACE) {
      *error = "archive too large";
      return 0;
    }
    // Shifted by the split, which entryFile takes off again: position 500 with a split of 1000 is
    // recorded as 1500.
    offsets[i] = static_cast<uint32_t>(out.size()) + split;
    out.insert(out.end(), entries[i].begin(), entries[i].end());
  }
  for (uint32_t i = 0; i < n; ++i) {
    set32(out, indexAt + XFS_INDEX_RECORD_SIZE * i, items[i].hash);
    set32(out, indexAt + XFS_INDEX_RECORD_SIZE * i + 4, offsets[i]);
  }
  // The record after the last one is read but never searched.
  set32(out, indexAt + XFS_INDEX_RECORD_SIZE * n, XFS_INDEX_END_HASH);
  set32(out, indexAt + XFS_INDEX_RECORD_SIZE * n + 4, 0);
  for (size_t i = 0; i < sections.size(); ++i) {
    set32(out, table + XFS_SECTION_RECORD_SIZE * i, sections[i].first);
    set32(out, table + XFS_SECTION_RECORD_SIZE * i + 4, sections[i].second);
  }
  // Must come after the table is filled, since the checksum covers the table's final bytes.
  set32(out, XFS_CHECKSUM_AT, xfsSectionChecksum(&out[table], XFS_SECTION_RECORD_SIZE * sectionCount));
  // The second file goes first: if it cannot be written, the archive at archivePath is not
  // replaced.
  if (extended) {
    std::string secondPath = secondName;
    std::replace(secondPath.begin(), secondPath.end(), '\\', '/');
    if (!writeFile((fs::path(archivePath).parent_path() / secondPath).string(), second, error)) return 0;
  }
  return writeFile(archivePath, out, error) ? 1 : 0;
}

// Adds the folder's regular files to `out`, which is not cleared first; after a failed read it
// keeps those already added. `skip` names files relative to the folder.
int xfsarCollectFolder(const std::string& folder, const std::vector<std::string>& skip, std::vector<XfsarMember>* out,
                       std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *error = folder + " is not a folder";
    return 0;
  }
  std::vector<std::string> skipped;
  // Brought to canonical form so that case and slashes do not matter in the comparison below.
  for (const std::string& s : skip) skipped.push_back(xfsarCanonName(s));
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory iteration has no fixed order; sorting gives the same member order on every run.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::string rel = xfsarCanonName(fs::relative(p, folder).generic_string());
    if (std::find(skipped.begin(), skipped.end(), rel) != skipped.end()) continue;
    XfsarMember m;
    m.name = rel;
    if (!readFile(p.string(), &m.data)) {
      *error = "cannot read " + p.string();
      return 0;
    }
    out->push_back(std::move(m));
  }
  return 1;
}

// Returns 0 when members are corrupt, yet `out` is filled even then; xfsarPrintList uses that to
// show the damaged archive.
int xfsarList(const std::string& archivePath, std::vector<XfsarEntry>* out, std::string* error) {
  Opened o;
  if (!openArchive(archivePath, &o, error, true)) return 0;
  uint32_t corrupt = 0;
  for (uint32_t i = 0; i < o.a.count; ++i) {
    const DATINDEXENTRY& e = o.a.index[i];
    XfsarEntry x{e.hash, e.offset, 0, 0, "", false};
    std::vector<uint8_t> bytes;
    if (readEntry(o, e, &bytes, &x.method)) {
      x.size = static_cast<uint32_t>(bytes.size());
    } else {
      // A corrupt member is listed with what its entry header claims, when the header is there.
      uint32_t offset;
      const std::vector<uint8_t>& file = entryFile(o, e, &offset);
      // Both fields or neither: if the header is cut off, size and method are shown as 0.
      if (!xfsLoadU32(file.data(), file.size(), offset, &x.size) ||
          !xfsLoadU32(file.data(), file.size(), size_t{offset} + 4, &x.method)) {
        x.size = 0;
        x.method = 0;
      }
      x.corrupt = true;
      ++corrupt;
    }
    auto it = o.names.find(e.hash);
    if (it != o.names.end()) x.name = it->second;
    out->push_back(x);
  }
  // Without its second file the engine refuses the whole archive, even when no member lies there.
  if (corrupt || !o.missingSecond.empty()) {
    *error = std::to_string(corrupt) + " of " + std::to_string(o.a.count) + " members of " + archivePath +
             " are corrupt";
    if (!o.missingSecond.empty()) *error += "; cannot read second file " + o.missingSecond;
    return 0;
  }
  return 1;
}

int xfsarPrintList(const std::string& archivePath, FILE* out, FILE* err) {
  std::vector<XfsarEntry> entries;
  std::string error;
  int ok = xfsarList(archivePath, &entries, &error);
  // A damaged archive still gets its table before the error. A valid empty one prints the heading
  // alone, and one that cannot be opened prints no table.
  if (!entries.empty() || ok) {
    fprintf(out, "%-10s %-10s %10s  %-6s %s\n", "hash", "offset", "size", "method", "name");
    for (const XfsarEntry& e : entries) {
      const char* method = e.method == XFS_METHOD_QZ ? "qz" : e.method == XFS_METHOD_STORED ? "stored" : "?";
      fprintf(out, "%08x   %08x   %10u  %-6s %s%s\n", e.hash, e.offset, e.size, method, e.name.c_str(),
              e.corrupt ? "  CORRUPT" : "");
    }
  }
  if (!ok) {
    fprintf(err, "torvane-xfsar: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int xfsarReadMember(const std::string& archivePath, const std::string& name, std::vector<uint8_t>* out, std::string* error) {
  Opened o;
  if (!openArchive(archivePath, &o, error)) return 0;
  std::string canon = xfsarCanonName(name);
  // Found by hash alone, so archives without a names section work as well.
  const DATINDEXENTRY* e = xfsFindEntry(o.a.index, o.a.count, xfsNameHash(canon.c_str()));
  uint32_t method;
  if (!e) {
    *error = "no member '" + canon + "'";
    return 0;
  }
  if (!readEntry(o, *e, out, &method)) {
    *error = "member '" + canon + "' is corrupt";
    return 0;
  }
  return 1;
}

// Stops at the first member that fails; files written before it stay in the output folder.
int xfsarExtract(const std::string& archivePath, const std::string& outDir, std::string* error) {
  Opened o;
  if (!openArchive(archivePath, &o, error)) return 0;
  for (uint32_t i = 0; i < o.a.count; ++i) {
    const DATINDEXENTRY& e = o.a.index[i];
    std::vector<uint8_t> bytes;
    uint32_t method;
    if (!readEntry(o, e, &bytes, &method)) {
      *error = "member " + std::to_string(i) + " is corrupt";
      return 0;
    }
    std::string name;
    auto it = o.names.find(e.hash);
    if (it != o.names.end()) {
      name = it->second;
      // Done before the path is normalised: where a backslash is an ordinary character, the parts
      // of "a\..\b" would otherwise go unnoticed.
      std::replace(name.begin(), name.end(), '\\', '/');
    } else {
      char text[32];
      // The hash in the name keeps nameless members apart: 1a2b becomes xfs_00001a2b.bin.
      snprintf(text, sizeof text, "xfs_%08x.bin", e.hash);
      name = text;
    }
    // Names come from the file: none may leave the output folder.
    fs::path rel = fs::path(name).lexically_normal();
    // Normalising moves any surplus ".." to the front, so the first part is enough to check:
    // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
    if (rel.is_absolute() || rel.empty() || *rel.begin() == "..") {
      *error = "member name '" + name + "' leaves the output folder";
      return 0;
    }
    if (!writeFile((fs::path(outDir) / rel).string(), bytes, error)) return 0;
  }
  return 1;
}
