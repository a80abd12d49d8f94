#pragma once

#include <QString>

namespace quillo {

// The Windows folder, where the InfoCenter keeps "tobit.ini": $WINDIR, else
// <XDG data home>/quillo/windows.
QString WindowsFolder();

// The user's profile folder (the home directory); empty when it cannot be determined.
QString ProfileFolder();

// The per-user VirtualStore copy of the Windows folder: profile + AppData/Local/VirtualStore/windows;
// empty when there is no profile.
QString VirtualStoreWindowsFolder();

} // namespace quillo
