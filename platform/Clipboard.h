#pragma once
// The desktop's clipboard as the capture editor needs it.
// (Minimal form; the desktop automation work widens it.)

namespace jh {

struct ScreenshotImage;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Offers the image in the clipboard's image types without clearing first, so
    // a failed write leaves what the clipboard held. True when it is there.
    virtual bool writeImage(const ScreenshotImage& image) = 0;
};

}  // namespace jh
