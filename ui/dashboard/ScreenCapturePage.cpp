/*
 * Builds the capture settings as a column of four boxes and keeps them in step with the capture
 * preferences. Check boxes and pickers are tied to their settings by bindings, while the colour
 * swatches and the restore button act through click handlers. What depends on other settings,
 * namely which toggles are enabled, whether the information line shows and which swatch is marked,
 * is worked out in refresh. The constructor runs the four builders first because refresh
 * dereferences pointers they fill, then observes the three preferences refresh reads.
 */
#include "ui/dashboard/ScreenCapturePage.h"

#include "app/AppModel.h"
#include "capture/ScreenCapturePreferences.h"
#include "ui/common/ElidedText.h"
#include "ui/common/FocusRing.h"
#include "ui/common/SettingBindings.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace jh::ui {

namespace {

// The tile behind the introduction's symbols: the viewfinder centred, the
// highlighter below and to the right of it.
class CaptureIconTile : public QWidget {
public:
    // The size is fixed because the painting below places the symbols at fixed offsets from the
    // centre.
    explicit CaptureIconTile(QWidget* parent) : QWidget(parent) { setFixedSize(112, 88); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = SystemColors::cyan();
        tint.setAlphaF(0.13f);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(tile, tint);
        const QPointF centre = QRectF(rect()).center();
        // Passing the device pixel ratio lets the symbol be rendered at the screen's real density
        // while the offsets stay in logical units.
        const QPixmap viewfinder = SymbolIcons::pixmap("viewfinder.rectangular", SystemColors::cyan(), 45,
                                                       devicePixelRatioF());
        // Half of 45 is taken off to centre the symbol: the tile's centre is (56, 44), so drawing
        // starts at (33.5, 21.5).
        painter.drawPixmap(QPointF(centre.x() - 22.5, centre.y() - 22.5), viewfinder);
        const QPixmap highlighter = SymbolIcons::pixmap("highlighter", QColor(255, 204, 0), 20, devicePixelRatioF());
        // The symbol's centre lies 34 right of and 27 below the tile's, and 10 is half its size.
        // It starts at (80, 61) and ends at (100, 81), inside the 112 by 88 tile.
        painter.drawPixmap(QPointF(centre.x() + 34 - 10, centre.y() + 27 - 10), highlighter);
    }
};

QColor swatchColor(ScreenshotAnnotationColor color) {
    // The components are passed on unscaled, so they have to be fractions from 0 to 1, as fromRgbF
    // expects, and not values up to 255.
    const ScreenshotColor c = colorComponents(color);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

// The binding is the box's one link to its setting here: refresh may enable or disable some of
// these boxes but does not set their checked state.
QCheckBox* toggle(const char* text, StoredSetting<bool>& setting, QWidget* parent) {
    auto* box = new QCheckBox(buttonTitle(QString::fromUtf8(text)), parent);
    bindCheckBox(box, sourceOf(setting));
    return box;
}

// Adding the picker to the row moves it from its first parent to the holder, so the caller places
// the holder and not the picker.
QWidget* titledPicker(const char* title, QComboBox* picker, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(textLabel(QString::fromUtf8(title), TextLook::primary().oneLine(), holder));
    row->addWidget(picker);
    // The visible title is a separate label, so the picker is given the same words for screen
    // readers.
    picker->setAccessibleName(QString::fromUtf8(title));
    return holder;
}

}  // namespace

// The array is static, so the returned reference stays valid for the whole run, and its views
// point at string literals. The order matters: the grid in shortcuts() places a cell by its index.
const std::array<CaptureShortcut, 8>& captureShortcuts() {
    static constexpr std::array<CaptureShortcut, 8> cells{{
        {"Left stick", "Move pointer"},
        {"Cross", "Draw or place"},
        {"L1 / R1", "Previous / next tool"},
        {"Square / Triangle", "Undo / redo"},
        {"Touchpad click", "Copy edited image"},
        {"Create", "Save PNG"},
        {"Options", "Done & copy"},
        {"Circle", "Dismiss"},
    }};
    return cells;
}

// The editor toggles follow the open-editor setting alone, and the information line needs both
// settings off. With copying on and the editor off the result is {false, false}; with both off it
// is {false, true}.
CaptureToggleState captureToggleState(bool copyOriginalToClipboard, bool openEditorAfterCapture) {
    return {openEditorAfterCapture, !openEditorAfterCapture && !copyOriginalToClipboard};
}

// ----- ColorSwatch ---------------------------------------------------------------------

ColorSwatch::ColorSwatch(ScreenshotAnnotationColor color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // The swatch shows no text, so the colour's name is offered as a tooltip and to screen
    // readers.
    setToolTip(qtext(label(color)));
    setAccessibleName(qtext(label(color)));
}

void ColorSwatch::setMarked(bool marked) {
    // refresh calls this for all the swatches whenever a watched preference changes; returning
    // early repaints just those whose mark really changed.
    if (marked == marked_) return;
    marked_ = marked;
    update();
}

// Repeats the fixed size set in the constructor, so the two should be changed together.
QSize ColorSwatch::sizeHint() const { return {28, 28}; }

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = marked_ ? 3.0 : 1.0;
    // A pen is centred on the outline, so the circle is drawn in by half the ring's width to keep
    // the ring from being cut off. A marked swatch has a ring of 3, is inset by 1.5 and leaves a
    // circle 25 wide; an unmarked one has a ring of 1 and a circle 27 wide.
    const QRectF disc = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setBrush(swatchColor(color_));
    QColor faint = SystemColors::label();
    faint.setAlphaF(0.18f);
    painter.setPen(QPen(marked_ ? accentColor(this) : faint, ring));
    painter.drawEllipse(disc);
    if (showsFocusRing(this)) {  // reached by the keyboard: a dashed ring inside the colour
        // The dashed ring takes the colour the outer ring does not use: a marked swatch already
        // has an accent ring, so its focus ring is in the label colour, and otherwise the accent
        // is free for focus.
        QPen dashed(marked_ ? SystemColors::label() : accentColor(this), 1, Qt::DashLine);
        painter.setPen(dashed);
        // Without this the inner ellipse would be filled as well as outlined.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(4, 4, -4, -4));
    }
}

