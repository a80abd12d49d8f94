#pragma once

#include "quillo/ControlFile.h"
#include "quillo/SettingsFile.h"

#include <QList>
#include <QString>

namespace quillo::control {

// What the settings form edits: one archive's row of the control file and the settings of all
// archives, as start-up read them. Nothing of it reaches a file before OK.
struct ControlSession {
    QString codeFolder;
    QString controlFilePath;
    QString settingsFilePath;

    QString realName; // the archive's folder, as the command line gave it
    QString showName; // the archive's display name

    QList<ControlRow> definitions; // every row as read, in file order
    int currentDefinition = 0;     // 1-based index of the edited archive's row; 0: none yet

    // scanIntervalTicks holds the interval in tenths of a minute; doDownAtDownTime is 0 or 1.
    QuilloSettings settings;
};

// A plug-in as the method list shows it.
struct PluginListing {
    QString name;
    QString description;
};

// The plug-ins found in the code folder; asked afresh each time the list opens.
class PluginCatalog {
public:
    virtual ~PluginCatalog() = default;
    virtual QList<PluginListing> list() const = 0;
};

} // namespace quillo::control
