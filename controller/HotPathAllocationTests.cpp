// The controller's hot path allocates nothing: a stick, touch or motion reading from
// the backend reaches onEvent on the main queue without one operator new.

#include "controller/DualSenseControllerService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace jh {
namespace {

struct ServiceRig {
    ServiceRig() : service(backend, hid, queue, output, encoder, clock, Logger(nullptr, "test", "controller")) {
        service.onEvent = [this](const ControllerEvent&) { ++delivered; };
        service.start();
        pad = backend.attach(SimGamepadBackend::dualSense());
        queue.runUntilIdle(1.0);
    }

    ManualClock clock;
    SimMainQueue queue{clock};
    SimGamepadBackend backend;
    SimHidBackend hid;  // no raw HID device: the link stays idle
    SimSerialQueue output{clock};
    SimSerialQueue encoder{clock};
    DualSenseControllerService service;
    GamepadId pad = kNoGamepad;
    int delivered = 0;
};

TEST(ControllerHotPath, StickTouchAndMotionEventsReachTheMainQueueWithoutAllocating) {
    GamepadMotionReading reading;
    reading.acceleration = {0.01, 0.02, -0.99};
    reading.rotationRate = {0.1, 0.2, 0.3};
    const std::function<void(ServiceRig&, int)> kinds[] = {
        [](ServiceRig& rig, int i) { rig.backend.thumbstick(rig.pad, i % 2 == 0, 0.01f * float(i % 90), -0.3f); },
        [](ServiceRig& rig, int i) { rig.backend.touch(rig.pad, i % 2 == 0, 0.2f + 0.001f * float(i % 300), 0.4f); },
        [&reading](ServiceRig& rig, int i) {
            rig.clock.advance(0.004);
            reading.rotationRate.z = i % 2 ? 0.3 : -0.3;
            rig.backend.motion(rig.pad, reading);
        },
    };
    for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
        ServiceRig rig;
        // Warm up: the queue's list grows to its working size once.
        for (int i = 0; i < 8; ++i) {
            kinds[kind](rig, i);
            rig.queue.runPending();
        }
        const int before = rig.delivered;
        testsupport::AllocationScope allocations;
        for (int i = 0; i < 500; ++i) {
            kinds[kind](rig, i);
            if (i % 5 == 0) rig.queue.runPending();  // some events ride one wake-up together
        }
        rig.queue.runPending();
        EXPECT_EQ(allocations.count(), 0u) << "kind " << kind;
        EXPECT_GE(rig.delivered - before, 500) << "kind " << kind;
    }
}

}  // namespace
}  // namespace jh
