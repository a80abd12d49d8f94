/*
 * Wraps SQLite calls so that an error code becomes a thrown HiveFailure carrying a hive result and
 * a message. Statements are prepared in the constructor, bound, stepped row by row and finalized
 * in the destructor; column values are read between steps. A transaction begins on construction
 * and has to be committed explicitly, so an exception on the way undoes its changes.
 */
#include "Sqlite.h"

#include <sqlite3.h>

namespace quillo::hive::sqlite {

Result resultOf(int sqliteCode) {
    // Extended result codes keep the primary code in their low byte, so the mask lets one case
    // cover its variants.
    switch (sqliteCode & 0xff) {
    case SQLITE_OK:
        return Ok;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return AccessDenied;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return Damaged;
    default:
        return IoFailed;
    }
}

void fail(sqlite3* db, int sqliteCode, const QString& doing) {
    // The connection's message describes its latest call, so this has to run before anything else
    // uses the connection.
    const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(sqliteCode);
    throw HiveFailure{resultOf(sqliteCode), QStringLiteral("%1: %2").arg(doing, QString::fromUtf8(detail))};
}

void execute(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, QString::fromUtf8(sql));
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    // If preparing fails, the constructor throws and the destructor does not run; SQLite has then
    // left the statement null, so nothing leaks.
    check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr), sql);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::check(int sqliteCode, const char* doing) {
    if (sqliteCode != SQLITE_OK)
        fail(db_, sqliteCode, QString::fromUtf8(doing));
}

Statement& Statement::bind(int index, const QString& text) {
    // This buffer dies on return, so SQLITE_TRANSIENT below makes SQLite take its own copy.
    const QByteArray utf8 = text.toUtf8();
    // A null pointer would bind SQL NULL instead of the empty text.
    check(sqlite3_bind_text(statement_, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                            SQLITE_TRANSIENT),
          "binding a text");
    return *this;
}

Statement& Statement::bind(int index, qint64 number) {
    check(sqlite3_bind_int64(statement_, index, number), "binding a number");
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& bytes) {
    check(sqlite3_bind_blob(statement_, index, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()),
                            SQLITE_TRANSIENT),
          "binding bytes");
    return *this;
}

bool Statement::nextRow() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail() does not return, so no value is needed after it.
    fail(db_, rc, QString::fromUtf8(sqlite3_sql(statement_)));
}

void Statement::run() {
    while (nextRow()) {
    }
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString Statement::text(int column) const {
    // The text is fetched before its size, because fetching may convert the column and change its
    // byte count. The explicit size keeps embedded NUL characters.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
}

QByteArray Statement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

Transaction::Transaction(sqlite3* db, Kind kind) : db_(db) {
    // A writer takes the write lock at once, so two writers never deadlock upgrading a read lock.
    execute(db, kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // The result is ignored, since throwing from a destructor during another exception would end
    // the program.
    if (open_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    execute(db_, "COMMIT");
    // Reached only if COMMIT succeeded; after a failed one the destructor still rolls back.
    open_ = false;
}

} // namespace quillo::hive::sqlite
