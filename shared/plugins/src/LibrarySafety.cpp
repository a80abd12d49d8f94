#include "quillo/LibrarySafety.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::plugins {

namespace {

// Joined, not QString::arg'ed one by one: a path holding "%1" must come out as it is.
QString WhyUnsafe(const QString& path, const char* what) {
    const QString named = QLatin1String(what) + u' ' + path;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return named + QStringLiteral(" ist nicht prüfbar: ") + QString::fromLocal8Bit(std::strerror(errno));
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return named + QStringLiteral(" gehört dem Benutzer %1, nicht diesem (%2) oder root")
                           .arg(info.st_uid)
                           .arg(::geteuid());
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return named + QStringLiteral(" ist für %1 beschreibbar (Modus %2)")
                           .arg((info.st_mode & S_IWOTH) != 0 ? QStringLiteral("alle") : QStringLiteral("die Gruppe"))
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
