#pragma once

#include <quillo/component.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace quillo::mailstore {

class Entry;
class Session;

// DavidEntryList: the message files of an archive when GetEntries ran. Moving entries does not
// shift it; asking twice for one index while its entry lives gives the same entry, parsed once.
class EntryListObject : public component::Implementation {
public:
    EntryListObject(std::shared_ptr<Session> session, std::vector<std::filesystem::path> files);

private:
    std::shared_ptr<Session> session_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::weak_ptr<Entry>> entries_;
};

// DavidEntry.
class EntryObject : public component::Implementation {
public:
    explicit EntryObject(std::shared_ptr<Entry> entry);
};

} // namespace quillo::mailstore
