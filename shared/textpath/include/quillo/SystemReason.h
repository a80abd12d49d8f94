#pragma once

#include <QString>

namespace quillo {

// The system's own words for an errno value, in the user's language where the system has them.
QString SystemReason(int errorNumber);

} // namespace quillo