// ----- ScreenCapturePage -----------------------------------------------------------------

ScreenCapturePage::ScreenCapturePage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : ScreenCapturePage(model.screenCapturePreferences, parent) {}

// Both ways of making the page end here; the other constructor just passes on the model's capture
// preferences, which have to outlive the page because they are held by reference.
ScreenCapturePage::ScreenCapturePage(ScreenCapturePreferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(pageBlockSpacing);
    column->addWidget(introduction());
    column->addWidget(afterCapture());
    column->addWidget(editorDefaults());
    column->addWidget(shortcuts());
    column->addStretch(1);

    // Sets the first state once the builders have made the widgets. Moving it above them would
    // dereference null pointers.
    refresh();
    // These three are the preferences refresh reads, so a change made elsewhere also reaches the
    // page. The remaining settings affect nothing but their own bound controls and need no
    // observer.
    copyOriginalChanged_ = preferences_.copyOriginalToClipboard.observe([this](bool) { refresh(); });
    openEditorChanged_ = preferences_.openEditorAfterCapture.observe([this](bool) { refresh(); });
    colorChanged_ = preferences_.defaultColor.observe([this](ScreenshotAnnotationColor) { refresh(); });
}

ScreenCapturePage::~ScreenCapturePage() = default;

// Defined here because turning the label pointer into a QWidget pointer needs the label's full
// type, which the header merely declares.
QWidget* ScreenCapturePage::informationLine() const { return information_; }

