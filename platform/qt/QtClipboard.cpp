/*
 * Carries images and whole clipboard contents between Qt's clipboard and the program's own types,
 * and counts the clipboard's changes as Qt signals them. Pixels cross as RGBA, four bytes each,
 * with rows packed end to end. A snapshot copies the bytes out, so it can be restored after an
 * image has been written over the clipboard. Everything goes through QGuiApplication's clipboard,
 * so the application object has to exist first.
 */
#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <array>
#include <cstring>

namespace jh {

namespace {

// A malformed image gives a null QImage, which writeImage reports as a failure. The check comes
// first because QImage's constructor is given no buffer length and trusts the sizes.
QImage toQImage(const ScreenshotImage& image) {
    if (!image.isWellFormed()) return {};
    // A deep copy: the clipboard keeps it after the capture goes.
    return QImage(image.rgba.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

}  // namespace

QtClipboard::QtClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // This program's own writes count as well as other programs'; changes to the X11 mouse
    // selection do not.
    changed_ = QObject::connect(clipboard, &QClipboard::changed, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changeCount_;
    });
}

// The lambda holds `this` and the connection has no receiver object to end it, so it must be cut
// here.
QtClipboard::~QtClipboard() { QObject::disconnect(changed_); }

// Both spellings match: "TARGETS" and "application/x-qt-TARGETS".
bool QtClipboard::isBookkeepingType(const std::string& type) {
    static constexpr std::array<const char*, 4> names{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"};
    for (const char* name : names) {
        // Qt shows targets it cannot name as MIME types as "application/x-qt-<NAME>".
        if (type == name || type == std::string("application/x-qt-") + name) return true;
    }
    return false;
}

std::shared_ptr<const ScreenshotImage> QtClipboard::readImage() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return nullptr;
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGBA8888);
    // Catches both data that did not yield an image and a failed conversion.
    if (image.isNull()) return nullptr;
    auto out = std::make_shared<ScreenshotImage>();
    out->pixelWidth = image.width();
    out->pixelHeight = image.height();
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    out->rgba.resize(row * static_cast<std::size_t>(image.height()));
    // Copied line by line, since QImage may pad its lines: an image 3 pixels wide takes 12 bytes a
    // row here.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out->rgba.data() + row * y, image.constScanLine(y), row);
    return out;
}

Status QtClipboard::writeImage(const ScreenshotImage& image) {
    const QImage qimage = toQImage(image);
    if (qimage.isNull()) return Status::failure("The image has no pixels");
    auto* data = new QMimeData;
    data->setImageData(qimage);
    // Set over what is there, never cleared first: if we cannot take the
    // clipboard, its owner keeps it and the old contents stay.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of `data`. The call returns nothing, so ownership is asked for
    // afterwards to learn whether it worked.
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) return Status::failure("Could not take the clipboard");
    return Status::success();
}

ClipboardSnapshot QtClipboard::snapshot() const {
    ClipboardSnapshot snapshot;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return snapshot;
    std::vector<ClipboardRepresentation> item;
    for (const QString& format : data->formats()) {
        const std::string type = format.toStdString();
        if (isBookkeepingType(type)) continue;
        const QByteArray bytes = data->data(format);
        if (bytes.isEmpty()) continue;  // types without data are skipped
        item.push_back({type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    // With nothing kept, the snapshot has no items, rather than one empty item.
    if (!item.empty()) snapshot.items.push_back(std::move(item));
    return snapshot;
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (snapshot.empty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    // X11's clipboard holds one item: the first one's representations come back.
    auto* data = new QMimeData;
    for (const auto& representation : snapshot.items.front()) {
        data->setData(QString::fromStdString(representation.type),
                      QByteArray(reinterpret_cast<const char*>(representation.data.data()),
                                 static_cast<qsizetype>(representation.data.size())));
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace jh
