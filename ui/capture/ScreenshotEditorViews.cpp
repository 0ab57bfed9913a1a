/*
 * Shows a captured picture with its marks in an editor window and turns mouse drags, buttons and
 * fields into edits. The model holds the editing state: controls write values into it or call its
 * commands, and its observers either repaint the canvas or run refresh(), which copies the model's
 * values back into the controls. Closing, finishing, copying and saving leave through callbacks
 * given by the window's creator. The canvas keeps the finished marks in a cached layer and paints
 * only the unfinished mark afresh. The two bars narrow their own gaps when the window gets small,
 * and a handle class lets the owner place, show, close and delete the window.
 */
#include "ui/capture/ScreenshotEditorViews.h"

#include "ui/capture/ScreenshotPainter.h"
#include "ui/common/ElidedText.h"
#include "ui/common/SymbolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace jh {

namespace {

QColor secondaryColor(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }
QColor accentColor(const QWidget* w) { return w->palette().color(QPalette::Highlight); }

// `weight` counts only when `bold` is true; otherwise the widget's own weight is kept and the
// argument is ignored.
QFont scaledFont(const QWidget* w, double points, bool bold, QFont::Weight weight = QFont::Bold) {
    QFont f = w->font();
    f.setPointSizeF(points);
    if (bold) f.setWeight(weight);
    return f;
}
// The sizes of the caption, second caption and headline styles.
constexpr double captionPoints = 10;
constexpr double caption2Points = 9;
constexpr double headlinePoints = 13;

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // outside texts are never markup
    label->setText(text);
    return label;
}

// A one-line label that asks for its whole text where there is room and shortens
// with "…" where there is not.
ui::ElidedLabel* shorteningLabel(QWidget* parent) {
    auto* label = new ui::ElidedLabel(1, parent);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QFrame* divider(QWidget* parent, bool vertical = false) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: rgba(127,127,127,0.35);");
    // Pins the line to 1 across. QWIDGETSIZE_MAX is Qt's value for \"no limit\", so the layout may
    // stretch the line to whatever length it needs.
    line->setFixedSize(vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    if (vertical) line->setMinimumWidth(1);
    return line;
}

// Buttons read "&" as a mnemonic marker; show it as it is.
QString buttonText(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())).replace("&", "&&"); }

// Passes the length along with the pointer, because a string_view need not end in a null
// character. Text for a button goes through buttonText() instead, or an \"&\" in it would vanish.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

// A colour swatch: a 27-point circle, ringed in the accent colour when current.
class SwatchButton : public QToolButton {
public:
    SwatchButton(ScreenshotAnnotationColor color, QWidget* parent) : QToolButton(parent), color_(color) {
        // Leaves room around the 27-point circle for the thick ring: the circle starts 3.5 in from
        // each edge, and the 3-point ring reaches 1.5 beyond it, so 2 points stay free.
        setFixedSize(34, 34);
        setToolTip(qs(label(color)));
        setAccessibleName(qs(label(color)));
        setCheckable(true);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of 27 is 13.5, so this centres the circle in the button whatever the button's size
        // is.
        const QRectF circle(QPointF(width() / 2.0 - 13.5, height() / 2.0 - 13.5), QSizeF(27, 27));
        p.setPen(Qt::NoPen);
        p.setBrush(screenshotColor(color_));
        p.drawEllipse(circle);
        QColor ring = palette().color(QPalette::WindowText);
        double ringWidth = 1;
        // The checked state is the only sign of the current colour. refresh() sets it from the
        // model, so the ring follows the model and not the last click.
        if (isChecked()) {
            ring = accentColor(this);
            ringWidth = 3;
        } else {
            ring.setAlphaF(0.2f);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, ringWidth));
        p.drawEllipse(circle);
    }

private:
    ScreenshotAnnotationColor color_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Canvas

ScreenshotCanvasView::ScreenshotCanvasView(ScreenshotEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // Without a source image source_ stays null; scaledImage() then hands back a null image and
    // committedLayer() draws none.
    if (model_.sourceImage) source_ = wrapScreenshotImage(*model_.sourceImage);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tells Qt not to clear the widget before painting. This holds because committedLayer() fills
    // the whole widget before anything else is drawn; a layer with unpainted parts would show
    // stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A change to the finished marks makes the cached layer out of date, so it is marked for
    // rebuilding before the repaint is asked for.
    connections_.add(model_.annotations.observe([this](const auto&) {
        layerValid_ = false;
        update();
    }));
    // The draft is not part of the cached layer, so a change to it needs a repaint but no rebuild.
    // This keeps a drag cheap even with many finished marks.
    connections_.add(model_.draft.observe([this](const auto&) { update(); }));
}

