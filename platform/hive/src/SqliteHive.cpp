/*
 * Stores the hive as two SQLite tables, a tree of keys linked by parent id and the values
 * belonging to them. A call runs inside a guard that turns thrown failures into result codes and
 * records the message for lastError(). Within it, the path is split, the connection is asked for
 * read or write access, a transaction is opened, and the path is walked from the root to a key id
 * that the actual query uses. Read access creates nothing, so a hive not yet written is answered
 * without a database.
 */
#include "HiveConnection.h"
#include "KeyPath.h"
#include "Sqlite.h"

#include "quillo/Hive.h"

#include <optional>

namespace quillo::hive {

using sqlite::HiveFailure;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

// The root has no row of its own; its children carry this number as parent.
constexpr qint64 kRoot = 0;

// Throws on a malformed path, so it has to be called inside guarded().
QStringList keyNames(const QString& key) {
    std::optional<QStringList> names = splitKeyPath(key);
    if (!names)
        throw HiveFailure{InvalidParameter, QStringLiteral("the key path has an empty name in it")};
    return *names;
}

// The table is unique on parent and folded name, so at most one row can match.
std::optional<qint64> findChild(sqlite3* db, qint64 parent, const QString& name) {
    Statement find(db, "SELECT id FROM hive_keys WHERE parent = ?1 AND folded = ?2");
    find.bind(1, parent).bind(2, foldName(name));
    if (find.nextRow())
        return find.integer(0);
    return std::nullopt;
}

// Takes one query per component. An empty list gives the root without a query, and the first
// missing component ends the walk with nothing.
std::optional<qint64> findKey(sqlite3* db, const QStringList& names) {
    std::optional<qint64> id = kRoot;
    for (const QString& name : names) {
        id = findChild(db, *id, name);
        if (!id)
            break;
    }
    return id;
}

// Reuses the keys that exist and inserts the rest: with "a" present, "a\b\c" adds "b" under "a"
// and then "c" under "b". Callers hold a write transaction, so a failure halfway leaves no partial
// path behind.
qint64 makeKey(sqlite3* db, const QStringList& names) {
    qint64 id = kRoot;
    for (const QString& name : names) {
        if (std::optional<qint64> existing = findChild(db, id, name)) {
            id = *existing;
            continue;
        }
        Statement insert(db, "INSERT INTO hive_keys (parent, name, folded) VALUES (?1, ?2, ?3) RETURNING id");
        insert.bind(1, id).bind(2, name).bind(3, foldName(name));
        // The first step inserts the row and returns its id; run() then steps the statement to its
        // end.
        insert.nextRow();
        id = insert.integer(0);
        insert.run();
    }
    return id;
}

bool isText(ValueType type) {
    return type == RegSz || type == RegExpandSz;
}

// The counterpart of valueFromRow: both have to choose the same column form for a type, or a
// stored value would not read back. Types other than text and RegDword travel as raw bytes.
void bindData(Statement& statement, int index, const Value& value) {
    if (isText(value.type))
        statement.bind(index, value.text);
    else if (value.type == RegDword)
        statement.bind(index, qint64(value.number));
    else
        statement.bindBlob(index, value.bytes);
}

// Reads type and data from the columns `first` and `first + 1`.
Value valueFromRow(const Statement& row, int first) {
    const auto type = ValueType(row.integer(first));
    if (isText(type))
        return Value::string(row.text(first + 1), type);
    if (type == RegDword)
        return Value::dword(quint32(row.integer(first + 1)));
    return Value::binary(row.blob(first + 1), type);
}

class SqliteHive final : public Hive {
public:
    explicit SqliteHive(const QString& path) : connection_(path) {}

