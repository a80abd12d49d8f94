#pragma once

#include <QString>

struct sqlite3;

namespace quillo::hive {

// The hive's one database connection, opened lazily: reading never creates the file or its
// tables, the first write creates both.
class HiveConnection {
public:
    explicit HiveConnection(QString path);
    ~HiveConnection();
    HiveConnection(const HiveConnection&) = delete;
    HiveConnection& operator=(const HiveConnection&) = delete;

    // nullptr while there is no hive yet (no file, or a file still without tables).
    sqlite3* forReading();
    // Creates the folder, the file and the tables when needed.
    sqlite3* forWriting();

    const QString& path() const { return path_; }

private:
    QString path_;
    sqlite3* db_ = nullptr;
    bool hasTables_ = false;
    bool inWalMode_ = false;

    void open(int flags);
    bool checkTables();
};

} // namespace quillo::hive
