#pragma once
// Every percentage the views show goes through here, so a stored fraction reads
// the same on every page. The fraction is scaled in double with a nudge of 4e-6
// before the floor: each n/100 held as a float (0.70f is 0.699999988...) shows n,
// while the float just below 1 (0.99999994) still shows 99. A larger nudge would
// round that one up to 100.

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jh::ui {

// The whole percentage of a stored setting, as it is: outside 0...1 it shows
// outside 0...100, like the setting's slider text. Not finite gives 0.
inline std::int64_t wholePercent(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    const double scaled = std::floor(fraction * 100.0 + 4e-6);
    return static_cast<std::int64_t>(std::clamp(scaled, -1e15, 1e15));
}

// A level (battery, a meter) never shows below 0 or above 100.
inline int levelPercent(double fraction) {
    return static_cast<int>(std::clamp<std::int64_t>(wholePercent(fraction), 0, 100));
}

// A level spoken aloud rounds to the nearest whole percent, halves away from zero
// (the meter's accessible value), clamped to 0…100 like every level.
inline int roundedLevelPercent(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

// "70%"
inline QString percentText(std::int64_t percent) { return QString::number(percent) + QLatin1Char('%'); }

}  // namespace jh::ui
