#pragma once
// A captured screen image as plain pixels, shared by the clipboard port, the
// pointer service that takes the capture and the editor that annotates it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jh {

// 8-bit RGBA, rows top to bottom. Shared, because an editor keeps the capture for
// as long as its window is open.
struct ScreenshotImage {
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::vector<std::uint8_t> rgba;
    // Pixels per point of the screen it was taken from: 1 unless the screen is scaled.
    double devicePixelRatio = 1;

    double pointWidth() const { return pixelWidth / ratio(); }
    double pointHeight() const { return pixelHeight / ratio(); }
    // Sizes and buffer agree: width × height × 4 bytes, both sides positive.
    bool isWellFormed() const {
        return pixelWidth > 0 && pixelHeight > 0 &&
               rgba.size() == static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight) * 4;
    }

    bool operator==(const ScreenshotImage&) const = default;

private:
    // A ratio that is not a positive number counts as 1.
    double ratio() const { return devicePixelRatio > 0 ? devicePixelRatio : 1; }
};

}  // namespace jh
