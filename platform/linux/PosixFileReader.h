#pragma once
// open(O_RDONLY | O_NONBLOCK) then fstat: the type is checked on what was opened,
// so a path swapped for a FIFO between a check and the open cannot block us. The
// no-follow open adds O_NOFOLLOW; failures carry strerror's text.

#include "platform/FileReader.h"

namespace jh {

class PosixFileReader final : public FileReader {
public:
    std::optional<FileAttributes> attributes(const std::string& path) const override;
    std::unique_ptr<ReadableFile> openRegularFile(const std::string& path) const override;
    FileOutcome<FileIdentity> identity(const std::string& path) const override;
    FileOutcome<std::unique_ptr<ReadableFile>> openNoFollow(const std::string& path) const override;
};

}  // namespace jh
