#pragma once

#include "quillo/SettingsFile.h"
#include "quillo/Ui.h"

namespace quillo::control {

// The settings file as the form starts from: an interval of one minute, midnight and no
// shut-down when the file is missing. Values that cannot be taken as written (an unreadable
// DownTime, an interval the scroll bar cannot show) are reported in one box, naming what holds
// instead; a file that exists but cannot be read ends the program, since saving would replace it.
QuilloSettings ReadStartupSettings(Ui& ui, const QString& settingsFilePath);

} // namespace quillo::control
