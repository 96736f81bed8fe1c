// Extensible files: a table of 8-byte records (type, offset, size) ended by a type-0 record, each
// pointing at the bytes of one table; readers register an extension set with switch callbacks.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t EXTEN_RECORD_SIZE = 8;

using EXTENLOADFN = void (*)(uint32_t code, const uint8_t* table, void* context, int32_t size);
using EXTENSAVEFN = void (*)(uint32_t code, uint32_t file, void* context, uint32_t* size);

struct EXTENTYPE {
  EXTENTYPE* next;
  uint32_t code;
};
struct EXTENLOADCB {
  EXTENLOADCB* next;
  EXTENLOADFN fn;
};
struct EXTENSAVECB {
  EXTENSAVECB* next;
  EXTENSAVEFN fn;
};
struct EXTENSET {
  char* name;
  EXTENTYPE* types;
  EXTENLOADCB* load;
  EXTENSAVECB* save;
};

EXTENSET* extenCreate(const char* name);
void extenDestroy(EXTENSET* set);
void extenRegisterTable(EXTENSET* set, uint32_t code);
void extenRegisterSwitchCallbackFunc(EXTENSET* set, EXTENLOADFN fn);
void extenRegisterSaveSwitchCallbackFunc(EXTENSET* set, EXTENSAVEFN fn);
// Reads the file and runs the load callbacks over its records; 1 on success, 0 when the file
// cannot be loaded. A record table that runs past the file, or a table outside it, is fatal.
int extenLoad(const char* fileName, EXTENSET* set, void* context);

// Checks a file's record table against its size without running anything: 1 when every record
// up to the closing one lies in the file and points at bytes inside it, else 0 with the reason.
int extenCheck(const uint8_t* data, size_t size, const char** reason);
// Runs the load callbacks over bytes that extenCheck accepted.
void extenWalk(const uint8_t* data, size_t size, EXTENSET* set, void* context);
