#pragma once

#include <QDateTime>

namespace quillo::scanner {

// Everything in the scanner that reads "now" asks a Clock, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace quillo::scanner
