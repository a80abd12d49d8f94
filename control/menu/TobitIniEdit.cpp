/*
 * Works on a list of lines in memory and touches no file. EditMenuEntry looks for the section
 * header, ScanSection then settles the number and the place of the entry, and the finished line
 * either replaces an existing entry or is inserted. The caller's list stays as it was: the result
 * carries its own copy, filled when there is something to write.
 */
#include "quillo/TobitIniEdit.h"

#include "quillo/PathCore.h"

#include <algorithm>

namespace quillo {

namespace {

const QString kArchiveCommand = QStringLiteral("ArchiveCommand");
const QString kArchivePlaceholder = QStringLiteral(" %s");

// Two paths that differ only in letter case name two programs, except on Windows.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// "ArchiveCommand" + two digits + "=QuilloControl,": what stands before the program path.
QString EntryPrefix(int number) {
    // Adding 100 and keeping the last two characters pads with a zero: 4 becomes 104 and then
    // "04", 12 becomes 112 and then "12".
    return kArchiveCommand + QString::number(number + 100).right(2) + QStringLiteral("=QuilloControl,");
}

// Key and menu text in any capitals, as the InfoCenter reads them; the program path exactly.
bool IsSameEntry(const QString& line, int number, const QString& executablePath) {
    const QString prefix = EntryPrefix(number);
    // The length test comes first so that prefix, path and suffix meet without gap or overlap.
    // Text after " %s" or a longer path already fails here.
    return line.size() == prefix.size() + executablePath.size() + kArchivePlaceholder.size() &&
           line.startsWith(prefix, Qt::CaseInsensitive) &&
           line.endsWith(kArchivePlaceholder, Qt::CaseInsensitive) &&
           QStringView(line).mid(prefix.size(), executablePath.size()).compare(executablePath, kPathCase) ==
               0;
}

// The numeric value of the two characters after "ArchiveCommand": "5=" counts as 5.
int EntryNumberOf(const QString& line) {
    return static_cast<int>(LeadingNumber(line.mid(kArchiveCommand.size(), 2).toStdString()));
}

struct SectionScan {
    int ownLine = -1;
    int number = 1;
    int insertAfter = -1;
};

// Stops at the next line starting with "[" or at our own entry. Without any ArchiveCommand the
// defaults hold: number 1, directly below the header.
SectionScan ScanSection(const QStringList& lines, int sectionLine) {
    SectionScan scan;
    scan.insertAfter = sectionLine;
    int highestForeign = 0;
    for (int i = sectionLine + 1; i < lines.size() && !lines[i].startsWith('['); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(kArchiveCommand, Qt::CaseInsensitive))
            continue;
        if (line.contains(QLatin1String("Quillo"), Qt::CaseInsensitive)) {
            scan.ownLine = i;
            scan.number = EntryNumberOf(line);
            // An own entry whose number reads as 0 is renumbered to 1.
            if (scan.number == 0)
                scan.number = 1;
            break;
        }
        const int k = EntryNumberOf(line);
        // After 01 and 03 the new entry gets 04 and goes below the 03 line. A later line with an
        // equal or lower number moves neither.
        if (k > highestForeign) {
            highestForeign = k;
            scan.number = k + 1;
            scan.insertAfter = i;
        }
    }
    return scan;
}

} // namespace

QString MenuEntryLine(int number, const QString& executablePath) {
    return EntryPrefix(number) + executablePath + kArchivePlaceholder;
}

MenuEdit EditMenuEntry(const QStringList& lines, const QString& executablePath) {
    MenuEdit edit;
    // The whole line, untrimmed: " [DVWIN]" is not the section.
    const auto section = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.compare(QLatin1String("[DVWIN]"), Qt::CaseInsensitive) == 0;
    });
    if (section == lines.end())
        return edit;

    const SectionScan scan = ScanSection(lines, static_cast<int>(section - lines.begin()));
    const QString entry = MenuEntryLine(scan.number, executablePath);
    edit.lines = lines;
    if (scan.ownLine >= 0) {
        // The number was read from this very line, so a different number is no reason to rewrite.
        // A one-digit key is: "ArchiveCommand4=" is one character shorter than the "04" form.
        if (IsSameEntry(lines[scan.ownLine], scan.number, executablePath)) {
            edit.outcome = MenuEdit::Outcome::AlreadyInstalled;
            edit.lines.clear();
            return edit;
        }
        edit.lines[scan.ownLine] = entry;
    } else {
        edit.lines.insert(scan.insertAfter + 1, entry);
    }
    edit.outcome = MenuEdit::Outcome::Changed;
    return edit;
}

} // namespace quillo
