#pragma once
// The main window's look in one place: the named colours its surfaces draw with,
// the desktop-independent stand-ins for the system colours and text styles, and
// the view that shows one of the program's PNG pictures by name.

#include "support/EnumTable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh::ui {

// The window's own colours, each made once on first use.
namespace PS5Palette {
const QColor& canvas();      // behind every scrolled page
const QColor& heroBlue();    // the layout preview card
const QColor& acid();        // "Connected", the selected control, the level meter
const QColor& border();      // hairlines: black at 8 %, the one translucent entry
const QColor& idle();        // the softer task-state colours of the home page
const QColor& thinking();
const QColor& complete();
const QColor& needsInput();
const QColor& error();
}  // namespace PS5Palette

// The system colours the pages name, as fixed light values: the window is always
// light, whatever theme the desktop runs.
namespace SystemColors {
const QColor& controlBackground();
const QColor& windowBackground();
const QColor& textBackground();
const QColor& label();
const QColor& secondaryLabel();
const QColor& green();
const QColor& orange();
const QColor& gray();
const QColor& blue();
const QColor& cyan();
const QColor& indigo();
const QColor& purple();
}  // namespace SystemColors

// The fixed light palette the window sets on itself; its highlight is the accent.
QPalette lightPalette();
// The accent colour: the highlight of `widget`'s palette (of the application's
// when there is no widget).
QColor accentColor(const QWidget* widget = nullptr);

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The named text styles. Sizes are device-independent pixels, one per point.
enum class TextStyle {
    largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2
};

struct TextStyleRow {
    TextStyle value;
    std::string_view name;
    int pixelSize;
    FontWeight weight;
};

}  // namespace jh::ui

template <>
struct jh::EnumTable<jh::ui::TextStyle> {
    using TextStyle = jh::ui::TextStyle;
    using FontWeight = jh::ui::FontWeight;
    using TextStyleRow = jh::ui::TextStyleRow;
    static constexpr std::array<TextStyleRow, 11> rows{{
        {TextStyle::largeTitle, "largeTitle", 26, FontWeight::regular},
        {TextStyle::title, "title", 22, FontWeight::regular},
        {TextStyle::title2, "title2", 17, FontWeight::regular},
        {TextStyle::title3, "title3", 15, FontWeight::regular},
        {TextStyle::headline, "headline", 13, FontWeight::bold},
        {TextStyle::subheadline, "subheadline", 11, FontWeight::regular},
        {TextStyle::body, "body", 13, FontWeight::regular},
        {TextStyle::callout, "callout", 12, FontWeight::regular},
        {TextStyle::footnote, "footnote", 10, FontWeight::regular},
        {TextStyle::caption, "caption", 10, FontWeight::regular},
        {TextStyle::caption2, "caption2", 10, FontWeight::regular},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::ui::TextStyle>());

namespace jh::ui {

// The application's font at `pixelSize` and `weight`. There is no rounded face on
// this desktop: a rounded design is drawn in the same font.
QFont systemFont(double pixelSize, FontWeight weight = FontWeight::regular);
QFont textStyleFont(TextStyle style);
QFont textStyleFont(TextStyle style, FontWeight weight);

// Shows the picture "<name>.png" from the program's images folder, stretched to
// the widget unless told to keep its proportions; a missing or unreadable picture
// leaves a clear area. The file is read once, when the widget is made.
class ProjectRasterImage : public QWidget {
public:
    static constexpr std::string_view logoName = "joy-harbor-logo-horizontal";
    static constexpr std::string_view controllerName = "dualsense-turn-1";

    // Searches `folders` (by default `imageDirectories()`).
    explicit ProjectRasterImage(std::string_view name, QWidget* parent = nullptr);
    ProjectRasterImage(std::string_view name, const std::vector<std::filesystem::path>& folders,
                       QWidget* parent = nullptr);

    // The picture, or none when no folder holds a regular file "<name>.png" or the
    // first one found is not an image. A name is taken as it is: "x.png" looks
    // for "x.png.png".
    static std::optional<QImage> load(std::string_view name);
    static std::optional<QImage> load(std::string_view name, const std::vector<std::filesystem::path>& folders);

    // Where pictures are looked for, in order: "images" beside the executable (a
    // build folder), "share/joyharbor/images" under the executable's prefix, then
    // under the configured install prefix.
    static std::vector<std::filesystem::path> imageDirectories(const std::filesystem::path& executablePath);
    static std::vector<std::filesystem::path> imageDirectories();

    const std::string& name() const { return name_; }
    bool hasImage() const { return !pixmap_.isNull(); }
    // Qt::IgnoreAspectRatio (the default) stretches; Qt::KeepAspectRatio scales
    // to fit, centred.
    void setAspectRatioMode(Qt::AspectRatioMode mode);
    // Where the picture lands inside the widget; empty without one.
    QRectF imageRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QPixmap pixmap_;
    Qt::AspectRatioMode mode_ = Qt::IgnoreAspectRatio;
    QPixmap scaled_;  // the picture at its last drawn size, so a repaint does not rescale
};

}  // namespace jh::ui
