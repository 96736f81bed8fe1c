// Keyword-script parser: lines, tokens, numbers, keyword tables and trees, stacks and positions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"
#include "tests/qvio/par_fixture.h"

namespace {

// An open script that closes itself.
struct Script {
  // The file member must stay ahead of the parser: members initialise in declaration order, and p
  // is opened on file.
  FSHANDLE file;
  PARSER* p;
  Script(const std::string& name, const std::string& text) : file(parTestOpen(name, text)), p(parOpen(file)) {}
  ~Script() {
    // Undo the constructor in reverse, so the parser is closed while its file is still open.
    parClose(p);
    qvfsClose(file);
  }
};

// Every significant line of a script, up to the empty end line.
std::vector<std::string> allLines(const std::string& text, bool raw = false) {
  // Each call rewrites the same lines.txt and closes it on return, so calls can follow one another
  // within a test.
  Script s("lines.txt", text);
  std::vector<std::string> lines;
  // The loop can stop at the first empty line because blank lines in the script are skipped, which
  // leaves an empty line to mean the end.
  for (;;) {
    raw ? parReadRawLine(s.p) : parReadLine(s.p);
    if (!s.p->line[0]) break;
    // The text is copied, since the next read replaces the parser's line.
    lines.emplace_back(s.p->line);
  }
  return lines;
}

// The first count tokens of a one-line script.
std::vector<std::string> tokens(const std::string& line, int count) {
  Script s("tokens.txt", line + "\n");
  parReadLine(s.p);
  std::vector<std::string> out;
  // The caller gives the count because an empty token does not prove the end of the line: "\"\"
  // after" yields an empty token and then "after".
  for (int i = 0; i < count; ++i) {
    parNextToken(s.p);
    // The stored length must agree with the terminated text for each token, cut and empty ones
    // included.
    EXPECT_EQ(s.p->tokenLength, std::string(s.p->token).size());
    out.emplace_back(s.p->token);
  }
  return out;
}

using V = std::vector<std::string>;

// The length of each want list sets how many tokens are read, so a closing "" checks that reading
// past the last word gives an empty token. In "key 1 ; a comment" the lone ';' reads as an empty
// token and reading then goes on with "a" and "comment": the tokenizer does not stop at a comment
// by itself.
TEST(ParserTokens, SeparatorsQuotesAndComments) {
  struct Case {
    std::string line;
    V want;
  } cases[] = {
      {"alpha, beta", {"alpha", "beta", ""}},
      {"alpha beta", {"alpha", "beta", ""}},
      {"alpha,,beta", {"alpha", "beta", ""}},
      {"\t alpha\t,  beta  ", {"alpha", "beta", ""}},
      {"say \"a, b;\tc\" next", {"say", "a, b;\tc", "next", ""}},
      {"say \"runs to the end, really", {"say", "runs to the end, really", ""}},
      {"\"\" after", {"", "after"}},
      {"ab\"cd ef", {"ab\"cd", "ef"}},
      {"key 1 ; a comment", {"key", "1", "", "a", "comment"}},
      // A ';' token runs to the next separator: what follows it is read on after that.
      {"key ;no-blank", {"key", "", ""}},
      {"word ;comment more", {"word", "", "more", ""}},
      // Quoted texts that begin with ';' are texts, as translation tables write them.
      {"e \";semi\" f \"; also, this\"", {"e", ";semi", "f", "; also, this", ""}},
      {"in;side", {"in;side", ""}},
      // Windows-1251 text: 0xFF is the letter "ya", never an end mark.
      {"\xcf\xf0\xe8\xe2\xe5\xf2 \xff \xff\xed\xe2\xe0\xf0\xfc", {"\xcf\xf0\xe8\xe2\xe5\xf2", "\xff", "\xff\xed\xe2\xe0\xf0\xfc", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.line, static_cast<int>(c.want.size())), c.want) << c.line;
}

// Text beyond the cut is not lost but read on as the next token: 5000 characters give 4096 and
// then 904. At exactly 4096 no empty token may appear before "y", and in the quoted case the
// closing quote must be consumed too.
TEST(ParserTokens, LongTokensAreCutAt4096) {
  EXPECT_EQ(tokens(std::string(5000, 'x') + " y", 3), (V{std::string(4096, 'x'), std::string(904, 'x'), "y"}));
  EXPECT_EQ(tokens(std::string(4096, 'x') + " y", 2), (V{std::string(4096, 'x'), "y"}));
  EXPECT_EQ(tokens("\"" + std::string(4096, 'q') + "\" y", 2), (V{std::string(4096, 'q'), "y"}));
}

TEST(ParserTokens, TokenPositionCanBeSetBackAndIsClamped) {
  Script s("back.txt", "one two\n");
  parReadLine(s.p);
  parNextToken(s.p);
  // Saved after "one" was read, so going back to it yields "two" again and not the start of the
  // line.
  int16_t saved = s.p->tokenPos;
  parNextToken(s.p);
  EXPECT_STREQ(s.p->token, "two");
  s.p->tokenPos = saved;
  parNextToken(s.p);
  EXPECT_STREQ(s.p->token, "two");
  s.p->tokenPos = 30000;  // beyond the line: the end of the line
  parNextToken(s.p);
  EXPECT_STREQ(s.p->token, "");
  s.p->tokenPos = -5;
  parNextToken(s.p);
  EXPECT_STREQ(s.p->token, "one");
}

// Normal reading drops leading blanks and each carriage return, even inside a word ("sec\rond"
// becomes "second"), but keeps trailing blanks. A last line without a feed still counts as a line.
TEST(ParserLines, BlanksCommentsCarriageReturnsAndTheLastLine) {
  EXPECT_EQ(allLines("  first\n\n; comment\n \t \r\nsec\rond  \r\n\tlast without feed"),
            (V{"first", "second  ", "last without feed"}));
  // Raw reading keeps the leading blanks, so only a ';' in the first column makes a comment; after
  // blanks it is ordinary text.
  EXPECT_EQ(allLines("  kept\n\n;skipped\n  ; not a comment when raw?\n", true),
            (V{"  kept", "  ; not a comment when raw?"}));
  EXPECT_EQ(allLines(""), V{});
  EXPECT_EQ(allLines("; only a comment"), V{});
}

TEST(ParserLines, LineNumbersCountSkippedLinesAndEndRepeats) {
  Script s("numbers.txt", "a\n\n;c\nb\nc");
  parReadLine(s.p);
  EXPECT_EQ(s.p->lineNumber, 1u);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "b");
  EXPECT_EQ(s.p->lineNumber, 4u);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "c");
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "");
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "");
}

