// Fuzz target: arbitrary bytes as a translation table, loaded twice (the second time with the
// first current, so its keys translate), then looked up with every token of the table, directly
// and as "$$$$" keys of a script. Inputs with a line past the parser's fatal limit are passed over.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"
#include "fuzz/support/fuzz_support.h"

namespace {

std::string g_dir;


bool writeFile(const std::string& name, const void* data, size_t size) {
  FILE* f = fopen((g_dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// Every token of a script, read with no language current (keys lose their "$$$$").
std::vector<std::string> tokensOf(const char* name, size_t limit) {
  std::vector<std::string> out;
  FSHANDLE f = qvfsOpen(name, QVFS_READ);
  if (!f) return out;
  PARSER* p = parOpen(f);
  for (parReadLine(p); p->line[0] && out.size() < limit; parReadLine(p)) {
    for (int i = 0; i < 8; ++i) {
      parNextToken(p);
      if (p->tokenLength > 0) out.emplace_back(p->token, p->tokenLength);
    }
  }
  parClose(p);
  qvfsClose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);  // no trace line reaches the output
  g_dir = fuzzMakeDataDir("fuzz_xlt");
  mkdir((g_dir + "/foreign").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  if (!writeFile("foreign/fz.xlt", data, size)) return 0;

  parInitTranslations();
  if (!parLoadTranslations("fz", "none")) abort();  // the file exists: loading cannot fail
  if (!parLoadTranslations("fz", "fz")) abort();

  parSetLanguage(nullptr);
  std::vector<std::string> keys = tokensOf("foreign\\fz.xlt", 256);

  parSetLanguage("fz");
  std::string script;
  for (const std::string& key : keys) {
    uint32_t length = 0;
    const char* foreign = parTranslate(key.c_str(), static_cast<uint32_t>(key.size()), &length);
    // Texts come from tokens, which hold no zero byte: the length given is the text's own.
    if (foreign && strlen(foreign) != length) abort();
    if (parTranslate(key.c_str(), 0) != foreign) abort();
    if (key.size() + 4 <= static_cast<size_t>(PMAX_TOKEN_LENGTH - 1) && key.find('"') == std::string::npos) {
      script += "\"$$$$" + key + "\"\n";
    }
  }

  // As keys of a script, each token becomes its translation (cut to a token's size) or itself.
  if (writeFile("keys.txt", script.data(), script.size())) {
    FSHANDLE f = qvfsOpen("keys.txt", QVFS_READ);
    if (!f) abort();
    PARSER* p = parOpen(f);
    for (parReadLine(p); p->line[0]; parReadLine(p)) {
      parNextToken(p);
      std::string key(p->line + 5, strlen(p->line) - 6);
      uint32_t length = 0;
      const char* foreign = parTranslate(key.c_str(), static_cast<uint32_t>(key.size()), &length);
      std::string want = foreign ? std::string(foreign, length).substr(0, PMAX_TOKEN_LENGTH - 1) : key;
      if (want != std::string(p->token, p->tokenLength)) abort();
    }
    parClose(p);
    qvfsClose(f);
  }
  parFreeTranslations();
  return 0;
}
