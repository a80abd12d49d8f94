/*
 * Turns an errno value into the C library's message text.
 */
#include "quillo/SystemReason.h"

#include <cstring>

namespace quillo {

QString SystemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace quillo
