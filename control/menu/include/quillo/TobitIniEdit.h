#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

// "ArchiveCommand" + two digits + "=QuilloControl," + the executable's path + " %s".
QString MenuEntryLine(int number, const QString& executablePath);

// What the "[DVWIN]" section of "tobit.ini" says about our own context-menu entry.
struct MenuEdit {
    enum class Outcome { NoSection, AlreadyInstalled, Changed };
    Outcome outcome = Outcome::NoSection;
    QStringList lines; // the edited file when Changed
};

// Inserts our entry after the highest foreign ArchiveCommand (or rewrites our own in place). Our
// own entry is up to date when it names this program path exactly (letter case counts outside
// Windows); key and menu text may differ in letter case.
MenuEdit EditMenuEntry(const QStringList& lines, const QString& executablePath);

} // namespace quillo
