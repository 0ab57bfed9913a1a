/*
 * Supplies the fixed look of the main window and draws one named picture. Colours are made on
 * first call and handed out by reference, and the palette and fonts are built from them, from the
 * application's font and from the TextStyle table. A picture goes from folder list to file, to
 * QImage, to a pixmap held for the widget's life. Painting then works out the target rectangle,
 * scales the pixmap to device pixels and reuses that copy while its size stays the same.
 */
#include "ui/dashboard/DesignSupport.h"

#include "automation/CodexExtensionService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <system_error>


namespace jh::ui {

namespace fs = std::filesystem;

namespace {

// Takes components from 0 to 1, so 0.5 is half intensity, and narrows them to the float that
// fromRgbF() expects. Leaving out alpha gives an opaque colour.
QColor rgb(double red, double green, double blue, double alpha = 1) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

}  // namespace

namespace PS5Palette {
// clang-format off
const QColor& canvas()     { static const QColor c = rgb(0.965, 0.968, 0.972); return c; }
const QColor& heroBlue()   { static const QColor c = rgb(0.61, 0.78, 0.96); return c; }
const QColor& acid()       { static const QColor c = rgb(0.91, 1.0, 0.08); return c; }
const QColor& border()     { static const QColor c = rgb(0, 0, 0, 0.08); return c; }
const QColor& idle()       { static const QColor c = rgb(0.25, 0.5, 0.94); return c; }
const QColor& thinking()   { static const QColor c = rgb(0.54, 0.43, 0.90); return c; }
const QColor& complete()   { static const QColor c = rgb(0.34, 0.68, 0.38); return c; }
const QColor& needsInput() { static const QColor c = rgb(0.96, 0.73, 0.16); return c; }
const QColor& error()      { static const QColor c = rgb(0.89, 0.30, 0.48); return c; }
// clang-format on
}  // namespace PS5Palette

namespace SystemColors {
// The usual light-appearance values of these named colours.
// clang-format off
const QColor& controlBackground() { static const QColor c(255, 255, 255); return c; }
const QColor& windowBackground()  { static const QColor c(236, 236, 236); return c; }
const QColor& textBackground()    { static const QColor c(255, 255, 255); return c; }
// Black at alpha 217 over white comes out as 255 - 217 = 38, the same grey as the opaque ink in
// lightPalette().
const QColor& label()             { static const QColor c(0, 0, 0, 217); return c; }
const QColor& secondaryLabel()    { static const QColor c(0, 0, 0, 128); return c; }
const QColor& green()             { static const QColor c(52, 199, 89); return c; }
const QColor& orange()            { static const QColor c(255, 149, 0); return c; }
const QColor& gray()              { static const QColor c(142, 142, 147); return c; }
const QColor& blue()              { static const QColor c(0, 122, 255); return c; }
const QColor& cyan()              { static const QColor c(50, 173, 230); return c; }
const QColor& indigo()            { static const QColor c(88, 86, 214); return c; }
const QColor& purple()            { static const QColor c(175, 82, 222); return c; }
// clang-format on
}  // namespace SystemColors

// Sets each role for all colour groups first and then overrides the disabled group, so the order
// of the two steps matters.
QPalette lightPalette() {
    // Opaque ink for the roles Qt blends itself (disabled text, frames).
    const QColor ink(38, 38, 38);
    const QColor dimmed(160, 160, 160);
    // The constructor fills the roles not named below, so none is left to the desktop's theme.
    QPalette palette(ink, SystemColors::windowBackground());
    palette.setColor(QPalette::Window, SystemColors::windowBackground());
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, SystemColors::textBackground());
    palette.setColor(QPalette::AlternateBase, QColor(244, 245, 245));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, SystemColors::controlBackground());
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::ToolTipBase, SystemColors::controlBackground());
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, SystemColors::secondaryLabel());
    palette.setColor(QPalette::Highlight, SystemColors::blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, SystemColors::blue());
    // Must come after the calls above: setColor() without a group also writes the disabled colours
    // and would undo these.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

// Asks for the Active group by name, so the accent stays the same when the window loses focus.
QColor accentColor(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    return palette.color(QPalette::Active, QPalette::Highlight);
}