// The one source of the picture's place in the widget: painting, scaling, hit testing and
// normalised() all use it, so a mark lands where the pointer was. It is worked out afresh on each
// call and so follows the widget's size.
QRectF ScreenshotCanvasView::fittedRect() const {
    // Keeps 24 points free on each side, which leaves room for the shadow. A view of 848 by 648
    // gives the picture at most 800 by 600.
    const ScreenshotRect bounds{24, 24, width() - 48.0, height() - 48.0};
    const ScreenshotSize image = model_.sourceImage
                                     ? ScreenshotSize{model_.sourceImage->pointWidth(), model_.sourceImage->pointHeight()}
                                     : ScreenshotSize{};
    const auto r = ScreenshotCanvasGeometry::aspectFit(image, bounds);
    return {r.x, r.y, r.width, r.height};
}

// Returns the picture at the size it has on screen, in device pixels, and refills scaled_ only
// when that size changes. The reference points to the member, so a later call may replace what it
// shows.
const QImage& ScreenshotCanvasView::scaledImage() {
    const qreal ratio = devicePixelRatioF();
    // Counts device pixels, not points: a fitted size of 400 by 300 at a ratio of 2 asks for an
    // 800 by 600 image, which stays sharp on a dense screen.
    const QSize wanted = (fittedRect().size() * ratio).toSize();
    if (!source_.isNull() && !wanted.isEmpty() && scaled_.size() != wanted) {
        // Scaled once per size, not on every repaint of a drag.
        scaled_ = source_.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Makes the painter treat the image as 400 by 300 points again in that example; without it
        // the picture would be drawn at twice its size.
        scaled_.setDevicePixelRatio(ratio);
    }
    return scaled_;
}

// The fitted rectangle moves with the widget's size, so the background, shadow, picture and marks
// in the layer must all be redrawn.
void ScreenshotCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layerValid_ = false;
    update();
}

// Holds all that stays still during a drag: background, shadow, picture and finished marks. It is
// rebuilt only when an observer or a resize has cleared layerValid_, or when the pixel size no
// longer matches.
const QImage& ScreenshotCanvasView::committedLayer() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The size test also catches a move to a screen with another pixel ratio, where the size in
    // points stays the same and no resize need have cleared the flag.
    if (layerValid_ && layer_.size() == pixels) return layer_;
    layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(ratio);
    QPainter p(&layer_);
    // Must cover the whole widget: a new QImage holds undefined pixels, and paintEvent() relies on
    // the layer being opaque.
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const QRectF fitted = fittedRect();
    if (!fitted.isEmpty()) {
        // A soft shadow: black at 28 %, radius 18, 8 points down.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        constexpr int steps = 6;
        // Draws from the largest outline to the smallest, growing by 18, 15, 12, 9, 6 and 3
        // points. The faint fills overlap, so the shadow is darkest near the picture and fades
        // outwards.
        for (int i = steps; i >= 1; --i) {
            const double grow = 18.0 * i / steps;
            // Each fill gets a sixth of the full strength: 255 * 0.28 / 6 is 11.9, cut to an alpha
            // of 11.
            p.setBrush(QColor(0, 0, 0, int(255 * 0.28 / steps)));
            p.drawRoundedRect(fitted.translated(0, 8).adjusted(-grow, -grow, grow, grow), grow, grow);
        }
        const QImage& image = scaledImage();
        if (!image.isNull()) p.drawImage(fitted.topLeft(), image);
        // From here on the origin is the picture's top left corner, and marks are painted for the
        // fitted size alone. The clip keeps a thick stroke at the edge from spilling onto the
        // background.
        p.translate(fitted.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), fitted.size()));
        paintScreenshotMarks(p, model_.annotations.get(), fitted.size());
    }
    layerValid_ = true;
    return layer_;
}

// Puts the draft on top of the cached layer with the same translation and clip that the finished
// marks get, so a mark doesn't jump when it passes from draft to finished.
void ScreenshotCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), committedLayer());
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty()) return;
    if (const auto& draft = model_.draft.get()) {
        p.translate(fitted.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), fitted.size()));
        paintScreenshotMark(p, *draft, fitted.size());
    }
}

// Turns a widget position into a fraction of the picture, so marks don't depend on the window's
// size. With the picture at (24, 24) and 800 by 600 large, the position (424, 174) becomes (0.5,
// 0.25). Positions outside give values below 0 or above 1.
ScreenshotPoint ScreenshotCanvasView::normalised(QPointF position) const {
    const QRectF fitted = fittedRect();
    // Guards the divisions below. Written as \"not greater than 0\" so that it would catch a NaN
    // size too.
    if (!(fitted.width() > 0) || !(fitted.height() > 0)) return {0, 0};
    return {(position.x() - fitted.x()) / fitted.width(), (position.y() - fitted.y()) / fitted.height()};
}

void ScreenshotCanvasView::mousePressEvent(QMouseEvent* event) {
    // A press on the background around the image starts no mark.
    if (event->button() != Qt::LeftButton || !fittedRect().contains(event->position())) return;
    // Move and release events act only while this is set, so a drag that began on the background
    // can't update or finish a mark that was never begun.
    drawing_ = true;
    model_.begin(normalised(event->position()));
}

void ScreenshotCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (drawing_) model_.update(normalised(event->position()));  // the model clamps to the edge
}

void ScreenshotCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button during a drag changes nothing; the mark goes on until the left
    // button is released. The release may lie outside the picture, since only the press is tested
    // against it.
    if (!drawing_ || event->button() != Qt::LeftButton) return;
    drawing_ = false;
    model_.finish(normalised(event->position()));
}

// ---------------------------------------------------------------------------
// Root view

ScreenshotEditorRootView::ScreenshotEditorRootView(ScreenshotEditorModel& model, bool copyOnDone,
                                                   ScreenshotEditorCallbacks callbacks, QWidget* parent)
    : QWidget(parent), model_(model), callbacks_(std::move(callbacks)) {
    // At this width the canvas gets 760 - 205 for the inspector - 1 for the divider = 554 points,
    // of which the picture may use 506.
    setMinimumSize(760, 540);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(copyOnDone));
    column->addWidget(divider(this));
    column->addWidget(makeToolStrip());
    column->addWidget(divider(this));
    auto* work = new QHBoxLayout;
    work->setSpacing(0);
    canvas_ = new ScreenshotCanvasView(model_, this);
    // The stretch of 1 gives the canvas all the spare width; the divider and the inspector keep
    // their fixed widths.
    work->addWidget(canvas_, 1);
    work->addWidget(divider(this, true));
    work->addWidget(makeInspector(copyOnDone));
    column->addLayout(work, 1);
    column->addWidget(divider(this));
    column->addWidget(makeControllerHints());

    // Subscribed only after the make functions have run, since refresh() uses the widget pointers
    // they set without checking them. A control added to refresh() must be created above this
    // point.
    connections_.add(model_.annotations.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.redoAnnotations.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.status.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.tool.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.color.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.strokeSize.observe([this](const auto&) { refresh(); }));
    connections_.add(model_.text.observe([this](const auto&) { refresh(); }));
    // Brings the controls in line with the values the model already has, rather than waiting for
    // its first change.
    refresh();
}

QWidget* ScreenshotEditorRootView::makeHeader(bool copyOnDone) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 13, 18, 10);
    row->setSpacing(12);

    closeButton_ = new QToolButton(header);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setAutoRaise(true);  // borderless
    closeButton_->setIcon(SymbolIcons::icon("xmark", palette().color(QPalette::WindowText), 16));
    closeButton_->setToolTip("Dismiss and keep the original clipboard image");
    closeButton_->setAccessibleName("Close");
    closeButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    // Each callback in the header is optional: an empty one makes the button do nothing. The
    // header is the connection's context, so the connection ends with it.
    QObject::connect(closeButton_, &QToolButton::clicked, header, [this] {
        if (callbacks_.onClose) callbacks_.onClose();
    });
    row->addWidget(closeButton_);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = plainLabel("Screen Capture Editor", header);
    // The font has to be set before the status line takes its maximum width from this label's size
    // hint, because the hint depends on the font.
    title->setFont(scaledFont(this, headlinePoints, true));
    // What the editor last did can name a saved file, and the Done caption is long: both
    // shorten with "…" where there is no room, and the title keeps its whole text.
    statusLabel_ = shorteningLabel(header);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setFont(scaledFont(this, captionPoints, false));
    QPalette secondary = statusLabel_->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(this));
    statusLabel_->setPalette(secondary);
    // The status line is never wider than the title, so a long file name in it leaves
    // the header's shape as it is.
    statusLabel_->setMaximumWidth(title->sizeHint().width());
    titles->addWidget(title);
    titles->addWidget(statusLabel_);
    row->addLayout(titles);
    row->addStretch(1);

    // The Done state: a symbol and a caption.
    auto* doneState = new QHBoxLayout;
    doneState->setSpacing(4);
    // The symbol and the caption share this colour: green when Done will copy, the muted secondary
    // colour when it only closes.
    const QColor doneColor = copyOnDone ? QColor(Qt::darkGreen) : secondaryColor(this);
    auto* doneIcon = new QLabel(header);
    doneIcon->setPixmap(SymbolIcons::pixmap(copyOnDone ? "doc.on.clipboard.fill" : "xmark.circle", doneColor, 13,
                                            devicePixelRatioF()));
    doneLabel_ = shorteningLabel(header);
    doneLabel_->setFullText(copyOnDone ? "Done copies the marked-up image" : "Done closes without copying");
    doneLabel_->setObjectName(QStringLiteral("doneLabel"));
    doneLabel_->setFont(scaledFont(this, captionPoints, true, QFont::DemiBold));
    QPalette donePalette = doneLabel_->palette();
    donePalette.setColor(QPalette::WindowText, doneColor);
    doneLabel_->setPalette(donePalette);
    doneState->addWidget(doneIcon);
    doneState->addWidget(doneLabel_);
    row->addLayout(doneState);

    const QColor text = palette().color(QPalette::ButtonText);
    copyButton_ = new QPushButton(SymbolIcons::icon("doc.on.doc", text), "Copy", header);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    // While the text field has the focus, QLineEdit takes this key for its own copying, so the
    // shortcut copies the picture only when the focus is elsewhere.
    copyButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(copyButton_, &QPushButton::clicked, header, [this] {
        if (callbacks_.onCopy) callbacks_.onCopy();
    });
    saveButton_ = new QPushButton(SymbolIcons::icon("square.and.arrow.down", text), "Save", header);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QObject::connect(saveButton_, &QPushButton::clicked, header, [this] {
        if (callbacks_.onSave) callbacks_.onSave();
    });
    doneButton_ = new QPushButton(SymbolIcons::icon(copyOnDone ? "doc.on.clipboard.fill" : "checkmark",
                                                    palette().color(QPalette::HighlightedText)),
                                  buttonText(copyOnDone ? "Done & Copy" : "Done"), header);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setDefault(true);  // the prominent one
    // Replaces the native button look, so the text colour must be named here as well; it is the
    // colour the icon was made with.
    doneButton_->setStyleSheet(QString("QPushButton { background: %1; color: %2; border-radius: 5px; padding: 4px 10px; }")
                                   .arg(accentColor(this).name(), palette().color(QPalette::HighlightedText).name()));
    doneButton_->setToolTip(copyOnDone ? "Close the editor and copy the marked-up image to the clipboard"
                                       : "Close the editor without changing the clipboard");
    doneButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QObject::connect(doneButton_, &QPushButton::clicked, header, [this] {
        if (callbacks_.onDone) callbacks_.onDone();
    });
    row->addWidget(copyButton_);
    row->addWidget(saveButton_);
    row->addWidget(doneButton_);
    return header;
}

