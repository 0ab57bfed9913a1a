#pragma once
// Observer plumbing shared by every service: a Signal fans a notification out to
// its slots; a Connection disconnects on destruction and stays safe when it
// outlives the signal (both sides only share a small control block).

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jh {

namespace detail {
struct SlotControl {
    bool connected = true;
};
}  // namespace detail

class Connection {
public:
    Connection() = default;
    explicit Connection(std::weak_ptr<detail::SlotControl> control) : control_(std::move(control)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept : control_(std::move(other.control_)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            control_ = std::move(other.control_);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() {
        if (auto control = control_.lock()) control->connected = false;
        control_.reset();
    }
    bool connected() const {
        auto control = control_.lock();
        return control && control->connected;
    }
    // Leaves the slot connected for the signal's whole life.
    void release() { control_.reset(); }

private:
    std::weak_ptr<detail::SlotControl> control_;
};

// Keeps several connections together, e.g. everything one view subscribed to.
class ConnectionBag {
public:
    void add(Connection connection) { connections_.push_back(std::move(connection)); }
    void clear() { connections_.clear(); }
    std::size_t size() const { return connections_.size(); }

private:
    std::vector<Connection> connections_;
};

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() {
        for (auto& entry : slots_) entry.control->connected = false;
    }

    [[nodiscard]] Connection connect(Slot slot) {
        auto control = std::make_shared<detail::SlotControl>();
        slots_.push_back(Entry{std::make_shared<Slot>(std::move(slot)), control});
        return Connection(control);
    }

    // Slots connected during an emit are not called by it; slots disconnected during
    // an emit are skipped. Emitting does not allocate.
    void emit(const Args&... args) {
        ++emitting_;
        const std::size_t count = slots_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (slots_[i].control->connected) {
                // Hold the slot: it may disconnect itself, or connect others, while running.
                std::shared_ptr<Slot> slot = slots_[i].slot;
                (*slot)(args...);
            }
        }
        --emitting_;
        if (emitting_ == 0) prune();
    }

    void operator()(const Args&... args) { emit(args...); }

    std::size_t slotCount() const {
        std::size_t n = 0;
        for (auto& entry : slots_) n += entry.control->connected ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        std::shared_ptr<Slot> slot;
        std::shared_ptr<detail::SlotControl> control;
    };

    void prune() {
        std::erase_if(slots_, [](const Entry& entry) { return !entry.control->connected; });
    }

    std::vector<Entry> slots_;
    int emitting_ = 0;
};

}  // namespace jh