// Starts from the application's font, so only size and weight differ from it. The table is indexed
// by the enum's value and must keep FontWeight's order: semibold is 5 and picks DemiBold.
QFont systemFont(double pixelSize, FontWeight weight) {
    static constexpr std::array<QFont::Weight, 9> weights{QFont::ExtraLight, QFont::Thin,     QFont::Light,
                                                          QFont::Normal,     QFont::Medium,   QFont::DemiBold,
                                                          QFont::Bold,       QFont::ExtraBold, QFont::Black};
    QFont font = QGuiApplication::font();
    // Rounds to the nearest whole pixel, 12.5 to 13, and holds the result at 1 or more because Qt
    // rejects a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
    font.setWeight(weights[static_cast<std::size_t>(weight)]);
    return font;
}

// Uses the weight from the style's own row: headline gives 13 pixels, bold.
QFont textStyleFont(TextStyle style) { return textStyleFont(style, enumRow(style).weight); }

QFont textStyleFont(TextStyle style, FontWeight weight) { return systemFont(enumRow(style).pixelSize, weight); }

// ----- ProjectRasterImage ----------------------------------------------------------

ProjectRasterImage::ProjectRasterImage(std::string_view name, QWidget* parent)
    : ProjectRasterImage(name, imageDirectories(), parent) {}

// A failed load is not reported here. It leaves pixmap_ null, the state that hasImage(),
// imageRect() and sizeHint() test.
ProjectRasterImage::ProjectRasterImage(std::string_view name, const std::vector<fs::path>& folders, QWidget* parent)
    : QWidget(parent), name_(name) {
    if (auto image = load(name, folders)) pixmap_ = QPixmap::fromImage(*image);
}

std::optional<QImage> ProjectRasterImage::load(std::string_view name) { return load(name, imageDirectories()); }

std::optional<QImage> ProjectRasterImage::load(std::string_view name, const std::vector<fs::path>& folders) {
    const std::string file = std::string(name) + ".png";
    for (const auto& folder : folders) {
        // With an error code the check does not throw: a folder that is absent or cannot be read
        // counts as not holding the picture, and the search goes on.
        std::error_code ec;
        const fs::path candidate = folder / file;
        if (!fs::is_regular_file(candidate, ec)) continue;
        QImage image(QString::fromStdString(candidate.string()));
        // Ends the search instead of continuing, so a damaged picture is not hidden by a copy in a
        // later folder.
        if (image.isNull()) return std::nullopt;
        return image;
    }
    return std::nullopt;
}

std::vector<fs::path> ProjectRasterImage::imageDirectories(const fs::path& executablePath) {
    return CodexExtension::resourceDirectories(executablePath, "images");
}

std::vector<fs::path> ProjectRasterImage::imageDirectories() {
    fs::path executable;
    // applicationFilePath() needs the application object; before one exists an empty path is
    // passed on.
    if (QCoreApplication::instance()) executable = QCoreApplication::applicationFilePath().toStdString();
    return imageDirectories(executable);
}

// A repaint is enough, as sizeHint() does not depend on the mode.
void ProjectRasterImage::setAspectRatioMode(Qt::AspectRatioMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    update();
}

// A 30 by 20 picture in a 150 by 40 widget, keeping proportions, is scaled by 2 to 60 by 40 and
// placed at x = (150 - 60) / 2 = 45, y = 0.
QRectF ProjectRasterImage::imageRect() const {
    if (pixmap_.isNull() || width() <= 0 || height() <= 0) return {};
    if (mode_ == Qt::IgnoreAspectRatio) return QRectF(rect());
    const QSizeF fitted = QSizeF(pixmap_.size()).scaled(QSizeF(size()), mode_);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QSize ProjectRasterImage::sizeHint() const { return pixmap_.isNull() ? QSize(0, 0) : pixmap_.size(); }

void ProjectRasterImage::paintEvent(QPaintEvent*) {
    const QRectF target = imageRect();
    if (target.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QSize device = (target.size() * ratio).toSize();
    // Both sizes are in device pixels: a 60 by 40 target at ratio 2 needs a 120 by 80 pixmap. A
    // resize, a new mode or a move to a denser screen changes that size and so renews the copy.
    if (scaled_.size() != device) {
        // The target already has the right proportions. Keeping them again could round to a
        // slightly different size, and the test above would then fail at every repaint.
        scaled_ = pixmap_.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Tells the painter that the pixels are dense, so the copy is drawn at its logical size.
        scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), scaled_);
}

}  // namespace jh::ui
