/*
 * Reads an entry's kind from its file name and writes the field that carries it; a kind written by
 * KindField comes back from KindOfFile.
 */
#include "EntryKind.h"

#include "StoreError.h"

#include <charconv>

namespace quillo::mailstore {

int KindOfFile(std::string_view fileName) {
    // Cuts off the flags: "1.host,K=7:2,S" leaves "1.host,K=7", whose digits give 7.
    const std::string_view unique = fileName.substr(0, fileName.find(':'));
    const auto field = unique.find(",K=");
    if (field == std::string_view::npos)
        return MailKind;
    const std::string_view digits = unique.substr(field + 3);
    int kind = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kind);
    // The end test comes first, so *end is not read past the name.
    const bool fieldEnds = end == digits.data() + digits.size() || *end == ',';
    // ",K=7x", a number too large for int and zero or less all count as a mail.
    return error == std::errc{} && fieldEnds && kind > 0 ? kind : MailKind;
}

std::string KindField(int kind) {
    if (kind < 1)
        throw StoreError("Entry kind " + std::to_string(kind) + " is not valid; kinds start at 1");
    return kind == MailKind ? std::string{} : ",K=" + std::to_string(kind);
}

} // namespace quillo::mailstore
