// CD drives and disc images over libcdio: the device list, the track table, and audio sectors read
// through libcdio-paranoia, which verifies overlapping reads and retries a drive's bad sectors. A
// disc that is ejected, unplugged or deleted while it plays is noticed at the next read. Built
// without libcdio, nothing opens.
#include "platform/cd/plcd.h"

#include <sys/stat.h>

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef PLCD_HAVE_CDIO
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <mutex>
#endif

namespace {

// A path may name a drive or a disc image: a device node or a regular file, never something that
// would block an open (a FIFO) or a folder.
bool openable(const char* path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode);
}

[[maybe_unused]] bool regularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The longest CUE sheet read: a sheet of 99 tracks takes a few kilobytes.
constexpr long kMaxSheetBytes = 64 * 1024;

// A CUE sheet is outside input that names further files: it is taken only when it is of a sheet's
// size and every file it names ("FILE name" or "FILE \"name\"", beside the sheet unless absolute)
// is a regular file, so that the library opens nothing else. Other paths pass unchecked.
[[maybe_unused]] bool sheetAcceptable(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.size() - dot != 4) return true;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext != "cue") return true;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text(static_cast<size_t>(kMaxSheetBytes) + 1, '\0');
  const size_t got = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (got > static_cast<size_t>(kMaxSheetBytes)) return false;
  text.resize(got);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    size_t i = text.find_first_not_of(" \t", at);
    if (i != std::string::npos && i < end && end - i > 4 && strncasecmp(text.c_str() + i, "FILE", 4) == 0 &&
        (text[i + 4] == ' ' || text[i + 4] == '\t')) {
      i = text.find_first_not_of(" \t", i + 4);
      std::string name;
      if (i != std::string::npos && i < end && text[i] == '"') {
        const size_t close = text.find('"', i + 1);
        if (close == std::string::npos || close > end) return false;
        name = text.substr(i + 1, close - i - 1);
      } else if (i != std::string::npos && i < end) {
        const size_t stop = text.find_first_of(" \t", i);
        name = text.substr(i, (stop == std::string::npos || stop > end ? end : stop) - i);
      }
      if (name.empty() || name.find('\0') != std::string::npos) return false;
      if (!regularFile(name[0] == '/' ? name : folder + name)) return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

#ifdef PLCD_HAVE_CDIO

struct PlCd {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* drive = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  std::string path;
  bool image = false;
  bool readerTried = false;
  uint32_t leadout = 0;  // the first sector past the disc's last track
  int64_t next = -1;     // the sector paranoia reads next, -1 before the first seek
};

namespace {

// The library's messages would go to stderr; failures reach the caller as results instead.
void quietLog(cdio_log_level_t, const char*) {}
void quietOnce() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(quietLog); });
}

// Read errors seen by paranoia's callback during the current read (one disc per thread).
thread_local int t_readErrors = 0;
void readCallback(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP) ++t_readErrors;
}

bool isImageDriver(driver_id_t id) { return id == DRIVER_BINCUE || id == DRIVER_NRG || id == DRIVER_CDRDAO; }

void appendList(char** list, std::vector<std::string>* out, size_t max, bool absolute) {
  for (char** p = list; p && *p && out->size() < max; ++p) {
    std::string name = *p;
    if (absolute) {
      char full[PATH_MAX];
      if (!realpath(*p, full)) continue;
      name = full;
    }
    bool seen = false;
    for (const std::string& s : *out) seen = seen || s == name;
    if (!seen) out->push_back(name);
  }
  if (list) cdio_free_device_list(list);
}

}  // namespace

int plcdSupported() { return 1; }

void plcdListDrives(std::vector<std::string>* out, size_t max) {
  if (!out) return;
  quietOnce();
  appendList(cdio_get_devices(DRIVER_DEVICE), out, max, false);
  for (driver_id_t id : {DRIVER_BINCUE, DRIVER_CDRDAO, DRIVER_NRG})
    if (cdio_have_driver(id)) appendList(cdio_get_devices(id), out, max, true);
}

std::string plcdDefaultDrive() {
  quietOnce();
  char* name = cdio_get_default_device(nullptr);
  std::string out = name ? name : "";
  cdio_free(name);
  return out;
}

PlCd* plcdOpen(const char* path, int* result) {
  int dummy = 0;
  int* r = result ? result : &dummy;
  quietOnce();
  if (!openable(path) || !sheetAcceptable(path)) {
    *r = PLCD_ERR_NO_DRIVE;
    return nullptr;
  }
  CdIo_t* cdio = cdio_open(path, DRIVER_UNKNOWN);
  if (!cdio) {
    *r = PLCD_ERR_NO_DRIVE;
    return nullptr;
  }
  auto* cd = new PlCd;
  cd->cdio = cdio;
  cd->path = path;
  cd->image = isImageDriver(cdio_get_driver_id(cdio));
  const track_t count = cdio_get_num_tracks(cdio);
  const lsn_t leadout = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (count == CDIO_INVALID_TRACK || count == 0 || leadout == CDIO_INVALID_LSN || leadout <= 0) {
    plcdClose(cd);
    *r = PLCD_ERR_NO_DISC;
    return nullptr;
  }
  cd->leadout = static_cast<uint32_t>(leadout);
  *r = PLCD_OK;
  return cd;
}

