/*
 * Decides whether a plug-in may write to a target directory and offers to create one that is
 * missing. LookAt opens the path without following links and sorts it into usable, missing or
 * refused with a reason. EnsureTargetDirectory acts on that answer, asking the user and looking
 * again after each try to create the folder. Folders that reach the code folder are refused,
 * because files put there would be loaded as plug-ins.
 */
#include "quillo/control/TargetDirectory.h"

#include "quillo/CodeFolderReach.h"
#include "quillo/SystemReason.h"
#include "quillo/TextPath.h"
#include "quillo/control/SaveOnOk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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

Look InCodeFolder(const QString& dir, const QString& codeFolder) {
    return {Found::Refused, Named(dir) + QStringLiteral(" ist der Code-Ordner ") + codeFolder +
                                QStringLiteral(", liegt darin oder führt dorthin. Dort abgelegte Dateien "
                                               "würden als Plugins geladen; bitte ein anderes Verzeichnis "
                                               "wählen.")};
}

// The plug-in opens the target without following links, so a link on the way would fail every mail.
Look ThroughLink(const QString& dir, const std::string& link) {
    // Empty when the path does not lead to anything that exists; the message then leaves out its
    // suggestion.
    const QString real = QFileInfo(dir).canonicalFilePath();
    return {Found::Refused, Named(dir) + QStringLiteral(" führt über den symbolischen Link ") +
                                QFile::decodeName(QByteArray::fromStdString(link)) +
                                QStringLiteral(". Quillo folgt beim Ablegen keinem Link; bitte den Pfad "
                                               "ohne Link angeben") +
                                (real.isEmpty() ? QString() : QStringLiteral(", hier also ") + real) + u'.'};
}

// Closes the folder opened for the check.
struct Opened {
    FolderWithoutLinks folder;
    explicit Opened(const std::string& path) : folder(OpenFolderWithoutLinks(path)) {}
    // A copy would close the same descriptor twice.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() {
        // The descriptor is negative when the folder could not be opened, and then there is
        // nothing to close.
        if (folder.fd >= 0)
            ::close(folder.fd);
    }
};

// The scanner runs without a working directory of its own, and a folder given relative to this
// tool's would be another folder there.
Look LookAt(const QString& dir, const QString& codeFolder) {
    if (QDir::isRelativePath(dir))
        return {Found::Refused, Named(dir) +
                                    QStringLiteral(" ist kein vollständiger Pfad. Bitte den Pfad ab \"/\" "
                                                   "angeben, von hier aus also ") +
                                    QDir::cleanPath(QDir::current().absoluteFilePath(dir)) + u'.'};
    // The same check as the plug-in's, on the folder as it opens it.
    std::string path = QFile::encodeName(dir).toStdString();
    // Without its trailing slashes the path can be compared with stoppedAt further down. A lone
    // "/" is kept, since it is the root itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string code = QFile::encodeName(codeFolder).toStdString();
    const Opened opened(path);
    const FolderWithoutLinks& folder = opened.folder;
    // ELOOP is how opening without links reports a link on the way, and stoppedAt names it.
    if (folder.error == ELOOP)
        return ThroughLink(dir, folder.stoppedAt);
    if (folder.error == ENOENT) {
        // A folder made here would lie where its first missing part is.
        const Opened above(folder.stoppedAt.substr(0, folder.stoppedAt.rfind('/') + 1));
        // The folder above is refused only if it is the code folder or lies inside it, since a new
        // folder beside the code folder does no harm. An existing target has to pass the stricter
        // test below and be Apart.
        if (above.folder.fd >= 0 && ReachOfCodeFolder(above.folder, code) == CodeFolderReach::IsOrInside)
            return InCodeFolder(dir, codeFolder);
        return {Found::Missing, {}};
    }
    // Only when the walk stopped at the full path is the target itself the file. A file further up
    // falls through to the general message.
    if (folder.error == ENOTDIR && folder.stoppedAt == path)
        return {Found::Refused, Named(dir) + QStringLiteral(" ist eine Datei, kein Verzeichnis.")};
    if (folder.error != 0)
        return {Found::Refused,
                Named(dir) + QStringLiteral(" ist nicht prüfbar: ") + SystemReason(folder.error)};
    if (ReachOfCodeFolder(folder, code) != CodeFolderReach::Apart)
        return InCodeFolder(dir, codeFolder);
    // Creating a file in a folder takes both write and search permission. Asking through the open
    // descriptor tests the very folder checked above, even if the path has changed meanwhile.
    if (::faccessat(folder.fd, ".", W_OK | X_OK, 0) != 0)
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
    // Runs until the folder is usable, is refused or the user cancels. After a try to create it,
    // LookAt judges the result afresh, so a folder that was made but cannot be written to is still
    // refused.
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
        // An error does not end the loop: if the folder is still missing, its reason appears in
        // the next question and the user can try again or cancel.
        const int error = MkDirPath(dir);
        whyNotCreated = error != 0 ? SystemReason(error) : QString();
    }
}

} // namespace quillo::control
