/*
 * Keeps the loaded plug-ins under numbers starting at 1. Slot 0 holds a blank entry, which lets 0
 * mean "not found" and gives operator[] something to return for a number out of range.
 */
#include "quillo/PluginTable.h"

namespace quillo::plugins {

namespace {
constexpr size_t kRoomStep = 10;
} // namespace

PluginTable::PluginTable() {
    clear();
}

const PluginEntry& PluginTable::operator[](int32_t number) const {
    return number > 0 && number <= PluginCount() ? entries_[size_t(number)] : entries_.front();
}

int32_t PluginTable::find(const QString& name) const {
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    return 0;
}

void PluginTable::clear() {
    entries_.clear();
    entries_.emplace_back();
}

int32_t PluginTable::append(PluginEntry entry) {
    if (entries_.size() == entries_.capacity())
        entries_.reserve(entries_.capacity() + kRoomStep);
    entries_.push_back(std::move(entry));
    return PluginCount();
}

void PluginTable::trim() {
    if (entries_.capacity() == entries_.size())
        return;
    // Moves the entries into new storage, so references obtained from operator[] earlier are no
    // longer valid afterwards.
    std::vector<PluginEntry> exact;
    exact.reserve(entries_.size());
    for (PluginEntry& e : entries_)
        exact.push_back(std::move(e));
    entries_.swap(exact);
}

} // namespace quillo::plugins
