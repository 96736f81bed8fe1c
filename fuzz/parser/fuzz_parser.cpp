// Fuzz target: arbitrary bytes as a keyword script, read through blocks, numbers, positions,
// nested scripts and translation keys. Inputs that must end in the fatal line-length report are
// passed over, since that report ends the process by design; a line of exactly the limit is run.
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"
#include "fuzz/support/fuzz_support.h"

namespace {

std::string g_dir;
int g_depth;       // keyword tables pushed by the script
int g_nesting;     // scripts open
int g_backs;       // returns to the mark, bounded so that every input ends
int g_includes;    // nested scripts run, bounded so that an input's time stays linear
PARPOS g_mark;
bool g_haveMark;
uint32_t g_sink;  // unsigned, so that summing whatever the script reads never overflows

void onBlock(PARSER* p);
void onEnd(PARSER* p) {
  if (g_depth > 1) {
    parPopData(p);
    parPopCom(p);
    --g_depth;
  }
}
void onInt(PARSER* p) {
  for (int i = 0; i < 64 && p->token[0]; ++i) g_sink += static_cast<uint32_t>(parReadInt(p));
}
void onFloat(PARSER* p) {
  for (int i = 0; i < 64 && p->token[0]; ++i) {
    float v = parReadFloat(p);
    if (std::isnan(v)) abort();  // no script word may read as NaN
    g_sink += v > 0.0f ? 1u : 0u;
  }
}
void onTokens(PARSER* p) {
  for (int i = 0; i < 64; ++i) {
    parNextToken(p);
    if (!p->token[0]) break;
    g_sink += p->tokenLength;
  }
}
void onMark(PARSER* p) {
  parGetPos(p, &g_mark);
  g_haveMark = true;
}
void onBack(PARSER* p) {
  if (g_haveMark && g_backs < 3) {
    ++g_backs;
    parSetPos(p, &g_mark);
  }
}
void onRaw(PARSER* p) { parReadRawLine(p); }
void onLower(PARSER* p) { parSetLowerCase(p); }
void onUpper(PARSER* p) { parSetUpperCase(p); }
void runFile(const char* name);
void onInclude(PARSER*) {
  if (g_nesting < 4 && g_includes < 8) {
    ++g_includes;
    runFile("fuzz.txt");
  }
}

const COMTABLE kTable[] = {
    {"block", onBlock}, {"end", onEnd},   {"int", onInt},     {"float", onFloat}, {"tok", onTokens},
    {"mark", onMark},   {"back", onBack}, {"raw", onRaw},     {"lower", onLower}, {"upper", onUpper},
    {"include", onInclude}, {nullptr, nullptr},
};
COMTREENODE g_nodes[16];
COMTREE g_tree;

void onBlock(PARSER* p) {
  if (g_depth < PAR_STACK_DEPTH) {
    parPushCom(p, kTable);
    if (g_depth % 2) parSetComTree(p, &g_tree);
    parPushData(p, &g_sink);
    ++g_depth;
  }
}

void runFile(const char* name) {
  FSHANDLE f = qvfsOpen(name, QVFS_READ);
  if (!f) return;
  ++g_nesting;
  int savedDepth = g_depth;
  g_depth = 0;
  PARSER* p = parOpen(f);
  parPushCom(p, kTable);
  parPushData(p, &g_sink);
  g_depth = 1;
  int lines = 0;
  for (parReadLine(p); p->line[0] && lines < 4000; parReadLine(p), ++lines) {
    while (parNextCom(p)) {
    }
  }
  while (g_depth > 0) {
    parPopData(p);
    parPopCom(p);
    --g_depth;
  }
  parClose(p);
  qvfsClose(f);
  g_depth = savedDepth;
  --g_nesting;
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);  // no trace line reaches the output
  g_dir = fuzzMakeDataDir("fuzz_parser");
  std::string foreign = g_dir + "/foreign";
  mkdir(foreign.c_str(), 0700);
  FILE* xlt = fopen((foreign + "/fz.xlt").c_str(), "wb");
  if (xlt) {
    fputs("e Start f \xd1\xf2\xe0\xf0\xf2\ne \"Two words\" f \"\xff\xff\"\n", xlt);
    fclose(xlt);
  }
  parInitTranslations();
  parLoadTranslations("fz", "fz");
  parSetLanguage("fz");
  parBuildComTree(&g_tree, g_nodes, kTable);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line longer than the limit is a fatal report by design: such inputs are not run.
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  std::string path = g_dir + "/fuzz.txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  g_backs = 0;
  g_includes = 0;
  g_haveMark = false;
  runFile("fuzz.txt");
  return 0;
}