// The strings with a zero byte are built with an explicit length (14 and 9), since the plain
// constructor would stop at that byte. In mid-line an end byte acts like a line feed: the "two"
// after it arrives as a line of its own.
TEST(ParserLines, EndBytes) {
  // 0 and 0x1A end the line; at the start of a line they end the script.
  EXPECT_EQ(allLines(std::string("one\0two\nthree\n", 14)), (V{"one", "two", "three"}));
  EXPECT_EQ(allLines("one\x1Atwo\n"), (V{"one", "two"}));
  EXPECT_EQ(allLines(std::string("one\n\0two\n", 9)), V{"one"});
  EXPECT_EQ(allLines("one\n\x1Atwo\n"), V{"one"});
  // 0xFF is a letter wherever it stands.
  EXPECT_EQ(allLines("\xff\n\xff\xff x\xff\n"), (V{"\xff", "\xff\xff x\xff"}));
}

// 8191 characters is the longest line accepted. With its two end bytes a line takes 8193 bytes, so
// four take 32,772 and the first buffer of 32,767 ends inside the fourth line; that line must be
// joined without loss.
TEST(ParserLines, LinesLongerThanABufferAndTheLimit) {
  std::string longLine(8191, 'a');
  std::string text;
  for (int i = 0; i < 9; ++i) text += longLine + "\r\n";  // crosses several 32,767-byte buffers
  std::vector<std::string> lines = allLines(text);
  ASSERT_EQ(lines.size(), 9u);
  for (const std::string& l : lines) EXPECT_EQ(l, longLine);
}