// Fixed content that reads no preference, so nothing in it is kept for refresh.
QWidget* ScreenCapturePage::introduction() {
    auto* box = new GroupBox(QString(), 10, 0, this);
    auto* row = new QHBoxLayout;
    box->content()->addLayout(row);
    row->setSpacing(24);
    row->addWidget(new CaptureIconTile(box), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(
        textLabel("Capture, copy, then annotate", TextLook::primary(TextStyle::title3).weighted(FontWeight::semibold), box));
    texts->addWidget(textLabel("Hold R2 and move the left stick to select an area. The original is copied "
                               "immediately, then the editor opens with controller-friendly tools.",
                               TextLook::dimmed(), box));
    texts->addWidget(new SymbolTextLabel("circle", "Circle dismisses instantly without changing the original",
                                         TextLook::dimmed(TextStyle::caption).weighted(FontWeight::medium),
                                         box));
    // The stretch gives spare width to the texts, while the tile keeps its fixed size.
    row->addLayout(texts, 1);
    // Has to follow addLayout: the alignment is applied to an item already in the row and has no
    // effect on a layout the row does not hold.
    row->setAlignment(texts, Qt::AlignVCenter);
    return box;
}

// The first two toggles stay local because they can be changed at any time. The other three are
// kept as members so that refresh can disable them while the editor is turned off.
QWidget* ScreenCapturePage::afterCapture() {
    auto* box = new GroupBox("After capture", 8, 0, this);
    auto* column = new QVBoxLayout;
    box->content()->addLayout(column);
    column->setSpacing(14);
    auto* copyOriginal = toggle("Copy the original image to the clipboard", preferences_.copyOriginalToClipboard, box);
    copyOriginal->setObjectName(QStringLiteral("copyOriginalToggle"));
    auto* openEditor = toggle("Open the annotation editor immediately", preferences_.openEditorAfterCapture, box);
    openEditor->setObjectName(QStringLiteral("openEditorToggle"));
    copyEdited_ =
        toggle("Done copies the edited image and markup to the clipboard", preferences_.copyEditedImageOnDone, box);
    copyEdited_->setObjectName(QStringLiteral("copyEditedToggle"));
    staysOnTop_ = toggle("Keep the editor above other windows", preferences_.editorStaysOnTop, box);
    staysOnTop_->setObjectName(QStringLiteral("staysOnTopToggle"));
    returnToApp_ =
        toggle("Return to the previous app after closing the editor", preferences_.returnToPreviousApp, box);
    returnToApp_->setObjectName(QStringLiteral("returnToAppToggle"));
    for (QWidget* control : {copyOriginal, openEditor, copyEdited_, staysOnTop_, returnToApp_})
        column->addWidget(control);
    // Always created and given its place in the column; refresh decides whether it is seen.
    information_ = new SymbolTextLabel("info.circle",
                                       "With the editor disabled, JoyHarbor still copies the capture so it is not lost.",
                                       TextLook::dimmed(TextStyle::caption), box);
    column->addWidget(information_);
    return box;
}

QWidget* ScreenCapturePage::editorDefaults() {
    auto* box = new GroupBox("Editor defaults", 8, 0, this);
    auto* column = new QVBoxLayout;
    box->content()->addLayout(column);
    column->setSpacing(16);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(20);
    auto* toolPicker = new ElidingComboBox(box);
    toolPicker->setObjectName(QStringLiteral("toolPicker"));
    bindComboBox(toolPicker, sourceOf(preferences_.defaultTool),
                 [](ScreenshotEditorTool tool) { return qtext(title(tool)); });
    // Icons are set by the tool's enum value used as an index, so the items must stand in enum
    // order starting at zero. This has to come after the binding, because setting an icon on an
    // item that does not exist does nothing.
    for (const ScreenshotEditorTool tool : allCases<ScreenshotEditorTool>())
        toolPicker->setItemIcon(static_cast<int>(tool), SymbolIcons::icon(systemImage(tool), SystemColors::label()));
    auto* strokePicker = new ElidingComboBox(box);
    strokePicker->setObjectName(QStringLiteral("strokePicker"));
    bindComboBox(strokePicker, sourceOf(preferences_.defaultStrokeSize),
                 [](ScreenshotStrokeSize size) { return qtext(label(size)); });
    pickers->addWidget(titledPicker("Starting tool", toolPicker, box));
    pickers->addWidget(titledPicker("Line size", strokePicker, box));
    pickers->addStretch(1);
    column->addLayout(pickers);

    auto* colours = new QHBoxLayout;
    colours->setSpacing(12);
    auto* caption = textLabel("Starting colour", TextLook::primary().oneLine(), box);
    caption->setFixedWidth(110);
    colours->addWidget(caption);
    for (const ScreenshotAnnotationColor color : allCases<ScreenshotAnnotationColor>()) {
        auto* swatch = new ColorSwatch(color, box);
        // The enum value is the index, so the values must run from 0 to 5. A slot left unfilled
        // would stay null and be dereferenced by refresh.
        swatches_[static_cast<std::size_t>(color)] = swatch;
        colours->addWidget(swatch);
        // The marked swatch stores its colour again, as any click does.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            // The colour is captured by value because the loop variable is gone by the time of a
            // click. The refresh that follows compares the swatches with the new value, clearing
            // the old mark and setting the new one in the same pass.
            preferences_.defaultColor = color;
            refresh();
        });
    }
    colours->addStretch(1);
    column->addLayout(colours);

    auto* footer = new QHBoxLayout;
    footer->addWidget(textLabel("Highlight, draw, add arrows, boxes or text, and redact sensitive areas. Undo, redo, "
                                "copy and save are always available.",
                                TextLook::dimmed(TextStyle::caption), box),
                      1);
    auto* restore = standardButton("Restore defaults", box);
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    connect(restore, &QPushButton::clicked, this, [this] {
        // The reset comes first so that refresh reads the restored values for the mark, the
        // enabled toggles and the information line. Checked states and picker choices are left to
        // their bindings.
        preferences_.reset();
        refresh();
    });
    footer->addWidget(restore);
    column->addLayout(footer);
    return box;
}

