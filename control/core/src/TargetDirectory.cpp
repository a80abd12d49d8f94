#include "quillo/control/TargetDirectory.h"

#include "quillo/CodeFolderReach.h"
#include "quillo/SystemReason.h"
#include "quillo/TextPath.h"
#include "quillo/control/SaveOnOk.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillo::control {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

enum class Found { Folder, Missing, Refused };

struct Look {
    Found found;
    QString why; // for Refused
};

QString Named(const QString& dir) {
    return QStringLiteral("Ziel-Verzeichnis ") + dir;
}

// The scanner runs without a working directory of its own, and a folder given relative to this
// tool's would be another folder there.
Look LookAt(const QString& dir, const QString& codeFolder) {
    if (QDir::isRelativePath(dir))
        return {Found::Refused, Named(dir) +
                                    QStringLiteral(" ist kein vollständiger Pfad. Bitte den Pfad ab \"/\" "
                                                   "angeben, von hier aus also ") +
                                    QDir::cleanPath(QDir::current().absoluteFilePath(dir)) + u'.'};
    const QByteArray path = QFile::encodeName(dir);
    if (ReachesCodeFolder(path.toStdString(), QFile::encodeName(codeFolder).toStdString()))
        return {Found::Refused,
                Named(dir) + QStringLiteral(" ist der Code-Ordner ") + codeFolder +
                    QStringLiteral(", liegt darin oder führt dorthin. Dort abgelegte Dateien "
                                   "würden als Plugins geladen; bitte ein anderes Verzeichnis "
                                   "wählen.")};
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {Found::Missing, {}};
        return {Found::Refused, Named(dir) + QStringLiteral(" ist nicht prüfbar: ") + SystemReason(errno)};
    }
    if (!S_ISDIR(info.st_mode))
        return {Found::Refused, Named(dir) + QStringLiteral(" ist eine Datei, kein Verzeichnis.")};
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return {Found::Refused,
                Named(dir) + QStringLiteral(" ist nicht beschreibbar: ") + SystemReason(errno)};
    return {Found::Folder, {}};
}

void Refuse(Ui& ui, const QString& why) {
    ui.tell(why + kCrLf + kCrLf + QStringLiteral("Es wurde nichts gespeichert."), kValidationTitle,
            Icon::Exclamation);
}

} // namespace

TargetReadiness EnsureTargetDirectory(Ui& ui, const QString& dir, const QString& codeFolder) {
    QString whyNotCreated; // of the last try, asked with the question again
    for (;;) {
        const Look look = LookAt(dir, codeFolder);
        if (look.found == Found::Folder)
            return TargetReadiness::Ready;
        if (look.found == Found::Refused) {
            Refuse(ui, look.why);
            return TargetReadiness::Refused;
        }
        QString question = Named(dir) + QStringLiteral(" existiert nicht (mehr)!") + kCrLf;
        if (!whyNotCreated.isEmpty())
            question += QStringLiteral("Es konnte nicht angelegt werden: ") + whyNotCreated + kCrLf;
        if (ui.ask(question + QStringLiteral("Soll es angelegt werden?"), kValidationTitle, Icon::None,
                   Buttons::OkCancel) != Answer::Ok)
            return TargetReadiness::Cancelled;
        const int error = MkDirPath(dir);
        whyNotCreated = error != 0 ? SystemReason(error) : QString();
    }
}

} // namespace quillo::control