// Both messages come from the same failure. Each needs its own run because one EXPECT_EXIT matches
// one pattern. The "ok" line comes first so that the reported number, 2, can be told from a
// constant.
TEST(ParserLinesDeathTest, LineOf8192CharactersIsFatal) {
  std::string text = "ok\n" + std::string(8192, 'b') + "\n";
  EXPECT_EXIT(allLines(text), testing::ExitedWithCode(255), "script line 2 holds more than 8191 characters");
  EXPECT_EXIT(allLines(text), testing::ExitedWithCode(255), "Input line too long, increase PMAX_LINE_LENGTH - parser");
}

// A double holds the 32-bit integer ends as well as the float values exactly, so both number tests
// can share this type. The error flag stands for exactly one call of the error function.
struct NumberCase {
  std::string text;
  double value;
  bool error;
};

// The error function receives only the parser, so its count has to live in a global, which each
// test sets to zero before the reads it measures.
int g_errors;
void countError(PARSER*) { ++g_errors; }

// A bad hex digit calls the error function once and the value comes out as if it were 0: "0x1G"
// gives 1 * 16 + 0 = 16. Eight hex digits fill all 32 bits, so 0xFFFFFFFF is -1, while decimals
// clamp. Decimal text ends at the first character that does not fit, without an error.
TEST(ParserNumbers, IntegersDecimalAndHex) {
  const NumberCase cases[] = {
      {"0x1F", 31, false},      {"0X1f", 31, false},     {"0x1G", 16, true},   {"0xz", 0, true},
      {"0xFFFFFFFF", -1, false}, {"12", 12, false},       {"-12abc", -12, false}, {"abc", 0, false},
      {"\"  +7\"", 7, false},   {"99999999999", 2147483647.0, false}, {"-2147483648", -2147483648.0, false},
      {"1.9", 1, false},        {"", 0, false},
      // Words and signed hex forms are not numbers.
      {"inf", 0, false},        {"nan", 0, false},       {"-Infinity", 0, false}, {"-0x10", 0, false},
      // Out-of-range decimals clamp to the 32-bit ends.
      {"2147483648", 2147483647.0, false}, {"-99999999999999999999999", -2147483648.0, false},
  };
  for (const NumberCase& c : cases) {
    Script s("int.txt", std::string(c.text) + "\n");
    parSetErrorFunc(s.p, &countError);
    parReadLine(s.p);
    // Reset after the line is read, so only errors from the number itself are counted.
    g_errors = 0;
    EXPECT_EQ(parReadInt(s.p), static_cast<int32_t>(c.value)) << c.text;
    EXPECT_EQ(g_errors, c.error ? 1 : 0) << c.text;
  }
}

// Values are compared exactly. "3.40282356e38" is above the largest float but below the midpoint
// to the next power of two, about 3.40282357e38, so it still rounds down to FLT_MAX. ".e5" has no
// digit before its exponent and reads as 0, whereas "-.5e1" has one and gives -5.
TEST(ParserNumbers, FloatsDecimalAndHex) {
  const float inf = std::numeric_limits<float>::infinity();
  const NumberCase cases[] = {
      {"1.5e2", 150, false}, {"-0.25", -0.25, false}, {".5", 0.5, false}, {"+3", 3, false},
      {"2.5junk", 2.5, false}, {"junk", 0, false},     {"0x10", 16, false}, {"0x1g", 16, true},
      {"1e999", inf, false}, {"-1e999", -inf, false}, {"1e-999", 0, false}, {"1e39", inf, false},
      {"", 0, false},
      // The largest float reads as itself; only what rounds past it is infinite.
      {"3.4028235e38", FLT_MAX, false}, {"3.40282356e38", FLT_MAX, false}, {"-3.4028235e38", -FLT_MAX, false},
      {"3.5e38", inf, false}, {"-3.5e38", -inf, false}, {"1" + std::string(40, '0'), inf, false},
      {"0." + std::string(60, '0') + "1", 0, false}, {"1e-45", 1e-45f, false},
      // Words and other spellings of infinity, NaN and hex floats read as 0, as any malformed number.
      {"inf", 0, false}, {"NaN", 0, false}, {"-infinity", 0, false}, {"+INF", 0, false},
      {"nan(1)", 0, false}, {"-0x1p3", 0, false}, {".e5", 0, false}, {"-.5e1", -5, false},
  };
  for (const NumberCase& c : cases) {
    Script s("float.txt", std::string(c.text) + "\n");
    parSetErrorFunc(s.p, &countError);
    parReadLine(s.p);
    g_errors = 0;
    EXPECT_EQ(parReadFloat(s.p), static_cast<float>(c.value)) << c.text;
    EXPECT_EQ(g_errors, c.error ? 1 : 0) << c.text;
  }
}

