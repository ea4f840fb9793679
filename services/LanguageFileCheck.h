#pragma once
// The start-up's check of the installed language files against the texts the
// program is delivered with.
#include <string>

// What the main and the second language file together lack of the texts the
// program is delivered with (a file cut short or partly overwritten), as the
// text of a box naming the main file; empty when nothing is lacking. Start-up
// says it once and goes on with the texts that are there.
std::string LanguageFileDamage(const std::string &languageFile,
                               const std::string &secondLanguageFile);
