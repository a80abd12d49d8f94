#pragma once

// What a plug-in of the system learns of its host beyond the member calls, shared by the plug-ins
// that link this library.

#include <quillo/component.h>

#include <string>

namespace quillo::filedrop {

// The store's lasting name of the mail object a host hands over (its field FieldMailIdentity);
// empty from a host without it, whose hand-overs then go without a record.
std::string MailIdentityOf(const component::Value& mail);

// The folder the plug-in library holding this code was loaded from: the hosts load plug-ins only
// from their code folder. Empty when the library was found through the library path.
std::string LoadedFrom();

} // namespace quillo::filedrop
