/*
 * Offers uptime and wall time as separate readings, both in seconds.
 */
#pragma once

#include "platform/Clock.h"

namespace jh {

class SystemClock : public Clock {
public:
    double uptime() const override;
    double wallTime() const override;
};

}  // namespace jh