// Setting a function returns the previous one, and null brings back the default, which is itself
// not null. The second "0xq" is read under the default, so the count stays at 1.
TEST(ParserNumbers, ErrorFunctionIsSwappedAndRestored) {
  Script s("err.txt", "0xq 0xq\n");
  parReadLine(s.p);
  EXPECT_NE(parSetErrorFunc(s.p, &countError), nullptr);
  g_errors = 0;
  parReadInt(s.p);
  EXPECT_EQ(parSetErrorFunc(s.p, nullptr), &countError);
  parReadInt(s.p);  // the default does nothing
  EXPECT_EQ(g_errors, 1);
}

// Keyword tables: a block keyword pushes its table and a record; the block's end pops them.
struct Light {
  int count = 0;
  float range = 0;
  std::string name;
};
// Handlers receive only the parser, so the order of events is gathered here; each test that uses
// the log clears it first.
std::vector<std::string> g_log;

// The field handlers write to the record on top of the data stack. The cast holds because their
// table is pushed together with a Light, in onLight.
void onRange(PARSER* p) { static_cast<Light*>(parGetData(p))->range = parReadFloat(p); }
void onName(PARSER* p) {
  parNextToken(p);
  static_cast<Light*>(parGetData(p))->name = p->token;
}
// The name must be logged before the pops, as the record is reached through the data stack. Each
// stack is popped once to match the pushes in onLight, which brings the enclosing table back for
// the next line.
void onEnd(PARSER* p) {
  g_log.push_back("end " + static_cast<Light*>(parGetData(p))->name);
  parPopData(p);
  parPopCom(p);
}
// The null pair ends the table; parPushCom is given no count.
const COMTABLE kLightTable[] = {{"range", onRange}, {"name", onName}, {"end", onEnd}, {nullptr, nullptr}};
// Records are handed out in script order from g_lightCount, which the test sets back to 0 first.
Light g_lights[4];
int g_lightCount;
// The count is taken from the rest of the current line. The pushes affect the lines that follow,
// which are looked up in kLightTable until "end".
void onLight(PARSER* p) {
  Light* l = &g_lights[g_lightCount++];
  l->count = parReadInt(p);
  parPushCom(p, kLightTable);
  parPushData(p, l);
}
// Declared ahead because the table below names it, while its body needs runScript, which in turn
// uses that table.
void onInclude(PARSER* p);
const COMTABLE kTopTable[] = {{"LIGHT", onLight}, {"include", onInclude}, {nullptr, nullptr}};

// Runs the usual loop over a script with a base table pushed.
void runScript(FSHANDLE file) {
  // Each run has a parser of its own, so an included script starts with just the base table and
  // leaves the stacks and current line of the outer one alone.
  PARSER* p = parOpen(file);
  parPushCom(p, kTopTable);
  for (parReadLine(p); p->line[0]; parReadLine(p)) {
    // A zero result means the first word matched nothing in the current table. The word stays in
    // the token for the log, and the rest of its line is dropped by the next read.
    if (!parNextCom(p)) g_log.push_back(std::string("ignored ") + p->token);
  }
  parPopCom(p);
  parClose(p);
}

// Runs the whole included script before returning, while the outer parser stays open and resumes
// at its next line. A failed open ends only this handler, as ASSERT_NE returns from the enclosing
// function.
void onInclude(PARSER* p) {
  parNextToken(p);
  FSHANDLE f = qvfsOpen(p->token, QVFS_READ);
  ASSERT_NE(f, 0u);
  runScript(f);
  qvfsClose(f);
}

