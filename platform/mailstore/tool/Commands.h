#pragma once

#include "Store.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillo::mailstore {

// The administrator's commands; each throws StoreError with what failed. An OAuth sign-in
// prompts on `out` and takes a pasted address from `pasteFd`.
void InitStore(const Store& store, const std::optional<ImapSettings>& imap,
               const std::filesystem::path& componentLibrary, int pasteFd, std::ostream& out);
// Signs an OAuth store's user in anew (a revoked or expired refresh token) and checks the logon.
void Login(const Store& store, int pasteFd, std::ostream& out);
void MakeArchive(const Store& store, const std::string& name);
void DeliverFiles(const Store& store, const std::string& archive, int kind,
                  const std::vector<std::filesystem::path>& files);
void ListArchives(const Store& store, std::ostream& out);
void ListEntries(const Store& store, const std::string& archive, std::ostream& out);

} // namespace quillo::mailstore
