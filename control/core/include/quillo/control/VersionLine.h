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

// Copyright (every "&" doubled, so a label caption shows it literally), a blank, then
// product " (" major "." minor ")-" revision.
QString VersionLine(const VersionRecord& version);

} // namespace quillo::control
