#pragma once

// The per-user registry hive: keys separated by "\", typed values, Win32-style result codes.
// Key paths and value names compare without regard to case for all of Unicode; the spelling
// first written is kept for display. The empty value name is the key's default value.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillo::hive {

enum Result : long {
    Ok = 0,
    NotFound = 2,          // ERROR_FILE_NOT_FOUND: key or value missing, or no hive file yet
    AccessDenied = 5,      // ERROR_ACCESS_DENIED: the hive file or its folder cannot be written
    InvalidParameter = 87, // ERROR_INVALID_PARAMETER: an empty component in a key path
    Damaged = 1009,        // ERROR_BADDB: the hive file is not a readable hive database
    IoFailed = 1016,       // ERROR_REGISTRY_IO_FAILED: disk full, lock held too long, other I/O trouble
};

enum ValueType : long {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
};

struct Value {
    ValueType type = RegNone;
    QString text;       // RegSz, RegExpandSz
    quint32 number = 0; // RegDword
    QByteArray bytes;   // RegBinary and every other type

    static Value string(const QString& text, ValueType type = RegSz);
    static Value dword(quint32 number);
    static Value binary(const QByteArray& bytes, ValueType type = RegBinary);

    bool operator==(const Value&) const = default;
};

struct NamedValue {
    QString name; // as first written
    Value value;
};

// One object serves one thread at a time; every call is a transaction of its own, so objects
// in several threads or processes may use the same file at once.
class Hive {
public:
    virtual ~Hive() = default;

    virtual Result readValue(const QString& key, const QString& name, Value& out) const = 0;
    // Creates the key and every missing key above it.
    virtual Result writeValue(const QString& key, const QString& name, const Value& value) = 0;
    virtual Result createKey(const QString& key) = 0;
    virtual Result deleteValue(const QString& key, const QString& name) = 0;
    // Removes the key with all its values and subkeys.
    virtual Result deleteKey(const QString& key) = 0;
    virtual Result keyExists(const QString& key) const = 0; // Ok or NotFound (or an error)
    virtual Result listValues(const QString& key, QList<NamedValue>& out) const = 0;
    virtual Result listSubkeys(const QString& key, QStringList& out) const = 0; // last components

    // What went wrong in the last failing call, with the file and the operation, for messages.
    virtual QString lastError() const = 0;
};

// The hive at `databasePath`; nothing is opened or created until the first call.
std::unique_ptr<Hive> openHive(const QString& databasePath);
// The current user's hive at userHivePath().
std::unique_ptr<Hive> openUserHive();
// $QUILLO_HIVE if set, else <XDG config>/quillo/hive.sqlite3.
QString userHivePath();

// "The system cannot find the file specified." and the like, for a result code.
QString resultText(Result result);
QString typeName(ValueType type); // "REG_SZ", ...

// Whether two key or value names address the same entry, as the hive compares them.
bool sameName(const QString& a, const QString& b);

} // namespace quillo::hive
