/*
 * Sorts the program's arguments into one mode and words the texts that go with them.
 * ParseScannerCommand fills a ScannerCommand, and IgnoredArgumentsLine reads its mode and its
 * ignored list to build the warning. Nothing is printed here and the program isn't ended here: the
 * caller gets values and strings and acts on them.
 */
#include "CommandLine.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::gui {

ScannerCommand ParseScannerCommand(const QStringList& arguments) {
    ScannerCommand command;
    // The order of this list decides, not the order of the arguments: "--status --help" gives Help
    // and leaves "--status" in ignored. An option must match a whole argument, in lower case.
    for (const auto mode :
         {ScannerCommand::Mode::Help, ScannerCommand::Mode::Version, ScannerCommand::Mode::Status}) {
        const QString option = mode == ScannerCommand::Mode::Help      ? u"--help"_s
                               : mode == ScannerCommand::Mode::Version ? u"--version"_s
                                                                       : u"--status"_s;
        if (!arguments.contains(option))
            continue;
        command.mode = mode;
        command.ignored = arguments;
        // Removes every repeat of the chosen option, so "--help --help" leaves nothing to warn
        // about.
        command.ignored.removeAll(option);
        return command;
    }
    // Without arguments this is empty, the comparison fails and ignored takes the empty list, so
    // the mode stays Scan and no warning follows. The typed case is kept: "debug" goes on as
    // "debug".
    const QString joined = arguments.join(u' ');
    // Exactly DEBUG (any case) is the developer's mode; any other command line counts as empty.
    if (joined.compare(u"DEBUG"_s, Qt::CaseInsensitive) == 0)
        command.commandLine = joined;
    else
        command.ignored = arguments;
    return command;
}

QString IgnoredArgumentsLine(const ScannerCommand& command) {
    if (command.ignored.isEmpty())
        return {};
    // In Scan mode the program goes on to scan, so the line says that it starts; the other modes
    // only say that the arguments had no effect.
    const QString what = command.mode == ScannerCommand::Mode::Scan
                             ? u"starting the scanner as without them"_s
                             : u"they were ignored"_s;
    return u"Quillo: warning: unknown arguments \""_s + command.ignored.join(u' ') +
           u"\" (see Quillo --help); "_s + what;
}

QString ScannerHelp() {
    return u"usage: Quillo             run the scanner: every scan interval, every mail of each active\n"
           u"                          archive goes to its plug-in\n"
           u"       Quillo DEBUG       the developer's code folder and the test plug-in PROBEMOD alone\n"
           u"       Quillo --status    what every archive's last pass did, its last failures, the next pass\n"
           u"       Quillo --help | --version\n"
           u"Other arguments are ignored with a warning: the scanner starts as without them.\n"
           u"\n"
           u"Options:\n"
           u"  --status   print the status file the scanner writes after every pass\n"
           u"  DEBUG      use the developer's code folder and PROBEMOD alone\n"
           u"  --help     print this help\n"
           u"  --version  print the version\n"
           u"\n"
           u"Exit status:\n"
           u"  0   closed, or ended by SIGTERM or SIGINT (also while it waits for an IMAP server\n"
           u"      that cannot be reached at start)\n"
           u"  1   any other failure at start (unreadable files), or --status without a status file\n"
           u"  2   QUILLO_EXIT_AFTER_PASSES or QUILLO_LOGON_RETRY_SECONDS is not a whole number\n"
           u"  75  ended by the daily shut-down; the service brings it back after the hour\n"
           u"  78  not set up: no mail store, root on another user's store, a logon the store refuses,\n"
           u"      no code folder, no control file, or (without a display) no archive in it; the\n"
           u"      service does not restart it\n"_s;
}

} // namespace quillo::scanner::gui
