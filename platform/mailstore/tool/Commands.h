#pragma once

#include "Store.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillo::mailstore {

// The administrator's commands; each throws StoreError with what failed.
void InitStore(const Store& store, const std::optional<ImapSettings>& imap,
               const std::filesystem::path& componentLibrary);
void MakeArchive(const Store& store, const std::string& name);
void DeliverFiles(const Store& store, const std::string& archive, int kind,
                  const std::vector<std::filesystem::path>& files);
void ListArchives(const Store& store, std::ostream& out);
void ListEntries(const Store& store, const std::string& archive, std::ostream& out);

} // namespace quillo::mailstore