namespace {

// One kind of gap in a row: `full` points wide at `places` places, and able to narrow
// to `narrowest`; `value` is its width now.
struct Gap {
    int full, narrowest, places;
    int value = full;
};

// Narrows the gaps of a row whose items take `fixed` points within `room`, each kind
// in turn and only as far as the row is still too wide; returns by how much it still
// is (0 or less once it fits).
int giveWay(int fixed, int room, std::initializer_list<Gap*> gaps) {
    // Tells how far the row is too wide with the gaps as they stand: above 0 is the excess, below
    // 0 the room to spare.
    const auto over = [&] {
        int width = fixed - room;
        for (const Gap* gap : gaps) width += gap->places * gap->value;
        return width;
    };
    // Gaps later in the list still have their full width here, so the earlier ones give all they
    // can first. Take fixed 100, room 130 and the gaps {7, 2, 2}, {18, 6, 2}, {9, 3, 4}: the row
    // is 56 too wide, the first falls to 2 and leaves 46, the second falls to 6 and leaves 22, the
    // third falls to 3, and -2 is returned.
    for (Gap* gap : gaps) {
        gap->value = gap->full;
        const int excess = over();
        // The division below rounds up, since whole points are shared out: 22 too many over 4
        // places takes 6 from each, as 5 would leave 2. The test on `places` avoids dividing by
        // zero.
        if (excess > 0 && gap->places > 0)
            gap->value = std::max(gap->narrowest, gap->full - (excess + gap->places - 1) / gap->places);
    }
    return over();
}

// The tool strip: 7 points between items, 18 at each end and 9 inside a tool's face,
// while everything fits at its own width. When it does not (a small window), the
// gaps between items narrow first, then the ends, then the faces' padding; only then
// does a tool's name shorten.
class ToolStrip : public QWidget {
public:
    static constexpr int gap = 7, narrowestGap = 2;
    static constexpr int padding = 18, narrowestPadding = 6;
    static constexpr int face = 9, narrowestFace = 3;

