#pragma once

#include "Invoice.h"

#include <string>
#include <vector>

namespace quillo::erechnung {

// What a bookkeeper checks before paying: the mandatory terms, that the totals add up to the cent,
// that the dates are dates. Each finding is a German sentence naming the rule and the amounts;
// none means the invoice may be filed.
std::vector<std::string> CheckInvoice(const Invoice& invoice);

} // namespace quillo::erechnung
