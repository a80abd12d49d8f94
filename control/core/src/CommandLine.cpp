/*
 * Turns the argument list into one ParsedCommandLine: a mode, the archive's folder, the requested
 * settings and an error text. ParseCommandLine walks the arguments once, gathers plain words for
 * the folder and hands option values to ParseInterval and ParseActive, which answer nullopt for
 * text they refuse. Rules that span several options are checked after the walk, so for them the
 * order of the options does not matter. CommandLineHelp states the accepted forms as text.
 */
#include "quillo/control/CommandLine.h"

#include "quillo/control/ScanIntervalSteps.h"

namespace quillo::control {

namespace {

// The scroll bar's values: a command line sets only what the form could show.
bool IsReachableInterval(int tenths) {
    // Climbs the form's steps from the minimum until the wanted value is reached or passed. For 12
    // it goes through 10 to 15 and stops there, so 1.2 minutes is refused, while 15 is met
    // exactly. Below the minimum the loop does not run and the comparison fails.
    int value = kMinScanIntervalTenths;
    while (value < tenths && value < kMaxScanIntervalTenths)
        value = StepScanInterval(value, value + 1);
    return value == tenths;
}

// The text comes by value because replace changes it in place; "1,5" and "1.5" both give 15
// tenths.
std::optional<qint16> ParseInterval(QString text) {
    bool ok = false;
    const double minutes = text.replace(u',', u'.').toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const double tenths = minutes * 10.0;
    const int rounded = static_cast<int>(tenths + 0.5);
    // Decimal fractions need not give whole tenths exactly in binary, so a millionth of slack is
    // allowed. 0.25 gives 2.5, rounds to 3 and is off by 0.5, hence refused. The reachability test
    // also bounds the value before it is narrowed to qint16.
    if (tenths < 0 || tenths - rounded > 1e-6 || rounded - tenths > 1e-6 || !IsReachableInterval(rounded))
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

std::optional<bool> ParseActive(const QString& text) {
    if (text == u"1")
        return true;
    if (text == u"0")
        return false;
    return std::nullopt;
}

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    ParsedCommandLine parsed;
    QStringList words;
    bool saving = false;
    SettingsRequest& r = parsed.request;
    // Returns a copy of what was parsed so far with the error set, so the other fields may be half
    // filled when there is an error.
    auto fail = [&](const QString& error) {
        parsed.error = error;
        return parsed;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A bare "--" counts as a word of the folder, not as an end of options.
        if (!arg.startsWith(u"--") || arg == u"--") {
            words << arg;
            continue;
        }
        // Help and version drop whatever was collected before them, but an error in an earlier
        // argument has already been returned by then.
        if (arg == u"--help")
            return ParsedCommandLine{CommandMode::Help, {}, {}, {}};
        if (arg == u"--version")
            return ParsedCommandLine{CommandMode::Version, {}, {}, {}};
        // A mode other than Form means one of these two was seen before, so giving the same one
        // twice is refused as well.
        if (arg == u"--show" || arg == u"--update-plugins") {
            if (parsed.mode != CommandMode::Form)
                return fail(QStringLiteral("%1 cannot be combined with other options").arg(arg));
            parsed.mode = arg == u"--show" ? CommandMode::Show : CommandMode::UpdatePlugins;
            continue;
        }
        if (arg == u"--no-down-time") {
            r.noDownTime = true;
            saving = true;
            continue;
        }
        // The last branch below reads whatever remains as --down-time, so a name added here needs
        // a branch of its own before it.
        static const QStringList withValue = {QStringLiteral("--method"), QStringLiteral("--target"),
                                              QStringLiteral("--active"), QStringLiteral("--interval"),
                                              QStringLiteral("--down-time")};
        if (!withValue.contains(arg))
            return fail(QStringLiteral("unknown option %1").arg(arg));
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1 needs a value").arg(arg));
        // Takes the next argument whatever it looks like: after --method, "--show" is a method
        // name. A repeated option overwrites the earlier value.
        const QString value = arguments[++i];
        saving = true;
        if (arg == u"--method") {
            r.method = value;
        } else if (arg == u"--target") {
            r.targetDir = value;
        } else if (arg == u"--active") {
            // The negation tests whether the optional holds a value, not the value itself, so "0"
            // is accepted as false.
            if (!(r.active = ParseActive(value)))
                return fail(QStringLiteral("--active takes 1 or 0, not \"%1\"").arg(value));
        } else if (arg == u"--interval") {
            if (!(r.intervalTenths = ParseInterval(value)))
                return fail(
                    QStringLiteral("--interval \"%1\" is not a scan interval the settings form offers: "
                                   "0.1 to 1 minute in tenths, 1.5 to 5 in halves, 6 to 10 in whole "
                                   "minutes, 15 to 60 in fives")
                        .arg(value));
        } else {
            const QTime time = QTime::fromString(value, QStringLiteral("HH:mm"));
            if (!time.isValid())
                return fail(QStringLiteral("--down-time takes a time as HH:MM, not \"%1\"").arg(value));
            r.downTime = time;
        }
    }
    if (r.downTime && r.noDownTime)
        return fail(QStringLiteral("--down-time and --no-down-time exclude each other"));
    if (saving && parsed.mode != CommandMode::Form)
        return fail(QStringLiteral("--show and --update-plugins take no settings"));
    // Save is set this late because the loop and the check above recognise --show and
    // --update-plugins by a mode that differs from Form.
    if (saving)
        parsed.mode = CommandMode::Save;
    // An unquoted path with single blanks arrives as several words and is put together again: My
    // and Archive become "My Archive".
    parsed.archiveFolder = words.join(u' ');
    // The form mode may lack a folder, since a start without one is the menu entry's job.
    if (parsed.mode != CommandMode::Form && parsed.mode != CommandMode::UpdatePlugins &&
        parsed.archiveFolder.isEmpty())
        return fail(QStringLiteral("the archive's folder is missing"));
    return parsed;
}

// Kept by hand beside the parser: an option added there needs its lines here, and the interval
// ranges must follow the steps that IsReachableInterval walks.
QString CommandLineHelp() {
    return QStringLiteral(
        "usage: QuilloControl ARCHIVE_FOLDER                 the settings form (needs a display)\n"
        "       QuilloControl ARCHIVE_FOLDER [--method NAME] [--target DIR] [--active 1|0]\n"
        "                     [--interval MINUTES] [--down-time HH:MM | --no-down-time]\n"
        "                                                    save as the form's OK does, without a display\n"
        "       QuilloControl ARCHIVE_FOLDER --show          print the archive's settings\n"
        "       QuilloControl --update-plugins               replace plug-ins in the code folder by newer\n"
        "                                                    ones beside the program\n"
        "       QuilloControl                                put the entry into the InfoCenter's archive "
        "menu\n"
        "\n"
        "ARCHIVE_FOLDER is the archive's folder in the store, e.g. \"$DAVID_ROOT/.Eingang\".\n"
        "Options left out keep the saved value; a new archive needs --method and --target.\n"
        "--interval and the daily shut-down hold for all archives. MINUTES as the form offers them:\n"
        "0.1 to 1 in tenths, 1.5 to 5 in halves, 6 to 10, 15 to 60 in fives.\n"
        "A refused value is reported on standard error with the form's message; nothing is saved\n"
        "and the status is not 0.\n"
        "\n"
        "Options:\n"
        "  --method NAME        the plug-in, one of those in the code folder\n"
        "  --target DIR         the folder the plug-in writes to\n"
        "  --active 1|0         whether the scanner processes the archive\n"
        "  --interval MINUTES   the scan interval of all archives\n"
        "  --down-time HH:MM    switch the daily shut-down on, at this time\n"
        "  --no-down-time       switch the daily shut-down off\n"
        "  --show               print the archive's settings\n"
        "  --update-plugins     replace older plug-ins in the code folder, copy missing ones\n"
        "  --help               print this help\n"
        "  --version            print the version\n"
        "\n"
        "Exit status:\n"
        "  0   done\n"
        "  1   refused or failed, nothing saved: a value the form refuses, a folder the store does not\n"
        "      know as an archive, a failed start (the message says why)\n"
        "  2   a usage error: an unknown option, a value of the wrong form, no folder at ARCHIVE_FOLDER\n"
        "  3   the form cannot be shown (no display), nothing saved\n"
        "  78  not set up: no mail store, or root on another user's store\n");
}

} // namespace quillo::control
