#include "platform/linux/XdgApplicationMenu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace jh {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

XdgApplicationMenu::XdgApplicationMenu()
    : environment_([](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          if (!value) return std::nullopt;
          return std::string(value);
      }) {}

std::vector<std::string> XdgApplicationMenu::systemDataFolders() const {
    std::string list = environment_("XDG_DATA_DIRS").value_or("");
    if (list.empty()) list = "/usr/local/share/:/usr/share/";
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

std::optional<std::string> XdgApplicationMenu::userDataFolder() const {
    if (const auto home = environment_("XDG_DATA_HOME"); home && !home->empty() && home->front() == '/') return home;
    if (const auto home = environment_("HOME"); home && !home->empty() && home->front() == '/')
        return *home + "/.local/share";
    return std::nullopt;
}

std::optional<std::string> XdgApplicationMenu::executablePath() const {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path.string();
}

bool XdgApplicationMenu::exists(const std::string& path) const {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Status XdgApplicationMenu::writeAtomically(const std::string& path, std::string_view contents) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return Status::failure(target.parent_path().string() + ": " + error.message());
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Status::failure(target.parent_path().string() + ": " + errnoText(errno));
    const auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Status::failure(path + ": " + errnoText(code));
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; an application entry is readable by all.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Status::failure(path + ": " + errnoText(code));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Status::failure(path + ": " + errnoText(code));
    }
    // The rename lasts only once the folder itself is on disk.
    if (const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return Status::success();
}

}  // namespace jh
