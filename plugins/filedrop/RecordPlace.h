#pragma once

#include <string>

namespace quillo::filedrop {

// The user's folder of export records: $XDG_STATE_HOME/quillo/exports, else
// ~/.local/state/quillo/exports. Never a folder others share: with neither set, FiledropError.
std::string RecordFolder();

// One record per store: the store's scope leads every mail identity the store gives (32 hex
// digits and a blank); identities without one share a record of their own.
std::string RecordFileFor(const std::string& folder, const std::string& mailIdentity);

// Makes the folder and any missing folders above it, private to the user. Throws FiledropError.
void MakePrivateFolders(const std::string& folder);

} // namespace quillo::filedrop
