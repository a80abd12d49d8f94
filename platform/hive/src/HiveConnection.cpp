#include "HiveConnection.h"

#include "Sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace quillo::hive {

using sqlite::HiveFailure;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

constexpr qint64 kApplicationId = 0x51484956; // "QHIV": tells a hive from any other SQLite file
constexpr qint64 kFormatVersion = 1;
// Generous: a writer waits this long for another process's write to finish before giving up.
constexpr int kBusyTimeoutMs = 10000;

qint64 singleNumber(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    return statement.nextRow() ? statement.integer(0) : 0;
}

void createTables(sqlite3* db) {
    sqlite::execute(db, "CREATE TABLE hive_keys ("
                        " id INTEGER PRIMARY KEY,"
                        " parent INTEGER NOT NULL," // 0 for the keys right under the root
                        " name TEXT NOT NULL,"      // as first written
                        " folded TEXT NOT NULL,"
                        " UNIQUE (parent, folded))");
    sqlite::execute(db, "CREATE TABLE hive_values ("
                        " id INTEGER PRIMARY KEY,"
                        " key INTEGER NOT NULL,"
                        " name TEXT NOT NULL,"
                        " folded TEXT NOT NULL,"
                        " type INTEGER NOT NULL,"
                        " data,"
                        " UNIQUE (key, folded))");
    sqlite::execute(db, "PRAGMA application_id = " + QByteArray::number(kApplicationId));
    sqlite::execute(db, "PRAGMA user_version = " + QByteArray::number(kFormatVersion));
}

// Write-ahead logging: readers never block the writer, a crash leaves the old or the new state.
// The switch needs the file to itself, and SQLite does not wait for it: while another process holds
// a lock (two programs writing a new hive at once) this gives false, the write goes on in the
// rollback journal, just as atomic, and the next write tries again.
bool switchToWal(sqlite3* db) {
    QString mode;
    const auto readMode = [](void* out, int, char** values, char**) {
        *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
        return 0;
    };
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", readMode, &mode, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return false;
    if (rc != SQLITE_OK)
        sqlite::fail(db, rc, QStringLiteral("PRAGMA journal_mode = WAL"));
    return mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

} // namespace

HiveConnection::HiveConnection(QString path) : path_(std::move(path)) {}

HiveConnection::~HiveConnection() {
    sqlite3_close(db_);
}

void HiveConnection::open(int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // A committed write survives a crash or a power cut.
        rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw HiveFailure{sqlite::resultOf(rc), QStringLiteral("opening the hive: %1").arg(detail)};
    }
    db_ = db;
}

// True when the tables are there; false for a database still empty; Damaged for anything else.
bool HiveConnection::checkTables() {
    if (hasTables_)
        return true;
    const qint64 applicationId = singleNumber(db_, "PRAGMA application_id");
    const qint64 version = singleNumber(db_, "PRAGMA user_version");
    if (applicationId == kApplicationId && version == kFormatVersion)
        return hasTables_ = true;
    if (applicationId == 0 && version == 0 && singleNumber(db_, "SELECT count(*) FROM sqlite_master") == 0)
        return false;
    throw HiveFailure{Damaged, applicationId == kApplicationId
                                   ? QStringLiteral("the hive has the unknown format version %1").arg(version)
                                   : QStringLiteral("the file is an SQLite database but no hive")};
}

sqlite3* HiveConnection::forReading() {
    if (!db_) {
        if (!QFileInfo::exists(path_))
            return nullptr;
        open(SQLITE_OPEN_READWRITE);
    }
    return checkTables() ? db_ : nullptr;
}

sqlite3* HiveConnection::forWriting() {
    if (!db_) {
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(folder))
            throw HiveFailure{AccessDenied, QStringLiteral("cannot create the folder %1").arg(folder)};
        open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    }
    if (!inWalMode_)
        inWalMode_ = switchToWal(db_);
    if (!hasTables_) {
        Transaction transaction(db_, Transaction::Write);
        if (!checkTables()) {
            createTables(db_);
            transaction.commit();
            hasTables_ = true;
        }
    }
    return db_;
}

} // namespace quillo::hive
