/*
 * Reads two standard clocks as seconds in a double: the steady one never steps back, the system
 * one can be adjusted.
 */
#include "platform/linux/SystemClock.h"

#include <chrono>

namespace jh {

double SystemClock::uptime() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace jh
