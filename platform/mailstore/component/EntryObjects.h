#pragma once

#include "Backend.h"

#include <quillo/component.h>

#include <memory>
#include <vector>

namespace quillo::mailstore {

class Entry;
class Session;

// DavidEntryList: the messages of an archive when GetEntries ran. Moving entries does not
// shift it; asking twice for one index while its entry lives gives the same entry, parsed once.
class EntryListObject : public component::Implementation {
public:
    EntryListObject(std::shared_ptr<Session> session, std::vector<MessageRef> messages);

private:
    std::shared_ptr<Session> session_;
    std::vector<MessageRef> messages_;
    std::vector<std::weak_ptr<Entry>> entries_;
};

// DavidEntry.
class EntryObject : public component::Implementation {
public:
    explicit EntryObject(std::shared_ptr<Entry> entry);
};

} // namespace quillo::mailstore
