#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace quillo::testing {

// Points the user's hive (QUILLO_HIVE) at a fresh file for the scope's life, so that class
// registrations of a test never reach the real user's hive or another test.
class UserHiveScope {
public:
    UserHiveScope() : saved_(qgetenv("QUILLO_HIVE")), hadSaved_(qEnvironmentVariableIsSet("QUILLO_HIVE")) {
        qputenv("QUILLO_HIVE", path().toUtf8());
    }
    ~UserHiveScope() {
        if (hadSaved_)
            qputenv("QUILLO_HIVE", saved_);
        else
            qunsetenv("QUILLO_HIVE");
    }
    UserHiveScope(const UserHiveScope&) = delete;
    UserHiveScope& operator=(const UserHiveScope&) = delete;

    QString path() const { return dir_.filePath("hive.sqlite3"); }
    // A scratch folder that lives as long as the hive.
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
    bool hadSaved_;
};

} // namespace quillo::testing