// "bogus" is ignored inside the first block without ending it, and the log shows "end inner"
// before "ignored unknown" because the include is finished first. "Light", "RANGE" and "END" match
// whatever their case.
TEST(ParserKeywords, BlocksNestedScriptsAndBothStacks) {
  g_log.clear();
  g_lightCount = 0;
  // The inner script must exist before the outer one runs, since it is opened when the include
  // line is reached.
  parTestWrite("inner.txt", "light 7\n name inner\nend\n");
  FSHANDLE f = parTestOpen("outer.txt",
                           "Light 3 ; first\n  RANGE 2.5\n  name \"lamp one\"\n  bogus\nEND\n"
                           "include inner.txt\nunknown 1\nlight 4\nname last\nend\n");
  runScript(f);
  qvfsClose(f);
  ASSERT_EQ(g_lightCount, 3);
  EXPECT_EQ(g_lights[0].count, 3);
  EXPECT_EQ(g_lights[0].range, 2.5f);
  EXPECT_EQ(g_lights[0].name, "lamp one");
  EXPECT_EQ(g_lights[1].count, 7);
  EXPECT_EQ(g_lights[1].name, "inner");
  EXPECT_EQ(g_lights[2].name, "last");
  EXPECT_EQ(g_log, (V{"ignored bogus", "end lamp one", "end inner", "ignored unknown", "end last"}));
}

// Logs the word as the script spells it, not as the table does, so the log tells which token was
// matched.
void record(PARSER* p) { g_log.push_back(p->token); }

// Each dispatch consumes one word of the line, even when there is no table: "x" is used up by the
// first call, so "ALPHA" meets the table, "alpha" the case-blind tree and "Alpha" the exact tree.
TEST(ParserKeywords, DispatchWithoutTableTreesAndExactMatching) {
  g_log.clear();
  const COMTABLE table[] = {{"Alpha", record}, {"beta", record}, {"BETA", record}, {nullptr, nullptr}};
  Script s("dispatch.txt", "x ALPHA alpha Alpha bEtA gamma\n");
  parReadLine(s.p);
  EXPECT_EQ(parNextCom(s.p), 0);  // no table set
  parSetCom(s.p, table);
  EXPECT_EQ(parNextCom(s.p), 1);

  // Three nodes serve the three keywords; the closing null pair takes none.
  COMTREENODE nodes[3];
  COMTREE tree;
  parBuildComTree(&tree, nodes, table);
  parSetComTree(s.p, &tree);
  EXPECT_EQ(parNextCom(s.p), 1);  // case-blind through the tree

  COMTREE exact;
  COMTREENODE exactNodes[3];
  parBuildComTreeExact(&exact, exactNodes, table);
  parSetComTree(s.p, &exact);
  EXPECT_EQ(parNextCom(s.p), 1);  // "Alpha" exactly
  EXPECT_EQ(parNextCom(s.p), 0);  // "bEtA" is neither "beta" nor "BETA"
  EXPECT_EQ(parNextCom(s.p), 0);  // "gamma"

  parSetCom(s.p, table);  // clears the tree again
  parSetExactKeywords(s.p, 1);
  // Going back to the start and reading one token skips "x", so the next dispatch sees "ALPHA"
  // again, this time against the plain table with exact matching.
  s.p->tokenPos = 0;
  parNextToken(s.p);
  EXPECT_EQ(parNextCom(s.p), 0);  // "ALPHA"
  EXPECT_EQ(parNextCom(s.p), 0);  // "alpha"
  EXPECT_EQ(parNextCom(s.p), 1);  // "Alpha"
  EXPECT_EQ(g_log, (V{"ALPHA", "alpha", "Alpha", "Alpha"}));
}

TEST(ParserKeywords, LargeTableThroughATree) {
  std::vector<std::string> words;
  // 7 and 300 have no common factor, so i * 7 % 300 gives each number from 0 to 299 once, out of
  // order: 0, 7, 14 and so on to 294, then 1. The tree is thus not built from sorted words.
  for (int i = 0; i < 300; ++i) words.push_back("kw" + std::to_string(i * 7 % 300));
  std::vector<COMTABLE> table;
  // The table keeps pointers into the strings, so words must be complete before this loop and stay
  // unchanged afterwards.
  for (const std::string& w : words) table.push_back({w.c_str(), record});
  table.push_back({nullptr, nullptr});
  std::vector<COMTREENODE> nodes(words.size());
  COMTREE tree;
  // The node count leaves out the closing null pair: 300 nodes for 300 words.
  parBuildComTree(&tree, nodes.data(), nodes.size(), table.data());
  EXPECT_EQ(tree.tree.count, words.size());
  Script s("tree.txt", "KW7919 kw0 KW299 kw300\n");
  parReadLine(s.p);
  parSetComTree(s.p, &tree);
  g_log.clear();
  int hits = 0;
  for (int i = 0; i < 4; ++i) hits += parNextCom(s.p);
  // Only kw0 and KW299 are in the table, which ends at 299.
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(g_log, (V{"kw0", "KW299"}));
}

