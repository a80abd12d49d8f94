#pragma once

#include "Decimal.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace quillo::erechnung {

// The number in an element; an element whose text is no plain decimal is noted in `unreadable`
// under the term's name and counts as absent.
std::optional<Decimal> AmountOf(const xmlNode* node, const char* term, std::vector<std::string>& unreadable);
// The same for a term that may repeat, as a sum; absent ones add nothing.
Decimal SumOf(const std::vector<const xmlNode*>& nodes, const char* term,
              std::vector<std::string>& unreadable);

} // namespace quillo::erechnung
