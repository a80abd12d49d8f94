/*
 * Copies plug-ins that lie beside the program into the code folder when no file of that name is
 * there yet, and takes away write access for others on the copies. It returns the names it copied
 * and reports the failures together in one box.
 */
#include "quillo/control/DeployPlugins.h"

#include "quillo/TextPath.h"
#include "quillo/control/VersionLine.h"

#include <QDir>
#include <QFile>

namespace quillo::control {

// Clears the write bits of group and others and keeps the rest: mode 775 becomes 755.
void RemoveSharedWrite(const QString& path) {
    QFile::setPermissions(path, QFile::permissions(path) & ~(QFile::WriteGroup | QFile::WriteOther));
}

bool IsClientLibrary(const QString& name) {
    return QStringLiteral("dvapi32.dll").contains(name, Qt::CaseInsensitive);
}

QStringList DeployPlugins(Ui& ui, const QString& programFolder, const QString& codeFolder) {
    const QDir dir(programFolder);
    const QStringList names = dir.entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Name);
    QStringList copied;
    QStringList failures;
    for (const QString& name : names) {
        if (IsClientLibrary(name))
            continue;
        const QString target = JoinPath(codeFolder, name);
        // A file already there stays even if it is older; DeployPlugins fills gaps and does not
        // update.
        if (FileOrFolderExist(target) == static_cast<int>(PathKind::File))
            continue;
        QFile source(dir.filePath(name));
        if (source.copy(target)) {
            // The copy can carry over the source's write bits, so they are cleared on the target.
            RemoveSharedWrite(target);
            copied << name;
        }
        else
            failures << QStringLiteral("%1 -> %2: %3").arg(source.fileName(), target, source.errorString());
    }
    // One failed copy does not stop the others, and the start goes on with the plug-ins that are
    // there.
    if (!failures.isEmpty())
        ui.tell(QStringLiteral("Folgende PlugIns konnten nicht in den Code-Ordner kopiert werden:\r\n\r\n") +
                    failures.join(QStringLiteral("\r\n")),
                ProgramTitle(), Icon::Exclamation);
    return copied;
}

} // namespace quillo::control
