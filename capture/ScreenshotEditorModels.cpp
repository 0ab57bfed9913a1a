/*
 * Turns drag points into annotation marks, keeps the undo and redo stacks, and exports the edited
 * image. A drag lives in draft from begin through update to finish, which moves it into
 * annotations or drops it; undo, redo and clear then shift marks between annotations and
 * redoAnnotations. Published values are replaced as a whole: a method copies the list, edits the
 * copy and assigns it back. Copy and save both start from renderedImage, which sees only committed
 * marks. Their outcome is returned as a bool and explained in status.
 */
#include "capture/ScreenshotEditorModels.h"

#include "capture/ScreenCapturePreferences.h"
#include "capture/ScreenshotRendering.h"
#include "platform/Clipboard.h"
#include "platform/SaveDialog.h"
#include "support/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

namespace jh {

namespace {

std::uint64_t randomWord() {
    // Seeded once per thread from the system's entropy source; marks need
    // identities that differ, not secrecy.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine();
}

// The check for not-a-number has to come first: comparisons with it are false, so std::clamp would
// hand it back unchanged. Infinities end at 0 or 1.
double clampUnit(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

ScreenshotPoint clamped(ScreenshotPoint point) { return {clampUnit(point.x), clampUnit(point.y)}; }

std::string lowerTitle(ScreenshotEditorTool tool) {
    std::string text(title(tool));
    // std::tolower is defined only for values of unsigned char and EOF, so a char that may be
    // negative is converted first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// 128 random bits, of which six are then overwritten. The version digit becomes the first digit of
// the third group in text(), and the variant bits make the fourth group start with 8, 9, A or B.
ScreenshotAnnotationID ScreenshotAnnotationID::random() {
    ScreenshotAnnotationID id{randomWord(), randomWord()};
    id.high = (id.high & ~0xF000ull) | 0x4000ull;                           // version 4
    id.low = (id.low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
    return id;
}

std::string ScreenshotAnnotationID::text() const {
    // 36 characters plus the terminating zero: 32 hex digits and four hyphens.
    char buffer[37];
    std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return buffer;
}

// Members are initialised in the order of their declaration. originalOnClipboard is declared
// before status, so the status text can depend on it. The ports are plain pointers that the model
// does not own; they must stay valid for as long as it exports.
ScreenshotEditorModel::ScreenshotEditorModel(std::shared_ptr<const ScreenshotImage> image,
                                             const ScreenCapturePreferences& preferences,
                                             ScreenshotExportPorts ports)
    : sourceImage(std::move(image)),
      originalOnClipboard(preferences.copyOriginalToClipboard.get()),
      tool(preferences.defaultTool.get()),
      color(preferences.defaultColor.get()),
      strokeSize(preferences.defaultStrokeSize.get()),
      text(std::string(initialText)),
      status(std::string(originalOnClipboard ? "Original copied to clipboard" : "Capture ready to edit")),
      ports_(ports) {}

void ScreenshotEditorModel::begin(ScreenshotPoint point) {
    // Tool, colour, width and text are fixed here: changing the choices during
    // the drag does not change the mark being drawn.
    ScreenshotAnnotation mark;
    mark.id = ScreenshotAnnotationID::random();
    mark.tool = tool.get();
    mark.color = color.get();
    mark.width = relativeWidth(strokeSize.get());
    mark.points = {clamped(point)};
    if (mark.tool == ScreenshotEditorTool::text) mark.text = text.get();
    // Replaces whatever draft was there, so beginning again without finish drops the earlier mark
    // uncommitted.
    draft = std::move(mark);
}

void ScreenshotEditorModel::update(ScreenshotPoint point) {
    if (!draft.get()) return;
    ScreenshotAnnotation mark = *draft.get();
    const ScreenshotPoint p = clamped(point);
    switch (pointRecording(mark.tool)) {
    case ScreenshotPointRecording::startAndCurrent:
        // The start point is kept and the second one is overwritten, so the mark holds at most two
        // points. A drag from (0.1, 0.1) over (0.3, 0.3) to (0.5, 0.4) ends as its first and last
        // point.
        if (mark.points.size() == 1) {
            mark.points.push_back(p);
        } else {
            mark.points.back() = p;
        }
        break;
    case ScreenshotPointRecording::everyPoint:
        mark.points.push_back(p);
        break;
    case ScreenshotPointRecording::latestOnly:
        mark.points = {p};
        break;
    }
    draft = std::optional<ScreenshotAnnotation>(std::move(mark));
}

void ScreenshotEditorModel::finish(ScreenshotPoint point) {
    update(point);
    if (!draft.get()) return;
    // The reference points into draft, so draft may be reset only after its last use. A text mark
    // keeps a single point and is therefore judged by its text: blank text is dropped.
    const ScreenshotAnnotation& mark = *draft.get();
    // The end point was just added, so a click without movement has two equal
    // points and still counts as a mark.
    const bool commit = mark.tool == ScreenshotEditorTool::text ? !trimWhitespace(mark.text).empty()
                                                                 : mark.points.size() > 1;
    if (commit) {
        auto list = annotations.get();
        list.push_back(mark);
        const ScreenshotEditorTool markTool = mark.tool;
        annotations = std::move(list);
        // A new mark starts a new line of history; marks undone earlier can no longer be redone.
        redoAnnotations = std::vector<ScreenshotAnnotation>{};
        status = "Added " + lowerTitle(markTool);
    }
    draft = std::nullopt;
}

void ScreenshotEditorModel::undo() {
    if (annotations->empty()) return;
    auto list = annotations.get();
    ScreenshotAnnotation mark = std::move(list.back());
    list.pop_back();
    const ScreenshotEditorTool markTool = mark.tool;
    auto redo = redoAnnotations.get();
    redo.push_back(std::move(mark));
    annotations = std::move(list);
    // Both new lists are complete before either is assigned. With A and B drawn, undo leaves A in
    // annotations and puts B on top of the redo stack.
    redoAnnotations = std::move(redo);
    status = "Undid " + lowerTitle(markTool);
}

void ScreenshotEditorModel::redo() {
    if (redoAnnotations->empty()) return;
    auto redo = redoAnnotations.get();
    ScreenshotAnnotation mark = std::move(redo.back());
    redo.pop_back();
    const ScreenshotEditorTool markTool = mark.tool;
    auto list = annotations.get();
    list.push_back(std::move(mark));
    redoAnnotations = std::move(redo);
    annotations = std::move(list);
    status = "Redid " + lowerTitle(markTool);
}

// With A and B drawn and C already undone, the redo stack becomes C, A, B, and redo brings back B,
// then A, then C. There is no separate undo step for clearing: undo does nothing until a mark is
// back.
void ScreenshotEditorModel::clear() {
    if (annotations->empty()) return;
    // The cleared marks go on top of the redo stack in drawing order, so redo
    // brings back the last-drawn mark first.
    auto redo = redoAnnotations.get();
    redo.insert(redo.end(), annotations->begin(), annotations->end());
    redoAnnotations = std::move(redo);
    annotations = std::vector<ScreenshotAnnotation>{};
    status = "Cleared annotations";
}

void ScreenshotEditorModel::selectAdjacentTool(int offset) {
    constexpr int count = static_cast<int>(caseCount<ScreenshotEditorTool>());
    const int index = static_cast<int>(tool.get());
    // In C++ the remainder of a negative number is negative or zero, so count is added before the
    // second remainder. From index 0 with offset −1: −1 % 6 = −1, plus 6 is 5, the last tool. From
    // 5 with +1: 6 % 6 = 0.
    const int next = ((index + offset) % count + count) % count;
    tool = allCases<ScreenshotEditorTool>()[static_cast<std::size_t>(next)];
    status = std::string(title(tool.get())) + " selected";
}

std::shared_ptr<const ScreenshotImage> ScreenshotEditorModel::renderedImage() {
    if (!sourceImage || !ports_.renderer) return nullptr;
    if (!(sourceImage->pixelWidth > 0) || !(sourceImage->pixelHeight > 0)) return nullptr;
    // The draft is left out: a drag in progress is not exported.
    return ports_.renderer->render(*sourceImage, annotations.get());
}

// The status tells a failed rendering apart from a failed clipboard write; a missing clipboard
// port counts as the latter.
bool ScreenshotEditorModel::copyRenderedImage() {
    const auto image = renderedImage();
    if (!image) {
        status = "Could not render the edited image";
        return false;
    }
    // Written over what is there, never cleared first: a failed write leaves the
    // clipboard as it was (often the unedited capture).
    if (!ports_.clipboard || !ports_.clipboard->writeImage(*image)) {
        status = "Could not copy image";
        return false;
    }
    status = "Edited image copied";
    return true;
}

bool ScreenshotEditorModel::saveRenderedImage() {
    const auto image = renderedImage();
    std::optional<std::vector<std::uint8_t>> png;
    // Encoded before the dialog opens, so nobody is asked for a file name when there is nothing to
    // write.
    if (image && ports_.renderer) png = ports_.renderer->encodePNG(*image);
    if (!png) {
        status = "Could not render the edited image";
        return false;
    }
    std::optional<std::string> path;
    if (ports_.saveDialog) {
        path = ports_.saveDialog->chooseFile(SaveDialogRequest{
            std::string(saveTitle), std::string(saveSuggestedName), "PNG image", {"png"}, "png"});
    }
    // A missing dialog port leaves path empty and so ends as a cancelled save. Past this point the
    // port is known to exist, because only it can have supplied the path.
    if (!path || path->empty()) {
        status = "Save cancelled";
        return false;
    }
    const Status written = ports_.saveDialog->writeFile(*path, *png);
    if (!written) {
        status = "Could not save: " + written.error;
        return false;
    }
    // Shows the file name without its folder: "/tmp/capture.png" gives "Saved capture.png".
    status = "Saved " + std::filesystem::path(*path).filename().string();
    return true;
}

}  // namespace jh
