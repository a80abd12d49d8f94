/*
 * Keeps named values in memory, storing only those that differ from their defaults. Reading a name
 * without an entry returns the caller's default, so reader and writer must agree on it.
 */
#include "quillo/tickwell/PropertyBag.h"

#include <algorithm>

namespace tickwell {

PropertyBag::~PropertyBag() = default;

QVariant MemoryPropertyBag::read(const QString& name, const QVariant& defaultValue) const {
    const auto found =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) { return e.first == name; });
    return found == m_entries.cend() ? defaultValue : found->second;
}

void MemoryPropertyBag::write(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == name; });
    // Writing the default also removes an earlier entry; otherwise the old value would come back
    // on the next read.
    if (value == defaultValue) {
        if (found != m_entries.end())
            m_entries.erase(found);
    } else if (found != m_entries.end()) {
        found->second = value;
    } else {
        m_entries.append({name, value});
    }
}

} // namespace tickwell
