// Fuzz target: arbitrary bytes as the bank configuration (first byte odd) or as a player's bank
// script (first byte even), read through the sound banks on a recording driver. Bad script text
// is fatal by design: the fatal hook throws, the harness closes the script and frees the banks,
// and the next input starts clean, so only crashes and sanitizer reports count.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aeplayer.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/sys/plsys.h"

namespace {
std::string g_dir;

int descSize(SS*, uint32_t* bytes) {
  *bytes = 24;
  return 0;
}
int hwSize(SS*, uint32_t* bytes) {
  *bytes = 8;
  return 0;
}
int load(bank* b, SS* ss) {
  ss->description = aeBankAllocDesc(b, 24);
  void* inst = aeBankTakeInstances(b, ss, 8);
  if (!ss->description || (ss->inst && !inst)) abort();  // the pools were sized for every sound
  aeGetSSPath(ss, ss->type);
  return 0;
}
int ok(SS*) { return 0; }
int registerFake(aeDriver** out) {
  static aeDriver t;
  aeNullRegister(&t);
  t.SSDescGetSize = descSize;
  t.SSHWGetSize = hwSize;
  t.Load = load;
  t.Unload = ok;
  t.Destroy = ok;
  *out = &t;
  return 0;
}

void write(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(g_dir + "/audio/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  plsysSetDebugOutputQuiet(1);
  g_dir = fuzzMakeDataDir("fuzz_audiocfg");
  std::filesystem::create_directories(g_dir + "/audio/f");
  for (int t = 0; t < aeTYPE_COUNT; ++t) aeSetDriverRegister(t, registerFake);
  if (aeRegisterDrivers() != 0) abort();
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool bankCfg = data[0] & 1;
  static const char kBankCfg[] = "max_banks 2\n";
  static const char kPlayer[] =
      "[BeginPlayer]\nCHANNELS 4\n[EndPlayer]\n[BeginBank]\nbank_name b\nfastlookup\n[BeginSS]\ntype 0\nname x\n"
      "inst 2\n[EndSS]\n[EndBank]\n";
  if (bankCfg) {
    write("bank.cfg", data + 1, size - 1);
    write("f/f.cfg", reinterpret_cast<const uint8_t*>(kPlayer), sizeof kPlayer - 1);
  } else {
    write("bank.cfg", reinterpret_cast<const uint8_t*>(kBankCfg), sizeof kBankCfg - 1);
    write("f/f.cfg", data + 1, size - 1);
  }
  qvfsShutdown();
  try {
    int32_t channels = 0;
    bankset* set = nullptr;
    const int r = aeReadPlayerConfig("f", &channels, &set);
    if (r == 0 && (channels < 2 || channels > aeMAX_CONFIG_CHANNELS + 1)) abort();
    if (set) {
      for (int32_t i = 0; i < set->count; ++i) {
        bank* b = set->banks[i];
        for (uint32_t n = 1; b && n < b->size; ++n) {
          if (b->sources[n].inst > aeMAX_INSTANCES) abort();
          if (b->sources[n].driver) aeBankFindSS(b, b->sources[n].name);
        }
      }
      aeFreeBankset(set);
    }
  } catch (const FuzzFatal&) {
    aeBankAbortRead();
    qvFatalRecover();
  }
  aeBankShutdown();
  return 0;
}
