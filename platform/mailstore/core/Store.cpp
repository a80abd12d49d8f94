#include "Store.h"

#include "ArchiveNames.h"
#include "FileIo.h"
#include "Maildir.h"
#include "StoreError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

constexpr std::string_view DefaultSettings = "# Quillo mail store: the David server version it reports.\n"
                                             "ServerMajorVersion=8\n"
                                             "ServerMinorVersion=0\n"
                                             "ServerVersionText=8.00\n";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int ParseNumber(std::string_view value, const fs::path& file, int line) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size())
        throw StoreError("Line " + std::to_string(line) + " of '" + file.string() + "': '" +
                         std::string(value) + "' is not a whole number");
    return number;
}

fs::path EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

} // namespace

Store::Store(fs::path root) : root_(std::move(root)) {}

fs::path Store::RootFromEnvironment() {
    if (fs::path root = EnvPath("DAVID_ROOT"); !root.empty())
        return fs::absolute(root);
    if (fs::path data = EnvPath("XDG_DATA_HOME"); data.is_absolute())
        return data / "quillo" / "david";
    if (fs::path home = EnvPath("HOME"); !home.empty())
        return fs::absolute(home) / ".local" / "share" / "quillo" / "david";
    throw StoreError("Neither DAVID_ROOT nor HOME is set, so the mail store cannot be found");
}

bool Store::exists() const {
    std::error_code error;
    return fs::is_regular_file(root_ / SettingsFileName, error) && maildir::IsMaildir(root_);
}

void Store::init() const {
    std::error_code error;
    fs::create_directories(root_, error);
    if (error)
        ThrowSystemError("Cannot create the store folder", root_.string(), error.value());
    maildir::Create(root_, false);
    MakeDirectory(filesArea(), 0700);
    const fs::path settings = root_ / SettingsFileName;
    const int fd = open(settings.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        return; // idempotent: a version an administrator set stays
    if (fd < 0)
        ThrowSystemError("Cannot create", settings.string(), errno);
    UniqueFd owned(fd);
    WriteAll(fd, DefaultSettings.data(), DefaultSettings.size(), settings.string());
}

ServerVersion Store::version() const {
    const fs::path file = root_ / SettingsFileName;
    const std::string text = ReadWholeFile(file);
    ServerVersion version;
    int lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key == "ServerMajorVersion")
            version.major = ParseNumber(value, file, lineNumber);
        else if (key == "ServerMinorVersion")
            version.minor = ParseNumber(value, file, lineNumber);
        else if (key == "ServerVersionText")
            version.text = value;
    }
    return version;
}

fs::path Store::archiveFolder(std::string_view name) const {
    return root_ / FolderForArchive(name);
}

bool Store::archiveExists(std::string_view name) const {
    return maildir::IsMaildir(archiveFolder(name));
}

void Store::createArchive(std::string_view name) const {
    const fs::path folder = archiveFolder(name); // validates the whole name first
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
         slash = name.find('/', slash + 1))
        maildir::Create(archiveFolder(name.substr(0, slash)), true);
    maildir::Create(folder, true);
}

std::string Store::archiveAtPath(std::string_view folderPath) const {
    std::string_view trimmed = folderPath;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.remove_suffix(1);
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::path(trimmed), error);
    const fs::path root = fs::weakly_canonical(root_, error);
    if (folder.parent_path() != root)
        throw StoreError("'" + std::string(folderPath) + "' is not an archive folder of the store '" +
                         root_.string() + "'");
    const auto name = ArchiveForFolder(folder.filename().string());
    if (!name || !maildir::IsMaildir(folder))
        throw StoreError("'" + std::string(folderPath) + "' is not an archive of the store '" +
                         root_.string() + "'");
    return *name;
}

std::vector<std::string> Store::archives() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (auto name = ArchiveForFolder(it->path().filename().string());
            name && maildir::IsMaildir(it->path()))
            names.push_back(std::move(*name));
    if (error)
        ThrowSystemError("Cannot list the archives of", root_.string(), error.value());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quillo::mailstore
