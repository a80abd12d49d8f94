/*
 * Stores the pass status as a JSON file and reads it back. WritePassStatus turns each archive into
 * an object with ToJson and hands the whole text to an atomic write; ReadPassStatus rebuilds the
 * status with FromJson. The keys must be the same on both sides, since a missing key or one of the
 * wrong type raises no error and reads as empty, false or 0. On failure both put a reason into
 * error, which must therefore point to a string.
 */
#include "quillo/scanner/PassStatus.h"

#include "quillo/AtomicFile.h"
#include "quillo/TextPath.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace quillo::scanner {

namespace {

// An invalid time becomes empty text, which TimeFrom turns back into an invalid time. The format
// holds whole seconds, so milliseconds are lost on the way.
QString TimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

QDateTime TimeFrom(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

QJsonArray FailuresToJson(const QList<MailFailure>& failures) {
    QJsonArray array;
    for (const MailFailure& f : failures)
        array.append(QJsonObject{
            {"when", TimeText(f.when)}, {"subject", f.subject}, {"stayed", f.stayed}, {"answer", f.answer}});
    return array;
}

// toArray() gives an empty array for a missing value, so a file without this key yields no
// failures.
QList<MailFailure> FailuresFrom(const QJsonValue& value) {
    QList<MailFailure> failures;
    for (const QJsonValue& f : value.toArray()) {
        const QJsonObject o = f.toObject();
        // The values are matched by position and must follow the order of MailFailure's fields.
        failures.append(
            {TimeFrom(o["when"]), o["subject"].toString(), o["stayed"].toBool(), o["answer"].toString()});
    }
    return failures;
}

// The tally's three numbers are stored flat beside the archive's other values. Its plug-in failure
// and mail failures are not written: PassRecorder has already worked them into lastFailure and
// recentFailures.
QJsonObject ToJson(const ArchiveStatus& a) {
    return QJsonObject{{"archive", a.archive},
                       {"method", a.method},
                       {"target", a.targetDir},
                       {"version", a.version},
                       {"done", a.doneCount},
                       {"active", a.active},
                       {"lastPass", TimeText(a.lastPass)},
                       {"handled", a.tally.handled},
                       {"failed", a.tally.failed},
                       {"left", a.tally.left},
                       {"lastFailure", a.lastFailure},
                       {"failures", FailuresToJson(a.recentFailures)}};
}

// Rebuilds only what ToJson writes, so the other parts of the tally keep their initial values. A
// missing "left" reads as 0.
ArchiveStatus FromJson(const QJsonObject& o) {
    ArchiveStatus a;
    a.archive = o["archive"].toString();
    a.method = o["method"].toString();
    a.targetDir = o["target"].toString();
    a.version = o["version"].toString();
    a.doneCount = o["done"].toString();
    a.active = o["active"].toBool();
    a.lastPass = TimeFrom(o["lastPass"]);
    a.tally.handled = o["handled"].toInt();
    a.tally.failed = o["failed"].toInt();
    a.tally.left = o["left"].toInt();
    a.lastFailure = o["lastFailure"].toString();
    a.recentFailures = FailuresFrom(o["failures"]);
    return a;
}

} // namespace

QString PassStatusPathIn(const QString& codeFolder) {
    return JoinPath(codeFolder, QStringLiteral("Quillo.status.json"));
}

bool WritePassStatus(const QString& path, const PassStatus& status, QString* error) {
    QJsonArray archives;
    for (const ArchiveStatus& a : status.archives)
        archives.append(ToJson(a));
    const QJsonObject root{{"written", TimeText(status.written)},
                           {"nextPass", TimeText(status.nextPass)},
                           {"archives", archives}};
    // Not QSaveFile: this Qt reports success on a full disk and leaves an empty file.
    if (const auto failure = WriteFileAtomically(path, QJsonDocument(root).toJson())) {
        *error = QStringLiteral("cannot %1: %2")
                     .arg(failure->step, QString::fromLocal8Bit(strerror(failure->errorNumber)));
        return false;
    }
    return true;
}

std::optional<PassStatus> ReadPassStatus(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // A syntax error gives a null document, which is no object either. A top-level array is
    // refused here as well, although the parser then reports no error in the brackets.
    if (!document.isObject()) {
        *error = QStringLiteral("%1: not a status file (%2)").arg(path, parse.errorString());
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    PassStatus status;
    status.written = TimeFrom(root["written"]);
    status.nextPass = TimeFrom(root["nextPass"]);
    // An element that is no object still adds an archive, one with empty values.
    for (const QJsonValue& a : root["archives"].toArray())
        status.archives.append(FromJson(a.toObject()));
    return status;
}

} // namespace quillo::scanner
