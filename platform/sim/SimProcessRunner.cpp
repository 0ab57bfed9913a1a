/*
 * Stands in for running real programs: `run` logs the call and then returns whatever the installed
 * handler makes of it, or a clean exit when there is none. `respond` and `hang` are ready-made
 * handlers installed through `setHandler`, so the latest of the three wins. One mutex covers both
 * the handler and the call log.
 */
#include "platform/sim/SimProcessRunner.h"

namespace jh {

ProcessResult SimProcessRunner::exited(int status, std::string standardOutput, std::string standardError) {
    ProcessResult result;
    result.termination = ProcessResult::Termination::exited;
    result.status = status;
    result.standardOutput = std::move(standardOutput);
    result.standardError = std::move(standardError);
    return result;
}

ProcessResult SimProcessRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                    double timeoutSeconds) {
    Handler handler;
    Call call{executable, arguments, timeoutSeconds};
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        // Copied so that it runs after the lock is released: a handler may then call `calls` or
        // `setHandler` without deadlocking on the mutex.
        handler = handler_;
    }
    return handler ? handler(call) : exited(0);
}

void SimProcessRunner::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void SimProcessRunner::respond(std::string standardOutput) {
    setHandler([out = std::move(standardOutput)](const Call&) { return exited(0, out); });
}

void SimProcessRunner::hang() {
    setHandler([](const Call&) {
        ProcessResult result;
        result.termination = ProcessResult::Termination::timedOut;
        return result;
    });
}

std::vector<SimProcessRunner::Call> SimProcessRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t SimProcessRunner::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace jh
