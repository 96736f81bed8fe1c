// The engine file system: the one door through which every module reads and writes files.
#pragma once
#include <cstdint>

using FSHANDLE = uint32_t;

// Open modes.
enum { QVFS_READ = 1, QVFS_WRITE = 2, QVFS_APPEND = 4 };

void qvfsInit(const char* archiveName);
int qvfsPushDatFileList(const char* listName);
FSHANDLE qvfsOpen(const char* name, int mode);
void qvfsClose(FSHANDLE h);
int qvfsRead(FSHANDLE h, void* buffer, int count);
int qvfsWrite(FSHANDLE h, const void* buffer, int count);
int qvfsPrintf(FSHANDLE h, const char* format, ...) __attribute__((format(printf, 2, 3)));
int qvfsSeek(FSHANDLE h, int offset, int origin);
FSHANDLE qvfsStreamOpen(const char* name, int mode);
int qvfsStreamRead(FSHANDLE h, void* buffer, int count);
int qvfsStreamSeek(FSHANDLE h, int offset, int origin);
void qvfsStreamClose(FSHANDLE h);
int qvfsFileSize(const char* name);
void* qvfsLoad(const char* name, int extra);
int qvfsUnloadAddr(void* address);
int qvfsSetFdb(int on);
int qvfsGetRefCount(const char* name);
void* qvfsGetLoadedAddr(const char* name);
int qvfsAddRefName(const char* name, void* address);
int qvfsReleaseAddr(void* address);
int qvfsGetRefCountAddr(void* address);
int qvfsSetLocalDir(int mode);
void qvfsSetAppDataVar(const char* name);
const char* qvfsGetAppDataVar();
void qvfsSetDataDir(const char* root, const char* subDirectory);
void qvfsGetDataDir(const char** outRoot, const char** outSubDirectory);
void qvfsBuildPath(char* target, const char* name, int targetSize);
void qvfsRegGetString(const char* key, const char* value, char* out);
// The name of the opened-files log ("-d"), or null to stop logging.
void qvfsSetLogName(const char* fileName);
