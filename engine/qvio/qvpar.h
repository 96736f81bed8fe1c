// The keyword-script parser: lines, tokens, numbers, keyword tables and trees, positions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvio/avl.h"
#include "engine/qvio/qvfs.h"

// Limits: a line holds 8191 characters, a token 4096, each plus its terminating zero.
constexpr int PMAX_LINE_LENGTH = 8192;
constexpr int PMAX_TOKEN_LENGTH = 4097;
// At most this many scripts are open at once; each keyword-table and data stack is this deep.
constexpr int PAR_MAX_OPEN = 16;
constexpr int PAR_STACK_DEPTH = 16;
// Bytes of the file read at a time.
constexpr int PAR_BUFFER_SIZE = 32767;

struct PARSER;
struct PARBUF;  // the buffer block of an open parser, private to the parser

// A keyword handler; it reads its own arguments from the parser.
using PARCOMFUNC = void (*)(PARSER* parser);
// Called with the parser when a number conversion fails.
using PARERRFUNC = void (*)(PARSER* parser);

// One {keyword, handler} pair of a keyword table; a table ends with a null keyword.
struct COMTABLE {
  const char* keyword;
  PARCOMFUNC handler;
};

// One node of a keyword tree: the tree node first, then the pair it stands for.
struct COMTREENODE {
  avlNode node;
  const char* keyword;
  PARCOMFUNC handler;
};

// A keyword tree over a table, built into caller-supplied nodes.
struct COMTREE {
  COMTREENODE* nodes;
  avlTree tree;
  avlTree* header;
};

// A saved position: the file offset of the read point, the line number, the token position.
struct PARPOS {
  uint32_t offset;
  uint32_t lineNumber;
  int32_t tokenPos;
};

// One open script. Handlers read token, tokenLength and lineNumber; they may set tokenPos back
// to read a word again.
struct PARSER {
  PARBUF* buf;                    // null once closed
  char line[PMAX_LINE_LENGTH];    // the current line
  char token[PMAX_TOKEN_LENGTH];  // the current token
  uint32_t lineNumber;            // lines read so far, skipped ones included
  int16_t tokenPos;               // index of the next character of the line to tokenize
  uint32_t tokenLength;           // characters in token
  uint32_t lineOffset;            // file offset at which the current line's reading began
  uint32_t posOffset;             // file offset of the last parSetPos
};

// Opens a parser on a file opened for reading; the caller closes the file after parClose.
// A seventeenth open parser is fatal.
PARSER* parOpen(FSHANDLE file);
// Releases the innermost parser (parsers close in the reverse order of opening).
void parClose(PARSER* parser);
// Reads the next significant line; an empty line means the end of the script.
void parReadLine(PARSER* parser);
// As parReadLine, but keeps the line's leading blanks.
void parReadRawLine(PARSER* parser);
// Reads the next token of the line into parser->token (empty at the end of the line).
void parNextToken(PARSER* parser);
// Reads the next token as a decimal or "0x" hexadecimal integer.
int32_t parReadInt(PARSER* parser);
// Reads the next token as a decimal float, or a "0x" hexadecimal integer converted; words such as
// "inf" or "nan" read as 0, and only values that round past FLT_MAX are infinite.
float parReadFloat(PARSER* parser);
// Sets the number-error function (null restores the default); returns the previous one.
PARERRFUNC parSetErrorFunc(PARSER* parser, PARERRFUNC fn);

// Sets the level-0 keyword table and clears the level-0 tree.
void parSetCom(PARSER* parser, const COMTABLE* table);
// Pushes a keyword table; returns the new command level (16 levels: overflow is fatal).
int parPushCom(PARSER* parser, const COMTABLE* table);
// Pops the top keyword table; returns the new command level (underflow is fatal).
int parPopCom(PARSER* parser);
// Builds a case-blind keyword tree of a table into nodeCount caller-supplied nodes.
void parBuildComTree(COMTREE* tree, COMTREENODE* nodes, size_t nodeCount, const COMTABLE* table);
// Builds a keyword tree that matches keywords exactly (same case).
void parBuildComTreeExact(COMTREE* tree, COMTREENODE* nodes, size_t nodeCount, const COMTABLE* table);
// Builds a keyword tree into a node array sized by the compiler.
template <size_t N>
void parBuildComTree(COMTREE* tree, COMTREENODE (&nodes)[N], const COMTABLE* table) {
  parBuildComTree(tree, nodes, N, table);
}
// Builds an exact keyword tree into a node array sized by the compiler.
template <size_t N>
void parBuildComTreeExact(COMTREE* tree, COMTREENODE (&nodes)[N], const COMTABLE* table) {
  parBuildComTreeExact(tree, nodes, N, table);
}
// Attaches a keyword tree to the current command level (level 0 when the stack is empty).
void parSetComTree(PARSER* parser, COMTREE* tree);
// Makes table scans of this parser match keywords exactly (on = 1) or without regard to case (0).
void parSetExactKeywords(PARSER* parser, int on);
// Runs the handler of the current token's keyword at the top level: 1 when one ran, else 0.
int parDispatch(PARSER* parser);
// parNextToken, then parDispatch.
int parNextCom(PARSER* parser);
// The tree comparators: a key against a node's keyword, case-blind and exact.
int parComCompare(const void* key, const avlNode* node);
int parComCompareExact(const void* key, const avlNode* node);

// Pushes, pops and reads the top of the data stack (16 deep: overflow and underflow are fatal).
void parPushData(PARSER* parser, void* object);
void parPopData(PARSER* parser);
void* parGetData(PARSER* parser);

// Saves the read point (the start of the line after the current one), line and token position.
void parGetPos(PARSER* parser, PARPOS* outPos);
// Returns to a saved position: the next parReadLine reads the line that followed it.
void parSetPos(PARSER* parser, const PARPOS* pos);

// Folds every character read from now on to lower or upper case.
void parSetLowerCase(PARSER* parser);
void parSetUpperCase(PARSER* parser);

// Exit function: frees the parser pool.
void parFreePool();
