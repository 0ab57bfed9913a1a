#pragma once
// An in-memory clipboard with a change count. Its contents are a snapshot's items;
// an image put on it is also kept as one item of type "image/x-rgba".

#include "platform/Clipboard.h"

namespace jh {

class SimClipboard : public Clipboard {
public:
    static constexpr const char* imageType = "image/x-rgba";

    std::int64_t changeCount() const override { return changeCount_; }
    std::shared_ptr<const ScreenshotImage> readImage() const override {
        ++imageReads_;
        return image_;
    }
    Status writeImage(const ScreenshotImage& image) override {
        putImage(std::make_shared<const ScreenshotImage>(image));
        return Status::success();
    }
    ClipboardSnapshot snapshot() const override { return contents_; }
    void restore(const ClipboardSnapshot& snapshot) override {
        ++restores_;
        setContents({});
        if (!snapshot.empty()) setContents(snapshot);
    }

    // What another program (the capture tool, the user) puts on it.
    void putImage(std::shared_ptr<const ScreenshotImage> image) {
        image_ = std::move(image);
        contents_ = ClipboardSnapshot{{{ClipboardRepresentation{imageType, image_->rgba}}}};
        ++changeCount_;
    }
    void setContents(ClipboardSnapshot contents) {
        image_.reset();
        contents_ = std::move(contents);
        ++changeCount_;
    }
    // A change that leaves nothing readable as an image.
    void touch() { ++changeCount_; }

    const ClipboardSnapshot& contents() const { return contents_; }
    int restores() const { return restores_; }
    int imageReads() const { return imageReads_; }

private:
    std::int64_t changeCount_ = 1;
    std::shared_ptr<const ScreenshotImage> image_;
    ClipboardSnapshot contents_;
    int restores_ = 0;
    mutable int imageReads_ = 0;
};

}  // namespace jh
