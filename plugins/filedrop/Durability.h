#pragma once

namespace quillo::filedrop {

// True where the folder's file system keeps nothing across a power loss (tmpfs, ramfs): syncing
// there would cost time and protect nothing.
bool KeepsNothingOnDisk(int folderFd);

} // namespace quillo::filedrop
