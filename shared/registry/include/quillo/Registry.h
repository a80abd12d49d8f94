#pragma once

// Per-user settings addressed by application name, section and key, stored as texts in the hive
// under "SOFTWARE\Ambervale\<AppName>\<Section>". Each call opens the hive afresh and keeps nothing.

#include "quillo/Hive.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace quillo {

// A failure of the settings store: a number in the application error range and an English text.
class RegistryError : public std::runtime_error {
public:
    RegistryError(std::int32_t number, const QString& description);
    std::int32_t number() const { return number_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    std::int32_t number_;
};

namespace registry_errors {
inline constexpr std::int32_t kBase = std::int32_t(0x80040000u);
inline constexpr std::int32_t kAppNameEmpty = kBase + 1000; // 0x800403E8
inline constexpr std::int32_t kSectionEmpty = kBase + 1001;
inline constexpr std::int32_t kKeyEmpty = kBase + 1002;
// Plus the hive's result code, or plus the value type found where a text was expected.
inline constexpr std::int32_t kHiveFailure = kBase + 2000; // 0x800407D0
} // namespace registry_errors

// Stores Value as text, replacing an earlier one; raises RegistryError.
void SaveRegSetting(hive::Hive& hive, const QString& appName, const QString& section, const QString& key,
                    const QString& value);
void SaveRegSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

// The stored text, or Default when the section or the value does not exist; raises RegistryError.
QString GetRegSetting(const hive::Hive& hive, const QString& appName, const QString& section,
                      const QString& key, const QString& defaultValue);
QString GetRegSetting(const QString& appName, const QString& section, const QString& key,
                      const QString& defaultValue);

} // namespace quillo
