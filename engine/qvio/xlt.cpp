// Text translation: languages loaded from ".xlt" keyword scripts, newest pair first, exact lookup.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvio/xlt.h"

// Keeps a linked list of languages, each owning a linked list of text pairs, and answers lookups
// by walking the pairs of the one current language. Loading reads a script line by line into a new
// language and links it in only once the script has been read; selecting then searches the list by
// name. The list, the current language and the on switch are file globals, so parInitTranslations
// comes first, then loading, then parSetLanguage before lookups find that language.
struct XLTPAIR {
  XLTPAIR* next;
  char* english;
  char* foreign;
  uint32_t englishLength;
  uint32_t foreignLength;
};

struct LANGUAGE {
  LANGUAGE* next;
  char* name;
  XLTPAIR* first;
};

namespace {

LANGUAGE* g_languages;  // newest first
LANGUAGE* g_current;
bool g_on;

// A copy of the text; a failed allocation reports what (the text a loader gives it).
char* copyText(const char* text, uint32_t length, const char* what) {
  // One byte more than length holds the terminator, so the copy also works as a C string.
  auto* out = static_cast<char*>(QV_GETMEM(length + 1, "%s", what));
  memcpy(out, text, length);
  out[length] = 0;
  return out;
}

LANGUAGE* findLanguage(const char* name) {
  for (LANGUAGE* l = g_languages; l; l = l->next) {
    if (strcmp(l->name, name) == 0) return l;
  }
  return nullptr;
}

}  // namespace

void parInitTranslations() {
  // The old list head is dropped without freeing, so languages still loaded must go through
  // parFreeTranslations first.
  g_languages = nullptr;
  g_current = nullptr;
  g_on = true;
}

// Loading replaces the current language even when the file cannot be opened, so callers select one
// again with parSetLanguage afterwards.
LANGUAGE* parLoadTranslations(const char* fileName, const char* languageName) {
  if (!g_on || !fileName || !languageName) return nullptr;
  // While a table loads, its own tokens are read untranslated.
  g_current = findLanguage("none");

  char path[260];
  int n = snprintf(path, sizeof path, "foreign\\%s.xlt", fileName);
  FSHANDLE file = (n > 0 && static_cast<size_t>(n) < sizeof path) ? qvfsOpen(path, QVFS_READ) : 0;
  if (!file) {
    QV_TRACE(0, "unable to load translation file\n");
    return nullptr;
  }

  auto* language = static_cast<LANGUAGE*>(QV_GETMEM(sizeof(LANGUAGE), "parLoadTranslations - unable to alloc space for language"));
  language->next = nullptr;
  language->name = copyText(languageName, static_cast<uint32_t>(strlen(languageName)),
                            "parLoadTranslations - unable to alloc space for language name");
  language->first = nullptr;

  PARSER* p = parOpen(file);
  for (parReadLine(p); p->line[0]; parReadLine(p)) {
    auto* pair = static_cast<XLTPAIR*>(QV_GETMEM(sizeof(XLTPAIR), "unable to alloc space for translation"));
    // The second and fourth tokens of a line are the English and foreign texts; the first and
    // third are read past.
    parNextToken(p);
    parNextToken(p);
    pair->englishLength = p->tokenLength;
    pair->english = copyText(p->token, p->tokenLength, "unable to alloc space for english text");
    parNextToken(p);
    parNextToken(p);
    pair->foreignLength = p->tokenLength;
    pair->foreign = copyText(p->token, p->tokenLength, "unable to alloc space for foreign text");
    // Newest first, so that the last line wins for a repeated English text.
    pair->next = language->first;
    language->first = pair;
  }
  parClose(p);
  qvfsClose(file);

  language->next = g_languages;
  g_languages = language;
  return language;
}

LANGUAGE* parSetLanguage(const char* name) {
  g_current = name ? findLanguage(name) : nullptr;
  return g_current;
}

const char* parTranslate(const char* text, uint32_t length, uint32_t* outLength) {
  if (!g_current || !text) return nullptr;
  // Comparing lengths first means memcmp runs only on texts of equal length, and a prefix never
  // matches.
  if (length == 0) length = static_cast<uint32_t>(strlen(text));
  for (XLTPAIR* pair = g_current->first; pair; pair = pair->next) {
    if (pair->englishLength == length && memcmp(pair->english, text, length) == 0) {
      if (outLength) *outLength = pair->foreignLength;
      // The result points into the pair's own memory, so it is valid only until
      // parFreeTranslations.
      return pair->foreign;
    }
  }
  return nullptr;
}

const char* parTranslateText(const char* english, char* out, size_t size) {
  if (!out || !size) return out;
  if (!english) english = "";
  uint32_t length = 0;
  const char* t = parTranslate(english, 0, &length);
  if (!t) {
    t = english;
    length = static_cast<uint32_t>(strlen(english));
  }
  // The precision leaves room for the terminator: with size 8, a 12-byte text is cut to 7 bytes.
  snprintf(out, size, "%.*s", static_cast<int>(length < size ? length : size - 1), t);
  return out;
}

void parFreeTranslations() {
  while (LANGUAGE* l = g_languages) {
    // Each head is unlinked before its block is freed, since next lies inside that block.
    g_languages = l->next;
    while (XLTPAIR* pair = l->first) {
      l->first = pair->next;
      FreeMem(pair->english);
      FreeMem(pair->foreign);
      FreeMem(pair);
    }
    FreeMem(l->name);
    FreeMem(l);
  }
  g_current = nullptr;
  // With the switch off, parLoadTranslations returns null until parInitTranslations runs again.
  g_on = false;
}

int parTranslationsOn() { return g_on ? 1 : 0; }

const char* parLanguageName(const LANGUAGE* language) { return language ? language->name : nullptr; }
