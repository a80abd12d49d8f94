#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::erechnung {

// A cell as the book writes it: line breaks become blanks, and a text a spreadsheet would take
// for a formula (leading "=", "+", "-", "@", unless a plain number) gets a leading apostrophe, so that no
// invoice can make the bookkeeper's spreadsheet compute or call anything.
std::string CsvCell(std::string_view text);
// A line of cells separated by semicolons, quoted where needed, ended by CR LF.
std::string CsvRow(std::initializer_list<std::string> cells);
// The cells of one line (without its line break), quotes undone.
std::vector<std::string> CsvFields(std::string_view line);

} // namespace quillo::erechnung
