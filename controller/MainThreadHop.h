#pragma once
// Carries values from a device thread to the main thread without allocating: a
// fixed ring, drained by one posted wake-up per burst. Only the push that finds
// no drain pending asks for a wake-up, so a burst of a thousand readings costs one
// post. Should the main thread fall so far behind that the ring fills, further
// values wait in an overflow list, which allocates but loses and reorders nothing
// (a dropped button release would leave a control held).

#include <array>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <vector>

namespace jh {

template <typename T, std::size_t Capacity>
class MainThreadHop {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Capacity > 0);

public:
    // Values handed to the handler per lock; the handler runs without the lock held.
    static constexpr std::size_t kBatch = 32;

    // Any thread. True when the caller must post a wake-up that calls `drain`.
    bool push(const T& value) {
        std::lock_guard lock(mutex_);
        if (overflowRead_ < overflow_.size() || count_ == Capacity) {
            overflow_.push_back(value);
            ++overflowed_;
        } else {
            ring_[(head_ + count_) % Capacity] = value;
            ++count_;
        }
        if (wakePending_) return false;
        wakePending_ = true;
        return true;
    }

    // Main thread: hands every queued value to `handle` in order, including those
    // pushed while draining, and returns how many there were.
    template <typename Handler>
    std::size_t drain(Handler&& handle) {
        std::size_t total = 0;
        std::array<T, kBatch> batch;
        while (true) {
            std::size_t n = 0;
            {
                std::lock_guard lock(mutex_);
                while (n < kBatch && count_ > 0) {
                    batch[n++] = ring_[head_];
                    head_ = (head_ + 1) % Capacity;
                    --count_;
                }
                while (n < kBatch && count_ == 0 && overflowRead_ < overflow_.size()) batch[n++] = overflow_[overflowRead_++];
                if (overflowRead_ == overflow_.size()) {
                    overflow_.clear();  // keeps its capacity
                    overflowRead_ = 0;
                }
                if (n == 0) {
                    wakePending_ = false;
                    return total;
                }
            }
            for (std::size_t i = 0; i < n; ++i) handle(batch[i]);
            total += n;
        }
    }

    // Forgets everything queued. A wake-up already posted finds nothing to do.
    void clear() {
        std::lock_guard lock(mutex_);
        head_ = 0;
        count_ = 0;
        overflow_.clear();
        overflowRead_ = 0;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return count_ + (overflow_.size() - overflowRead_);
    }
    // Whether a wake-up was asked for and has not drained the hop yet.
    bool wakePending() const {
        std::lock_guard lock(mutex_);
        return wakePending_;
    }
    // How many values ever went through the overflow list.
    std::size_t overflowed() const {
        std::lock_guard lock(mutex_);
        return overflowed_;
    }

private:
    mutable std::mutex mutex_;
    std::array<T, Capacity> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::vector<T> overflow_;
    std::size_t overflowRead_ = 0;
    std::size_t overflowed_ = 0;
    bool wakePending_ = false;
};

}  // namespace jh
