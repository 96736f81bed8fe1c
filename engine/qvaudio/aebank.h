// Sound banks: the bank configuration, the players' bank scripts, bank loading and freeing.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aedrv.h"
#include "engine/qvio/avl.h"

// The most banks one player's configuration may open.
constexpr int32_t aeBANKS_PER_SET = 32;
// The most channels a player's configuration may ask for.
constexpr int32_t aeMAX_CONFIG_CHANNELS = 1024;
// The most instances one sound source may have (its busy and reserved masks are 32 bits).
constexpr int32_t aeMAX_INSTANCES = 32;

// One node of a bank's name tree: the tree links, the sound's name and its number.
struct aeBankTreeNode {
  avlNode node;
  const char* name;
  uint32_t number;
};

// One bank of sounds and the pools its drivers carve their records from.
struct bank {
  SS* sources;  // size records; record 0 is never a sound
  uint32_t size;
  int32_t used;
  uint32_t poolIndex;
  int32_t focusOverride;
  int32_t instTotal;
  uint8_t* descPool;
  uint32_t descPoolSize;
  uint32_t descUsed;
  uint8_t* instPool;
  uint32_t instPoolSize;
  uint32_t instUsed;
  uint16_t* instChannels;
  uint32_t* instStartTimes;
  int32_t* instVolumes;
  uint32_t instHandedOut;
  avlTree nameTree;
  avlTree* tree;  // null: no fast lookup
  aeBankTreeNode* treeNodes;
  char name[13];
};

// The banks of one player.
struct bankset {
  bank* banks[aeBANKS_PER_SET];
  int32_t count;
  int32_t used;
};

// The progress callback of bank loading: percent done and the user's value.
using AELOADPROGRESS = void (*)(int32_t percent, void* user);

// Reads "audio\bank.cfg" once (max_banks n sizes the pools) and registers the exit function that
// frees every bank and both pools; later calls do nothing.
void aeReadBankConfig();
// Reads the configuration "audio\<name>\<name>.cfg" of a player: its channel count (CHANNELS + 1)
// and its bankset, whose banks are loaded through their drivers. 0, or 400 when a driver's Load
// failed (the banks loaded so far stay in the set). Bad script text is fatal.
int aeReadPlayerConfig(const char* name, int32_t* outChannels, bankset** outSet);
// Frees every bank of a set and marks the set unused.
void aeFreeBankset(bankset* set);
// Unloads and destroys every sound of a used bank, frees its pools and marks it unused; a null
// bank is fatal "null bank".
void aeFreeBank(bank* b);
// The file path of a sound: "audio\<bank>\<ext>\<NAME>.<ext>", in one buffer the next call overwrites.
const char* aeGetSSPath(const SS* ss, int32_t type);
// Sets the callback the next bank loading reports its progress to (cleared after each bank).
void aeSetLoadProgressCallback(AELOADPROGRESS fn, void* user);
// Finds a sound of a bank with fast lookup by name, without regard to case; null when the bank
// has no tree or the name is not in it.
SS* aeBankFindSS(bank* b, const char* name);
// Hands a driver bytes of its bank's driver-record pool (16-byte aligned); null when exhausted.
void* aeBankAllocDesc(bank* b, uint32_t bytes);
// Hands a sound its slices of the bank's instance pool (inst × perInstance bytes) and of the three
// instance arrays, initialised (channel 0, start time 0xFFFFFFFF, volume 0); the pool part, or null
// when the bank's instances are exhausted.
void* aeBankTakeInstances(bank* b, SS* ss, uint32_t perInstance);
// The exit function's work: frees every used bank and both pools and forgets the bank
// configuration, so that the next player reads it again.
void aeBankShutdown();
// Closes the script a read left open when a fatal report was caught in the middle of it (fuzz
// harnesses only) and forgets the read's state.
void aeBankAbortRead();
