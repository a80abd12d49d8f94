#pragma once

#include <string>
#include <string_view>

namespace quillo::filedrop {

// Names Linux accepts but a Windows share or a FAT file system refuses: one of < > : " \ | ? *,
// a trailing dot or blank, or a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) with any extension.
bool HoldsRefusedForm(std::string_view name);

// The name with those characters, a trailing dot or blank turned into "_", and a device name
// followed by "_" ("CON.pdf" gives "CON_.pdf").
std::string WithoutRefusedForms(std::string name);

} // namespace quillo::filedrop
