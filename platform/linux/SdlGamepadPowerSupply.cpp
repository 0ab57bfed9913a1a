// The kernel's power-supply entry of a pad, read from sysfs: where it sits for an SDL
// device path, and the battery it reports.

#include "platform/linux/SdlGamepadBackend.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace jh {

namespace sdl {

namespace {

// "hidraw3" or "event12": a fixed word followed by digits only, so a device path
// can never lead the lookup anywhere else under /sys.
bool isNodeName(std::string_view name, std::string_view word) {
    if (name.size() <= word.size() || name.substr(0, word.size()) != word) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(word.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

}  // namespace

std::optional<std::filesystem::path> powerSupplyDirectory(const std::filesystem::path& sysRoot,
                                                          std::string_view devicePath) {
    std::filesystem::path hidDevice;
    if (devicePath.starts_with("/dev/input/")) {
        const std::string_view node = devicePath.substr(std::string_view("/dev/input/").size());
        if (!isNodeName(node, "event")) return std::nullopt;
        // input/eventN → its input device → the HID device that owns the battery.
        hidDevice = sysRoot / "class" / "input" / std::string(node) / "device" / "device";
    } else if (devicePath.starts_with("/dev/")) {
        const std::string_view node = devicePath.substr(std::string_view("/dev/").size());
        if (!isNodeName(node, "hidraw")) return std::nullopt;
        hidDevice = sysRoot / "class" / "hidraw" / std::string(node) / "device";
    } else {
        return std::nullopt;
    }

    std::error_code ec;
    std::vector<std::filesystem::path> candidates;
    for (std::filesystem::directory_iterator it(hidDevice / "power_supply", ec), end; !ec && it != end; it.increment(ec))
        candidates.push_back(it->path());
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        const auto type = readFirstLine(candidate / "type");
        if (!type || *type == "Battery") return candidate;
    }
    return std::nullopt;
}

std::optional<GamepadBattery> readPowerSupply(const std::filesystem::path& directory) {
    const auto capacityText = readFirstLine(directory / "capacity");
    if (!capacityText) return std::nullopt;
    int percent = 0;
    const char* begin = capacityText->data();
    const char* end = begin + capacityText->size();
    const auto [ptr, error] = std::from_chars(begin, end, percent);
    if (error != std::errc() || ptr != end) return std::nullopt;

    GamepadBattery battery;
    battery.present = true;
    battery.level = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    const std::string status = readFirstLine(directory / "status").value_or("");
    if (status == "Charging") {
        battery.state = GamepadBatteryState::charging;
    } else if (status == "Discharging") {
        battery.state = GamepadBatteryState::discharging;
    } else if (status == "Full") {
        battery.state = GamepadBatteryState::full;
    } else {
        battery.state = GamepadBatteryState::unknown;  // "Not charging", "Unknown", missing
    }
    return battery;
}

}  // namespace sdl

}  // namespace jh
