#pragma once

// Where both programs meet: the code folder below the David archive root, and the two files in it.
// Built in one place so that the scanner and the settings tool always name the same paths.

#include <QString>

namespace quillo {

// ArchiveRootPath + "ambervaleApps/Quillo/Code", joined with the native separator.
QString CodeFolderFor(const QString& archiveRootPath);

QString ControlFilePathIn(const QString& codeFolder);  // codeFolder + "Quillo.CSV"
QString SettingsFilePathIn(const QString& codeFolder); // codeFolder + "Quillo.INI"

} // namespace quillo
