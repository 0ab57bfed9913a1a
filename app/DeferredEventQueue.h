#pragma once
// Controller events held back while a modal confirmation is open, replayed in
// arrival order once it closes.
//
// Every button edge is kept, in order. Between two edges only the latest reading
// of each stick and each finger is kept, which is all a drag or a layer reads at
// the next edge. Motion samples are dropped: the gesture recogniser would take the
// burst as fresh motion, so the shake that opened the alert could open it again;
// the next live sample brings the telemetry up to date.
//
// The list is preallocated and never grows. Past its capacity it gives up the
// oldest press whose release is waiting too, with that release, and never an edge
// alone: a lone release given up would leave its button held. No allocation per
// event; taking the next event is constant time.
#include "profiles/ControllerEvents.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace jh {

class DeferredEventQueue {
public:
    // Slots of the list, for edges and the readings before each. The readings
    // since the last edge wait beside it, one per stick and finger.
    static constexpr std::size_t capacity = 1024;

    enum class Admission {
        kept,     // waits as it came
        merged,   // replaces the waiting reading of its stick or finger
        dropped,  // a motion sample
        refused,  // no room (see oneShotCapacity); nothing waiting was given up
    };

    DeferredEventQueue();

    Admission push(const ControllerEvent& event);
    // The oldest waiting event, removed before the caller acts on it, so an alert
    // opened by a replayed event holds back only what is still waiting.
    std::optional<ControllerEvent> pop();
    // Forgets everything waiting (the pad that sent it is gone).
    void clear();

    bool empty() const { return size() == 0; }
    std::size_t size() const { return count_ + waitingReadings_; }
    // Press–release pairs given up for room since the list was last empty.
    std::size_t pairsGivenUp() const { return pairsGivenUp_; }

    // Actions, push-to-talk and microphone-button events are kept in order like
    // edges but have no release to pair with, so they may fill only this much of the
    // list; the rest always holds every button edge that can be waiting unpaired
    // (a release and a press per control) with the readings before each.
    static constexpr std::size_t readingSources =
        EnumTable<ControllerStick>::rows.size() + EnumTable<TouchFinger>::rows.size();
    static constexpr std::size_t loneButtonEdges = 2 * EnumTable<ControllerInput>::rows.size();
    static constexpr std::size_t oneShotCapacity = capacity / (readingSources + 1) - loneButtonEdges - 1;
    static_assert(capacity / (readingSources + 1) > loneButtonEdges + 1);

private:
    struct WaitingReading {
        ControllerEvent event;
        std::uint64_t order = 0;
        bool present = false;
    };

    static std::optional<std::size_t> readingSource(const ControllerEvent& event);
    ControllerEvent& at(std::size_t logical) { return ring_[(head_ + logical) % capacity]; }
    bool giveUpOldestPair();
    ControllerEvent takeOldestReading();  // at least one must be waiting
    void flushReadings();

    std::vector<ControllerEvent> ring_;  // capacity slots, allocated once
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    // Readings since the last edge, one per stick and finger, not yet in the ring.
    std::array<WaitingReading, readingSources> readings_{};
    std::size_t waitingReadings_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::size_t oneShots_ = 0;
    std::size_t pairsGivenUp_ = 0;
};

}  // namespace jh
