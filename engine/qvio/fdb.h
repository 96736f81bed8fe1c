// The file-name table: whole-file loads shared and reference-counted by their full lower-case name.
#pragma once
#include <cstdint>

constexpr int FDB_TABLE_SIZE = 7001;

// Allocates the table on first use and clears every slot.
void fdbInit();
// Exit function: frees the table.
void fdbFree();
// The slot of a name with at least extra spare bytes, claiming a free one; -1 when the table is full.
int fdbGetIdName(const char* name, int extra = 0);
// The first slot holding the name, or -1; never claims.
int fdbFindIdName(const char* name);
// The first slot in index order that holds the address with a non-zero count, or -1.
int fdbGetIdAddr(const void* address);
// One slot's fields.
int fdbGetCount(int slot);
int fdbAddRef(int slot);
int fdbRelease(int slot);
void fdbSetAddr(int slot, void* address, int extra);
void* fdbGetAddr(int slot);
// The name hash over the last 16 characters: signed characters, signed remainders.
int32_t fdbHash(const char* s, int32_t m);
