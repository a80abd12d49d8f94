#include "SichererDateiname.h"

#include "NameIndex.h"

#include <sys/stat.h>

namespace quillo::filedrop {

std::string SichererDateiname(const std::string& path, int minDigits) {
    // Any entry takes the name, not only plain files: the copy never writes through one.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return path;
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = path.substr(prefix.size());
    return prefix + NameIndex::OfFolder(prefix.empty() ? "." : prefix).freeName(fileName, minDigits, path);
}

} // namespace quillo::filedrop
