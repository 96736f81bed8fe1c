// Plain files by descriptor: opens that never block on FIFOs or devices, whole reads and writes,
// positioned reads for worker threads, sizes, existence and the process's current folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Why an open for reading gave no descriptor.
constexpr int PLFILE_OK = 0;
constexpr int PLFILE_MISSING = 1;  // no such file, or it could not be opened
constexpr int PLFILE_FOLDER = 2;   // a folder of that name
constexpr int PLFILE_SPECIAL = 3;  // a FIFO, device or socket: never opened for reading as a file

// Opens a regular file for reading; a descriptor, or -1 with *why (may be null) saying why not.
// The open never blocks: the type is checked before and after it, and it is made non-blocking.
int plfileOpenRead(const char* path, int* why);
// Reads up to count bytes at the file position; the count read, 0 at the end, -1 with errno.
int64_t plfileRead(int fd, void* buffer, size_t count);
// Reads up to count bytes at an offset without moving the file position (safe beside other reads).
int64_t plfileReadAt(int fd, void* buffer, size_t count, int64_t offset);
// Writes up to count bytes; the count written, or -1 with errno.
int64_t plfileWrite(int fd, const void* buffer, size_t count);
// Moves the file position (origin 0 start, 1 current, 2 end); the new position, or -1.
int64_t plfileSeek(int fd, int64_t offset, int origin);
// The size of an open file in bytes, or -1.
int64_t plfileSize(int fd);
// Closes a descriptor; 1 on success.
int plfileClose(int fd);
// 1 when something exists at the path (a link counts by what it points to).
int plfileExists(const char* path);
// The process's current folder, or an empty text when it cannot be read.
std::string plfileCurrentFolder();
