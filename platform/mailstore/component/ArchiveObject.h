#pragma once

#include <quillo/component.h>

#include <memory>
#include <string>

namespace quillo::mailstore {

class Session;

// DavidArchive: one archive by display name; it may not exist yet (a new sub-archive before
// CompleteCreation) or any more.
class ArchiveObject : public component::Implementation {
public:
    ArchiveObject(std::shared_ptr<Session> session, std::string name);

    // An archive object of this library, or nothing for any other object.
    static const ArchiveObject* From(const component::Object& object);
    const std::string& name() const { return name_; }

private:
    std::shared_ptr<Session> session_;
    std::string name_;
};

} // namespace quillo::mailstore