    ToolStrip(QWidget* parent, QColor accent) : QWidget(parent), accent_(accent) {}
    void setRow(QHBoxLayout* row) { row_ = row; }
    // Gives the button the current padding at once, because resizeEvent() assumes that every tool
    // in the list carries face_.
    void addTool(QToolButton* button) {
        tools_.push_back(button);
        button->setStyleSheet(faceStyle(face_));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Until setRow() is called there is nothing to measure, and the margins and spacing set by
        // makeToolStrip() stand.
        if (!row_) return;
        int items = 0, widths = 0;  // every item at its own width, the tools at their full face
        for (int i = 0; i < row_->count(); ++i) {
            const QWidget* item = row_->itemAt(i)->widget();
            // The stretch has no widget; it takes no part in the widths and doesn't count as an
            // item with a gap beside it.
            if (!item) continue;
            ++items;
            widths += item->sizeHint().width();
        }
        if (items < 2) return;
        // A tool has padding on its left and on its right, so three tools make six places.
        const int faces = 2 * int(tools_.size());
        // The tools' widths without their faces' padding: that is one of the gaps.
        widths -= faces * face_;
        Gap between{gap, narrowestGap, items - 1}, ends{padding, narrowestPadding, 2}, faced{face, narrowestFace, faces};
        giveWay(widths, width(), {&between, &ends, &faced});
        row_->setSpacing(between.value);
        const QMargins m = row_->contentsMargins();
        row_->setContentsMargins(ends.value, m.top(), ends.value, m.bottom());
        // Setting a style sheet makes Qt restyle the button, so it is done only when the padding
        // changes. face_ must change together with the sheets: the next resize subtracts it from
        // size hints that include the padding the buttons really have.
        if (faced.value != face_) {
            face_ = faced.value;
            for (QToolButton* tool : tools_) tool->setStyleSheet(faceStyle(face_));
        }
    }

private:
    // The padding goes on the left and right only, and is the amount that resizeEvent() counts
    // twice for each tool.
    QString faceStyle(int facePadding) const {
        return QString("QToolButton { border: none; border-radius: 8px; padding: 0 %1px; background: transparent; }"
                       "QToolButton:checked { background: rgba(%2, %3, %4, 46); }")
            .arg(facePadding)
            .arg(accent_.red())
            .arg(accent_.green())
            .arg(accent_.blue());
    }

    QColor accent_;
    QHBoxLayout* row_ = nullptr;
    std::vector<QToolButton*> tools_;
    int face_ = face;
};

}  // namespace

QWidget* ScreenshotEditorRootView::makeToolStrip() {
    auto* strip = new ToolStrip(this, accentColor(this));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(ToolStrip::padding, 9, ToolStrip::padding, 9);
    row->setSpacing(ToolStrip::gap);
    for (auto tool : allCases<ScreenshotEditorTool>()) {
        auto* button = new QToolButton(strip);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(buttonText(title(tool)));
        button->setIcon(SymbolIcons::icon(systemImage(tool), palette().color(QPalette::ButtonText), 14));
        button->setFont(scaledFont(this, captionPoints, true, QFont::DemiBold));
        button->setFixedHeight(32);
        button->setCheckable(true);
        strip->addTool(button);
        // A click on the tool already chosen makes Qt uncheck its button. Calling refresh() here
        // checks it again from the model, whether or not setting an equal value notifies the
        // observers.
        QObject::connect(button, &QToolButton::clicked, strip, [this, tool] {
            model_.tool = tool;  // a click chooses without touching the status
            refresh();
        });
        // Indexed by the enum's number, which must therefore stay within the array's bounds.
        toolButtons_[static_cast<int>(tool)] = button;
        row->addWidget(button);
    }
    // Takes the spare width, so the tools stay on the left and Undo and Redo on the right.
    row->addStretch(1);
    const QColor text = palette().color(QPalette::ButtonText);
    undoButton_ = new QPushButton(SymbolIcons::icon("arrow.uturn.backward", text), "Undo", strip);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    // In the text field QLineEdit uses this key to undo typing, so it reaches the model's undo
    // only when the focus is elsewhere.
    undoButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(undoButton_, &QPushButton::clicked, strip, [this] { model_.undo(); });
    redoButton_ = new QPushButton(SymbolIcons::icon("arrow.uturn.forward", text), "Redo", strip);
    redoButton_->setObjectName(QStringLiteral("redoButton"));
    redoButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QObject::connect(redoButton_, &QPushButton::clicked, strip, [this] { model_.redo(); });
    row->addWidget(undoButton_);
    row->addWidget(redoButton_);
    // Handed over once the row is full, so that a resize never measures a half-built row.
    strip->setRow(row);
    return strip;
}

