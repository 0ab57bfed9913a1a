#pragma once
// The annotation editor's vocabulary (tools, colours, stroke sizes), the record of
// one drawn mark and the editing model of one open editor. Free of any drawing
// toolkit: points are normalised to the image, colours are plain components, and
// the window, rendering and export read these values.

#include "platform/ScreenshotImage.h"
#include "support/EnumTable.h"
#include "support/Geometry.h"
#include "support/Published.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

class ScreenCapturePreferences;

// A point in normalised image coordinates: 0...1 of the width and height, origin
// at the top-left corner, y growing downwards.
using ScreenshotPoint = Point;

// Colour components, 0...1.
struct ScreenshotColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const ScreenshotColor&) const = default;
};

// ---------------------------------------------------------------------------
// Tools

enum class ScreenshotEditorTool { highlighter, pen, arrow, rectangle, text, redact };

// Which points a mark keeps while it is dragged.
enum class ScreenshotPointRecording {
    everyPoint,       // a freehand line
    startAndCurrent,  // a shape spanned by the drag's start and its latest point
    latestOnly,       // placed where the drag ends
};

struct ScreenshotEditorToolRow {
    ScreenshotEditorTool value;
    std::string_view name;
    std::string_view title;
    std::string_view systemImage;
    ScreenshotPointRecording recording;
};

template <>
struct EnumTable<ScreenshotEditorTool> {
    using T = ScreenshotEditorTool;
    using P = ScreenshotPointRecording;
    static constexpr std::array<ScreenshotEditorToolRow, 6> rows{{
        {T::highlighter, "highlighter", "Highlight", "highlighter", P::everyPoint},
        {T::pen, "pen", "Pen", "pencil.tip", P::everyPoint},
        {T::arrow, "arrow", "Arrow", "arrow.up.right", P::startAndCurrent},
        {T::rectangle, "rectangle", "Rectangle", "rectangle", P::startAndCurrent},
        {T::text, "text", "Text", "textformat", P::latestOnly},
        {T::redact, "redact", "Redact", "rectangle.fill", P::startAndCurrent},
    }};
};
static_assert(enumTableIsWellFormed<ScreenshotEditorTool>());

constexpr std::string_view title(ScreenshotEditorTool tool) { return enumRow(tool).title; }
constexpr std::string_view systemImage(ScreenshotEditorTool tool) { return enumRow(tool).systemImage; }
constexpr ScreenshotPointRecording pointRecording(ScreenshotEditorTool tool) { return enumRow(tool).recording; }

// ---------------------------------------------------------------------------
// Colours: the standard named colours, no custom components.

enum class ScreenshotAnnotationColor { yellow, red, blue, green, white, black };

struct ScreenshotAnnotationColorRow {
    ScreenshotAnnotationColor value;
    std::string_view name;
    std::string_view label;
    ScreenshotColor color;
};

template <>
struct EnumTable<ScreenshotAnnotationColor> {
    using C = ScreenshotAnnotationColor;
    static constexpr std::array<ScreenshotAnnotationColorRow, 6> rows{{
        {C::yellow, "yellow", "Yellow", {1, 1, 0, 1}},
        {C::red, "red", "Red", {1, 0, 0, 1}},
        {C::blue, "blue", "Blue", {0, 0, 1, 1}},
        {C::green, "green", "Green", {0, 1, 0, 1}},
        {C::white, "white", "White", {1, 1, 1, 1}},
        {C::black, "black", "Black", {0, 0, 0, 1}},
    }};
};
static_assert(enumTableIsWellFormed<ScreenshotAnnotationColor>());

constexpr std::string_view label(ScreenshotAnnotationColor color) { return enumRow(color).label; }
constexpr ScreenshotColor colorComponents(ScreenshotAnnotationColor color) { return enumRow(color).color; }

// ---------------------------------------------------------------------------
// Stroke sizes: line width as a fraction of the shorter side of the drawing
// area, so a mark looks the same on screen and in the full-size export.

enum class ScreenshotStrokeSize { fine, medium, bold };

struct ScreenshotStrokeSizeRow {
    ScreenshotStrokeSize value;
    std::string_view name;
    std::string_view label;
    double relativeWidth;
};

