// Script fixtures for the parser tests: a private data folder and files written into it.
#pragma once
#include <string>

#include "engine/qvio/qvfs.h"

// Points QENAPPDATA at a fresh temporary folder (once per process) and returns it.
const std::string& parTestDataDir();
// Writes a file below the data folder (creating its folders) with the given bytes.
void parTestWrite(const std::string& name, const std::string& bytes);
// Writes a script and opens it for reading through the file system.
FSHANDLE parTestOpen(const std::string& name, const std::string& bytes);
