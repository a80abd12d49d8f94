#include "PluginHost.h"

#include <dlfcn.h>

namespace quillo::filedrop {
namespace {
constexpr int32_t kFieldMailIdentity = static_cast<int32_t>(0x8000F001u);
} // namespace

std::string MailIdentityOf(const component::Value& mail) {
    try {
        return mail.toObject()
            .get("Fields")
            .toObject()
            .call("Item", kFieldMailIdentity)
            .toObject()
            .get("Value")
            .toText();
    } catch (const std::exception&) {
        return {};
    }
}

std::string LoadedFrom() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&LoadedFrom), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    // A bare name was found through the library path, which names no folder of its own.
    return slash == std::string::npos ? std::string() : library.substr(0, slash == 0 ? 1 : slash);
}

} // namespace quillo::filedrop
