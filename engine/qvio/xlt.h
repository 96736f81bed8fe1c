// Text translation: per-language tables of English and foreign texts from "foreign\%s.xlt".
#pragma once
#include <cstddef>
#include <cstdint>

struct LANGUAGE;  // one loaded language, private to the translation module

// No languages, no current language, the translation system on.
void parInitTranslations();
// Loads "foreign\<fileName>.xlt" as the language languageName (not made current); null on failure.
LANGUAGE* parLoadTranslations(const char* fileName, const char* languageName);
// Makes the newest language of that exact name current; null (and no current language) when none.
LANGUAGE* parSetLanguage(const char* name);
// The current language's text for an exact English text, or null. length 0 means strlen(text);
// outLength (optional) receives the foreign text's length.
const char* parTranslate(const char* text, uint32_t length, uint32_t* outLength = nullptr);
// The current language's text for an English one, or the English text itself where the language
// has none, copied into out (cut to fit, always ended); returns out.
const char* parTranslateText(const char* english, char* out, size_t size);
// Frees every language, leaves none current and switches the system off.
void parFreeTranslations();
// 1 while the translation system is on ("$$$$" keys then lose their prefix).
int parTranslationsOn();
// The name a language was loaded under.
const char* parLanguageName(const LANGUAGE* language);
