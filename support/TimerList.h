#pragma once
// The deadline list behind every queue: each entry has a deadline, a sequence number
// (the order it was added in, so equal deadlines run first in, first out), a task, an
// optional repeat interval and an optional cancel flag. Generic over the clock: `Time`
// is seconds as a double on a manual clock, or a std::chrono time point.
//
// It has no lock and runs nothing itself. Its owner keeps it under its own lock, takes
// the entries that fell due with `popDue`, runs each task without the lock, re-arms a
// repeating entry with `rearm` and sleeps until `nextDeadline`. A Qt main queue does the
// same: one single-shot QTimer armed to `nextDeadline()`, and on its timeout, due
// entries popped, run and re-armed; posts are entries due now.
//
// The rule for repeating entries: after a stall (the clock jumped, the thread was
// busy), a repeating entry runs once and carries on one interval from then; it never
// runs again to catch up on the runs it missed.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace jh {

template <typename Time, typename Step = decltype(std::declval<Time>() - std::declval<Time>())>
class TimerList {
public:
    using Task = std::function<void()>;
    // Shared with whoever may cancel the entry; none for an entry nobody can cancel
    // (a plain post), which then costs no allocation.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    struct Entry {
        Time deadline{};
        std::uint64_t sequence = 0;
        Step interval{};  // above zero: repeats
        Task task;
        CancelFlag cancelled;

        bool repeats() const { return interval > Step{}; }
        bool isCancelled() const { return cancelled && cancelled->load(); }
    };

    void add(Time deadline, Step interval, Task task, CancelFlag cancelled = {}) {
        heap_.push_back(Entry{deadline, nextSequence_++, interval, std::move(task), std::move(cancelled)});
        std::push_heap(heap_.begin(), heap_.end(), Later{});
    }

    // Takes the earliest entry due at `now` (deadline not after it) into `out`; cancelled
    // entries are dropped on the way.
    bool popDue(Time now, Entry& out) {
        dropCancelledAtFront();
        if (heap_.empty() || heap_.front().deadline > now) return false;
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        out = std::move(heap_.back());
        heap_.pop_back();
        return true;
    }

    // Puts a repeating entry that just ran back, one interval after its deadline, or
    // one interval after `now` when that is already past (no catch-up). A cancelled
    // entry is dropped.
    void rearm(Entry&& entry, Time now) {
        if (!entry.repeats() || entry.isCancelled()) return;
        Time next = entry.deadline + entry.interval;
        if (!(next > now)) next = now + entry.interval;
        add(next, entry.interval, std::move(entry.task), std::move(entry.cancelled));
    }

    // The earliest deadline of an entry not cancelled.
    std::optional<Time> nextDeadline() {
        dropCancelledAtFront();
        if (heap_.empty()) return std::nullopt;
        return heap_.front().deadline;
    }

    // The earliest deadline among the entries not cancelled that `pick` accepts.
    template <typename Pick>
    std::optional<Time> nextDeadlineOf(Pick&& pick) const {
        std::optional<Time> next;
        for (const Entry& entry : heap_)
            if (!entry.isCancelled() && pick(entry) && (!next || entry.deadline < *next)) next = entry.deadline;
        return next;
    }

    // Entries not cancelled (a repeating one counts once).
    std::size_t size() const {
        return static_cast<std::size_t>(
            std::count_if(heap_.begin(), heap_.end(), [](const Entry& entry) { return !entry.isCancelled(); }));
    }
    void clear() { heap_.clear(); }

private:
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.deadline != b.deadline ? b.deadline < a.deadline : a.sequence > b.sequence;
        }
    };

    void dropCancelledAtFront() {
        while (!heap_.empty() && heap_.front().isCancelled()) {
            std::pop_heap(heap_.begin(), heap_.end(), Later{});
            heap_.pop_back();
        }
    }

    std::vector<Entry> heap_;  // a min-heap on (deadline, sequence)
    std::uint64_t nextSequence_ = 0;
};

}  // namespace jh
