/*
 * Builds the touchpad settings section and keeps its controls in step with the profile being
 * edited. Each control reads through a getter on shown_, a local copy of the touchpad settings,
 * and writes through a setter on the profile store. The setters leave shown_ alone; after
 * construction it is replaced only in showProfile(). A control therefore shows what was last
 * handed to the page, not what the user just asked for.
 */
#include "ui/dashboard/TouchpadPage.h"

#include "app/AppModel.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileStore.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/SettingControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace jh::ui {

namespace {

// The switch has no default, so a compiler can warn when a new mode lacks a label. A value outside
// the enumerators falls through to an empty string.
QString modeLabel(TouchpadMotionMode mode) {
    switch (mode) {
        case TouchpadMotionMode::scroll: return QStringLiteral("Scroll");
        case TouchpadMotionMode::pointer: return QStringLiteral("Pointer");
        case TouchpadMotionMode::gesturesOnly: return QStringLiteral("Gestures");
    }
    return {};
}

QWidget* header(QWidget* parent) {
    auto* box = new GroupBox(QString(), 10, 0, parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    box->content()->addLayout(row);

    auto* iconColumn = new QWidget(box);
    iconColumn->setFixedWidth(100);
    auto* iconLayout = new QHBoxLayout(iconColumn);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(new SymbolLabel("hand.draw.fill", SystemColors::blue(), 58, iconColumn, true), 0, Qt::AlignCenter);
    row->addWidget(iconColumn, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* title = plainLabel("Scroll-first touchpad", box);
    title->setFont(textStyleFont(TextStyle::title3, FontWeight::semibold));
    column->addWidget(title);
    auto* summary = plainLabel(
        "One or two fingers scroll by default. Taps still click, and pointer mode remains available per profile.", box);
    summary->setWordWrap(true);
    useSecondaryText(summary);
    column->addWidget(summary);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(18);
    const QFont caption = textStyleFont(TextStyle::caption);
    facts->addWidget(new SymbolTextLabel("hand.draw", "1-finger scroll", SystemColors::label(), caption, box));
    facts->addWidget(new SymbolTextLabel("hand.draw", "2-finger scroll", SystemColors::label(), caption, box));
    facts->addWidget(new SymbolTextLabel("cursorarrow.click", "Tap to click", SystemColors::label(), caption, box));
    facts->addStretch(1);
    column->addLayout(facts);
    // The stretch of 1 gives the text column all the spare width, while the icon column stays at
    // its fixed 100 pixels.
    row->addLayout(column, 1);
    return box;
}

}  // namespace

TouchpadPage::TouchpadPage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : TouchpadPage(model.profiles, parent) {}

// shown_ is filled in the initializer list because the getters handed to the controls below read
// it, so it must hold real settings before any control exists.
TouchpadPage::TouchpadPage(ProfileStore& profiles, QWidget* parent)
    : EditingProfilePage(profiles, parent), shown_(profiles.profileRef(profiles.editingKind.get()).touchpad) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageBlockSpacing);

    auto* strip = new ProfileStrip(profiles_, this);
    strip->setObjectName(QStringLiteral("strip"));
    page->addWidget(strip);
    page->addWidget(header(this));

    auto* tracking = new GroupBox("Tracking", 8, 14, this);
    using S = TouchpadSettings;
    // The getter and setter capture this, so they use the page's current shown_ on each call and
    // not the value from construction. The setter hands back the result of update().
    auto* oneFingerMode = SegmentedPicker::of<TouchpadMotionMode>(
        "One-finger movement",
        field<TouchpadMotionMode>([this] { return shown_.oneFingerMode; },
                                  [this](TouchpadMotionMode mode) { return profiles_.update(&S::oneFingerMode, mode); }),
        &modeLabel, tracking);
    nameAfterField(oneFingerMode, &S::oneFingerMode);
    tracking->content()->addWidget(oneFingerMode);
    // The slider's limits come from the same profile field it edits, so the range isn't repeated
    // here. The pointer is kept in a member because showProfile() switches the slider's
    // visibility.
    pointerSensitivity_ = new LabeledSlider(
        "Pointer sensitivity",
        field<double>([this] { return shown_.pointerSensitivity; },
                      [this](double value) { return profiles_.update(&S::pointerSensitivity, value); }),
        profileFieldRange(&S::pointerSensitivity), {}, tracking);
    nameAfterField(pointerSensitivity_, &S::pointerSensitivity);
    tracking->content()->addWidget(pointerSensitivity_);
    auto* twoFingerScroll = new QCheckBox("Two fingers scroll", tracking);
    nameAfterField(twoFingerScroll, &S::twoFingerScroll);
    bindCheckBox(twoFingerScroll, field<bool>([this] { return shown_.twoFingerScroll; },
                                              [this](bool on) { return profiles_.update(&S::twoFingerScroll, on); }));
    tracking->content()->addWidget(twoFingerScroll);
    scrollSensitivity_ = new LabeledSlider(
        "Scroll sensitivity",
        field<double>([this] { return shown_.scrollSensitivity; },
                      [this](double value) { return profiles_.update(&S::scrollSensitivity, value); }),
        profileFieldRange(&S::scrollSensitivity), {}, tracking);
    nameAfterField(scrollSensitivity_, &S::scrollSensitivity);
    tracking->content()->addWidget(scrollSensitivity_);
    page->addWidget(tracking);

    auto* gestures = new GroupBox("Gesture actions", 8, 0, this);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(16);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The enumerator's value doubles as its grid position, so the values must run from zero
    // without gaps. Two gestures share a row: value 5 lands in row 5 / 2 = 2, column 5 % 2 = 1.
    for (const TouchGesture gesture : allCases<TouchGesture>()) {
        const auto at = static_cast<std::size_t>(gesture);
        auto* cell = new QHBoxLayout;
        auto* name = plainLabel(qtext(label(gesture)), gestures);
        // The lambdas outlive this loop pass, so they capture the gesture by value. A reference
        // would dangle once the picker is used later.
        auto* picker = new ActionPicker(
            field<MappedAction>([this, gesture] { return shown_.action(gesture); },
                                [this, gesture](MappedAction action) { profiles_.setGestureAction(action, gesture); }),
            gestures);
        // One width for all pickers keeps their edges aligned down each column, whatever the text
        // of the chosen action.
        picker->setFixedWidth(205);
        picker->setAccessibleName(qtext(label(gesture)));
        cell->addWidget(name);
        cell->addStretch(1);
        cell->addWidget(picker);
        grid->addLayout(cell, static_cast<int>(at / 2), static_cast<int>(at % 2));
        // The suffixes keep the label and the picker of one gesture apart when they are looked up
        // by object name.
        name->setObjectName(qtext(caseName(gesture)) + QStringLiteral("Label"));
        picker->setObjectName(qtext(caseName(gesture)) + QStringLiteral("Picker"));
    }
    gestures->content()->addLayout(grid);
    page->addWidget(gestures);
    page->addStretch(1);

    // This has to stay last: showProfile() dereferences pointerSensitivity_, which has no value
    // until the slider has been created.
    refresh();
}

// The copy comes first, so the visibility test sees the new mode and not the previous profile's.
// Only pointer mode shows the pointer slider; scroll and gesturesOnly both hide it.
void TouchpadPage::showProfile(const ControllerProfile& editing) {
    shown_ = editing.touchpad;
    // Hidden, the slider keeps showing the stored value, so it comes back with it.
    pointerSensitivity_->setVisible(shown_.oneFingerMode == TouchpadMotionMode::pointer);
}

}  // namespace jh::ui
