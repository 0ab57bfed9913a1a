#pragma once
// A captured screen image as plain pixels, shared by the clipboard port, the
// pointer service that takes the capture and the editor that annotates it.

#include <cstdint>
#include <vector>

namespace jh {

// 8-bit RGBA, rows top to bottom. Shared, because an editor keeps the capture for
// as long as its window is open.
struct ScreenshotImage {
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(const ScreenshotImage&) const = default;
};

}  // namespace jh
