/*
 * Carries out one parsed command against a hive and words the outcome for the console. runReg()
 * picks the handler by operation; each handler checks what it needs, asks for confirmation where
 * something would be overwritten or deleted, and only then changes the hive. Failures go to the
 * error stream through report(), successes and refusals to the output stream. The helpers that
 * print an outcome also return the exit status, so a handler can end with a single return.
 */
#include "RegTool.h"

#include <algorithm>

namespace quillo::reg {

using hive::Result;
using hive::Value;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// Prints a general line for the result and then the detail. NotFound has its own wording here; the
// other results use the text that the hive library gives them.
int report(Result result, const QString& detail, RegConsole& console) {
    if (result == hive::NotFound)
        console.err << "ERROR: The system was unable to find the specified registry key or value.\n";
    else
        console.err << "ERROR: " << hive::resultText(result) << '\n';
    console.err << detail << '\n';
    return kFailure;
}

// Takes the detail from the hive's last error, for results that came from a call on that hive. A
// failure found here, such as a name missing from a list, passes its own detail to the other
// overload.
int report(Result result, const hive::Hive& hive, RegConsole& console) {
    return report(result, hive.lastError(), console);
}

int succeeded(RegConsole& console) {
    console.out << "The operation completed successfully.\n";
    return kSuccess;
}

// A refusal counts as failure in the exit status, so a script can tell it from a completed change.
int cancelled(RegConsole& console) {
    console.out << "The operation was cancelled.\n";
    return kFailure;
}

QString shownName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

// Strings are shown as stored, numbers in lower-case hexadecimal (255 becomes "0xff"), and any
// other type as upper-case hex digits without separators (the bytes 10 and 255 become "0AFF").
QString shownData(const Value& value) {
    switch (value.type) {
    case hive::RegSz:
    case hive::RegExpandSz:
        return value.text;
    case hive::RegDword:
        return QStringLiteral("0x") + QString::number(value.number, 16);
    default:
        return QString::fromLatin1(value.bytes.toHex().toUpper());
    }
}

void printValue(const QString& name, const Value& value, RegConsole& console) {
    console.out << "    " << shownName(name) << "    " << hive::typeName(value.type) << "    "
                << shownData(value) << '\n';
}

// Everything is fetched before the first line is printed, so a failed listing leaves no partial
// output. A named value prints alone, without the subkeys.
int query(const RegCommand& command, hive::Hive& hive, RegConsole& console) {
    QList<hive::NamedValue> values;
    if (const Result result = hive.listValues(command.key, values); result != hive::Ok)
        return report(result, hive, console);
    if (command.valueName) {
        // Listed rather than read, to show the name as the hive keeps it.
        const auto found = std::find_if(values.cbegin(), values.cend(), [&](const hive::NamedValue& value) {
            return hive::sameName(value.name, *command.valueName);
        });
        if (found == values.cend())
            return report(
                hive::NotFound,
                QStringLiteral("The key %1 has no value \"%2\".").arg(command.keyShown, *command.valueName),
                console);
        console.out << '\n' << command.keyShown << '\n';
        printValue(found->name, found->value, console);
        console.out << '\n';
        return kSuccess;
    }
    // Both listings must succeed before the key's heading appears; subkeys are printed with the
    // full shown path in front.
    QStringList subkeys;
    if (const Result result = hive.listSubkeys(command.key, subkeys); result != hive::Ok)
        return report(result, hive, console);
    console.out << '\n' << command.keyShown << '\n';
    for (const hive::NamedValue& value : values)
        printValue(value.name, value.value, console);
    console.out << '\n';
    for (const QString& subkey : subkeys)
        console.out << command.keyShown << '\\' << subkey << '\n';
    return kSuccess;
}

// Decimal, or hexadecimal after "0x", within 32 bits.
std::optional<quint32> dwordFrom(const QString& data) {
    // The prefix is cut off before parsing, so "0x1F" is read as "1F" in base 16 and gives 31.
    // Without it the base is fixed at 10, so "010" is ten and not an octal eight. Empty data, or
    // "0x" alone, leaves ok false.
    bool ok = false;
    const bool hex = data.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qulonglong number = hex ? data.mid(2).toULongLong(&ok, 16) : data.toULongLong(&ok, 10);
    // Parsing in 64 bits lets a number that is too large be noticed rather than wrapped:
    // 4294967296 is refused, 4294967295 is the largest accepted.
    if (!ok || number > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(number);
}

int add(const RegCommand& command, hive::Hive& hive, RegConsole& console) {
    // No value name means that the key itself is to be added; nothing is asked in that case.
    if (!command.valueName) {
        const Result result = hive.createKey(command.key);
        return result == hive::Ok ? succeeded(console) : report(result, hive, console);
    }
    // Missing data is an empty string here, which is valid for the two string types but is refused
    // below for REG_DWORD.
    Value value = Value::string(command.data, command.type);
    if (command.type == hive::RegDword) {
        const std::optional<quint32> number = dwordFrom(command.data);
        if (!number) {
            console.err << "ERROR: \"" << command.data
                        << "\" is no REG_DWORD number (0 to 4294967295, or 0x0 to 0xffffffff).\n";
            return kFailure;
        }
        value = Value::dword(*number);
    }
    // The old value is read only to learn whether a question is needed. NotFound means there is
    // nothing to overwrite and the write goes ahead; any other failure stops before the write.
    if (!command.force) {
        Value existing;
        const Result result = hive.readValue(command.key, *command.valueName, existing);
        if (result != hive::Ok && result != hive::NotFound)
            return report(result, hive, console);
        if (result == hive::Ok &&
            !console.confirm(
                QStringLiteral("Value %1 exists, overwrite(Yes/No)? ").arg(shownName(*command.valueName))))
            return cancelled(console);
    }
    const Result result = hive.writeValue(command.key, *command.valueName, value);
    return result == hive::Ok ? succeeded(console) : report(result, hive, console);
}

// Collects the names first and deletes afterwards, so that one question covers them all. It
// expects valueName or allValues to be set, as remove() ensures.
int deleteValues(const RegCommand& command, hive::Hive& hive, RegConsole& console) {
    QStringList names;
    if (command.valueName) {
        Value existing;
        // Reading first reports a missing value before the user is asked about deleting it.
        if (const Result result = hive.readValue(command.key, *command.valueName, existing);
            result != hive::Ok)
            return report(result, hive, console);
        names.append(*command.valueName);
    } else {
        QList<hive::NamedValue> values;
        if (const Result result = hive.listValues(command.key, values); result != hive::Ok)
            return report(result, hive, console);
        for (const hive::NamedValue& value : values)
            names.append(value.name);
    }
    // names[0] is evaluated only when allValues is false, and then the named value has just been
    // added. With allValues the list may be empty; the command then deletes nothing and still
    // reports success.
    const QString question =
        command.allValues
            ? QStringLiteral("Delete all values under the registry key %1 (Yes/No)? ").arg(command.keyShown)
            : QStringLiteral("Delete the registry value %1 (Yes/No)? ").arg(shownName(names[0]));
    if (!command.force && !console.confirm(question))
        return cancelled(console);
    // The first failure ends the loop, and the names after it are not tried.
    for (const QString& name : names) {
        if (const Result result = hive.deleteValue(command.key, name); result != hive::Ok)
            return report(result, hive, console);
    }
    return succeeded(console);
}

int remove(const RegCommand& command, hive::Hive& hive, RegConsole& console) {
    if (command.valueName || command.allValues)
        return deleteValues(command, hive, console);
    // Checked before the question, so nobody is asked to confirm the deletion of a key that is not
    // there.
    if (const Result result = hive.keyExists(command.key); result != hive::Ok)
        return report(result, hive, console);
    if (!command.force &&
        !console.confirm(
            QStringLiteral("Permanently delete the registry key %1 (Yes/No)? ").arg(command.keyShown)))
        return cancelled(console);
    const Result result = hive.deleteKey(command.key);
    return result == hive::Ok ? succeeded(console) : report(result, hive, console);
}

} // namespace

int runReg(const RegCommand& command, hive::Hive& hive, RegConsole& console) {
    switch (command.operation) {
    case Operation::Query:
        return query(command, hive, console);
    case Operation::Add:
        return add(command, hive, console);
    case Operation::Delete:
        return remove(command, hive, console);
    case Operation::Help:
        console.out << usageText();
        return kSuccess;
    }
    // Reached only if operation holds a value outside the enumeration.
    return kFailure;
}

} // namespace quillo::reg
