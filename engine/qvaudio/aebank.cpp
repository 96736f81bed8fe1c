// Sound banks: the bank configuration, the players' three-pass bank scripts, loading and freeing.
#include "engine/qvaudio/aebank.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"

namespace {
// Must stay a power of two, since alignUp builds its mask from it. The measuring in loadBank and
// the handing out in aeBankAllocDesc and aeBankTakeInstances both round with it, so the totals
// match what the drivers take.
constexpr uint32_t kAlign = 16;
// Matches the 13 bytes of bank::name: 12 characters and the terminator.
constexpr int kNameMax = 12;

// The pools, sized once by the bank configuration.
bank* g_banks = nullptr;
bankset* g_sets = nullptr;
// Counts the bank sets; the pool of banks holds aeBANKS_PER_SET times as many.
int32_t g_maxBanks = 0;
bool g_configRead = false;
bool g_exitRegistered = false;
AELOADPROGRESS g_progress = nullptr;
void* g_progressUser = nullptr;

// The state of the player configuration being read; the handlers reach it here.
struct ReadState {
  const char* path;
  bool inPlayer, playerSeen, playerClosed, channelsSeen;
  int32_t channels;
  bankset* set;
  bank* current;  // the bank opened last
  bool inBank, inSS;
  SS* lastSS;  // the SS opened last
  // The number the next sound gets. It starts at 1 and runs on across all banks of the script.
  uint32_t number;
  // One more than the sounds counted in the script, because record 0 is reserved.
  uint32_t count;
  bool overrideRead, fastRead;
  // Set when a driver's Load fails; it stops dispatchAll and turns the result of
  // aeReadPlayerConfig into 400.
  bool failed;
};
ReadState g_rs{};

// Rounds up to the next multiple of 16: 20 becomes 35 and is masked to 32, while 32 stays 32 and 0
// stays 0.
uint32_t alignUp(uint32_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

[[noreturn]] void syntax(PARSER* p) {
  QV_FATAL("aePlayer syntax: file %s line %u", g_rs.path ? g_rs.path : "", p ? p->lineNumber : 0u);
}

// A bank or sound name: at most 12 characters and nothing that walks out of the bank's folder.
void checkName(PARSER* p) {
  if (p->tokenLength == 0 || p->tokenLength > kNameMax) syntax(p);
  // The name becomes a part of the path that aeGetSSPath builds, so separators, drive colons and
  // parent steps are refused here.
  if (strstr(p->token, "..") || strpbrk(p->token, "\\/:")) syntax(p);
}

// Zero bytes give null, so a bank without instances has null instance arrays.
void* zeroed(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  void* m = GetMem(bytes);
  memset(m, 0, bytes);
  return m;
}

// The cast relies on the avlNode being the first member of aeBankTreeNode. The comparison minds
// case, so names are upper-cased both when stored and when looked up.
int compareName(const void* key, const avlNode* node) {
  return strcmp(static_cast<const char*>(key), reinterpret_cast<const aeBankTreeNode*>(node)->name);
}

// The value n makes n sets and n * 32 banks: max_banks 4 gives 4 sets that share 128 banks.
void readBankCfgMaxBanks(PARSER* p) {
  int32_t n = parReadInt(p);
  if (n < 1 || n > 4096) QV_FATAL("aePlayer syntax: file %s line %u", "audio\\bank.cfg", p->lineNumber);
  if (g_banks) return;  // the pools are made once
  QV_ALLOC_TEXT("No mem for bankset");
  g_banks = static_cast<bank*>(zeroed(static_cast<uint32_t>(sizeof(bank)) * aeBANKS_PER_SET * static_cast<uint32_t>(n)));
  g_sets = static_cast<bankset*>(zeroed(static_cast<uint32_t>(sizeof(bankset)) * static_cast<uint32_t>(n)));
  g_maxBanks = n;
}
const COMTABLE kBankCfg[] = {{"max_banks", readBankCfgMaxBanks}, {nullptr, nullptr}};

// Player block.
void beginPlayer(PARSER* p) {
  if (g_rs.playerSeen) syntax(p);
  g_rs.playerSeen = g_rs.inPlayer = true;
}
void channels(PARSER* p) {
  if (!g_rs.inPlayer) syntax(p);
  int32_t n = parReadInt(p);
  if (n < 1 || n > aeMAX_CONFIG_CHANNELS) syntax(p);
  // One channel more than the script asks for is stored, so CHANNELS 8 yields 9.
  g_rs.channels = n + 1;
  g_rs.channelsSeen = true;
}
// Closes the block and claims the first unused set. This happens in the first pass, so the set is
// there when beginBank asks for it in the last one.
void endPlayer(PARSER* p) {
  if (!g_rs.inPlayer || !g_rs.channelsSeen) syntax(p);
  g_rs.inPlayer = false;
  g_rs.playerClosed = true;
  for (int32_t i = 0; i < g_maxBanks; ++i) {
    if (!g_sets[i].used) {
      memset(&g_sets[i], 0, sizeof(bankset));
      g_sets[i].used = 1;
      g_rs.set = &g_sets[i];
      return;
    }
  }
  // The pool's size comes from the bank configuration: a report that names only the player being
  // read would send the reader to the wrong file.
  QV_FATAL("Need more groups (max_banks %d in audio\\bank.cfg)", g_maxBanks);
}
const COMTABLE kPlayerCom[] = {
    {"[BeginPlayer]", beginPlayer}, {"CHANNELS", channels}, {"[EndPlayer]", endPlayer}, {nullptr, nullptr}};

// Counting pass.
void countEndSS(PARSER*) { ++g_rs.count; }
const COMTABLE kCountCom[] = {{"[BeginSS]", nullptr}, {"[EndSS]", countEndSS}, {nullptr, nullptr}};

// Bank pass.
void beginBank(PARSER* p) {
  // Banks don't nest, and without a set from endPlayer there is nowhere to enter the new bank.
  if (g_rs.inBank || g_rs.inSS || !g_rs.set) syntax(p);
  if (g_rs.set->count >= aeBANKS_PER_SET) QV_FATAL("Exceeded banks per group");
  bank* b = nullptr;
  for (int32_t i = 0; i < g_maxBanks * aeBANKS_PER_SET; ++i) {
    if (!g_banks[i].used) {
      b = &g_banks[i];
      memset(b, 0, sizeof(bank));
      b->used = 1;
      b->poolIndex = static_cast<uint32_t>(i);
      break;
    }
  }
  if (!b) QV_FATAL("Need more banks (max_banks %d in audio\\bank.cfg)", g_maxBanks);
  // The size covers the sounds of the whole script, not just this bank's, because the numbers run
  // on from bank to bank. With banks of 2 and 3 sounds the count is 6: the first bank fills
  // records 1 and 2, the second 3 to 5, and the other records stay zeroed.
  b->size = g_rs.count;
  b->sources = static_cast<SS*>(QV_ALLOC_EXPR(zeroed(static_cast<uint32_t>(sizeof(SS)) * b->size), "No mem for SS %s", b->name));
  b->treeNodes = static_cast<aeBankTreeNode*>(
      QV_ALLOC_EXPR(zeroed(static_cast<uint32_t>(sizeof(aeBankTreeNode)) * b->size), "No mem for tree lookup %s", b->name));
  g_rs.set->banks[g_rs.set->count++] = b;
  g_rs.current = b;
  g_rs.lastSS = nullptr;
  g_rs.inBank = true;
}
void bankName(PARSER* p) {
  if (!g_rs.inBank) syntax(p);
  parNextToken(p);
  checkName(p);
  snprintf(g_rs.current->name, sizeof g_rs.current->name, "%s", p->token);
}
// The word after "size" is read and dropped; the counting pass supplies the real size.
void sizeWord(PARSER* p) { parNextToken(p); }
// The value is read before the test for a bank, so it is consumed either way. It reaches a sound
// when its type or focus line is read, so sounds read earlier keep their own focus.
void overrideFocus(PARSER* p) {
  int32_t v = parReadInt(p);
  if (!g_rs.current) return;
  if (v != 0 && v != 1) QV_FATAL("Unknown focus value in %s", g_rs.current->name);
  g_rs.current->focusOverride = v;
  g_rs.overrideRead = true;
}
// Only names read after this line enter the tree; sounds named before it can't be found by
// aeBankFindSS.
void fastLookup(PARSER*) {
  if (!g_rs.current) return;
  if (!g_rs.current->tree) {  // a second line keeps the names already entered
    avlInit(&g_rs.current->nameTree, compareName, 0);
    g_rs.current->tree = &g_rs.current->nameTree;
  }
  g_rs.fastRead = true;
}

// Works in two sweeps: the first asks the drivers for their sizes and sums them, then the pools
// are allocated in one go, and the second lets each driver load and carve its share. A sound with
// a 20-byte description and 3 instances of 40 bytes adds 32 bytes to one pool and 3 * 48 = 144 to
// the other.
void loadBank(bank* b) {
  uint32_t desc = 0, hw = 0;
  int32_t instances = 0;
  for (uint32_t i = 1; i < b->size; ++i) {
    SS* ss = &b->sources[i];
    // Records that belong to the script's other banks, or whose sound had no type line, have no
    // driver.
    if (!ss->driver) continue;
    uint32_t d = 0, h = 0;
    // A size query that fails counts as zero bytes, and reading goes on; only a failing Load ends
    // it.
    if (ss->driver->SSDescGetSize(ss, &d) != 0) d = 0;
    if (ss->driver->SSHWGetSize(ss, &h) != 0) h = 0;
    desc += alignUp(d);
    hw += static_cast<uint32_t>(ss->inst) * alignUp(h);
    instances += ss->inst;
  }
  b->instTotal = instances;
  b->descPool = static_cast<uint8_t*>(zeroed(desc));
  b->descPoolSize = desc;
  b->instPool = static_cast<uint8_t*>(zeroed(hw));
  b->instPoolSize = hw;
  const uint32_t n = static_cast<uint32_t>(instances);
  b->instChannels = static_cast<uint16_t*>(zeroed(n * static_cast<uint32_t>(sizeof(uint16_t))));
  b->instStartTimes = static_cast<uint32_t*>(zeroed(n * static_cast<uint32_t>(sizeof(uint32_t))));
  b->instVolumes = static_cast<int32_t*>(zeroed(n * static_cast<uint32_t>(sizeof(int32_t))));
  b->instHandedOut = 0;
  for (uint32_t i = 1; i < b->size; ++i) {
    SS* ss = &b->sources[i];
    if (!ss->driver) continue;
    ss->number = static_cast<uint16_t>(i);
    ss->useCount = 0;
    ss->homeBank = b;
    // The sounds after a failed one are not loaded. The bank stays in its set, so aeFreeBankset
    // can still release it.
    if (ss->driver->Load(b, ss) != 0) {
      g_rs.failed = true;
      break;
    }
    // Record 0 is part of the size, so the last of three sounds (size 4) reports 75 percent, not
    // 100.
    if (g_progress)
      g_progress(static_cast<int32_t>(std::lround(static_cast<double>(i) * 100.0 / b->size)), g_progressUser);
  }
  g_progress = nullptr;
  g_progressUser = nullptr;
}
// Loading waits for the end of the block, when the type and instance count of each of its sounds
// are known.
void endBank(PARSER* p) {
  if (!g_rs.inBank || g_rs.inSS) syntax(p);
  loadBank(g_rs.current);
  g_rs.inBank = false;
}

void beginSS(PARSER* p) {
  if (!g_rs.inBank || g_rs.inSS) syntax(p);
  // The size comes from counted [EndSS] lines, so a block that is opened but never closed can run
  // past it.
  if (g_rs.number >= g_rs.current->size) QV_FATAL("More ss's than bank size def");
  SS* ss = &g_rs.current->sources[g_rs.number];
  // The instance count gets no default: without an inst line it stays 0 from the zeroed record.
  ss->pri = 100;
  ss->busyCount = 0;
  ss->busyMask = 0;
  ss->resident = 0;
  g_rs.lastSS = ss;
  g_rs.inSS = true;
}
// Guards the handlers that are valid only between [BeginSS] and [EndSS], and hands them the open
// record.
SS* openSS(PARSER* p) {
  if (!g_rs.inSS) syntax(p);
  return g_rs.lastSS;
}
void ssType(PARSER* p) {
  SS* ss = openSS(p);
  int32_t t = parReadInt(p);
  if (t < 0 || t >= aeTYPE_COUNT) QV_FATAL("Unknown SS type %d : %s", t, g_rs.path);
  ss->type = t;
  ss->driver = aeGetDriver(t);
  ss->description = nullptr;
  ss->frameUseCount = 0;
  // The type line sets the focus anew, so a focus line has to come after it to count.
  ss->focus = g_rs.overrideRead ? g_rs.current->focusOverride : 0;
}
// Unlike the handlers that go through openSS, this accepts a line after [EndSS] and applies it to
// the sound opened last. A bank's override wins over the value read.
void ssFocus(PARSER* p) {
  int32_t v = parReadInt(p);
  if (!g_rs.lastSS) return;
  if (v != 0 && v != 1) QV_FATAL("Unknown focus value in %s", g_rs.current->name);
  g_rs.lastSS->focus = g_rs.overrideRead ? g_rs.current->focusOverride : v;
}
void ssName(PARSER* p) {
  SS* ss = openSS(p);
  parNextToken(p);
  checkName(p);
  for (uint32_t i = 0; i < p->tokenLength; ++i)
    ss->name[i] = static_cast<char>(toupper(static_cast<unsigned char>(p->token[i])));
  ss->name[p->tokenLength] = 0;
  bank* b = g_rs.current;
  if (g_rs.fastRead && b->tree) {
    // Nodes and records share one index, so each sound has its own node and the lookup gets back
    // to the record by number.
    aeBankTreeNode* node = &b->treeNodes[g_rs.number];
    if (node->name) avlDelete(b->tree, &node->node);  // a second name line renames the sound
    // The node points at the name inside the record instead of copying it, so the sources array
    // must live as long as the tree.
    node->name = ss->name;
    node->number = g_rs.number;
    if (!avlInsert(b->tree, &node->node, ss->name, nullptr)) QV_FATAL("Cannot add %s to tree", ss->name);
  }
}
void ssPri(PARSER* p) { openSS(p)->pri = parReadInt(p); }
void ssResident(PARSER* p) { openSS(p)->resident = 1; }
void ssInst(PARSER* p) {
  SS* ss = openSS(p);
  int32_t n = parReadInt(p);
  if (n < 1 || n > aeMAX_INSTANCES) syntax(p);
  ss->inst = n;
}
void endSS(PARSER* p) {
  SS* ss = openSS(p);
  ss->homeBank = g_rs.current;
  // Not reset by beginBank, which keeps sound numbers unique across the banks of a script.
  ++g_rs.number;
  g_rs.inSS = false;
}
const COMTABLE kBankCom[] = {{"[BeginBank]", beginBank},
                             {"bank_name", bankName},
                             {"size", sizeWord},
                             {"overridefocus", overrideFocus},
                             {"fastlookup", fastLookup},
                             {"[EndBank]", endBank},
                             {"[BeginSS]", beginSS},
                             {"type", ssType},
                             {"focus", ssFocus},
                             {"name", ssName},
                             {"pri", ssPri},
                             {"resident", ssResident},
                             {"inst", ssInst},
                             {"[EndSS]", endSS},
                             {nullptr, nullptr}};

// The script being read, so that a harness that caught a fatal report can close it.
FSHANDLE g_openFile = 0;
PARSER* g_openParser = nullptr;

// The file handle is noted before the parser is opened, so aeBankAbortRead can close the file even
// if the parser fails.
FSHANDLE openScript(const char* path, PARSER** out) {
  FSHANDLE f = qvfsOpen(path, QVFS_READ);
  if (!f) QV_FATAL("Unable to open file %s", path);
  g_openFile = f;
  *out = parOpen(f);
  if (!*out) QV_FATAL("Unable to open parser library");
  g_openParser = *out;
  return f;
}
// The parser goes first because it was opened on the file handle.
void closeScript(FSHANDLE f, PARSER* p) {
  parClose(p);
  qvfsClose(f);
  g_openFile = 0;
  g_openParser = nullptr;
}

// Reads lines until the end of the script or a failed bank.
void dispatchAll(PARSER* p) {
  // An empty line buffer marks the end. After a failed Load one more line is read, but it is not
  // dispatched.
  for (parReadLine(p); p->line[0] && !g_rs.failed; parReadLine(p)) parNextCom(p);
}

// At exit the players go first (their channels, then the drivers), then the pools.
void bankExit() {
  aeDestroyAllPlayers();
  aeBankShutdown();
}
}  // namespace

void aeReadBankConfig() {
  if (g_configRead) return;
  const char* path = "audio\\bank.cfg";
  PARSER* p = nullptr;
  FSHANDLE f = openScript(path, &p);
  parSetCom(p, kBankCfg);
  dispatchAll(p);
  closeScript(f, p);
  g_configRead = true;
  // Drops a progress callback set before this first read, so one meant for a player's banks must
  // be set once the bank configuration has been read.
  g_progress = nullptr;
  g_progressUser = nullptr;
  // The flag outlives aeBankShutdown, so reading the configuration again does not register the
  // function twice, while a failed registration is tried again.
  if (!g_exitRegistered) g_exitRegistered = qvAddExitFunction(bankExit) == 0;
}

// Reads the script in three passes: the player block for channels and set, a count of the sounds,
// then the banks themselves. The count must come before the banks, because beginBank sizes its
// arrays from it.
int aeReadPlayerConfig(const char* name, int32_t* outChannels, bankset** outSet) {
  aeReadBankConfig();
  static char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "audio\\%s\\%s.cfg", name ? name : "", name ? name : "");
  g_rs = ReadState{};
  g_rs.path = path;

