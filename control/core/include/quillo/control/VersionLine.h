#pragma once

#include <QString>

namespace quillo::control {

struct VersionRecord {
    QString product;
    QString description;
    QString copyright;
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// This program's own version record.
const VersionRecord& ControlVersion();

// The caption of every box that has none of its own.
QString ProgramTitle();

// The copyright, a blank, then product " (" major "." minor ")-" revision. A Qt label without a
// buddy shows "&" as it is, so the copyright goes in unchanged; doubling it would show "&&".
QString VersionLine(const VersionRecord& version);

} // namespace quillo::control
