#include "SichererDateiname.h"

#include "NameIndex.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quillo::filedrop {

std::string SichererDateiname(int folderFd, const std::string& path, int minDigits) {
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = path.substr(prefix.size());
    // Any entry takes the name, not only plain files: the copy never writes through one.
    struct stat st {};
    if (fstatat(folderFd, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return path;
    return prefix +
           NameIndex::OfFolder(folderFd, prefix.empty() ? "." : prefix).freeName(fileName, minDigits, path);
}

} // namespace quillo::filedrop
