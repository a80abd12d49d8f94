/*
 * Writes the state of the scanner to a status file in the code folder, joining the current
 * definitions and plugin versions with what passes_ has recorded; a failed write is reported and
 * does not stop the scanner.
 */
#include "quillo/scanner/Scanner.h"

#include "quillo/scanner/PassStatus.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

constexpr qint64 kTickSeconds = 6;

} // namespace

void Scanner::writePassStatus() {
    QList<ArchiveStatus> archives;
    for (const Definition& d : std::as_const(definitions_)) {
        ArchiveStatus a;
        a.archive = d.row.archive;
        a.method = d.row.method;
        a.targetDir = d.row.targetDir;
        a.version = pluginTable_[d.pluginEntry].Version;
        a.active = d.row.isActive();
        archives.append(a);
    }
    const QDateTime now = clock_.now();
    // With 10 ticks left the next pass is 60 seconds away; a closing scanner has none, so the time
    // stays null.
    const QDateTime next = closeRequested_ ? QDateTime() : now.addSecs(schedule_.countdownTicks() * kTickSeconds);
    QString error;
    if (!WritePassStatus(PassStatusPathIn(codeFolder_), passes_.status(archives, now, next), &error))
        report(u"Der Status wurde nicht geschrieben: "_s + error);
}

} // namespace quillo::scanner
