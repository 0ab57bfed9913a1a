#pragma once
// The coordinator with a DualSense on the raw link as well, over a chosen transport
// (none: a pad without raw access), and the wired controller audio when asked.
#include "app/AppModelTestFixture.h"

#include <string>
#include <vector>

namespace jh::test {

struct LinkedCoordinator : Coordinator {
    explicit LinkedCoordinator(const char* transport = "USB", bool controllerAudio = true) {
        if (controllerAudio) {
            audio.addDevice({"alsa_input.usb-Sony_DualSense", "DualSense Wireless Controller", AudioDirection::input});
            audio.addDevice({"alsa_output.usb-Sony_DualSense", "DualSense Wireless Controller", AudioDirection::output});
        }
        if (transport) hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string(transport));
        build();
        connect();
        settle();
        useProfile(ProfileKind::codex);
        forgetOutput();
    }
    // Runs what is due now on every queue, until nothing is left.
    void settle() {
        while (encoderQueue.runPending() + outputQueue.runPending() + decodeQueue.runPending() + queue.runPending() > 0) {
        }
    }
    void advance(double seconds) {
        queue.advance(seconds);
        settle();
    }
    void tasks(std::vector<RecentCodexTask> list) { m().taskMonitor.onTasksChanged(list); }
    std::size_t tones() const { return audio.playedBuffers().size(); }
};

}  // namespace jh::test
