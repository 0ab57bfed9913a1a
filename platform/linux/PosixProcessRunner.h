#pragma once
// posix_spawn with pipes for standard output and error, both drained through one
// poll loop so that a child filling either pipe never stalls; the child is killed
// (SIGKILL) and reaped when the time limit passes.

#include "platform/ProcessRunner.h"

namespace jh {

class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      double timeoutSeconds) override;
};

}  // namespace jh
