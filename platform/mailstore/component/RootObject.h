#pragma once

#include <quillo/component.h>

namespace quillo::mailstore {

// "DVOBJAPILib.DvISEApi": server version and logon of the store at DAVID_ROOT (read when the
// object is made).
class RootObject : public component::Implementation {
public:
    RootObject();
};

} // namespace quillo::mailstore
