#pragma once

#include <QStringList>

namespace quillo::scanner::gui {

// What the scanner's arguments ask for. The scanner knows only DEBUG; --status, --help and
// --version are the administrator's, and anything else starts the scanner as an empty command line.
struct ScannerCommand {
    enum class Mode { Scan, Status, Help, Version } mode = Mode::Scan;
    QString commandLine; // for the scanner: the arguments joined by one blank, or empty
    QStringList ignored; // arguments that mean nothing here, named in one warning line
};

ScannerCommand ParseScannerCommand(const QStringList& arguments);

// The warning for ScannerCommand::ignored; empty when nothing was ignored.
QString IgnoredArgumentsLine(const ScannerCommand& command);

QString ScannerHelp();

} // namespace quillo::scanner::gui
