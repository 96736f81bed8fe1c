// The keyword-script parser: a pool of 16 parsers reading scripts through the file system in
// 32,767-byte blocks, with keyword-table, keyword-tree and data stacks per parser.
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"

struct PARBUF {
  uint32_t bufferOffset;  // file offset of text[0]
  uint32_t readPos;       // index of the next byte of text
  uint32_t endPos;        // number of bytes buffered
  FSHANDLE file;
  int32_t comLevel;
  int32_t dataLevel;
  PARERRFUNC errorFunc;
  uint8_t wordChars[32];
  const uint8_t* map;
  int32_t lineLength;  // characters in the parser's line
  int exactKeywords;
  int numberError;
  uint8_t text[PAR_BUFFER_SIZE + 1];
  const COMTABLE* com[PAR_STACK_DEPTH];
  COMTREE* trees[PAR_STACK_DEPTH];
  void* data[PAR_STACK_DEPTH];
};

namespace {

constexpr int kMaxLineChars = PMAX_LINE_LENGTH - 1;
constexpr int kMaxTokenChars = PMAX_TOKEN_LENGTH - 1;

PARSER* g_parsers;
PARBUF* g_bufs;
int g_open;
bool g_mapsBuilt;
uint8_t g_identity[256], g_lower[256], g_upper[256];
bool g_lineBlank[256];

void buildMaps() {
  for (int i = 0; i < 256; ++i) {
    auto c = static_cast<uint8_t>(i);
    g_identity[i] = c;
    g_lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c;
    g_upper[i] = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
  }
  // 0x1A (the old end-of-file mark) ends the text; 0xFF is the cp1251 letter and stays a letter.
  g_identity[0x1A] = g_lower[0x1A] = g_upper[0x1A] = 0;
  g_lineBlank[static_cast<uint8_t>('\t')] = true;
  g_lineBlank[static_cast<uint8_t>('\r')] = true;
  g_lineBlank[static_cast<uint8_t>(' ')] = true;
  g_mapsBuilt = true;
}

void allocPool() {
  uint32_t size = static_cast<uint32_t>(sizeof(PARSER) * PAR_MAX_OPEN);
  g_parsers = static_cast<PARSER*>(QV_GETMEM(size, "ParseAlloc() - Unable to allocate %ld bytes of memory", static_cast<long>(size)));
  size = static_cast<uint32_t>(sizeof(PARBUF) * PAR_MAX_OPEN);
  g_bufs = static_cast<PARBUF*>(QV_GETMEM(size, "ParseAlloc() - Unable to allocate %ld bytes of memory", static_cast<long>(size)));
  qvAddExitFunction(&parFreePool);
}

PARBUF* bufOf(PARSER* p) {
  if (!p || !p->buf) QV_FATAL("parser : used after parClose or never opened\n");
  return p->buf;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHex(const char* s) { return s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// Hexadecimal digits after "0x"; a bad digit counts as 0 and raises the error indicator.
uint32_t convertHex(const char* s, int* error) {
  uint32_t v = 0;
  for (s += 2; *s; ++s) {
    int d = hexDigit(*s);
    if (d < 0) {
      *error = 1;
      d = 0;
    }
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decimal integer: blanks, a sign, digits up to the first other character; clamped to 32 bits.
int32_t convertDecimalInt(const char* s) {
  while (isSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    if (v > (int64_t{1} << 31)) v = int64_t{1} << 31;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// True when the text after a sign opens a decimal number: a digit, or a point and a digit. Words
// such as "inf", "nan" and "infinity", which the library reader would take, read as 0 instead, so a
// script word never brings an infinity or a NaN into game state.
bool startsDecimal(const char* s) {
  if (*s >= '0' && *s <= '9') return true;
  return s[0] == '.' && s[1] >= '0' && s[1] <= '9';
}

// For a decimal number in s..end that is out of the float range: true when it is at least 1 (it
// overflowed), false when it is below 1 (it underflowed). The order of magnitude is the position of
// the first nonzero digit against the units digit plus the exponent, saturated.
bool isLarge(const char* s, const char* end) {
  int64_t magnitude = 0;
  bool seenNonzero = false, seenPoint = false;
  for (; s < end && ((*s >= '0' && *s <= '9') || *s == '.'); ++s) {
    if (*s == '.') {
      seenPoint = true;
    } else if (!seenNonzero && *s == '0') {
      if (seenPoint) --magnitude;
    } else if (!seenNonzero) {
      seenNonzero = true;
      if (seenPoint) --magnitude;
    } else if (!seenPoint) {
      ++magnitude;
    }
  }
  if (s < end && (*s == 'e' || *s == 'E')) {
    ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    int64_t exponent = 0;
    for (; s < end && *s >= '0' && *s <= '9'; ++s) {
      if (exponent < 100000) exponent = exponent * 10 + (*s - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude >= 0;
}

// Decimal float in the usual syntax, the locale ignored. The text is rounded to float once, so
// 3.4028235e38 and 3.40282356e38 are FLT_MAX; only values that round past FLT_MAX are infinite, and
// values too small for a float are 0.
float convertDecimalFloat(const char* s) {
  while (isSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!startsDecimal(s)) return 0.0f;
  const char* end = s + strlen(s);
  float f = 0.0f;
  auto r = std::from_chars(s, end, f, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0f;
  if (r.ec == std::errc::result_out_of_range) {
    f = isLarge(s, r.ptr) ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  return negative ? -f : f;
}

// The file offset of the next byte to read.
uint32_t readPoint(const PARBUF* b) { return b->bufferOffset + b->readPos; }

// Reads the next character through the map; 0 at the end of the file (the read point then stays).
int nextChar(PARBUF* b) {
  if (b->readPos >= b->endPos) {
    int pos = qvfsSeek(b->file, 0, 1);
    b->bufferOffset = pos >= 0 ? static_cast<uint32_t>(pos) : b->bufferOffset + b->endPos;
    int got = b->file ? qvfsRead(b->file, b->text, PAR_BUFFER_SIZE) : 0;
    if (got < 0) got = 0;
    if (got > PAR_BUFFER_SIZE) got = PAR_BUFFER_SIZE;
    b->endPos = static_cast<uint32_t>(got);
    b->readPos = 0;
    b->text[got] = 0;
    if (got == 0) return 0;
  }
  return b->map[b->text[b->readPos++]];
}

void readLine(PARSER* p, bool raw) {
  PARBUF* b = bufOf(p);
  p->tokenPos = 0;
  for (;;) {
    p->lineOffset = readPoint(b);
    int c = nextChar(b);
    if (!raw) {
      while (g_lineBlank[c]) c = nextChar(b);
    }
    int n = 0;
    while (c != 0 && c != '\n') {
      if (c != '\r') {
        if (n >= kMaxLineChars) {
          p->line[n] = 0;
          // The report is the message alone; which line it was goes to the trace.
          QV_TRACE(0, "parser: script line %u holds more than %d characters", p->lineNumber + 1, kMaxLineChars);
          QV_FATAL("Input line too long, increase PMAX_LINE_LENGTH - parser");
        }
        p->line[n++] = static_cast<char>(c);
      }
      c = nextChar(b);
    }
    p->line[n] = 0;
    b->lineLength = n;
    p->lineNumber++;
    if (n > 0 && p->line[0] == ';') continue;
    if (n == 0 && c == '\n') continue;
    return;
  }
}

// Replaces a "$$$$" key token by its translation, or by the text after the key.
void translateToken(PARSER* p) {
  uint32_t n = p->tokenLength;
  if (n < 4 || memcmp(p->token, "$$$$", 4) != 0 || !parTranslationsOn()) return;
  uint32_t foreignLength = 0;
  const char* foreign = parTranslate(p->token + 4, n - 4, &foreignLength);
  if (foreign) {
    // A translation longer than a token is cut to the token's size.
    if (foreignLength > static_cast<uint32_t>(kMaxTokenChars)) foreignLength = kMaxTokenChars;
    memcpy(p->token, foreign, foreignLength);
    p->token[foreignLength] = 0;
    p->tokenLength = foreignLength;
  } else {
    memmove(p->token, p->token + 4, n - 4 + 1);
    p->tokenLength = n - 4;
  }
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares keywords as unsigned bytes, ASCII letters folded unless exact.
int keywordCompare(const char* a, const char* b, bool exact) {
  for (;; ++a, ++b) {
    auto ca = static_cast<uint8_t>(exact ? *a : foldAscii(*a));
    auto cb = static_cast<uint8_t>(exact ? *b : foldAscii(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void buildTree(COMTREE* tree, COMTREENODE* nodes, size_t nodeCount, const COMTABLE* table,
               AVLCOMPARE compare) {
  tree->nodes = nodes;
  avlInit(&tree->tree, compare, AVL_REPLACE);
  tree->header = &tree->tree;
  for (size_t i = 0; table && table[i].keyword; ++i) {
    if (i >= nodeCount) QV_FATAL("parBuildComTree : %zu nodes for a larger table\n", nodeCount);
    nodes[i].keyword = table[i].keyword;
    nodes[i].handler = table[i].handler;
    avlInsert(&tree->tree, &nodes[i].node, nodes[i].keyword, nullptr);
  }
}

void defaultErrorFunc(PARSER*) {}

}  // namespace

PARSER* parOpen(FSHANDLE file) {
  if (g_open >= PAR_MAX_OPEN) {
    QV_FATAL("Cannot parse more than 16 files simultaneously... to avoid repeated memory allocations");
  }
  if (!g_mapsBuilt) buildMaps();
  if (!g_parsers) allocPool();
  PARSER* p = &g_parsers[g_open];
  PARBUF* b = &g_bufs[g_open];
  g_open++;
  p->buf = b;
  p->line[0] = 0;
  p->token[0] = 0;
  p->lineNumber = 0;
  p->tokenPos = 0;
  p->tokenLength = 0;
  p->lineOffset = 0;
  p->posOffset = 0;
  b->bufferOffset = 0;
  b->readPos = b->endPos = 0;
  b->text[0] = 0;
  b->file = file;
  b->comLevel = -1;
  b->dataLevel = -1;
  b->errorFunc = &defaultErrorFunc;
  memset(b->wordChars, 0, sizeof b->wordChars);
  for (int c = 0; c < 256; ++c) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (word) b->wordChars[c >> 3] = static_cast<uint8_t>(b->wordChars[c >> 3] | (1u << (c & 7)));
  }
  b->map = g_identity;
  b->lineLength = 0;
  b->exactKeywords = 0;
  b->numberError = 0;
  for (int i = 0; i < PAR_STACK_DEPTH; ++i) {
    b->com[i] = nullptr;
    b->trees[i] = nullptr;
    b->data[i] = nullptr;
  }
  return p;
}

void parClose(PARSER* p) {
  if (g_open <= 0 || p != &g_parsers[g_open - 1] || !p->buf) {
    QV_FATAL("parClose : parsers must be closed innermost first\n");
  }
  p->buf = nullptr;
  g_open--;
}

void parReadLine(PARSER* p) { readLine(p, false); }

void parReadRawLine(PARSER* p) { readLine(p, true); }

void parNextToken(PARSER* p) {
  PARBUF* b = bufOf(p);
  const char* line = p->line;
  int pos = p->tokenPos;
  if (pos < 0) pos = 0;
  if (pos > b->lineLength) pos = b->lineLength;
  while (isSeparator(line[pos])) ++pos;
  int n = 0;
  if (line[pos] == '"') {
    ++pos;
    while (line[pos] && line[pos] != '"' && n < kMaxTokenChars) p->token[n++] = line[pos++];
    if (line[pos] == '"') ++pos;
  } else if (line[pos] == ';') {
    // A comment: the ';' token runs to the next separator like any other word and comes back empty,
    // so "word ;comment" gives "word", then "" (callers stop there); a caller that asks for more
    // reads on after it. Only an unquoted ';' opens a comment: a quoted text that begins with ';'
    // (translation tables hold such texts) was taken whole by the branch above.
    while (line[pos] && !isSeparator(line[pos])) ++pos;
  } else {
    while (line[pos] && !isSeparator(line[pos]) && n < kMaxTokenChars) p->token[n++] = line[pos++];
  }
  p->token[n] = 0;
  p->tokenLength = static_cast<uint32_t>(n);
  p->tokenPos = static_cast<int16_t>(pos);
  translateToken(p);
}

int32_t parReadInt(PARSER* p) {
  PARBUF* b = bufOf(p);
  b->numberError = 0;
  parNextToken(p);
  int32_t v = isHex(p->token) ? static_cast<int32_t>(convertHex(p->token, &b->numberError))
                              : convertDecimalInt(p->token);
  if (b->numberError) b->errorFunc(p);
  return v;
}

float parReadFloat(PARSER* p) {
  PARBUF* b = bufOf(p);
  b->numberError = 0;
  parNextToken(p);
  float v = isHex(p->token) ? static_cast<float>(static_cast<int32_t>(convertHex(p->token, &b->numberError)))
                            : convertDecimalFloat(p->token);
  if (b->numberError) b->errorFunc(p);
  return v;
}

PARERRFUNC parSetErrorFunc(PARSER* p, PARERRFUNC fn) {
  PARBUF* b = bufOf(p);
  PARERRFUNC old = b->errorFunc;
  b->errorFunc = fn ? fn : &defaultErrorFunc;
  return old;
}

void parSetCom(PARSER* p, const COMTABLE* table) {
  PARBUF* b = bufOf(p);
  b->com[0] = table;
  b->trees[0] = nullptr;
}

int parPushCom(PARSER* p, const COMTABLE* table) {
  PARBUF* b = bufOf(p);
  int level = b->comLevel + 1;
  if (level >= PAR_STACK_DEPTH) {
    QV_FATAL("parPushCom : comtable stack overflow (%d)\nscript line %u\n", level, p->lineNumber);
  }
  if (b->com[level]) QV_FATAL("parPushCom : comtable set by someone else\nscript line %u\n", p->lineNumber);
  b->com[level] = table;
  b->trees[level] = nullptr;
  b->comLevel = level;
  return level;
}

int parPopCom(PARSER* p) {
  PARBUF* b = bufOf(p);
  if (b->comLevel < 0) {
    QV_FATAL("parPopCom : comtable stack underflow (%d)\nscript line %u\n", b->comLevel - 1, p->lineNumber);
  }
  b->com[b->comLevel] = nullptr;
  b->trees[b->comLevel] = nullptr;
  return --b->comLevel;
}

void parBuildComTree(COMTREE* tree, COMTREENODE* nodes, size_t nodeCount, const COMTABLE* table) {
  buildTree(tree, nodes, nodeCount, table, &parComCompare);
}

void parBuildComTreeExact(COMTREE* tree, COMTREENODE* nodes, size_t nodeCount, const COMTABLE* table) {
  buildTree(tree, nodes, nodeCount, table, &parComCompareExact);
}

void parSetComTree(PARSER* p, COMTREE* tree) {
  PARBUF* b = bufOf(p);
  b->trees[b->comLevel < 0 ? 0 : b->comLevel] = tree;
}

void parSetExactKeywords(PARSER* p, int on) { bufOf(p)->exactKeywords = on ? 1 : 0; }

int parDispatch(PARSER* p) {
  PARBUF* b = bufOf(p);
  int level = b->comLevel < 0 ? 0 : b->comLevel;
  if (COMTREE* tree = b->trees[level]) {
    avlNode* found = avlFind(tree->header, p->token);
    if (!found) return 0;
    auto* node = reinterpret_cast<COMTREENODE*>(found);
    if (node->handler) node->handler(p);
    return 1;
  }
  const COMTABLE* table = b->com[level];
  if (!table) return 0;
  for (; table->keyword; ++table) {
    if (keywordCompare(table->keyword, p->token, b->exactKeywords != 0) == 0) {
      if (table->handler) table->handler(p);
      return 1;
    }
  }
  return 0;
}

int parNextCom(PARSER* p) {
  parNextToken(p);
  return parDispatch(p);
}

int parComCompare(const void* key, const avlNode* node) {
  return keywordCompare(static_cast<const char*>(key), reinterpret_cast<const COMTREENODE*>(node)->keyword, false);
}

int parComCompareExact(const void* key, const avlNode* node) {
  return keywordCompare(static_cast<const char*>(key), reinterpret_cast<const COMTREENODE*>(node)->keyword, true);
}

void parPushData(PARSER* p, void* object) {
  PARBUF* b = bufOf(p);
  int level = b->dataLevel + 1;
  if (level >= PAR_STACK_DEPTH) {
    QV_FATAL("parPushData : datastack overflow (%d)\nscript line %u\n", level, p->lineNumber);
  }
  if (b->data[level]) QV_FATAL("parPushData : datastack set by someone else\nscript line %u\n", p->lineNumber);
  b->data[level] = object;
  b->dataLevel = level;
}

void parPopData(PARSER* p) {
  PARBUF* b = bufOf(p);
  if (b->dataLevel < 0) {
    QV_FATAL("parPopData : datastack stack underflow (%d)\nscript line %u\n", b->dataLevel - 1, p->lineNumber);
  }
  b->data[b->dataLevel] = nullptr;
  b->dataLevel--;
}

void* parGetData(PARSER* p) {
  PARBUF* b = bufOf(p);
  return b->dataLevel >= 0 ? b->data[b->dataLevel] : nullptr;
}

void parGetPos(PARSER* p, PARPOS* out) {
  PARBUF* b = bufOf(p);
  out->offset = readPoint(b);
  out->lineNumber = p->lineNumber;
  out->tokenPos = p->tokenPos;
}

void parSetPos(PARSER* p, const PARPOS* pos) {
  PARBUF* b = bufOf(p);
  p->line[0] = 0;
  p->token[0] = 0;
  p->tokenLength = 0;
  b->lineLength = 0;
  p->lineNumber = pos->lineNumber;
  p->tokenPos = static_cast<int16_t>(pos->tokenPos);
  p->posOffset = pos->offset;
  if (pos->offset >= b->bufferOffset && pos->offset - b->bufferOffset <= b->endPos) {
    b->readPos = pos->offset - b->bufferOffset;
    return;
  }
  b->readPos = b->endPos = 0;
  b->text[0] = 0;
  b->bufferOffset = pos->offset;
  qvfsSeek(b->file, static_cast<int>(pos->offset), 0);
}

void parSetLowerCase(PARSER* p) { bufOf(p)->map = g_lower; }

void parSetUpperCase(PARSER* p) { bufOf(p)->map = g_upper; }

void parFreePool() {
  if (g_open > 0 || !g_parsers) return;  // a parser still in use keeps the pool
  FreeMem(g_parsers);
  FreeMem(g_bufs);
  g_parsers = nullptr;
  g_bufs = nullptr;
}
