#pragma once
// open(O_RDONLY | O_NONBLOCK) then fstat: the type is checked on what was opened,
// so a path swapped for a FIFO between a check and the open cannot block us.

#include "platform/FileReader.h"

namespace jh {

class PosixFileReader final : public FileReader {
public:
    std::optional<FileAttributes> attributes(const std::string& path) const override;
    std::unique_ptr<ReadableFile> openRegularFile(const std::string& path) const override;
};

}  // namespace jh
