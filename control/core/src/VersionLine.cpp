#include "quillo/control/VersionLine.h"

namespace quillo::control {

const VersionRecord& ControlVersion() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const VersionRecord record{
        QStringLiteral("QuilloControl"),
        QStringLiteral("Einstellungen für Quillo"),
        QStringLiteral("Copyright © 2006 Ambervale"),
        1,
        3,
        55,
    };
    return record;
}

QString ProgramTitle() {
    return ControlVersion().product;
}

QString VersionLine(const VersionRecord& version) {
    // Numbers 1, 3 and 55 end the line with "(1.3)-55".
    return version.copyright + QLatin1Char(' ') + version.product + QLatin1String(" (") +
           QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor) +
           QLatin1String(")-") + QString::number(version.revision);
}

} // namespace quillo::control
