/*
 * Writes and reads the lines of a semicolon-separated table. CsvRow passes each cell through
 * CsvCell and then quotes it if needed. CsvFields undoes the quoting but not what CsvCell changed,
 * so an added apostrophe or a blank in place of a line break stays.
 */
#include "CsvFields.h"

namespace quillo::erechnung {

std::string CsvCell(std::string_view text) {
    std::string cell;
    // A plain number ("-10,00") is no formula and stays one.
    const bool number = text.find_first_not_of("-0123456789,.") == std::string_view::npos;
    if (!number && !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        cell = "'";
    for (char c : text)
        cell += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    return cell;
}

std::string CsvRow(std::initializer_list<std::string> cells) {
    std::string row;
    bool first = true;
    for (const std::string& text : cells) {
        if (!first)
            row += ';';
        first = false;
        const std::string cell = CsvCell(text);
        // Line breaks need no quoting because CsvCell has already turned them into blanks.
        if (cell.find_first_of(";\"") == std::string::npos) {
            row += cell;
            continue;
        }
        row += '"';
        for (char c : cell)
            row += c == '"' ? std::string("\"\"") : std::string(1, c);
        row += '"';
    }
    return row + "\r\n";
}

std::vector<std::string> CsvFields(std::string_view line) {
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Starts with one field, so an empty line yields one empty cell and two unquoted semicolons
    // yield three cells.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The test for a doubled quote must come before the one for a closing quote: "a""b"
            // reads as a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"')
            quoted = true;
        else if (c == ';')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace quillo::erechnung