QWidget* ScreenCapturePage::shortcuts() {
    auto* box = new GroupBox("Controller shortcuts in the editor", 8, 0, this);
    auto* grid = new QGridLayout;
    box->content()->addLayout(grid);
    grid->setVerticalSpacing(10);
    const auto& cells = captureShortcuts();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* cell = new RoundedPanel(SystemColors::controlBackground(), 11, box);
        auto* texts = new QVBoxLayout(cell);
        texts->setContentsMargins(11, 11, 11, 11);
        texts->setSpacing(4);
        auto* button = textLabel(qtext(cells[i].button), TextLook::primary(TextStyle::caption).weighted(FontWeight::bold), cell);
        // Starts from the label's own palette and replaces the text colour alone, so its other
        // colours are kept.
        QPalette accent = button->palette();
        accent.setColor(QPalette::WindowText, accentColor(this));
        button->setPalette(accent);
        texts->addWidget(button);
        texts->addWidget(textLabel(qtext(cells[i].action), TextLook::dimmed(TextStyle::caption), cell));
        const int at = static_cast<int>(i);
        // Four cells to a row: index 5, "Save PNG", goes to row 1, column 1, the second place in
        // the second row.
        grid->addWidget(cell, at / 4, at % 4);
    }
    // Equal stretch shares the width evenly between the four columns, however long their texts
    // are.
    for (int c = 0; c < 4; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    return box;
}

// Writes no preference, so calling it from the observers cannot set off another round of changes.
void ScreenCapturePage::refresh() {
    const auto state =
        captureToggleState(preferences_.copyOriginalToClipboard.get(), preferences_.openEditorAfterCapture.get());
    // A disabled box keeps its check mark, so the user's choices are still there when the editor
    // is turned on again.
    for (QCheckBox* box : {copyEdited_, staysOnTop_, returnToApp_}) box->setEnabled(state.editorTogglesEnabled);
    information_->setVisible(state.informationLineShown);
    const ScreenshotAnnotationColor chosen = preferences_.defaultColor.get();
    // Compares with the stored colour rather than the last click, so a change from elsewhere moves
    // the mark too.
    for (ColorSwatch* swatch : swatches_) swatch->setMarked(swatch->color() == chosen);
}

// Brings the controls up to date whenever the page comes into view, before the base class handles
// the event.
void ScreenCapturePage::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

}  // namespace jh::ui
