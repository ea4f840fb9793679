#pragma once
// The main language file as the program is delivered with it (English), made
// part of the program by the build: start-up checks the installed language
// files against its keys, so that one cut short is not taken without a word.
#include <cstddef>

extern const unsigned char kDeliveredTexts[];
extern const std::size_t kDeliveredTextsSize; // [bytes] without the closing zero
