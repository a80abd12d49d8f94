#include "LibraryFiles.h"

#include "quillo/TextPath.h"

#include <QDir>

namespace quillo::plugins {

namespace {

bool isLibraryName(const QString& name) {
    return name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive);
}

// Plain files only: no folders, no hidden files, nothing that is not a file (sockets, broken links).
QStringList plainFiles(const QString& folder) {
    if (folder.isEmpty())
        return {};
    // Name order, as the folder listings the plug-in names were first made for return them;
    // the order of a raw listing would vary between file systems and machines.
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

QStringList listLibraryFiles(const QString& folder) {
    QStringList libraries;
    for (const QString& name : plainFiles(folder))
        if (isLibraryName(name))
            libraries.append(name);
    return libraries;
}

QString findLibraryFile(const QString& folder, const QString& fileName) {
    const QString exact = JoinPath(folder, fileName);
    if (FileOrFolderExist(exact) == int(PathKind::File))
        return exact;
    // Plug-in names ignore case everywhere else too (the table, the class names).
    for (const QString& name : plainFiles(folder))
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return JoinPath(folder, name);
    return {};
}

} // namespace quillo::plugins
