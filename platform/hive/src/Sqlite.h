#pragma once

// A thin layer over the SQLite C API: statements that finalize themselves, transactions that
// roll back unless committed, and failures thrown as HiveFailure with the hive's result code.

#include "quillo/Hive.h"

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace quillo::hive::sqlite {

struct HiveFailure {
    Result result;
    QString message;
};

// The hive result for an SQLite result code: read-only files give AccessDenied, a file that is
// no database or a damaged one gives Damaged, anything else IoFailed.
Result resultOf(int sqliteCode);

[[noreturn]] void fail(sqlite3* db, int sqliteCode, const QString& doing);

void execute(sqlite3* db, const char* sql);
inline void execute(sqlite3* db, const QByteArray& sql) {
    execute(db, sql.constData());
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const QByteArray& sql) : Statement(db, sql.constData()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text);
    Statement& bind(int index, qint64 number);
    Statement& bindBlob(int index, const QByteArray& bytes);

    bool nextRow(); // false when done; throws on failure
    void run();     // for statements without rows

    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    void check(int sqliteCode, const char* doing);
};

class Transaction {
public:
    enum Kind { Read, Write };
    Transaction(sqlite3* db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    sqlite3* db_;
    bool open_ = true;
};

} // namespace quillo::hive::sqlite
