#include "app/DeferredEventQueue.h"

namespace jh {

namespace {

bool isOneShot(const ControllerEvent& event) {
    const ControllerEventKind kind = event.kind();
    return kind == ControllerEventKind::action || kind == ControllerEventKind::pushToTalk ||
           kind == ControllerEventKind::microphoneButton;
}

}  // namespace

DeferredEventQueue::DeferredEventQueue() : ring_(capacity) {}

std::optional<std::size_t> DeferredEventQueue::readingSource(const ControllerEvent& event) {
    if (const auto* stick = event.as<ControllerEvent::Stick>()) return static_cast<std::size_t>(stick->stick);
    if (const auto* touch = event.as<ControllerEvent::Touch>())
        return EnumTable<ControllerStick>::rows.size() + static_cast<std::size_t>(touch->finger);
    return std::nullopt;
}

DeferredEventQueue::Admission DeferredEventQueue::push(const ControllerEvent& event) {
    if (event.kind() == ControllerEventKind::motion) return Admission::dropped;
    if (const auto source = readingSource(event)) {
        WaitingReading& waiting = readings_[*source];
        const bool merged = waiting.present;
        waiting = {event, nextOrder_++, true};
        if (!merged) ++waitingReadings_;
        return merged ? Admission::merged : Admission::kept;
    }
    const bool oneShot = isOneShot(event);
    if (oneShot && oneShots_ >= oneShotCapacity) return Admission::refused;
    // The readings since the last edge go in first, so they replay before it.
    while (capacity - count_ < waitingReadings_ + 1) {
        // Only a pad that repeats an edge without its opposite gets here.
        if (!giveUpOldestPair()) return Admission::refused;
    }
    flushReadings();
    at(count_++) = event;
    if (oneShot) ++oneShots_;
    return Admission::kept;
}

std::optional<ControllerEvent> DeferredEventQueue::pop() {
    if (count_ > 0) {
        const ControllerEvent event = ring_[head_];
        head_ = (head_ + 1) % capacity;
        --count_;
        if (isOneShot(event)) --oneShots_;
        if (empty()) pairsGivenUp_ = 0;
        return event;
    }
    if (waitingReadings_ == 0) return std::nullopt;
    const ControllerEvent event = takeOldestReading();
    if (empty()) pairsGivenUp_ = 0;
    return event;
}

void DeferredEventQueue::clear() {
    head_ = 0;
    count_ = 0;
    readings_ = {};
    waitingReadings_ = 0;
    oneShots_ = 0;
    pairsGivenUp_ = 0;
}

ControllerEvent DeferredEventQueue::takeOldestReading() {
    // At most one reading per source: a look at each is cheap.
    WaitingReading* oldest = nullptr;
    for (WaitingReading& waiting : readings_) {
        if (waiting.present && (!oldest || waiting.order < oldest->order)) oldest = &waiting;
    }
    oldest->present = false;
    --waitingReadings_;
    return oldest->event;
}

void DeferredEventQueue::flushReadings() {
    while (waitingReadings_ > 0) at(count_++) = takeOldestReading();
}

bool DeferredEventQueue::giveUpOldestPair() {
    // The first release whose own press is waiting before it, with no other edge of
    // that control between them.
    std::array<std::optional<std::size_t>, EnumTable<ControllerInput>::rows.size()> openPress{};
    std::optional<std::size_t> press;
    std::optional<std::size_t> release;
    for (std::size_t i = 0; i < count_ && !release; ++i) {
        const auto* button = at(i).as<ControllerEvent::Button>();
        if (!button) continue;
        auto& open = openPress[static_cast<std::size_t>(button->input)];
        if (button->pressed) {
            open = i;
        } else if (open) {
            press = open;
            release = i;
        }
    }
    if (!release) return false;

    // Close the gaps from the back. The readings around each removed edge now share
    // one stretch between edges: keep only the latest per source there, counting the
    // readings still outside the ring as the latest of the last stretch.
    std::array<bool, readingSources> seen{};
    for (std::size_t s = 0; s < readingSources; ++s) seen[s] = readings_[s].present;
    std::size_t write = count_;
    for (std::size_t read = count_; read-- > 0;) {
        if (read == *press || read == *release) continue;
        const ControllerEvent event = at(read);
        if (const auto source = readingSource(event)) {
            if (seen[*source]) continue;
            seen[*source] = true;
        } else {
            seen.fill(false);
        }
        at(--write) = event;
    }
    head_ = (head_ + write) % capacity;
    count_ -= write;
    ++pairsGivenUp_;
    return true;
}

}  // namespace jh