template <>
struct EnumTable<ScreenshotStrokeSize> {
    using S = ScreenshotStrokeSize;
    static constexpr std::array<ScreenshotStrokeSizeRow, 3> rows{{
        {S::fine, "fine", "Fine", 0.003},
        {S::medium, "medium", "Medium", 0.006},
        {S::bold, "bold", "Bold", 0.011},
    }};
};
static_assert(enumTableIsWellFormed<ScreenshotStrokeSize>());

constexpr std::string_view label(ScreenshotStrokeSize size) { return enumRow(size).label; }
constexpr double relativeWidth(ScreenshotStrokeSize size) { return enumRow(size).relativeWidth; }

// ---------------------------------------------------------------------------
// One drawn mark.

// A random (version 4) UUID, fixed when the mark is begun.
struct ScreenshotAnnotationID {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static ScreenshotAnnotationID random();
    // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", upper-case hex.
    std::string text() const;

    bool operator==(const ScreenshotAnnotationID&) const = default;
};

struct ScreenshotAnnotation {
    ScreenshotAnnotationID id;
    ScreenshotEditorTool tool = ScreenshotEditorTool::pen;
    ScreenshotAnnotationColor color = ScreenshotAnnotationColor::yellow;
    double width = 0;  // relative width of the stroke size chosen at the start
    std::vector<ScreenshotPoint> points;
    std::string text;  // only for a text mark

    // Equal when every field is; a width that is not a number equals nothing.
    bool operator==(const ScreenshotAnnotation&) const = default;
};

class Clipboard;
class SaveDialog;
class ScreenshotRenderer;

// What the export operations draw with and hand their result to. A missing port
// makes its operation fail with its status text.
struct ScreenshotExportPorts {
    ScreenshotRenderer* renderer = nullptr;
    Clipboard* clipboard = nullptr;
    SaveDialog* saveDialog = nullptr;
};

// ---------------------------------------------------------------------------
// The editing model of one open editor window.

class ScreenshotEditorModel {
public:
    static constexpr std::string_view initialText = "Note";

    // Reads the preferences once: later changes do not reach an open editor.
    ScreenshotEditorModel(std::shared_ptr<const ScreenshotImage> image, const ScreenCapturePreferences& preferences,
                          ScreenshotExportPorts ports = {});
    ScreenshotEditorModel(const ScreenshotEditorModel&) = delete;
    ScreenshotEditorModel& operator=(const ScreenshotEditorModel&) = delete;

    const std::shared_ptr<const ScreenshotImage> sourceImage;
    // The unedited capture was already on the clipboard when the editor opened.
    const bool originalOnClipboard;

    // The choices for the next mark; views set them directly.
    Published<ScreenshotEditorTool> tool;
    Published<ScreenshotAnnotationColor> color;
    Published<ScreenshotStrokeSize> strokeSize;
    Published<std::string> text;

    Published<std::vector<ScreenshotAnnotation>> annotations;  // drawing order, later on top
    Published<std::optional<ScreenshotAnnotation>> draft;      // the mark being dragged
    Published<std::vector<ScreenshotAnnotation>> redoAnnotations;  // last element on top
    Published<std::string> status;

    // The three steps of drawing one mark, in normalised image coordinates.
    // Points outside the image are clamped to its edge (not-a-number to 0).
    void begin(ScreenshotPoint point);
    void update(ScreenshotPoint point);
    void finish(ScreenshotPoint point);

    void undo();
    void redo();
    void clear();
    // −1 for the previous tool, +1 for the next, wrapping around.
    void selectAdjacentTool(int offset);

    // The capture with the committed marks (never the draft) at the capture's
    // pixel size; none when it cannot be rendered.
    std::shared_ptr<const ScreenshotImage> renderedImage();
    // Puts the rendered image on the clipboard. The clipboard is written, never
    // cleared first, so a failed write leaves what it held.
    bool copyRenderedImage();
    // Asks for a file in the save dialog and writes the rendered image there as PNG.
    bool saveRenderedImage();

    static constexpr std::string_view saveTitle = "Save Edited Screen Capture";
    static constexpr std::string_view saveSuggestedName = "JoyHarbor Capture.png";

private:
    ScreenshotExportPorts ports_;
};

}  // namespace jh
