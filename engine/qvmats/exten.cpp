// Extensible files: extension sets, and the walk of a file's record table through the load
// switch callbacks, each record checked against the loaded file first.
#include "engine/qvmats/exten.h"

#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {
// Only the top byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24
// would overflow a plain int.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// The cast makes the value signed, so bytes FF FF read as -1 and offsets or sizes above 32767 come
// out negative.
int32_t i16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
}  // namespace

EXTENSET* extenCreate(const char* name) {
  auto* s = static_cast<EXTENSET*>(GetMem(sizeof(EXTENSET)));
  memset(s, 0, sizeof *s);
  size_t n = strlen(name) + 1;
  s->name = static_cast<char*>(GetMem(static_cast<uint32_t>(n)));
  memcpy(s->name, name, n);
  return s;
}

void extenDestroy(EXTENSET* set) {
  if (!set) return;
  while (EXTENTYPE* t = set->types) {
    // The head moves on before the node is freed, since its link cannot be read afterwards.
    set->types = t->next;
    FreeMem(t);
  }
  while (EXTENLOADCB* c = set->load) {
    set->load = c->next;
    FreeMem(c);
  }
  while (EXTENSAVECB* c = set->save) {
    set->save = c->next;
    FreeMem(c);
  }
  FreeMem(set->name);
  FreeMem(set);
}

void extenRegisterTable(EXTENSET* set, uint32_t code) {
  for (EXTENTYPE* t = set->types; t; t = t->next) {
    if (t->code == code) {
      QV_TRACE(10, "extenRegisterTable(): Table type already registered.");
      return;
    }
  }
  auto* t = static_cast<EXTENTYPE*>(
      QV_GETMEM(sizeof(EXTENTYPE), "extenRegisterTable(): Failed to GetMem %d bytes", static_cast<int>(sizeof(EXTENTYPE))));
  t->code = code;
  t->next = set->types;
  set->types = t;
}

// Callbacks are pushed at the front, so the last one registered runs first. Unlike table types
// there is no duplicate test: a function registered twice runs twice.
void extenRegisterSwitchCallbackFunc(EXTENSET* set, EXTENLOADFN fn) {
  auto* c = static_cast<EXTENLOADCB*>(QV_GETMEM(sizeof(EXTENLOADCB), "extenRegisterSwitchCallbackFunc(): Failed to GetMem %d bytes",
                                                 static_cast<int>(sizeof(EXTENLOADCB))));
  c->fn = fn;
  c->next = set->load;
  set->load = c;
}

void extenRegisterSaveSwitchCallbackFunc(EXTENSET* set, EXTENSAVEFN fn) {
  auto* c = static_cast<EXTENSAVECB*>(QV_GETMEM(sizeof(EXTENSAVECB), "extenRegisterSwitchCallbackFunc(): Failed to GetMem %d bytes",
                                                 static_cast<int>(sizeof(EXTENSAVECB))));
  c->fn = fn;
  c->next = set->save;
  set->save = c;
}

int extenCheck(const uint8_t* data, size_t size, const char** reason) {
  for (size_t at = 0;; at += EXTEN_RECORD_SIZE) {
    // The size test comes first because size is unsigned and the subtraction would wrap for a file
    // under 8 bytes. With 16 bytes, records at 0 and 8 fit and one at 16 is refused.
    if (size < EXTEN_RECORD_SIZE || at > size - EXTEN_RECORD_SIZE) {
      *reason = "the record table has no closing record";
      return 0;
    }
    const uint8_t* r = data + at;
    int32_t offset = i16(r + 4), length = i16(r + 6);
    if (offset < 0 || length < 0) {
      *reason = "a record has a negative offset or size";
      return 0;
    }
    if (static_cast<size_t>(offset) + static_cast<size_t>(length) > size) {
      *reason = "a record points past the end of the file";
      return 0;
    }
    // The closing record is accepted only after its own offset and size pass, because extenWalk
    // hands it to the callbacks too.
    if (u32(r) == 0) return 1;
  }
}

// Nothing is bounded here: the loop ends only at a type-0 record, so the bytes must have passed
// extenCheck. Each callback sees the whole table before the next one starts.
void extenWalk(const uint8_t* data, size_t size, EXTENSET* set, void* context) {
  (void)size;
  for (EXTENLOADCB* c = set->load; c; c = c->next) {
    for (size_t at = 0;; at += EXTEN_RECORD_SIZE) {
      const uint8_t* r = data + at;
      uint32_t code = u32(r);
      c->fn(code, data + i16(r + 4), context, i16(r + 6));
      // The test follows the call, so callbacks also receive code 0 and can use it as an end mark.
      if (code == 0) break;
    }
  }
}

int extenLoad(const char* fileName, EXTENSET* set, void* context) {
  auto* data = static_cast<uint8_t*>(qvfsLoad(fileName, 0));
  if (!data) return 0;
  // The block holds exactly the file: every record is checked against it.
  uint32_t size = qvMemSize(data);
  const char* reason = "";
  if (!extenCheck(data, static_cast<size_t>(size), &reason)) {
    qvfsUnloadAddr(data);
    QV_FATAL("Corrupt extensible file '%s': %s.", fileName, reason);
  }
  extenWalk(data, static_cast<size_t>(size), set, context);
  // The table pointers given to the callbacks point into this block, so a callback must copy
  // whatever it keeps.
  qvfsUnloadAddr(data);
  return 1;
}
