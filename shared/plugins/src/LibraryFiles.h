#pragma once

#include <QString>
#include <QStringList>

namespace quillo::plugins {

// Names of the plain, visible files of the folder ending in ".dll" (any case), by name.
QStringList listLibraryFiles(const QString& folder);

// The path of the plain file `fileName` in the folder, matched without regard to case when no
// file has exactly that name; empty when there is none.
QString findLibraryFile(const QString& folder, const QString& fileName);

} // namespace quillo::plugins
