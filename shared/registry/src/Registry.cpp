/*
 * Maps an application name, a section and a key to a path and value name in the hive, and turns
 * hive result codes into RegistryError. Saving and reading both check their arguments first, then
 * build the path, then deal with the section and last with the value, so the error text tells
 * which step failed. Only a NotFound while reading is no error; it yields the caller's default.
 */
#include "quillo/Registry.h"

namespace quillo {

using namespace registry_errors;

// toStdString encodes as UTF-8, which is what description() decodes again.
RegistryError::RegistryError(std::int32_t number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number) {}

namespace {

// Only blanks count: a tab or any other character is part of the name.
QString stripBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Checked in this order; the first that fails decides.
void checkArguments(const QString& appName, const QString& section, const QString& key) {
    // Blanks are stripped from the key for this check only; the hive receives the key as the
    // caller wrote it.
    if (stripBlanks(appName).isEmpty())
        throw RegistryError(kAppNameEmpty, QStringLiteral("AppName may not be empty"));
    if (stripBlanks(section).isEmpty())
        throw RegistryError(kSectionEmpty, QStringLiteral("Section may not be empty"));
    if (stripBlanks(key).isEmpty())
        throw RegistryError(kKeyEmpty, QStringLiteral("Key may not be empty"));
}

QString sectionKey(const QString& appName, const QString& section) {
    return QStringLiteral("SOFTWARE\\Ambervale\\") + stripBlanks(appName) + QLatin1Char('\\') +
           stripBlanks(section);
}

// Result codes and value types share one number range, so only the description tells them apart: a
// DWORD value, type 4, gives 0x800407D0 + 4 = 0x800407D4.
[[noreturn]] void raiseHiveFailure(long code, const char* description) {
    throw RegistryError(kHiveFailure + std::int32_t(code), QString::fromLatin1(description));
}

} // namespace

void SaveRegSetting(hive::Hive& hive, const QString& appName, const QString& section, const QString& key,
                    const QString& value) {
    checkArguments(appName, section, key);
    const QString path = sectionKey(appName, section);
    if (const hive::Result result = hive.createKey(path); result != hive::Ok)
        raiseHiveFailure(result, "Could not open/create registry section");
    if (const hive::Result result = hive.writeValue(path, key, hive::Value::string(value));
        result != hive::Ok)
        raiseHiveFailure(result, "Could not set key value");
}

void SaveRegSetting(const QString& appName, const QString& section, const QString& key,
                    const QString& value) {
    SaveRegSetting(*hive::openUserHive(), appName, section, key, value);
}

QString GetRegSetting(const hive::Hive& hive, const QString& appName, const QString& section,
                      const QString& key, const QString& defaultValue) {
    checkArguments(appName, section, key);
    const QString path = sectionKey(appName, section);
    // Asking for the section first keeps reading free of side effects: a missing section is not
    // created.
    const hive::Result opened = hive.keyExists(path);
    if (opened == hive::NotFound)
        return defaultValue;
    if (opened != hive::Ok)
        raiseHiveFailure(opened, "Could not open registry section");

    hive::Value value;
    const hive::Result read = hive.readValue(path, key, value);
    if (read == hive::NotFound)
        return defaultValue;
    // A value that exists but cannot be read must not pass for a missing one: a caller adding to
    // a counter would start it again from the default.
    if (read != hive::Ok)
        raiseHiveFailure(read, "Could not read key value");
    // Other types are refused rather than converted, and the error number carries the type. A
    // stored empty text passes and is returned as it is, not replaced by the default.
    if (value.type != hive::RegSz)
        raiseHiveFailure(value.type, "Registry data not a string");
    return value.text;
}

QString GetRegSetting(const QString& appName, const QString& section, const QString& key,
                      const QString& defaultValue) {
    return GetRegSetting(*hive::openUserHive(), appName, section, key, defaultValue);
}

} // namespace quillo