QWidget* ScreenshotEditorRootView::makeInspector(bool copyOnDone) {
    auto* inspector = new QWidget(this);
    inspector->setFixedWidth(205);
    inspector->setAutoFillBackground(true);
    QPalette thin = inspector->palette();
    thin.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    inspector->setPalette(thin);
    auto* column = new QVBoxLayout(inspector);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);

    auto* heading = plainLabel("STYLE", inspector);
    QFont headingFont = scaledFont(this, caption2Points, true);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(headingFont);
    QPalette secondary = heading->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(this));
    heading->setPalette(secondary);
    column->addWidget(heading);

    auto* colourTitle = plainLabel("Colour", inspector);
    colourTitle->setFont(scaledFont(this, captionPoints, true, QFont::DemiBold));
    column->addWidget(colourTitle);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (auto color : allCases<ScreenshotAnnotationColor>()) {
        auto* swatch = new SwatchButton(color, inspector);
        // Like the tools, a swatch unchecks itself when clicked while current; refresh() restores
        // the ring.
        QObject::connect(swatch, &QToolButton::clicked, inspector, [this, color] {
            model_.color = color;
            refresh();
        });
        swatches_[static_cast<int>(color)] = swatch;
        // Fills rows of three from the left: the fifth colour has index 4 and goes to row 1,
        // column 1.
        grid->addWidget(swatch, index / 3, index % 3);
        ++index;
    }
    // The empty fourth column takes the spare width. Of the 169 points between the margins the
    // swatches need 102, and the other 67 stay on the right instead of spreading them apart.
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(plainLabel("Size", inspector));
    sizePicker_ = new QComboBox(inspector);
    sizePicker_->setObjectName(QStringLiteral("sizePicker"));
    sizePicker_->setAccessibleName("Size");
    for (auto size : allCases<ScreenshotStrokeSize>()) sizePicker_->addItem(qs(label(size)));
    // `activated` comes only from a choice by the user, not from setCurrentIndex(), so refresh()
    // can set the picker without writing back to the model.
    QObject::connect(sizePicker_, &QComboBox::activated, inspector, [this](int i) {
        model_.strokeSize = allCases<ScreenshotStrokeSize>()[static_cast<std::size_t>(i)];
    });
    sizeRow->addWidget(sizePicker_, 1);
    column->addLayout(sizeRow);

    textField_ = new QLineEdit(inspector);
    textField_->setObjectName(QStringLiteral("textField"));
    textField_->setPlaceholderText("Annotation text");
    textField_->setAccessibleName("Annotation text");
    // `textEdited` is sent for typing but not for setText(), so refresh() can fill the field
    // without starting a loop.
    QObject::connect(textField_, &QLineEdit::textEdited, inspector,
                     [this](const QString& text) { model_.text = text.toStdString(); });
    column->addWidget(textField_);

    column->addWidget(divider(inspector));
    clearButton_ = new QPushButton(SymbolIcons::icon("trash", QColor(Qt::red)), "Clear all", inspector);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    QPalette destructive = clearButton_->palette();
    destructive.setColor(QPalette::ButtonText, Qt::red);
    clearButton_->setPalette(destructive);
    QObject::connect(clearButton_, &QPushButton::clicked, inspector, [this] { model_.clear(); });
    column->addWidget(clearButton_);

    // The text is chosen once, while the inspector is built; refresh() doesn't touch it, so a
    // later change to originalOnClipboard would not show.
    const char* note = copyOnDone ? "Done & Copy replaces the clipboard with the current image and all markup. It will "
                                    "be ready to paste immediately."
                       : model_.originalOnClipboard
                           ? "The unedited capture was copied before this window opened. Dismiss at any time to keep "
                             "it unchanged."
                           : "Dismiss without changing the clipboard, or choose Copy when the edit is ready.";
    noteLabel_ = plainLabel(note, inspector);
    noteLabel_->setObjectName(QStringLiteral("noteLabel"));
    noteLabel_->setWordWrap(true);
    noteLabel_->setFont(scaledFont(this, captionPoints, false));
    noteLabel_->setPalette(secondary);
    column->addWidget(noteLabel_);
    column->addStretch(1);
    return inspector;
}

namespace {

// The controller hint bar: 16 points between hints, 5 within one, 18 at each end,
// while the hints fit at their own widths. When they do not (a small window, a small
// screen), the gaps between hints narrow first, then those within a hint, then the
// ends; only then the actions give way, shortened with "…". A key cap always shows
// its whole text.
class ControllerHintBar : public QWidget {
public:
    static constexpr int gap = 16, narrowestGap = 4;
    static constexpr int inner = 5, narrowestInner = 2;
    static constexpr int padding = 18, narrowestPadding = 6;

    explicit ControllerHintBar(QWidget* parent) : QWidget(parent) {}
    void setRow(QHBoxLayout* row) { row_ = row; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!row_) return;
        std::vector<QBoxLayout*> hints;
        std::vector<QWidget*> actions;
        int caps = 0, texts = 0;  // caps, and caps and actions, at their own widths
        for (int i = 0; i < row_->count(); ++i) {
            auto* hint = qobject_cast<QBoxLayout*>(row_->itemAt(i)->layout());
            // Skips the stretch at the end, which has no layout, so only pairs of a key cap and an
            // action are measured.
            if (!hint || hint->count() != 2) continue;
            hints.push_back(hint);
            QWidget* cap = hint->itemAt(0)->widget();
            QWidget* action = hint->itemAt(1)->widget();
            if (!cap || !action) return;
            actions.push_back(action);
            action->setMaximumWidth(QWIDGETSIZE_MAX);  // measured whole, not at its last share
            caps += cap->sizeHint().width();
            texts += cap->sizeHint().width() + action->sizeHint().width();
        }
        if (hints.size() < 2) return;
        const int count = int(hints.size());
        Gap between{gap, narrowestGap, count - 1}, within{inner, narrowestInner, count}, ends{padding, narrowestPadding, 2};
        // Take two hints with caps of 100 and texts of 200 in a width of 130: the gaps fall to 4,
        // 2 and 6 and the row is still 90 too wide. Each action then gets (200 - 100 - 90) / 2 = 5
        // points, and 100 + 10 + 4 + 4 + 12 fills the 130 exactly.
        const int excess = giveWay(texts, width(), {&between, &within, &ends});
        row_->setSpacing(between.value);
        row_->setContentsMargins(ends.value, 0, ends.value, 0);
        for (QBoxLayout* hint : hints) hint->setSpacing(within.value);
        // Still too wide: every action gets an even share of what the caps leave.
        const int share = excess > 0 ? std::max(1, (texts - caps - excess) / count) : QWIDGETSIZE_MAX;
        // When the gaps alone were enough, the share is QWIDGETSIZE_MAX, which lifts any limit
        // left from a narrower width.
        for (QWidget* action : actions) action->setMaximumWidth(share);
    }

private:
    QHBoxLayout* row_ = nullptr;
};

}  // namespace

