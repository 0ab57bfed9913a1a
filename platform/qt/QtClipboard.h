#pragma once
// The clipboard on QClipboard. The change count grows with every change Qt
// announces (ours and other programs'); a snapshot keeps the data of every type
// offered, leaving out X11's own bookkeeping targets.

#include "platform/Clipboard.h"

#include <QMetaObject>

namespace jh {

class QtClipboard : public Clipboard {
public:
    QtClipboard();  // needs a QGuiApplication
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    std::int64_t changeCount() const override { return changeCount_; }
    std::shared_ptr<const ScreenshotImage> readImage() const override;
    Status writeImage(const ScreenshotImage& image) override;
    ClipboardSnapshot snapshot() const override;
    void restore(const ClipboardSnapshot& snapshot) override;

    // Targets X11 lists beside the data; they are not data themselves.
    static bool isBookkeepingType(const std::string& type);

private:
    std::int64_t changeCount_ = 1;
    QMetaObject::Connection changed_;
};

}  // namespace jh