// A push returns the level it filled, counted from 0, and a pop returns the level now on top, so
// the last pop gives -1 for an empty stack. Data comes back newest first, and null when nothing is
// left.
TEST(ParserKeywords, StacksReportLevelsAndTheTopData) {
  Script s("levels.txt", "x\n");
  const COMTABLE empty[] = {{nullptr, nullptr}};
  int a = 1, b = 2;
  EXPECT_EQ(parGetData(s.p), nullptr);
  for (int i = 0; i < PAR_STACK_DEPTH; ++i) EXPECT_EQ(parPushCom(s.p, empty), i);
  for (int i = PAR_STACK_DEPTH - 1; i >= 0; --i) EXPECT_EQ(parPopCom(s.p), i - 1);
  parPushData(s.p, &a);
  parPushData(s.p, &b);
  EXPECT_EQ(parGetData(s.p), &b);
  parPopData(s.p);
  EXPECT_EQ(parGetData(s.p), &a);
  parPopData(s.p);
  EXPECT_EQ(parGetData(s.p), nullptr);
}

// Each statement runs in a child process, so a fatal exit leaves the test itself running. An empty
// stack stands at level -1, which is why a pop too many reports -2. The backslashes make the
// brackets literal in the pattern.
TEST(ParserStacksDeathTest, OverflowUnderflowAndTakenSlots) {
  const COMTABLE empty[] = {{nullptr, nullptr}};
  static int obj;
  EXPECT_EXIT(
      {
        Script s("d1.txt", "x\n");
        parPopCom(s.p);
      },
      testing::ExitedWithCode(255), "parPopCom : comtable stack underflow \\(-2\\)");
  EXPECT_EXIT(
      {
        Script s("d2.txt", "x\n");
        parPopData(s.p);
      },
      testing::ExitedWithCode(255), "parPopData : datastack stack underflow \\(-2\\)");
  // The loop includes PAR_STACK_DEPTH, so it pushes once more than fits; levels 0 to 15 are taken
  // and the message names 16.
  EXPECT_EXIT(
      {
        Script s("d3.txt", "x\n");
        for (int i = 0; i <= PAR_STACK_DEPTH; ++i) parPushCom(s.p, empty);
      },
      testing::ExitedWithCode(255), "parPushCom : comtable stack overflow \\(16\\)");
  EXPECT_EXIT(
      {
        Script s("d4.txt", "x\n");
        for (int i = 0; i <= PAR_STACK_DEPTH; ++i) parPushData(s.p, &obj);
      },
      testing::ExitedWithCode(255), "parPushData : datastack overflow \\(16\\)");
  // A table put in place by parSetCom does not belong to the stack, and a push on top of it is
  // refused.
  EXPECT_EXIT(
      {
        Script s("d5.txt", "x\n");
        parSetCom(s.p, empty);
        parPushCom(s.p, empty);
      },
      testing::ExitedWithCode(255), "parPushCom : comtable set by someone else");
}

// The limit counts open parsers, not different files: one handle is opened 17 times here.
TEST(ParserOpenDeathTest, SeventeenthScriptIsFatal) {
  EXPECT_EXIT(
      {
        FSHANDLE f = parTestOpen("many.txt", "x\n");
        for (int i = 0; i <= PAR_MAX_OPEN; ++i) parOpen(f);
      },
      testing::ExitedWithCode(255), "Cannot parse more than 16 files simultaneously");
}

