#include "quillo/LibrarySafety.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::plugins {

namespace {

QString WhyUnsafe(const QString& path, const char* what) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1 %2 ist nicht prüfbar: %3").arg(QLatin1String(what), path,
                                                                QString::fromLocal8Bit(std::strerror(errno)));
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("%1 %2 gehört dem Benutzer %3, nicht %4 oder root")
            .arg(QLatin1String(what), path)
            .arg(info.st_uid)
            .arg(::geteuid());
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 %2 ist für %3 beschreibbar (Modus %4)")
            .arg(QLatin1String(what), path,
                 (info.st_mode & S_IWOTH) != 0 ? QStringLiteral("alle") : QStringLiteral("die Gruppe"))
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

} // namespace

QString WhyLibraryUnsafe(const QString& libraryPath) {
    const QFileInfo file(libraryPath);
    if (QString why = WhyUnsafe(file.absolutePath(), "Der Ordner"); !why.isEmpty())
        return why;
    if (file.isSymLink()) {
        // The link may be replaced by whoever owns its folder; what it points to must be safe too.
        const QFileInfo target(file.canonicalFilePath());
        if (QString why = WhyUnsafe(target.absolutePath(), "Der Ordner"); !why.isEmpty())
            return why;
    }
    return WhyUnsafe(libraryPath, "Die Datei");
}

} // namespace quillo::plugins
