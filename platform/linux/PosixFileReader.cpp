/*
 * Opens files read-only and reports their attributes, identity and bytes, with a reason in words
 * where the result has room for one. Both ways of opening take type and size from fstat on the
 * open descriptor, then hand that descriptor to a PosixReadableFile, which closes it. Reads are
 * positioned, so they share no file offset and can come in any order.
 */
#include "platform/linux/PosixFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jh {
namespace {

double modificationDate(const struct stat& st) {
    // For example, 1'700'000'000 s and 500'000'000 ns give 1700000000.5. At that size a double
    // resolves about a quarter of a microsecond, so finer differences are lost.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity::Type type = FileIdentity::Type::other;
    if (S_ISREG(st.st_mode))
        type = FileIdentity::Type::regular;
    else if (S_ISDIR(st.st_mode))
        type = FileIdentity::Type::directory;
    else if (S_ISLNK(st.st_mode))
        type = FileIdentity::Type::symbolicLink;
    return {type, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// strerror's text for `error`, never empty.
std::string reason(int error) {
    char buffer[256] = {};
    // The GNU strerror_r may answer a static text instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    if (text && *text) return text;
    return "Error " + std::to_string(error);
}

class PosixReadableFile final : public ReadableFile {
public:
    // Takes over `fd`. The size is the one at opening and does not follow later growth.
    PosixReadableFile(int fd, const struct stat& st)
        : fd_(fd), size_(static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size)), identity_(identityOf(st)) {}
    ~PosixReadableFile() override { ::close(fd_); }
    PosixReadableFile(const PosixReadableFile&) = delete;
    PosixReadableFile& operator=(const PosixReadableFile&) = delete;

    std::uint64_t size() const override { return size_; }
    FileIdentity identity() const override { return identity_; }

    // Gathers short reads until `count` bytes or end of file. With ten bytes in the file, offset 8
    // and count 100 yield two bytes, then zero, and the result shrinks to two. An error drops what
    // was already gathered.
    FileOutcome<std::string> readExplained(std::uint64_t offset, std::size_t count) override {
        std::string out(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return {{}, reason(errno)};
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
        return {std::move(out), {}};
    }

private:
    int fd_;
    std::uint64_t size_;
    FileIdentity identity_;
};

constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

std::optional<FileAttributes> PosixFileReader::attributes(const std::string& path) const {
    // stat follows a symbolic link, so this describes the target, while identity below uses lstat
    // and describes the link.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileAttributes{static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size), modificationDate(st)};
}

std::unique_ptr<ReadableFile> PosixFileReader::openRegularFile(const std::string& path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    const int fd = ::open(path.c_str(), openFlags);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixReadableFile>(fd, st);
}

FileOutcome<FileIdentity> PosixFileReader::identity(const std::string& path) const {
    if (path.empty() || path.front() != '/') return {{}, reason(EINVAL)};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {{}, reason(errno)};
    return {identityOf(st), {}};
}

FileOutcome<std::unique_ptr<ReadableFile>> PosixFileReader::openNoFollow(const std::string& path) const {
    if (path.empty() || path.front() != '/') return {nullptr, reason(EINVAL)};
    // O_NOFOLLOW concerns the last part of the path; links among the parent folders are still
    // followed.
    const int fd = ::open(path.c_str(), openFlags | O_NOFOLLOW);
    if (fd < 0) return {nullptr, reason(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return {nullptr, reason(error)};
    }
    return {std::make_unique<PosixReadableFile>(fd, st), {}};
}

}  // namespace jh