TEST(ParserOpen, SixteenOpenThenClosedInReverse) {
  FSHANDLE f = parTestOpen("sixteen.txt", "x\n");
  PARSER* ps[PAR_MAX_OPEN];
  for (PARSER*& p : ps) p = parOpen(f);
  for (int i = PAR_MAX_OPEN - 1; i >= 0; --i) parClose(ps[i]);
  // The parser record can still be read after closing, and its cleared buffer pointer shows that
  // it was released.
  EXPECT_EQ(ps[0]->buf, nullptr);
  qvfsClose(f);
}

// The two-pass reading of a block: count its lines, go back, then read them into storage.
TEST(ParserPositions, TwoPassCountAndReturnAcrossBuffers) {
  // The item lines come to 153,890 bytes (27 each plus the digits of the number), more than four
  // buffers, so going back to the start must fetch text that is no longer held.
  std::string text = "items\n";
  for (int i = 0; i < 5000; ++i) text += "item " + std::to_string(i) + " " + std::string(20, 'p') + "\n";
  text += "done\n";
  Script s("twopass.txt", text);
  parReadLine(s.p);
  PARPOS start;
  parGetPos(s.p, &start);
  // The position is the read point after the current line: "items" and its feed are 6 bytes.
  EXPECT_EQ(start.offset, 6u);
  EXPECT_EQ(start.lineNumber, 1u);
  int count = 0;
  for (parReadLine(s.p); strncmp(s.p->line, "item", 4) == 0; parReadLine(s.p)) ++count;
  ASSERT_EQ(count, 5000);  // the block ran past the first buffer
  // The count loop has already read past "done". Going back restores the line number as well as
  // the offset, so after 5000 more lines it stands at 1 + 5000 = 5001, and the current line is
  // emptied.
  parSetPos(s.p, &start);
  EXPECT_EQ(s.p->posOffset, 6u);
  EXPECT_STREQ(s.p->line, "");
  std::vector<int> values;
  for (int i = 0; i < count; ++i) {
    parReadLine(s.p);
    parNextToken(s.p);
    values.push_back(parReadInt(s.p));
  }
  EXPECT_EQ(s.p->lineNumber, 5001u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 4999);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "done");

  // A position inside the buffered text moves the read point only.
  PARPOS here;
  parGetPos(s.p, &here);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "");
  parSetPos(s.p, &here);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "");
  EXPECT_EQ(s.p->lineNumber, here.lineNumber + 1);
}

// The mode set before a read governs that line, quoted text and the hex prefix included; the
// second line follows the later setting.
TEST(ParserCase, FoldingAppliesToEverythingRead) {
  Script s("case.txt", "MiXed \"QuOted Text\" 0XAB\nNext Line\n");
  parSetLowerCase(s.p);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "mixed \"quoted text\" 0xab");
  parSetUpperCase(s.p);
  parReadLine(s.p);
  EXPECT_STREQ(s.p->line, "NEXT LINE");
}

// With translations off a "$$$$" token is left whole. With them on the prefix goes and the rest is
// looked up in the current language, and a key without a match, such as "start", comes back bare.
TEST(ParserTranslationKeys, OffOnAndTranslated) {
  parFreeTranslations();
  EXPECT_EQ(tokens("$$$$Start \"$$$$Two words\"", 2), (V{"$$$$Start", "$$$$Two words"}));
  parInitTranslations();
  EXPECT_EQ(tokens("$$$$Start \"$$$$Two words\" $$$$", 3), (V{"Start", "Two words", ""}));
  std::string huge(5000, 'z');
  parTestWrite("foreign/test.xlt", "e Start f \xd1\xf2\xe0\xf0\xf2\ne Huge f " + huge + "\n");
  ASSERT_NE(parLoadTranslations("test", "test"), nullptr);
  ASSERT_NE(parSetLanguage("test"), nullptr);
  // The table's token was cut when read; a longer text would be cut the same way.
  EXPECT_EQ(tokens("$$$$Start $$$$start $$$$Huge", 3), (V{"\xd1\xf2\xe0\xf0\xf2", "start", std::string(4096, 'z')}));
  // Translations are shared by the whole process, so they are switched off again for the tests
  // that follow.
  parFreeTranslations();
  EXPECT_EQ(tokens("$$$$Start", 1), V{"$$$$Start"});
}

}  // namespace
