#pragma once
// A private pulseaudio for one test case: its own runtime folder under /tmp (socket
// paths stop at 107 bytes), its own home, no D-Bus; started by `start()`, stopped by
// process id when the object goes. A null sink and a null source are pinned as the
// configured defaults first, so the server never picks one of ours. Missing programs
// (pulseaudio, pactl, parec) fail the test with a clear error.

#include <cstdint>
#include <string>
#include <vector>

namespace jh::testsupport {

class PulseFixture {
public:
    PulseFixture() = default;
    ~PulseFixture();
    PulseFixture(const PulseFixture&) = delete;
    PulseFixture& operator=(const PulseFixture&) = delete;

    // Starts the daemon and waits (within the process guard) until its socket answers; throws
    // std::runtime_error with the reason when it cannot.
    void start();
    void stop();

    // "unix:<runtime>/pulse/native".
    const std::string& address() const { return address_; }
    const std::string& runtimeFolder() const { return folder_; }
    // The daemon's process id while it runs, else -1 (to stop and continue it by signal).
    int pid() const { return pid_; }

    // Runs `pactl -s <address> args…` and returns its output; throws when it fails.
    std::string pactl(const std::vector<std::string>& args) const;
    // `pactl load-module`, returning the module's index.
    std::uint32_t loadModule(const std::string& module, const std::vector<std::string>& args) const;
    // Lines of `pactl list short <what>` (modules, sinks, sources, sink-inputs…).
    std::vector<std::string> listShort(const std::string& what) const;
    // The default sink and source the server reports.
    std::string defaultSink() const;
    std::string defaultSource() const;

    // Records `seconds` of `channels` float channels at 48 kHz from `source` with 20 ms
    // latency (a longer one loses the tail); interleaved.
    std::vector<float> record(const std::string& source, double seconds, int channels) const;

    static constexpr const char* pinnedSink = "jh-test-default-sink";
    static constexpr const char* pinnedSource = "jh-test-default-source";

private:
    std::vector<std::string> environment() const;

    std::string folder_;
    std::string address_;
    int pid_ = -1;
};

}  // namespace jh::testsupport
