#pragma once

#include "Invoice.h"

#include <string>

namespace quillo::erechnung {

// A readable PDF of an XML-only invoice for people: seller, buyer, numbers, dates, lines, VAT
// breakdown, totals, payment terms and IBAN, with German labels. `sourceName` is the filed XML's
// name, which the PDF names as what counts. The same invoice always gives the same bytes, so that
// a filing cut short and repeated finds its PDF again. Throws std::runtime_error.
std::string ReadablePdf(const Invoice& invoice, const std::string& sourceName);

} // namespace quillo::erechnung
