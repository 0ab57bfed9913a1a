#pragma once
// Runs an outside program to completion: an argument vector (never a shell),
// standard input from /dev/null, standard output and standard error collected
// separately, and a time limit after which the program is killed. Safe to call
// from any thread; each call is independent.

#include <string>
#include <vector>

namespace jh {

struct ProcessResult {
    enum class Termination {
        exited,        // `status` is the exit status
        signalled,     // `status` is the signal that ended it
        timedOut,      // killed after the time limit; the output read so far is kept
        launchFailed,  // never ran; `launchError` says why
    };

    Termination termination = Termination::exited;
    int status = 0;
    std::string standardOutput;
    std::string standardError;
    std::string launchError;

    bool succeeded() const { return termination == Termination::exited && status == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs `executable` (an absolute path, not searched in PATH) with `arguments`
    // (not including the program name) and waits at most `timeoutSeconds`.
    virtual ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                              double timeoutSeconds) = 0;
};

}  // namespace jh
