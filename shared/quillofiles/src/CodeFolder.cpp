/*
 * Builds the code folder path and the two file paths in it one segment at a time, leaving the
 * choice of separator to JoinPath alone.
 */
#include "quillo/CodeFolder.h"

#include "quillo/TextPath.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo {

QString CodeFolderFor(const QString& archiveRootPath) {
    return JoinPath(JoinPath(JoinPath(archiveRootPath, u"ambervaleApps"_s), u"Quillo"_s), u"Code"_s);
}

QString ControlFilePathIn(const QString& codeFolder) {
    return JoinPath(codeFolder, u"Quillo.CSV"_s);
}

QString SettingsFilePathIn(const QString& codeFolder) {
    return JoinPath(codeFolder, u"Quillo.INI"_s);
}

} // namespace quillo
