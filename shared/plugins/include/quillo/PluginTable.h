#pragma once

#include "quillo/component.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quillo::plugins {

struct PluginEntry {
    QString Name;
    QString Version;
    component::Object Instance;
    int16_t InterfaceLevel = 0;
};

// The plug-ins a program has loaded, numbered from 1; entry 0 is always empty and stands for
// "no plug-in". Entries are only appended, so a number stays valid for the whole run.
class PluginTable {
public:
    PluginTable();

    int32_t PluginCount() const { return int32_t(entries_.size()) - 1; }
    // Entry 0 to PluginCount(); any other number gives entry 0.
    const PluginEntry& operator[](int32_t number) const;

    // Number of the first entry whose Name equals `name` without regard to case, or 0.
    int32_t find(const QString& name) const;

    // Empties the table; entry 0 stays.
    void clear();
    // Appends and returns the new entry's number; room grows by 10 entries at a time.
    int32_t append(PluginEntry entry);
    // Gives back the room beyond PluginCount(), once a load is complete.
    void trim();

private:
    std::vector<PluginEntry> entries_;
};

} // namespace quillo::plugins
