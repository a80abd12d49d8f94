/*
 * Brings the plug-in libraries in the code folder up to the packaged ones and tells the user in
 * one message what was copied, kept, replaced or failed. DeployPlugins runs first and returns the
 * names it copied; the loop then compares versions for the remaining packaged libraries and
 * replaces the older installed ones through ReplaceFile. One failure does not stop the loop, it
 * only turns the result to false.
 */
#include "quillo/control/UpdatePlugins.h"

#include "quillo/LibraryVersion.h"
#include "quillo/TextPath.h"
#include "quillo/control/DeployPlugins.h"
#include "quillo/control/VersionLine.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillo::control {

namespace {

// Copies beside the old file, then renames over it.
bool ReplaceFile(const QString& source, const QString& target, QString* error) {
    const QString partial = target + QStringLiteral(".new");
    // QFile::copy refuses an existing target, so a leftover from an interrupted run has to go
    // first.
    QFile::remove(partial);
    QFile file(source);
    if (!file.copy(partial)) {
        *error = file.errorString();
        return false;
    }
    // Done before the rename, so the file has been through this call by the time it bears the
    // target name.
    RemoveSharedWrite(partial);
    // The old library stays complete under its name until this step.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

bool UpdatePlugins(Ui& ui, const QString& programFolder, const QString& codeFolder) {
    const QStringList copied = DeployPlugins(ui, programFolder, codeFolder);
    QStringList done;
    QStringList failures;
    for (const QString& name : copied)
        done << QStringLiteral("%1: neu in den Code-Ordner kopiert").arg(name);
    const QDir dir(programFolder);
    for (const QString& name : dir.entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Name)) {
        if (IsClientLibrary(name) || copied.contains(name))
            continue;
        const QString target = JoinPath(codeFolder, name);
        if (FileOrFolderExist(target) != static_cast<int>(PathKind::File))
            continue; // DeployPlugins has reported it
        // Cuts the four characters of ".dll": "Abc.dll" gives "Abc".
        const QString plugin = name.left(name.size() - 4);
        QString error;
        const auto packaged = plugins::ReadLibraryVersion(dir.filePath(name), plugin, &error);
        // Read only when the packaged version was readable, so error still holds the first reason.
        const auto installed = packaged ? plugins::ReadLibraryVersion(target, plugin, &error) : std::nullopt;
        if (!packaged || !installed) {
            failures << QStringLiteral("%1: Version nicht lesbar, bleibt: %2").arg(name, error);
            continue;
        }
        // Equal versions count as up to date; only a strictly older file is replaced.
        if (plugins::CompareVersions(*installed, *packaged) >= 0) {
            done << QStringLiteral("%1: %2 bleibt (mitgeliefert: %3)").arg(name, *installed, *packaged);
            continue;
        }
        if (ReplaceFile(dir.filePath(name), target, &error))
            done << QStringLiteral("%1: %2 ersetzt durch %3").arg(name, *installed, *packaged);
        else
            failures << QStringLiteral("%1 -> %2: %3").arg(dir.filePath(name), target, error);
    }
    QString text = QStringLiteral("PlugIns im Code-Ordner ") + codeFolder + QStringLiteral(":\r\n") +
                   (done.isEmpty() ? QStringLiteral("keine") : done.join(QStringLiteral("\r\n")));
    if (!failures.isEmpty())
        text += QStringLiteral("\r\n\r\nFehlgeschlagen:\r\n") + failures.join(QStringLiteral("\r\n"));
    ui.tell(text, ProgramTitle(), failures.isEmpty() ? Icon::Information : Icon::Exclamation);
    return failures.isEmpty();
}

} // namespace quillo::control
