// The sample set's translation tables: the game's eight languages and the texts they translate.
#pragma once
#include <string>

constexpr int kSdLanguages = 8;
// The languages in the order of the game's switches, the default first.
inline const char* const kSdLanguageNames[kSdLanguages] = {"russian", "french",  "german",  "spanish",
                                                            "italian", "dutch",   "swedish", "portuguese"};

// A text's translation into the language (an index of kSdLanguageNames), or null where the
// tables have none.
const char* sdTranslation(int language, const std::string& english);
