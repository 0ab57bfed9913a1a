/*
 * Turns relative delays into absolute deadlines on the schedule's clock.
 */
#include "platform/sim/SimMainQueue.h"

#include <algorithm>

namespace jh {

void SimMainQueue::post(Task task) { schedule_.post(std::move(task)); }

TimerHandle SimMainQueue::after(double seconds, Task task) {
    return schedule_.schedule(clock().uptime() + std::max(0.0, seconds), 0, std::move(task));
}

TimerHandle SimMainQueue::every(double interval, Task task) {
    // A zero, negative or NaN interval becomes 1e-6, since a period of 0 is what `after` passes.
    const double step = interval > 0 ? interval : 1e-6;
    return schedule_.schedule(clock().uptime() + step, step, std::move(task));
}

}  // namespace jh