  PARSER* p = nullptr;
  FSHANDLE f = openScript(path, &p);
  parSetCom(p, kPlayerCom);
  dispatchAll(p);
  if (!g_rs.playerClosed) syntax(p);
  closeScript(f, p);

  f = openScript(path, &p);
  parPushCom(p, kBankCom);
  parPushCom(p, kCountCom);
  PARPOS start{};
  // The position is kept so that the bank pass starts from the same place after the counting pass
  // has used up the script.
  parGetPos(p, &start);
  g_rs.overrideRead = g_rs.fastRead = false;
  g_rs.count = 1;
  dispatchAll(p);
  // SS numbers travel in 16-bit handles.
  if (g_rs.count > 0xFFFFu) QV_FATAL("More ss's than bank size def");
  parPopCom(p);
  parSetPos(p, &start);
  g_rs.number = 1;
  dispatchAll(p);
  if (!g_rs.failed && (g_rs.inBank || g_rs.inSS)) syntax(p);
  parPopCom(p);
  closeScript(f, p);

  // Both results are written even when 400 is returned, so the caller can free the banks loaded so
  // far.
  if (outChannels) *outChannels = g_rs.channels;
  if (outSet) *outSet = g_rs.set;
  const int result = g_rs.failed ? 400 : 0;
  g_rs = ReadState{};
  return result;
}

