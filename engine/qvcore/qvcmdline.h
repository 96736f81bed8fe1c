// The command-line splitter: arguments into a table, NAME=VALUE words into the environment.
#pragma once

// Results of qvSplitCmdLineChecked.
enum { QVCMD_OK = 0, QVCMD_TOO_LONG = 1, QVCMD_TOO_MANY = 2 };

// Where a NAME=VALUE word goes; the splitter's own puts it into the process environment.
using QVCMDSETVAR = void (*)(const char* name, const char* value);

// The longest command line the splitter holds, without its terminating NUL.
constexpr int QVCMD_MAX_LINE = 271;

// Splits a command line into at most maximum arguments, the first an empty slot; a line longer
// than QVCMD_MAX_LINE or more arguments than the table holds is the fatal report
// "Too many cmdline arguments!". Once a non-empty line was split, later calls yield a count of 0.
void qvSplitCmdLine(const char* commandLine, int* count, char** args, int maximum);

// The splitter without the fatal report: returns QVCMD_OK, or QVCMD_TOO_LONG / QVCMD_TOO_MANY
// with *count 0. NAME=VALUE words go to setVar (null: the process environment). The arguments
// point into the splitter's own buffer and stay valid until the next split.
int qvSplitCmdLineChecked(const char* commandLine, int* count, char** args, int maximum, QVCMDSETVAR setVar);

// Forgets that a command line was split (tests and the fuzz target split more than once).
void qvResetCmdLineForTest();
