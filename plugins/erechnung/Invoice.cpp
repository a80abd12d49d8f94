/*
 * Turns the raw type code and dates of an invoice into the kinds and date forms the plug-in works
 * with. GermanDate builds on IsoDate, which gives an empty text for whatever is not a real
 * calendar day, so callers can test and convert in one call.
 */
#include "Invoice.h"

#include <chrono>

namespace quillo::erechnung {

InvoiceKind Invoice::kind() const {
    // Credit notes and the codes that credit (debit notes of the buyer) turn the money round.
    if (typeCode == "381" || typeCode == "396" || typeCode == "532" || typeCode == "261" ||
        typeCode == "262" || typeCode == "81" || typeCode == "83")
        return InvoiceKind::CreditNote;
    if (typeCode == "384")
        return InvoiceKind::Corrected;
    // An empty or unlisted code, such as 380, counts as a plain invoice.
    return InvoiceKind::Invoice;
}

std::string IsoDate(const std::string& written) {
    std::string digits;
    if (written.size() == 10 && written[4] == '-' && written[7] == '-')
        digits = written.substr(0, 4) + written.substr(5, 2) + written.substr(8, 2);
    else if (written.size() == 8)
        digits = written;
    else
        return {};
    // std::stoi below would throw on letters and accept a sign, so only digits may get that far.
    for (char c : digits)
        if (c < '0' || c > '9')
            return {};
    const int year = std::stoi(digits.substr(0, 4));
    const unsigned month = unsigned(std::stoi(digits.substr(4, 2)));
    const unsigned day = unsigned(std::stoi(digits.substr(6, 2)));
    // The calendar rejects days that do not exist: 20260230 passes the digit check but gives an
    // empty text here.
    if (year < 1900 || !std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month),
                                                    std::chrono::day(day))
                            .ok())
        return {};
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

std::string GermanDate(const std::string& written) {
    const std::string iso = IsoDate(written);
    if (iso.empty())
        return {};
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string KindName(InvoiceKind kind) {
    switch (kind) {
    case InvoiceKind::CreditNote:
        return "Gutschrift";
    case InvoiceKind::Corrected:
        return "Korrigierte Rechnung";
    case InvoiceKind::Invoice:
        break;
    }
    return "Rechnung";
}

} // namespace quillo::erechnung
