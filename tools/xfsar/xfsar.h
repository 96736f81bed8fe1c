// The archiver: packs members into "KUV DAT" archives (stored or QZ-compressed, with an optional
// second file, or old style with an ".ndx" index), lists and extracts them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// How a member is kept: compressed when that makes it smaller, always stored, or compressed.
enum { XFSAR_AUTO = -1, XFSAR_STORE = 0, XFSAR_COMPRESS = 1 };

// One member: its path below the data folder (any case and separator), bytes and method.
struct XfsarMember {
  std::string name;
  std::vector<uint8_t> data;
  int method = XFSAR_AUTO;
  bool inSecondFile = false;  // kept in the archive's second file (extended archives)
};

struct XfsarOptions {
  bool oldStyle = false;      // bare members plus an ".ndx" index beside the archive
  std::string secondFile;     // the second file's name below the data folder ("" = none)
  bool writeNames = true;     // keep a names section (type 5) that list and extract show
};

// One member as listed: name when the archive keeps names, else empty. A corrupt member shows the
// size and method its entry header claims (0 when even that lies outside the file).
struct XfsarEntry {
  uint32_t hash;
  uint32_t offset;
  uint32_t size;
  uint32_t method;
  std::string name;
  bool corrupt;
};

// Encodes bytes as a QZ stream (header included); empty for empty input.
std::vector<uint8_t> xfsarQzPack(const uint8_t* data, size_t size);
// The member name as the archive hashes it: lower-case, "\" separators.
std::string xfsarCanonName(const std::string& path);
// Writes an archive (and its second file or index beside it); 1, or 0 with the reason in error.
// Two names with the same hash are refused, naming both.
int xfsarPack(const std::string& archivePath, const std::vector<XfsarMember>& members, const XfsarOptions& options,
              std::string* error);
// Collects every regular file below a folder as members (names relative to it), except the
// relative paths listed in skip (compared lower-cased); 1 or 0.
int xfsarCollectFolder(const std::string& folder, const std::vector<std::string>& skip, std::vector<XfsarMember>* out,
                       std::string* error);
// Lists an archive's members in index order; 1, or 0 with the reason in error. Every member is
// listed even when some are corrupt (marked, and 0 returned); none when the archive cannot be read.
int xfsarList(const std::string& archivePath, std::vector<XfsarEntry>* out, std::string* error);
// The list command: prints the listing to out (corrupt members marked "CORRUPT") and the reason for
// failing to err; returns the exit status, 0 when every member reads back.
int xfsarPrintList(const std::string& archivePath, FILE* out, FILE* err);
// Reads one member (by name) of an archive; 1 or 0.
int xfsarReadMember(const std::string& archivePath, const std::string& name, std::vector<uint8_t>* out, std::string* error);
// Extracts every member below a folder (unnamed ones as "xfs_<hash>.bin"); 1 or 0.
int xfsarExtract(const std::string& archivePath, const std::string& outDir, std::string* error);
