/*
 * Reads decimals out of XML elements, telling a missing element, which passes silently, from
 * unparsable text, which leaves a German note in the caller's list.
 */
#include "Amounts.h"

#include "XmlTree.h"

namespace quillo::erechnung {

std::optional<Decimal> AmountOf(const xmlNode* node, const char* term, std::vector<std::string>& unreadable) {
    if (!node)
        return std::nullopt;
    const std::string text = Text(node);
    std::optional<Decimal> value = Decimal::Parse(text);
    // Quotes at most 40 bytes of the text, which keeps the note short.
    if (!value)
        unreadable.push_back(std::string(term) + " \"" + text.substr(0, 40) + "\" ist keine Zahl");
    return value;
}

Decimal SumOf(const std::vector<const xmlNode*>& nodes, const char* term,
              std::vector<std::string>& unreadable) {
    Decimal sum;
    for (const xmlNode* node : nodes)
        if (const auto value = AmountOf(node, term, unreadable))
            sum += *value;
    return sum;
}

} // namespace quillo::erechnung