void aeFreeBank(bank* b) {
  if (!b) QV_FATAL("null bank");
  // Does nothing before the bank configuration is read or on a bank already freed, so a second
  // call on the same bank has no effect.
  if (!g_configRead || !b->used) return;
  for (uint32_t i = 0; i < b->size; ++i) {
    SS* ss = &b->sources[i];
    if (!ss->driver) continue;
    // The drivers let go of their sounds before the pools holding their records are freed below.
    ss->driver->Unload(ss);
    ss->driver->Destroy(ss);
  }
  FreeMem(b->instChannels);
  FreeMem(b->instStartTimes);
  FreeMem(b->instVolumes);
  FreeMem(b->descPool);
  FreeMem(b->instPool);
  FreeMem(b->sources);
  FreeMem(b->treeNodes);
  const uint32_t index = b->poolIndex;
  // Clears the used mark too, which returns the slot to beginBank; only the pool index is kept.
  memset(b, 0, sizeof(bank));
  b->poolIndex = index;
}

void aeFreeBankset(bankset* set) {
  if (!set) return;
  for (int32_t i = 0; i < set->count && i < aeBANKS_PER_SET; ++i)
    if (set->banks[i]) aeFreeBank(set->banks[i]);
  // Clearing the used mark lets endPlayer give the set to another player.
  memset(set, 0, sizeof(bankset));
}

