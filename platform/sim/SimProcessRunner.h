#pragma once
// A scripted process runner: every call is recorded, and the answer comes from a
// handler the test sets (by default a clean exit with no output). Thread-safe, so
// a queue's worker may call it while the test inspects the calls.

#include "platform/ProcessRunner.h"

#include <functional>
#include <mutex>

namespace jh {

class SimProcessRunner final : public ProcessRunner {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        double timeoutSeconds = 0;
    };
    using Handler = std::function<ProcessResult(const Call&)>;

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      double timeoutSeconds) override;

    void setHandler(Handler handler);
    // Every later call exits 0 with `standardOutput`.
    void respond(std::string standardOutput);
    // Every later call is killed at its time limit, as a hung program would be.
    void hang();

    std::vector<Call> calls() const;
    std::size_t callCount() const;

    static ProcessResult exited(int status, std::string standardOutput = {}, std::string standardError = {});

private:
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<Call> calls_;
};

}  // namespace jh
