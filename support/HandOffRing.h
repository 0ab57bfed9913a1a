#pragma once
// Values on their way from producer threads (any number) to one consumer thread, in
// slots allocated once. Producers write a free slot in place; the consumer hands the
// queued slots to its handler in place and in order, without holding the lock, and
// frees them afterwards. What happens when every slot is taken is the ring's policy:
//
// - `WhenFull::spill`: the value goes to an overflow list, which allocates but loses
//   and reorders nothing. For a producer that must never block (a library's event
//   callback); the consumer only falls that far behind when something is wrong.
// - `WhenFull::wait`: the producer waits for a free slot, or until its cancel condition
//   holds. For a producer that owns its thread and whose source buffers meanwhile (a
//   device reader: the kernel keeps the next reports).
//
// The ring does not wake the consumer; a `Wake` (platform/Wake.h) signalled after each
// push does, once per burst.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

namespace jh {

enum class WhenFull { spill, wait };

template <typename T, WhenFull Policy>
class HandOffRing {
    static_assert(std::is_trivially_copyable_v<T>, "slots are reused and copied by value");

public:
    explicit HandOffRing(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

    HandOffRing(const HandOffRing&) = delete;
    HandOffRing& operator=(const HandOffRing&) = delete;

    // Producer thread: `fill(T&)` writes the value into its slot. With `WhenFull::wait`
    // a full ring makes the caller wait until a slot is free or `cancelled()` holds
    // (checked again after each `wakeWaiters`); false then, and nothing was queued. Such a
    // ring is never pushed from the consumer's thread: it would wait for itself.
    template <typename Fill, typename Cancelled>
    bool push(Fill&& fill, Cancelled&& cancelled) {
        std::unique_lock lock(mutex_);
        if constexpr (Policy == WhenFull::wait) {
            space_.wait(lock, [&] { return count_ < slots_.size() || cancelled(); });
            if (count_ == slots_.size()) return false;
        } else {
            // Once values spill, later ones follow them, or they would overtake.
            if (count_ == slots_.size() || !overflow_.empty()) {
                fill(overflow_.emplace_back());
                ++spilled_;
                return true;
            }
        }
        fill(slots_[(head_ + count_) % slots_.size()]);
        ++count_;
        return true;
    }

    // Producer thread, for a ring that never waits.
    bool push(const T& value)
        requires(Policy == WhenFull::spill)
    {
        return push([&](T& slot) { slot = value; }, [] { return false; });
    }

    // Consumer thread: hands every queued value to `handle(const T&)` in order, including
    // those pushed meanwhile, and returns how many there were. The reference is valid
    // during the call only. A `clear` from inside the handler drops the values not yet
    // handled; what is pushed after it comes in this drain or the next.
    template <typename Handler>
    std::size_t drain(Handler&& handle) {
        std::size_t handled = 0;
        std::unique_lock lock(mutex_);
        while (true) {
            const std::uint64_t clears = clears_.load(std::memory_order_relaxed);
            const std::size_t head = head_, n = count_;
            if (n == 0) {
                if (overflow_.empty()) return handled;
                // The ring is empty, so the spilled values come next; producers push
                // into the ring again meanwhile, behind them.
                draining_.swap(overflow_);
                lock.unlock();
                for (const T& value : draining_) {
                    handle(value);
                    ++handled;
                    if (clears_.load(std::memory_order_relaxed) != clears) break;
                }
                draining_.clear();  // keeps its capacity for the next spill
                lock.lock();
                continue;
            }
            inFlight_ = n;
            lock.unlock();
            // Producers never write a queued slot, so these are ours until released.
            std::size_t done = 0;
            while (done < n && clears_.load(std::memory_order_relaxed) == clears) {
                handle(static_cast<const T&>(slots_[(head + done) % slots_.size()]));
                ++done;
            }
            handled += done;
            lock.lock();
            head_ = (head_ + n) % slots_.size();
            count_ -= n;
            inFlight_ = 0;
            if constexpr (Policy == WhenFull::wait) space_.notify_all();
        }
    }

    // Consumer thread: forgets everything queued. From inside the handler, the value
    // being handled stays intact until the handler returns.
    void clear() {
        {
            std::lock_guard lock(mutex_);
            count_ = inFlight_;  // the drain releases the slots it is handling
            overflow_.clear();
            clears_.fetch_add(1, std::memory_order_relaxed);
        }
        if constexpr (Policy == WhenFull::wait) space_.notify_all();
    }

    // Lets waiting producers look at their cancel condition again.
    void wakeWaiters() {
        // Taking the lock orders the caller's change of the condition before the wake.
        { std::lock_guard lock(mutex_); }
        space_.notify_all();
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return count_ - inFlight_ + overflow_.size();
    }
    std::size_t capacity() const { return slots_.size(); }
    // How many values ever went to the overflow list.
    std::size_t spilled() const {
        std::lock_guard lock(mutex_);
        return spilled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;     // queued, including those being handled
    std::size_t inFlight_ = 0;  // the slots the consumer is handling
    std::vector<T> overflow_;
    std::vector<T> draining_;  // the consumer's; swapped with `overflow_`
    std::size_t spilled_ = 0;
    // Read by the consumer without the lock: only the consumer changes it.
    std::atomic<std::uint64_t> clears_{0};
};

}  // namespace jh