QWidget* ScreenshotEditorRootView::makeControllerHints() {
    auto* bar = new ControllerHintBar(this);
    bar->setFixedHeight(44);
    bar->setAutoFillBackground(true);
    QPalette thin = bar->palette();
    thin.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    bar->setPalette(thin);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(ControllerHintBar::padding, 0, ControllerHintBar::padding, 0);
    row->setSpacing(ControllerHintBar::gap);
    // These pairs are display text only: the bar connects no action to them, so changing a caption
    // changes no control.
    static constexpr std::pair<const char*, const char*> hints[] = {
        {"L STICK", "Pointer"}, {"CROSS", "Draw"},    {"L1 / R1", "Tool"}, {"SQUARE", "Undo"},
        {"TRIANGLE", "Redo"},   {"CREATE", "Save"},   {"OPTIONS", "Done"}, {"CIRCLE", "Dismiss"},
    };
    const QColor quaternary = QColor(127, 127, 127, 46);
    for (auto [key, action] : hints) {
        auto* hint = new QHBoxLayout;
        hint->setSpacing(ControllerHintBar::inner);
        auto* badge = plainLabel(key, bar);
        badge->setObjectName("hintBadge");
        badge->setFont(scaledFont(this, caption2Points, true));
        badge->setStyleSheet(QString("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 5px; padding: 3px 6px; }")
                                 .arg(quaternary.red())
                                 .arg(quaternary.green())
                                 .arg(quaternary.blue())
                                 .arg(quaternary.alpha()));
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // whole, whatever the room
        badge->ensurePolished();  // its padding is the style sheet's
        // Measured after the font, the style sheet and the polish, so the width includes the
        // padding. Taken earlier it would be too small and the cap could be cut off.
        badge->setMinimumWidth(badge->sizeHint().width());
        auto* what = shorteningLabel(bar);
        what->setFullText(QString::fromUtf8(action));
        what->setMinimumWidth(1);  // at the window's minimum the caps alone nearly fill the bar
        what->setObjectName("hintAction");
        what->setFont(scaledFont(this, caption2Points, false));
        QPalette secondary = what->palette();
        secondary.setColor(QPalette::WindowText, secondaryColor(this));
        what->setPalette(secondary);
        hint->addWidget(badge, 0, Qt::AlignVCenter);
        hint->addWidget(what, 0, Qt::AlignVCenter);
        row->addLayout(hint);
    }
    row->addStretch(1);
    bar->setRow(row);
    return bar;
}

// Copies the whole of the model's visible state each time, so it doesn't matter which observer
// called it, and calling it twice does no more than once. The setters used here don't send the
// signals that write to the model, so it can't set itself off.
void ScreenshotEditorRootView::refresh() {
    statusLabel_->setFullText(QString::fromStdString(model_.status.get()));
    undoButton_->setEnabled(!model_.annotations->empty());
    clearButton_->setEnabled(!model_.annotations->empty());
    redoButton_->setEnabled(!model_.redoAnnotations->empty());
    // The buttons are in no exclusive group; this loop is what keeps exactly the model's tool
    // checked.
    for (auto tool : allCases<ScreenshotEditorTool>()) toolButton(tool)->setChecked(tool == model_.tool.get());
    for (auto color : allCases<ScreenshotAnnotationColor>()) {
        swatch(color)->setChecked(color == model_.color.get());
        swatch(color)->update();
    }
    // Uses the enum's number as the list position, so the stroke sizes must be numbered in the
    // order in which allCases() lists them.
    sizePicker_->setCurrentIndex(static_cast<int>(model_.strokeSize.get()));
    textField_->setVisible(model_.tool.get() == ScreenshotEditorTool::text);
    const QString text = QString::fromStdString(model_.text.get());
    // setText() moves the cursor to the end. Typing changes the model, which leads back here with
    // equal text, and leaving the field alone then keeps the cursor in the middle of a word.
    if (textField_->text() != text) textField_->setText(text);
}

// ---------------------------------------------------------------------------
// Window

