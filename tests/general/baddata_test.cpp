// Mutated copies of the files a time trial reads, each laid over the sample set in the per-user
// overlay, which the file system searches first: a run either goes on, or ends in a fatal report
// that names the file it came from; an empty file ends in a report or a trace line naming it;
// nothing crashes. TORVANE_BADDATA_FILES sets how many files are tried (default 18), and the
// counts are printed. TORVANE_BADDATA_DEMO=1 runs the front end and its demonstration race (a
// click on "Demo", 200 frames) in place of the time trial, so that the front end's files are tried.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The project's generator: the same files and mutations on every run.
struct Rand {
  uint32_t state;
  uint32_t next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
  size_t below(size_t n) { return n ? (static_cast<size_t>(next()) << 15 | next()) % n : 0; }
};

enum Kind { ZERO, HALF, FLIP, HUGE_NUMBER, WORD, KINDS };
const char* const kKindNames[KINDS] = {"empty", "cut in half", "bytes flipped", "a huge number", "a stray word"};

std::string mutate(std::string bytes, Kind kind, Rand& r) {
  switch (kind) {
    case ZERO: return "";
    case HALF: return bytes.substr(0, bytes.size() / 2);
    case FLIP:
      for (int i = 0; i < 12 && !bytes.empty(); ++i) bytes[r.below(bytes.size())] = static_cast<char>(r.next());
      return bytes;
    case HUGE_NUMBER: {
      // A number of the file's own replaced, else one put in.
      std::vector<size_t> numbers;
      for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] >= '0' && bytes[i] <= '9' && (i == 0 || bytes[i - 1] == ' ' || bytes[i - 1] == '\t')) numbers.push_back(i);
      const size_t at = numbers.empty() ? r.below(bytes.size() + 1) : numbers[r.below(numbers.size())];
      size_t end = at;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == '.')) ++end;
      return bytes.replace(at, end - at, r.next() & 1 ? "3e38" : "-99999999999");
    }
    case WORD:
    default: {
      const size_t at = r.below(bytes.size() + 1);
      return bytes.insert(at, " ZQX_NOT_A_WORD ");
    }
  }
}

// The lines of a run's output that belong to a fatal report.
std::string fatalLines(const std::string& log) {
  std::string out;
  size_t at = 0;
  while ((at = log.find("Fatal Error", at)) != std::string::npos) {
    const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    const size_t end = log.find('\n', at);
    out += log.substr(begin, end == std::string::npos ? std::string::npos : end - begin) + "\n";
    at = end == std::string::npos ? log.size() : end;
  }
  return out;
}

// A text names the file when it holds its last name, in any case.
bool names(const std::string& text, const std::string& key) {
  const size_t cut = key.find_last_of("\\/");
  return lower(text).find(lower(key.substr(cut == std::string::npos ? 0 : cut + 1))) != std::string::npos;
}

struct Trial {
  std::string key;
  Kind kind;
  std::string home;
  pid_t pid = -1;
};