void plcdClose(PlCd* cd) {
  if (!cd) return;
  if (cd->paranoia) cdio_paranoia_free(cd->paranoia);
  // The drive record closes the library's handle with it.
  if (cd->drive) {
    cdio_cddap_close(cd->drive);
  } else if (cd->cdio) {
    cdio_destroy(cd->cdio);
  }
  delete cd;
}

int plcdIsImage(const PlCd* cd) { return cd && cd->image ? 1 : 0; }

int plcdTracks(PlCd* cd, std::vector<PlCdTrack>* out) {
  if (!cd || !out) return PLCD_ERR_NO_DISC;
  out->clear();
  const track_t first = cdio_get_first_track_num(cd->cdio);
  const track_t count = cdio_get_num_tracks(cd->cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return PLCD_ERR_NO_DISC;
  for (unsigned t = first; t < static_cast<unsigned>(first) + count && t <= CDIO_CD_MAX_TRACKS; ++t) {
    const auto track = static_cast<track_t>(t);
    const lsn_t start = cdio_get_track_lsn(cd->cdio, track);
    // A track ends where the next one (or the lead-out) starts.
    const track_t after = t + 1 < static_cast<unsigned>(first) + count ? static_cast<track_t>(t + 1)
                                                                        : static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK);
    const lsn_t end = cdio_get_track_lsn(cd->cdio, after);
    if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || start < 0 || end < start ||
        static_cast<uint32_t>(end) > cd->leadout)
      return PLCD_ERR_NO_DISC;
    out->push_back(PlCdTrack{t, static_cast<uint32_t>(start), static_cast<uint32_t>(end - start),
                             cdio_get_track_format(cd->cdio, track) == TRACK_FORMAT_AUDIO ? 1 : 0});
  }
  return PLCD_OK;
}

int plcdReadAudio(PlCd* cd, uint32_t first, uint32_t count, uint8_t* out) {
  if (!cd || !out) return PLCD_ERR_READ;
  if (!openable(cd->path.c_str())) return PLCD_ERR_GONE;
  if (first > cd->leadout || count > cd->leadout - first) return PLCD_ERR_READ;
  // The reader is made once, on the first read; a drive it cannot be made for reads nothing.
  if (!cd->readerTried) {
    cd->readerTried = true;
    cd->drive = cdio_cddap_identify_cdio(cd->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (cd->drive && cdio_cddap_open(cd->drive) == 0) cd->paranoia = cdio_paranoia_init(cd->drive);
    // A drive: every check but endless retries (a scratch that cannot be read is skipped, not
    // waited on). An image's sectors read back the same every time: nothing to verify.
    if (cd->paranoia)
      cdio_paranoia_modeset(cd->paranoia, cd->image ? PARANOIA_MODE_DISABLE : PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  }
  if (!cd->paranoia) return PLCD_ERR_READ;
  if (cd->next != static_cast<int64_t>(first)) {
    cdio_paranoia_seek(cd->paranoia, static_cast<int32_t>(first), SEEK_SET);
    cd->next = first;
  }
  t_readErrors = 0;
  for (uint32_t s = 0; s < count; ++s) {
    const int16_t* samples = cdio_paranoia_read(cd->paranoia, readCallback);
    if (!samples) {
      cd->next = -1;
      return PLCD_ERR_READ;
    }
    uint8_t* to = out + static_cast<size_t>(s) * PLCD_SECTOR_BYTES;
    for (uint32_t i = 0; i < PLCD_SECTOR_BYTES / 2; ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      to[2 * i] = static_cast<uint8_t>(v & 0xFF);
      to[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    ++cd->next;
  }
  // A drive whose reads failed and that no longer answers has lost its disc.
  if (t_readErrors && !cd->image && mmc_test_unit_ready(cd->cdio, 0) != DRIVER_OP_SUCCESS) return PLCD_ERR_GONE;
  return PLCD_OK;
}

#else  // without libcdio

struct PlCd {};

int plcdSupported() { return 0; }
void plcdListDrives(std::vector<std::string>*, size_t) {}
std::string plcdDefaultDrive() { return ""; }
PlCd* plcdOpen(const char* path, int* result) {
  if (result) *result = openable(path) ? PLCD_ERR_UNSUPPORTED : PLCD_ERR_NO_DRIVE;
  return nullptr;
}
void plcdClose(PlCd*) {}
int plcdIsImage(const PlCd*) { return 0; }
int plcdTracks(PlCd*, std::vector<PlCdTrack>* out) {
  if (out) out->clear();
  return PLCD_ERR_UNSUPPORTED;
}
int plcdReadAudio(PlCd*, uint32_t, uint32_t, uint8_t*) { return PLCD_ERR_UNSUPPORTED; }

#endif