ScreenshotEditorWindowWidget::ScreenshotEditorWindowWidget(ScreenshotEditorWindowSpec setup)
    : QWidget(nullptr, Qt::Window), setup_(std::move(setup)) {
    setAttribute(Qt::WA_DeleteOnClose, false);  // the controller decides when it goes
    setWindowTitle(qs(ScreenshotEditorWindowSpec::title));
    setMinimumSize(int(ScreenshotEditorWindowSpec::minimumSize.width), int(ScreenshotEditorWindowSpec::minimumSize.height));
    resize(int(ScreenshotEditorWindowSpec::initialContentSize.width),
           int(ScreenshotEditorWindowSpec::initialContentSize.height));
    // Set before the window is first shown, because changing window flags hides a window that is
    // already visible.
    setWindowFlag(Qt::WindowStaysOnTopHint, setup_.staysOnTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks go in by position, so their order must match the members of
    // ScreenshotEditorCallbacks. The root view keeps a reference to the model, which therefore has
    // to outlive it.
    root_ = new ScreenshotEditorRootView(*setup_.model, setup_.copyOnDone,
                                         {setup_.onClose, setup_.onDone, setup_.onCopy, setup_.onSave}, this);
    root_->setObjectName(QStringLiteral("rootView"));
    layout->addWidget(root_);
}

// Left to Qt, child widgets would be deleted in the QWidget destructor, after setup_ is already
// gone. Deleting the root view here lets its observers end while setup_ still exists.
ScreenshotEditorWindowWidget::~ScreenshotEditorWindowWidget() {
    // The views go before the model they observe.
    delete root_;
}

void ScreenshotEditorWindowWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closeReported_) return;
    // Set before the callback runs, so that a close asked for inside onWillClose isn't reported a
    // second time.
    closeReported_ = true;
    if (setup_.onWillClose) setup_.onWillClose();
}

namespace {

class QtEditorWindowHandle : public ScreenshotEditorWindow {
public:
    // The widget is held through a QPointer, which turns null when the widget is deleted; that is
    // why each method tests it first.
    explicit QtEditorWindowHandle(ScreenshotEditorWindowWidget* widget) : widget_(widget) {}
    ~QtEditorWindowHandle() override {
        // Deferred: the window may be running one of its own handlers right now.
        if (widget_) {
            // Takes the window off the screen now, while the deletion waits for the event loop.
            // hide() sends no close event, so this path doesn't report onWillClose.
            widget_->hide();
            widget_->deleteLater();
        }
    }
    // Qt counts a minimised window as visible, so that case is ruled out separately.
    bool isVisible() const override { return widget_ && widget_->isVisible() && !widget_->isMinimized(); }
    void place(const std::optional<EditorWindowPlacement>& placement) override {
        if (!widget_ || !placement) return;  // without a screen the window system places it
        // Adding 0.5 rounds to the nearest whole point: 899.6 becomes 900, where a plain cast
        // would give 899. The resize comes before the frame is measured, since the centring needs
        // the new size.
        widget_->resize(int(placement->contentSize.width + 0.5), int(placement->contentSize.height + 0.5));
        // The frame can be larger than the content by the title bar and borders. move() places the
        // frame's corner, so it is the frame that has to be centred.
        const QSize frame = widget_->frameGeometry().size();
        const auto origin = centredFrameOrigin({double(frame.width()), double(frame.height())}, placement->available);
        widget_->move(int(origin.x + 0.5), int(origin.y + 0.5));
    }
    void showAndActivate() override {
        if (!widget_) return;
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }
    void close() override {
        if (!widget_) return;
        // Goes through closeEvent(), so onWillClose is called here unless the closing was already
        // reported.
        widget_->close();
        widget_->hide();
        widget_->deleteLater();
    }

private:
    QPointer<ScreenshotEditorWindowWidget> widget_;
};

}  // namespace

EditorDesktop QtScreenshotEditorWindows::desktop() const {
    EditorDesktop desktop;
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect f = screens[i]->geometry();
        // The available part leaves out areas such as a task bar or dock; both rectangles are kept
        // for each screen.
        const QRect a = screens[i]->availableGeometry();
        desktop.screens.push_back({{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                                   {double(a.x()), double(a.y()), double(a.width()), double(a.height())}});
        // The index refers to desktop.screens, which is filled in the same order as Qt's list.
        if (screens[i] == QGuiApplication::primaryScreen()) desktop.primary = static_cast<std::size_t>(i);
    }
    // In the same global coordinates as the screen rectangles, so the two can be compared
    // directly.
    const QPoint mouse = QCursor::pos();
    desktop.mouse = ScreenshotPoint{double(mouse.x()), double(mouse.y())};
    return desktop;
}

std::unique_ptr<ScreenshotEditorWindow> QtScreenshotEditorWindows::createWindow(ScreenshotEditorWindowSpec setup) {
    // The widget has no parent, so the returned handle is what deletes it. It starts hidden and
    // appears with showAndActivate().
    auto* widget = new ScreenshotEditorWindowWidget(std::move(setup));
    last_ = widget;
    return std::make_unique<QtEditorWindowHandle>(widget);
}

}  // namespace jh