TEST(BadData, AMutatedFileEndsInAReportNamingItOrGoesOn) {
  const std::string home = gamerun::freshHome("baddata");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  // The files one run opens (a time trial, or the front end and its demonstration), read from the
  // archive where the folder has no copy.
  const std::string clean = home + "/clean";
  const std::string opened = clean + "/opened.txt";
  const bool demo = getenv("TORVANE_BADDATA_DEMO") && atoi(getenv("TORVANE_BADDATA_DEMO")) > 0;
  const std::vector<std::string> args = demo ? std::vector<std::string>{} : std::vector<std::string>{"-nogui"};
  std::vector<std::string> env = {"QENAPPDATA=" + data, "TORVANE_FIXED_STEP=0.02", "TORVANE_SEED=7", "TORVANE_GFX=rec",
                                  "LSAN_OPTIONS=detect_leaks=0"};
  if (demo) env.insert(env.end(), {"TORVANE_QUIT_AFTER=200", "TORVANE_INPUT=40:click128x186"});
  else env.push_back("TORVANE_QUIT_AFTER=30");
  std::vector<std::string> logged = args;
  logged.insert(logged.end(), {"-d", opened});
  const gamerun::Result first = gamerun::run(clean, logged, env);
  ASSERT_EQ(first.status, 0) << gamerun::tail(first.log);
  const std::string unpacked = home + "/unpacked";
  const std::string extract =
      std::string("'") + TORVANE_XFSAR_TOOL + "' extract '" + data + "/torvane.xfs' '" + unpacked + "' >/dev/null";
  ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
  std::vector<std::string> keys;
  std::set<std::string> seen;
  std::ifstream list(opened);
  for (std::string key; std::getline(list, key);) {
    std::string path = lower(key);
    std::replace(path.begin(), path.end(), '\\', '/');
    // The options file is the game's own, rewritten by every run.
    if (path.empty() || path == "torvane.cfg" || !seen.insert(path).second) continue;
    if (std::filesystem::is_regular_file(unpacked + "/" + path) && std::filesystem::file_size(unpacked + "/" + path) > 0) keys.push_back(path);
  }
  ASSERT_GT(keys.size(), 50u) << "the files a time trial opens";

  size_t count = 18;
  if (const char* n = getenv("TORVANE_BADDATA_FILES"); n && atoi(n) > 0) count = static_cast<size_t>(atoi(n));
  Rand r{7};
  std::vector<Trial> trials;
  for (size_t i = 0; i < count; ++i) {
    Trial t;
    t.key = keys[r.below(keys.size())];
    t.kind = static_cast<Kind>(i % KINDS);
    t.home = home + "/trial" + std::to_string(i);
    const std::string at = t.home + "/share/torvane/" + t.key;
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    std::ofstream(at, std::ios::binary) << mutate(readAll(unpacked + "/" + t.key), t.kind, r);
    trials.push_back(t);
  }
  int fatal = 0, fatalNamed = 0, empty = 0, emptyNamed = 0, crashed = 0;
  // Three runs at a time: each is a whole program under the sanitizers.
  for (size_t begin = 0; begin < trials.size(); begin += 3) {
    const size_t end = std::min(trials.size(), begin + 3);
    std::vector<pid_t> children;
    for (size_t i = begin; i < end; ++i) {
      const pid_t pid = fork();
      if (pid == 0) _exit(gamerun::run(trials[i].home, args, env).status & 0xFF);
      trials[i].pid = pid;
    }
    for (size_t i = begin; i < end; ++i) {
      Trial& t = trials[i];
      int status = 0;
      waitpid(t.pid, &status, 0);
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const std::string log = readAll(t.home + "/out.log");
      const std::string what = t.key + " (" + kKindNames[t.kind] + ")";
      // gamerun::run gives 255 for a status of -1 (no normal exit) as well: the log tells.
      const bool report = code == 255 && !fatalLines(log).empty();
      if ((code != 0 && !report) || log.find("Sanitizer") != std::string::npos || log.find("runtime error") != std::string::npos) {
        ++crashed;
        ADD_FAILURE() << what << ": no normal end (exit " << code << ")\n" << gamerun::tail(log);
        continue;
      }
      if (report) {
        ++fatal;
        if (names(fatalLines(log), t.key)) ++fatalNamed;
        else ADD_FAILURE() << what << ": the fatal report does not name the file\n" << fatalLines(log);
      }
      if (t.kind == ZERO) {
        ++empty;
        if (names(log, t.key)) ++emptyNamed;
        else ADD_FAILURE() << what << ": taken without a word\n" << gamerun::tail(log);
      }
    }
  }
  printf("mutated files: %zu; fatal reports: %d, naming the file: %d; empty files: %d, named: %d; no normal end: %d\n",
         trials.size(), fatal, fatalNamed, empty, emptyNamed, crashed);
  if (!HasFailure()) std::filesystem::remove_all(home);
}

// The main archive damaged: emptied, or cut so that the members its index lists past the cut
// cannot be read. The run ends normally or in a report, and a line names the archive.
TEST(BadData, ADamagedArchiveIsNamed) {
  const std::string home = gamerun::freshHome("badarchive");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const std::string archive = readAll(data + "/torvane.xfs");
  ASSERT_GT(archive.size(), 1000u);
  const struct {
    const char* what;
    size_t keep;
  } cases[] = {{"empty", 0}, {"cut to 60 %", archive.size() * 6 / 10}, {"cut to 97 %", archive.size() * 97 / 100}};
  std::vector<pid_t> children;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string trial = home + "/trial" + std::to_string(i);
    std::filesystem::create_directories(trial + "/data");
    std::ofstream(trial + "/data/torvane.xfs", std::ios::binary) << archive.substr(0, cases[i].keep);
    const pid_t pid = fork();
    if (pid == 0)
      _exit(gamerun::run(trial, {"-nogui"}, {"QENAPPDATA=" + trial + "/data", "TORVANE_QUIT_AFTER=30", "TORVANE_FIXED_STEP=0.02",
                                             "TORVANE_SEED=7", "TORVANE_GFX=rec", "LSAN_OPTIONS=detect_leaks=0"})
                .status &
            0xFF);
    children.push_back(pid);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string log = readAll(home + "/trial" + std::to_string(i) + "/out.log");
    EXPECT_TRUE(code == 0 || (code == 255 && !fatalLines(log).empty())) << cases[i].what << ": exit " << code << "\n" << gamerun::tail(log);
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << cases[i].what << "\n" << gamerun::tail(log);
    EXPECT_NE(lower(log).find("torvane.xfs"), std::string::npos) << cases[i].what << ": taken without a word\n" << gamerun::tail(log);
  }
  if (!HasFailure()) std::filesystem::remove_all(home);
}

}  // namespace
