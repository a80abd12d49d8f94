#include "quillo/LibrarySafety.h"

#include "quillo/FolderTrust.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::plugins {

namespace {

using Doubt = UntrustedFolder::Doubt;

// Joined, not QString::arg'ed one by one: a path holding "%1" must come out as it is.
QString Worded(const char* what, const UntrustedFolder& doubt) {
    const QString named = QLatin1String(what) + u' ' + QFile::decodeName(doubt.folder.c_str());
    switch (doubt.doubt) {
    case Doubt::Uninspectable:
        return named + QStringLiteral(" ist nicht prüfbar: ") +
               QString::fromLocal8Bit(std::strerror(doubt.error));
    case Doubt::OtherOwner:
        return named + QStringLiteral(" gehört dem Benutzer %1, nicht diesem (%2) oder root")
                           .arg(doubt.owner)
                           .arg(::geteuid());
    case Doubt::WritableByOthers:
        break;
    }
    return named +
           QStringLiteral(" ist für %1 beschreibbar (Modus %2)")
               .arg((doubt.mode & S_IWOTH) != 0 ? QStringLiteral("alle") : QStringLiteral("die Gruppe"))
               .arg(doubt.mode, 4, 8, QLatin1Char('0'));
}

std::filesystem::path Native(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The library and the folder it lies in: no one else may write them, sticky or not.
QString WhyUnsafe(const QString& path, const char* what) {
    const std::filesystem::path native = Native(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0)
        return Worded(what, {native, Doubt::Uninspectable, errno});
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return Worded(what, {native, Doubt::OtherOwner, 0, info.st_uid, info.st_mode & 07777});
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Worded(what, {native, Doubt::WritableByOthers, 0, info.st_uid, info.st_mode & 07777});
    return {};
}

// The library's folder and every folder above it: whoever may rename entries anywhere on the way
// (replace a folder by a link to theirs) could put another library in its place.
QString WhyFolderUnsafe(const QString& folder) {
    if (QString why = WhyUnsafe(folder, "Der Ordner"); !why.isEmpty())
        return why;
    const auto doubt = FirstUntrustedFolder(Native(folder));
    return doubt ? Worded("Der Ordner", *doubt) : QString();
}

} // namespace

QString WhyLibraryUnsafe(const QString& libraryPath) {
    const QFileInfo file(libraryPath);
    if (QString why = WhyFolderUnsafe(file.absolutePath()); !why.isEmpty())
        return why;
    if (file.isSymLink()) {
        // The link may be replaced by whoever owns its folder; what it points to must be safe too.
        const QFileInfo target(file.canonicalFilePath());
        if (QString why = WhyFolderUnsafe(target.absolutePath()); !why.isEmpty())
            return why;
    }
    return WhyUnsafe(libraryPath, "Die Datei");
}

} // namespace quillo::plugins
