#pragma once

namespace jh {

// Seconds of a steady clock (uptime) for every comparison of times, and wall time
// (seconds since 1970) only for what is shown or stored as a date.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double uptime() const = 0;
    virtual double wallTime() const = 0;
};

}  // namespace jh
