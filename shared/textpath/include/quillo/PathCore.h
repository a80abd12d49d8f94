#pragma once

// Qt-free helpers, so that plug-ins (which include no Qt) share them with the programs.

#include <string>
#include <string_view>

namespace quillo {

enum class PathKind { Nothing = 0, Folder = 1, File = 2 };

// 0 nothing, 1 folder, 2 file; never fails. Path in UTF-8, native syntax.
// Empty paths and paths holding wildcards ('*' or '?') give 0: for paths a person types.
int FileOrFolderExist(const std::string& utf8Path);

// What is at exactly this path, following links; "*" and "?" are ordinary characters here,
// as they are in Linux file names. For paths a program made.
PathKind ExactPathKind(const std::string& utf8Path);

// The leading decimal number of a text: blanks inside skipped, sign, '.' as decimal point,
// exponent; 0 when the text does not begin with a number. "2,5" gives 2.
double LeadingNumber(std::string_view text);

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
long long RoundHalfEven(double value);

} // namespace quillo
