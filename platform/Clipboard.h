#pragma once
// The desktop's general clipboard: whether it changed, the image on it, and a
// copy of everything on it that can be put back later. Main thread only.

#include "platform/ScreenshotImage.h"
#include "support/Status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jh {

// One representation of one clipboard item: its type (a MIME type or the
// system's own type name) and its bytes.
struct ClipboardRepresentation {
    std::string type;
    std::vector<std::uint8_t> data;

    bool operator==(const ClipboardRepresentation&) const = default;
};

// Everything that was on the clipboard: items, each with all its representations
// that had data.
struct ClipboardSnapshot {
    std::vector<std::vector<ClipboardRepresentation>> items;

    bool empty() const { return items.empty(); }
    bool operator==(const ClipboardSnapshot&) const = default;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Grows whenever the clipboard's contents change, by us or anyone else.
    virtual std::int64_t changeCount() const = 0;
    // The first image on the clipboard; null when there is none or it cannot be read.
    virtual std::shared_ptr<const ScreenshotImage> readImage() const = 0;
    // Replaces the clipboard's contents with the image.
    virtual Status writeImage(const ScreenshotImage& image) = 0;

    virtual ClipboardSnapshot snapshot() const = 0;
    // Clears the clipboard, then puts the snapshot's items back (none: it stays empty).
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;
};

}  // namespace jh
