// Fatal reports and traces: the report text, the exit status, nesting, trace levels and the report
// of a hook entry reached unfilled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"

namespace {
// Most tests here run a report in a child process, since a report ends its process with status
// 255, and match what the child wrote to stderr. Hooks stand in for the display and may themselves
// report, directly or from a second thread. The remaining tests capture traces and read log files
// back in the test process, so they restore the trace level they change.
std::string g_hooked;
void recordHook(const char* text) {
  g_hooked = text;
  fputs(("HOOK[" + g_hooked + "]").c_str(), stderr);
}
}  // namespace

// The text is built as place, kind and formatted message, joined by " : " and closed by a newline;
// the hook receives it whole, newline included.
TEST(FatalDeathTest, ReportTextAndExitStatus) {
  EXPECT_EXIT(
      {
        qvSetFatalHook(&recordHook);
        qvFatalAt("Fatal Error", "x(12)")("bad %d", 3);
      },
      testing::ExitedWithCode(255), "HOOK\\[x\\(12\\) : Fatal Error : bad 3\n\\]");
}

TEST(FatalDeathTest, NestedReportReturnsZeroAndProcessEndsOnce) {
  EXPECT_EXIT(
      {
        // A hook that reports again, as a failing exit function or allocation would.
        qvSetFatalHook([](const char*) {
          // A report made while another is under way returns 0 to its caller instead of ending the
          // process, so the hook goes on to print the result.
          int r = qvFatalAt("Fatal Error", "y(1)")("second");
          fprintf(stderr, "nested=%d\n", r);
        });
        qvFatalAt("Fatal Error", "x(1)")("first");
      },
      testing::ExitedWithCode(255), "nested=0");
}

// Exit functions that say they ran; the second one registered, which runs first, may report.
bool g_reportInExit = false;
void exitFirst() { fprintf(stderr, "first ran\n"); }
// Whether "second went on" appears tells if the function ran to its end or was left at its report.
void exitSecond() {
  fprintf(stderr, "second ran\n");
  if (g_reportInExit) QV_FATAL("second fails");
  fprintf(stderr, "second went on\n");
}

// Exit functions run last registered first, so exitSecond comes before exitFirst. In the second
// row exitSecond is left at its report, yet exitFirst still runs. In the third a report made
// during exit(0) is shown and turns the status from 0 into 255.
TEST(FatalDeathTest, ASecondReportStillRunsTheExitFunctions) {
  const struct {
    const char* what;
    void (*run)();
    const char* output;
  } rows[] = {
      {"from the display",
       [] {
         qvSetFatalHook([](const char*) { QV_FATAL("in the display"); });
         QV_FATAL("first");
       },
       "first\n(.|\n)*second ran\nsecond went on\nfirst ran\n"},
      {"from an exit function the first report's exit runs",
       [] {
         g_reportInExit = true;
         QV_FATAL("first");
       },
       "first\n(.|\n)*second ran\nfirst ran\n"},
      {"from an exit function at the program's normal end",
       [] {
         g_reportInExit = true;
         exit(0);
       },
       "second ran\n(.|\n)*second fails\n(.|\n)*first ran\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EXIT(
        {
          qvAddExitFunction(&exitFirst);
          qvAddExitFunction(&exitSecond);
          r.run();
        },
        testing::ExitedWithCode(255), r.output);
  }
}

TEST(FatalDeathTest, ReportReachesLogUnchangedWithoutAnyDisplay) {
  std::string path = testing::TempDir() + "fatal_percent_" + std::to_string(getpid()) + ".log";
  remove(path.c_str());
  EXPECT_EXIT(
      {
        qvSetFatalLogPath(path.c_str());
        qvFatalAt("Fatal Error", "z(2)")("%s", "100% sure");
      },
      testing::ExitedWithCode(255), "");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  remove(path.c_str());
  EXPECT_EQ(std::string(buf, n), "z(2) : Fatal Error : 100% sure\n");
}

TEST(FatalDeathTest, ReportFromAnotherThreadDuringAReportReturnsZero) {
  EXPECT_EXIT(
      {
        // The first report's hook waits for a stream thread that fails too.
        qvSetFatalHook([](const char*) {
          int r = -1;
          // The hook joins this thread while the first report is still open, so a second report
          // that waited for the first to finish would hang both.
          std::thread other([&r] { r = qvFatalAt("Fatal Error", "thread(1)")("second"); });
          other.join();
          fprintf(stderr, "other=%d\n", r);
        });
        qvFatalAt("Fatal Error", "main(1)")("first");
      },
      testing::ExitedWithCode(255), "main\\(1\\) : Fatal Error : first\n(.|\n)*other=0\n");
}

// A place of 600 characters and a message of 5000 must both get through the report; the match asks
// only for the start of the place and the usual status.
TEST(FatalDeathTest, LongMessagesAreCut) {
  std::string huge(5000, 'a');
  EXPECT_EXIT(qvFatalAt("Fatal Error", std::string(600, 'L').c_str())("%s", huge.c_str()),
              testing::ExitedWithCode(255), "LLLL");
}

// A trace is printed when its level is not above the current one: at 4, level 5 is dropped and 4
// kept; at 0 only level 0 remains.
TEST(Trace, LevelFilter) {
  int old = qvSetTraceLevel(4);
  testing::internal::CaptureStderr();
  qvTraceAt("t(1)")(5, "dropped");
  qvTraceAt("t(2)")(4, "kept %d", 4);
  qvSetTraceLevel(0);
  qvTraceAt("t(3)")(1, "dropped too");
  qvTraceAt("t(4)")(0, "serious");
  std::string out = testing::internal::GetCapturedStderr();
  qvSetTraceLevel(old);
  EXPECT_EQ(out, "t(2) : kept 4\nt(4) : serious\n");
}

// An entry reached unfilled is reported once, at level 0, by its table and name; a filled one is
// handed back without a report.
TEST(Trace, AnUnfilledHookEntryIsReportedOnce) {
  int old = qvSetTraceLevel(0);
  testing::internal::CaptureStderr();
  int (*none)() = nullptr;
  int (*filled)() = [] { return 1; };
  EXPECT_EQ(qvHookEntry(filled, "TESTHOOKS", "filled"), filled);
  // The unfilled entry comes back as null both times, but only the first request reports it.
  // MatchesRegex must match the whole output, so a repeated line would fail the test.
  EXPECT_EQ(qvHookEntry(none, "TESTHOOKS", "missing"), nullptr);
  EXPECT_EQ(qvHookEntry(none, "TESTHOOKS", "missing"), nullptr);
  qvHookNotFilled("TESTHOOKS", "other");
  qvHookNotFilled("TESTHOOKS", "other");
  std::string out = testing::internal::GetCapturedStderr();
  qvSetTraceLevel(old);
  EXPECT_THAT(out, testing::MatchesRegex(".*: Hook not filled: TESTHOOKS\\.missing\n"
                                         ".*: Hook not filled: TESTHOOKS\\.other\n"));
}

TEST(LogPrintf, AppendsLines) {
  std::string path = testing::TempDir() + "logprintf.txt";
  // The log function appends, so a file left by an earlier run would add its lines to the expected
  // text.
  remove(path.c_str());
  qvLogPrintf(path.c_str(), "%s%s", "sub\\", "a.txt");
  qvLogPrintf(path.c_str(), "second");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "sub\\a.txt\nsecond\n");
}
