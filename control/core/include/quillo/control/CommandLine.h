#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace quillo::control {

// What the settings tool does with its command line.
enum class CommandMode {
    Form,          // no options: the form for the archive, or the menu entry without one
    Save,          // set fields of the archive's row and the common settings, as OK would
    Show,          // print the archive's current settings
    UpdatePlugins, // replace plug-ins in the code folder by newer packaged ones
    Help,
    Version,
};

// Fields the command line sets; what it leaves out stays as saved.
struct SettingsRequest {
    std::optional<QString> method;
    std::optional<QString> targetDir;
    std::optional<bool> active;
    std::optional<qint16> intervalTenths;
    std::optional<QTime> downTime; // also switches the daily shut-down on
    bool noDownTime = false;
};

struct ParsedCommandLine {
    CommandMode mode = CommandMode::Form;
    // Every word that is not an option, joined by blanks: an unquoted folder with blanks comes back whole.
    QString archiveFolder;
    SettingsRequest request;
    QString error; // a usage error; nothing is to be done
};

ParsedCommandLine ParseCommandLine(const QStringList& arguments);

QString CommandLineHelp();

} // namespace quillo::control