const char* aeGetSSPath(const SS* ss, int32_t type) {
  static char path[QVFS_MAXNAME];
  const char* ext = aeGetTypeExtension(type);
  snprintf(path, sizeof path, "audio\\%s\\%s\\%s.%s", ss && ss->homeBank ? ss->homeBank->name : "", ext ? ext : "",
           ss ? ss->name : "", ext ? ext : "");
  return path;
}

void aeSetLoadProgressCallback(AELOADPROGRESS fn, void* user) {
  g_progress = fn;
  g_progressUser = user;
}

SS* aeBankFindSS(bank* b, const char* name) {
  if (!b || !b->tree || !name) return nullptr;
  char key[kNameMax + 1];
  size_t n = strlen(name);
  if (n > kNameMax) return nullptr;
  // Upper-cases as ssName does; running up to and including n copies the terminator as well.
  for (size_t i = 0; i <= n; ++i) key[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
  avlNode* found = avlFind(b->tree, key);
  if (!found) return nullptr;
  return &b->sources[reinterpret_cast<aeBankTreeNode*>(found)->number];
}

void* aeBankAllocDesc(bank* b, uint32_t bytes) {
  if (!b) return nullptr;
  const uint32_t need = alignUp(bytes);
  // Compares with what is left rather than adding to the used count, which cannot wrap because the
  // used part never exceeds the pool. With 48 of 64 bytes used, a request for 20 needs 32 and is
  // refused.
  if (need > b->descPoolSize - b->descUsed) return nullptr;
  void* m = b->descPool + b->descUsed;
  b->descUsed += need;
  return m;
}

void* aeBankTakeInstances(bank* b, SS* ss, uint32_t perInstance) {
  if (!b || !ss || ss->inst < 0) return nullptr;
  const uint32_t n = static_cast<uint32_t>(ss->inst);
  // Both limits are tested before anything changes, so a refused call leaves the bank and the
  // sound as they were.
  if (n > static_cast<uint32_t>(b->instTotal) - b->instHandedOut) return nullptr;
  const uint32_t bytes = n * alignUp(perInstance);
  if (bytes > b->instPoolSize - b->instUsed) return nullptr;
  ss->instChannels = b->instChannels ? b->instChannels + b->instHandedOut : nullptr;
  ss->instStartTimes = b->instStartTimes ? b->instStartTimes + b->instHandedOut : nullptr;
  ss->instVolumes = b->instVolumes ? b->instVolumes + b->instHandedOut : nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    ss->instChannels[i] = 0;
    ss->instStartTimes[i] = 0xFFFFFFFFu;
    ss->instVolumes[i] = 0;
  }
  b->instHandedOut += n;
  // Null as well when the bank has no instance pool because its drivers reported zero bytes; the
  // three arrays have still been handed out then.
  void* m = b->instPool ? b->instPool + b->instUsed : nullptr;
  b->instUsed += bytes;
  return m;
}

void aeBankShutdown() {
  if (g_banks) {
    for (int32_t i = 0; i < g_maxBanks * aeBANKS_PER_SET; ++i)
      if (g_banks[i].used) aeFreeBank(&g_banks[i]);
  }
  FreeMem(g_banks);
  FreeMem(g_sets);
  g_banks = nullptr;
  g_sets = nullptr;
  g_maxBanks = 0;
  // Must follow the loop above, since aeFreeBank does nothing once this is false.
  g_configRead = false;
  g_progress = nullptr;
  g_progressUser = nullptr;
}

// Banks already opened by the broken read stay marked used in the pool until aeBankShutdown frees
// them.
void aeBankAbortRead() {
  if (g_openParser) parClose(g_openParser);
  if (g_openFile) qvfsClose(g_openFile);
  g_openFile = 0;
  g_openParser = nullptr;
  g_rs = ReadState{};
}