    Result readValue(const QString& key, const QString& name, Value& out) const override {
        return guarded("reading a value of", key, [&] {
            const QStringList names = keyNames(key);
            sqlite3* db = connection_.forReading();
            if (!db)
                return NotFound;
            // One read transaction spans the key lookup and the value query, so another process
            // cannot delete or change the key between them.
            Transaction transaction(db, Transaction::Read);
            const std::optional<qint64> id = findKey(db, names);
            if (!id)
                return NotFound;
            Statement read(db, "SELECT type, data FROM hive_values WHERE key = ?1 AND folded = ?2");
            read.bind(1, *id).bind(2, foldName(name));
            if (!read.nextRow())
                return NotFound;
            // `out` is assigned only when a row was found; on other results the caller's value
            // stays as it was.
            out = valueFromRow(read, 0);
            return Ok;
        });
    }

    Result writeValue(const QString& key, const QString& name, const Value& value) override {
        return guarded("writing a value of", key, [&] {
            const QStringList names = keyNames(key);
            sqlite3* db = connection_.forWriting();
            Transaction transaction(db, Transaction::Write);
            {
                // The name keeps the spelling it was first written with.
                Statement write(db, "INSERT INTO hive_values (key, name, folded, type, data)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (key, folded)"
                                    " DO UPDATE SET type = excluded.type, data = excluded.data");
                // makeKey runs inside this transaction, so the new keys and the value appear
                // together or not at all. A repeated write under another spelling, "Name" after
                // "name", meets the same folded form and updates that row.
                write.bind(1, makeKey(db, names)).bind(2, name).bind(3, foldName(name));
                write.bind(4, qint64(value.type));
                bindData(write, 5, value);
                write.run();
            }
            // The block above has finalized its statement by now, so no statement of this write is
            // still open at the commit.
            transaction.commit();
            return Ok;
        });
    }

    Result createKey(const QString& key) override {
        return guarded("creating", key, [&] {
            const QStringList names = keyNames(key);
            sqlite3* db = connection_.forWriting();
            Transaction transaction(db, Transaction::Write);
            makeKey(db, names);
            transaction.commit();
            return Ok;
        });
    }

    Result deleteValue(const QString& key, const QString& name) override {
        return guarded("deleting a value of", key, [&] {
            bool found = false;
            const Result result = withKeyForWriting(keyNames(key), [&](sqlite3* db, qint64 id) {
                Statement remove(db, "DELETE FROM hive_values WHERE key = ?1 AND folded = ?2 RETURNING id");
                remove.bind(1, id).bind(2, foldName(name));
                // RETURNING gives a row only if something was deleted, which tells a missing value
                // from a removed one.
                found = remove.nextRow();
                remove.run();
            });
            // A missing key already comes back as NotFound; this adds the case where the key
            // exists but the value does not.
            return result == Ok && !found ? NotFound : result;
        });
    }

    Result deleteKey(const QString& key) override {
        return guarded("deleting", key, [&] {
            const QStringList names = keyNames(key);
            // An empty path would resolve to the root's id 0, and the tree query would then take
            // in the whole hive.
            if (names.isEmpty())
                throw HiveFailure{InvalidParameter, QStringLiteral("the root of the hive cannot be deleted")};
            return withKeyForWriting(names, [&](sqlite3* db, qint64 id) {
                // Collects the key and its descendants: for key 5 with child 6 and grandchild 7
                // the tree is 5, 6, 7.
                static constexpr char kTree[] =
                    "WITH RECURSIVE tree (id) AS (SELECT ?1 UNION ALL"
                    " SELECT k.id FROM hive_keys k JOIN tree ON k.parent = tree.id) ";
                // The values go first because the tree is computed from hive_keys. With the keys
                // gone, it would shrink to the top id and the values of the subkeys would stay
                // behind.
                Statement values(db, QByteArray(kTree).append("DELETE FROM hive_values WHERE key IN tree"));
                values.bind(1, id).run();
                Statement keys(db, QByteArray(kTree).append("DELETE FROM hive_keys WHERE id IN tree"));
                keys.bind(1, id).run();
            });
        });
    }

    Result keyExists(const QString& key) const override {
        return guarded("looking for", key, [&] {
            const QStringList names = keyNames(key);
            sqlite3* db = connection_.forReading();
            // The root counts as existing even before the first write.
            if (!db)
                return names.isEmpty() ? Ok : NotFound;
            Transaction transaction(db, Transaction::Read);
            return findKey(db, names) ? Ok : NotFound;
        });
    }

