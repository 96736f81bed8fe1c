// The settings tool's command line: settings handed to the environment and the application's name.
#pragma once

#include <string>
#include <vector>

// Splits the command line into words (the first, empty, stands for the program). A word holding
// '=' is set in the environment as name=value instead. More than capacity entries end the process
// with exit code -1. Works once: a second call returns no words.
void SplitCommandLine(const char* commandLine, int* count, std::vector<std::string>* words, int capacity);
// The application's name of a split: the second entry, or "" without one.
std::string CommandLineAppName(const std::vector<std::string>& words);
// The program's arguments after its own name, joined by spaces as one command line.
std::string CommandLineFromArgs(int argc, char** argv);
// Lets the next split run again (tests only).
void SplitCommandLineResetForTests();
