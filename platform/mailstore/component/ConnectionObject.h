#pragma once

#include <quillo/component.h>

#include <memory>

namespace quillo::mailstore {

class Session;

// DavidConnection: the archives of one logon.
class ConnectionObject : public component::Implementation {
public:
    explicit ConnectionObject(std::shared_ptr<Session> session);
};

} // namespace quillo::mailstore