    Result listValues(const QString& key, QList<NamedValue>& out) const override {
        return guarded("listing the values of", key, [&] {
            // Cleared before the path is checked, so a failing call leaves an empty list and not
            // the previous contents.
            out.clear();
            return withKeyForReading(key, [&](sqlite3* db, qint64 id) {
                // Ordering by id keeps the order of first writing; overwriting a value updates its
                // row and does not move it.
                Statement list(db, "SELECT name, type, data FROM hive_values WHERE key = ?1 ORDER BY id");
                list.bind(1, id);
                while (list.nextRow())
                    out.append(NamedValue{list.text(0), valueFromRow(list, 1)});
            });
        });
    }

    Result listSubkeys(const QString& key, QStringList& out) const override {
        return guarded("listing the subkeys of", key, [&] {
            out.clear();
            return withKeyForReading(key, [&](sqlite3* db, qint64 id) {
                // Sorted by the folded name, so letter case does not affect the order, though the
                // names come out as first written.
                Statement list(db, "SELECT name FROM hive_keys WHERE parent = ?1 ORDER BY folded");
                list.bind(1, id);
                while (list.nextRow())
                    out.append(list.text(0));
            });
        });
    }

    QString lastError() const override { return lastError_; }

private:
    // Mutable because const reads may still open the connection and do record their error.
    mutable HiveConnection connection_;
    mutable QString lastError_;

    // Runs body and turns a thrown HiveFailure into its result code; other exceptions pass
    // through. A result that body merely returns, such as NotFound, gets its standard text as
    // detail. Success clears the last error, so lastError() always speaks of the latest call.
    template <typename Body> Result guarded(const char* doing, const QString& key, Body&& body) const {
        QString detail;
        Result result;
        try {
            result = body();
            detail = resultText(result);
        } catch (const HiveFailure& failure) {
            result = failure.result;
            detail = failure.message;
        }
        // The four texts are filled in by a single arg() call, so a key containing "%3" is not
        // itself expanded.
        lastError_ = result == Ok ? QString()
                                  : QStringLiteral("%1 the key \"%2\" in the hive %3: %4")
                                        .arg(QLatin1String(doing), key, connection_.path(), detail);
        return result;
    }

    // Runs list on the key inside one read transaction; a hive not yet written holds only its root.
    template <typename List> Result withKeyForReading(const QString& key, List&& list) const {
        const QStringList names = keyNames(key);
        sqlite3* db = connection_.forReading();
        if (!db)
            return names.isEmpty() ? Ok : NotFound;
        Transaction transaction(db, Transaction::Read);
        const std::optional<qint64> id = findKey(db, names);
        if (!id)
            return NotFound;
        // The callback runs while the read transaction is open, so the rows it lists belong to the
        // same state in which the key was found.
        list(db, *id);
        return Ok;
    }

    // Runs change on an existing key inside one write transaction; nothing to change in a hive
    // not yet written.
    template <typename Change> Result withKeyForWriting(const QStringList& names, Change&& change) const {
        // Asked first because forWriting() would create the file and its tables; a delete on a
        // hive that does not exist should leave nothing behind.
        if (!connection_.forReading())
            return NotFound;
        sqlite3* db = connection_.forWriting();
        Transaction transaction(db, Transaction::Write);
        const std::optional<qint64> id = findKey(db, names);
        // Returning here skips the commit, and the transaction's destructor rolls back.
        if (!id)
            return NotFound;
        // If the callback throws, the commit is not reached, so a deletion made of several
        // statements takes effect as a whole or not at all.
        change(db, *id);
        transaction.commit();
        return Ok;
    }
};

} // namespace

std::unique_ptr<Hive> openHive(const QString& databasePath) {
    return std::make_unique<SqliteHive>(databasePath);
}

} // namespace quillo::hive
