/*
 * Answers questions about the desktop's menu folders, this program's file and its icon, and reads
 * and replaces menu entries on disk. Variables are looked up through one injected function, so the
 * folder and PATH rules can be driven without touching the process environment. Both
 * colon-separated lists are split the same way, and pieces that are not absolute are dropped.
 * Lookups report a missing or unusable file as no value, while writing returns a status with the
 * path and the system's reason. No state changes after construction, so the calls need no
 * particular order.
 */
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

// An entry or an icon is a few kilobytes; anything far larger is not ours.
constexpr std::size_t readLimit = 1 << 20;

// Compares device and inode after following links, so a symbolic or hard link to a file counts as
// that file. A path that cannot be examined equals nothing.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

XdgApplicationMenu::XdgApplicationMenu(std::vector<std::string> imageFolders)
    : XdgApplicationMenu(
          [](const char* name) -> std::optional<std::string> {
              const char* value = std::getenv(name);
              // Unset stays distinct from empty here; the callers decide that an empty value also
              // means the default.
              if (!value) return std::nullopt;
              return std::string(value);
          },
          std::move(imageFolders)) {}

std::vector<std::string> XdgApplicationMenu::systemDataFolders() const {
    std::string list = environment_("XDG_DATA_DIRS").value_or("");
    if (list.empty()) list = "/usr/local/share/:/usr/share/";
    std::vector<std::string> folders;
    std::size_t start = 0;
    // The comparison includes the end of the list so that the last piece is handled too. With no
    // further colon, end becomes the list's size, start moves one past it and the loop stops.
    // "/a:relative::/b" gives four pieces, of which "/a" and "/b" are kept.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

std::optional<std::string> XdgApplicationMenu::userDataFolder() const {
    // An empty or relative value does not end the search; it falls through to HOME, which has to
    // pass the same test.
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

bool XdgApplicationMenu::isThisProgram(const std::string& program) const {
    if (program.empty()) return false;
    // A relative path with a slash is refused, because what it names depends on the launcher's
    // working folder.
    if (program.find('/') != std::string::npos) return program.front() == '/' && sameFile(program, "/proc/self/exe");
    // A bare name runs the first match in PATH, as the desktop's launcher finds it.
    std::string list = environment_("PATH").value_or("");
    if (list.empty()) list = "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = folder + "/" + program;
        // The first executable match decides, even when it is another program: a later folder
        // holding this one would not be what the launcher runs.
        if (::access(candidate.c_str(), X_OK) == 0) return sameFile(candidate, "/proc/self/exe");
    }
    return false;
}

std::optional<std::string> XdgApplicationMenu::icon() const {
    for (const std::string& folder : imageFolders_) {
        const std::string path = folder + "/joyharbor.svg";
        if (!exists(path)) continue;
        // The first folder with the file settles it. If that file cannot be read the result is
        // none, and later folders are not tried.
        return read(path);
    }
    return std::nullopt;
}

bool XdgApplicationMenu::exists(const std::string& path) const {
    struct stat info {};
    // Does not follow links, so a dangling symbolic link still counts as something in that place.
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> XdgApplicationMenu::read(const std::string& path) const {
    // Non-blocking, so a FIFO in the entry's place cannot stall the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    // Checks the opened descriptor rather than the path, so the file examined is the very one that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Makes an empty file come back as an empty string, distinct from none.
        contents.emplace();
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // The sign is tested before the conversion to an unsigned size. Exactly 1048576 bytes
            // are accepted; one more discards everything read so far, so a cut-off text is never
            // returned.
            if (n < 0 || contents->size() + std::size_t(n) > readLimit) {
                contents.reset();
                break;
            }
            if (n == 0) break;
            contents->append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return contents;
}

Status XdgApplicationMenu::writeAtomically(const std::string& path, std::string_view contents) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return Status::failure(target.parent_path().string() + ": " + error.message());
    // Sits in the target's own folder, which keeps the final rename within one file system.
    // mkstemp overwrites the six X characters in this string, so it then holds the real name for
    // the rename or the clean-up.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Status::failure(target.parent_path().string() + ": " + errnoText(errno));
    // Takes the error code as an argument, evaluated before close and unlink can change errno.
    const auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Status::failure(path + ": " + errnoText(code));
    };
    std::size_t written = 0;
    // A write may take only part of the data; the loop goes on from the first byte not yet
    // written.
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; an application entry is readable by all.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail(errno);
    // Closing can still report a failed write. The descriptor is not to be closed a second time,
    // so this branch cleans up by itself instead of calling fail.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Status::failure(path + ": " + errnoText(code));
    }
    // Swaps the file in one step: a reader finds either the whole old contents or the whole new
    // ones.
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
    // Failing to open or sync the folder does not change the result, since the new contents are
    // already in place.
    return Status::success();
}

}  // namespace jh
