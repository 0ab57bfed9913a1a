#include "ui/dashboard/PointerPage.h"

#include "app/AppModel.h"
#include "profiles/ProfileStore.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/SettingControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace jh::ui {

namespace {

QString stickLabel(ControllerStick stick) {
    switch (stick) {
        case ControllerStick::off: return QStringLiteral("Off");
        case ControllerStick::left: return QStringLiteral("Left stick");
        case ControllerStick::right: return QStringLiteral("Right stick");
    }
    return {};
}

// The ranges a shared profile's numbers must lie in, too.
constexpr double minimumSpeed = 300, maximumPointerSpeed = 1600, maximumScrollSpeed = 1800;
constexpr double minimumAcceleration = 1.0, maximumAcceleration = 2.6;
constexpr double minimumDeadZone = 0.05, maximumDeadZone = 0.35;

}  // namespace

PointerPage::PointerPage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : PointerPage(model.profiles, parent) {}

PointerPage::PointerPage(ProfileStore& profiles, QWidget* parent)
    : EditingProfilePage(profiles, parent), shown_(profiles.profileRef(profiles.editingKind.get()).pointer) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageBlockSpacing);

    strip_ = new ProfileStrip(profiles_, this);
    page->addWidget(strip_);

    auto* box = new GroupBox(QString(), 10, 18, this);
    auto* column = box->content();

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(14);
    headerRow->addWidget(new SymbolLabel("cursorarrow.motionlines", SystemColors::blue(), 42, box, true), 0, Qt::AlignVCenter);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(4);
    auto* title = plainLabel("Analogue sticks", box);
    title->setFont(textStyleFont(TextStyle::title3, FontWeight::semibold));
    headerText->addWidget(title);
    auto* summary = plainLabel("Use one stick for the pointer and the other for smooth two-axis scrolling.", box);
    summary->setWordWrap(true);
    useSecondaryText(summary);
    headerText->addWidget(summary);
    headerRow->addLayout(headerText, 1);
    column->addLayout(headerRow);

    // The inner lambdas hold the store and the page's copy, not `this`: a `this`
    // captured twice over trips GCC's vptr sanitizer.
    ProfileStore* store = &profiles_;
    const StickPointerSettings* shown = &shown_;
    auto number = [this, store, shown](double StickPointerSettings::*member, bool (ProfileStore::*update)(double)) {
        return field<double>([shown, member] { return shown->*member; },
                             [store, update](double value) { return (store->*update)(value); });
    };
    auto stick = [this, store, shown](ControllerStick StickPointerSettings::*member,
                                      void (ProfileStore::*update)(ControllerStick)) {
        return field<ControllerStick>([shown, member] { return shown->*member; },
                                      [store, update](ControllerStick value) { (store->*update)(value); });
    };

    pointerStick_ = SegmentedPicker::of<ControllerStick>(
        "Pointer stick", stick(&StickPointerSettings::source, &ProfileStore::updatePointerSource), &stickLabel, box);
    column->addWidget(pointerStick_);
    speed_ = new LabeledSlider("Speed", number(&StickPointerSettings::speed, &ProfileStore::updatePointerSpeed),
                               minimumSpeed, maximumPointerSpeed, &speedText, box);
    column->addWidget(speed_);
    acceleration_ = new LabeledSlider(
        "Acceleration", number(&StickPointerSettings::acceleration, &ProfileStore::updatePointerAcceleration),
        minimumAcceleration, maximumAcceleration, {}, box);
    column->addWidget(acceleration_);
    deadZone_ = new LabeledSlider("Dead zone", number(&StickPointerSettings::deadZone, &ProfileStore::updateDeadZone),
                                  minimumDeadZone, maximumDeadZone, &deadZoneText, box);
    column->addWidget(deadZone_);

    column->addWidget(new Divider(Qt::Horizontal, box));

    scrollStick_ = SegmentedPicker::of<ControllerStick>(
        "Scroll stick", stick(&StickPointerSettings::scrollSource, &ProfileStore::updateScrollSource), &stickLabel, box);
    column->addWidget(scrollStick_);
    note_ = plainLabel(QString(), box);
    note_->setFont(textStyleFont(TextStyle::caption));
    note_->setWordWrap(true);
    useSecondaryText(note_);
    column->addWidget(note_);
    scrollSpeed_ = new LabeledSlider("Scroll speed",
                                     number(&StickPointerSettings::scrollSpeed, &ProfileStore::updateScrollSpeed),
                                     minimumSpeed, maximumScrollSpeed, &speedText, box);
    column->addWidget(scrollSpeed_);
    scrollAcceleration_ = new LabeledSlider(
        "Scroll acceleration",
        number(&StickPointerSettings::scrollAcceleration, &ProfileStore::updateScrollAcceleration), minimumAcceleration,
        maximumAcceleration, {}, box);
    column->addWidget(scrollAcceleration_);
    scrollDeadZone_ = new LabeledSlider(
        "Scroll dead zone", number(&StickPointerSettings::scrollDeadZone, &ProfileStore::updateScrollDeadZone),
        minimumDeadZone, maximumDeadZone, &deadZoneText, box);
    column->addWidget(scrollDeadZone_);

    page->addWidget(box);
    page->addStretch(1);

    refresh();
}

void PointerPage::showProfile(const ControllerProfile& editing) {
    shown_ = editing.pointer;
    note_->setText(stickNote(shown_.source, shown_.scrollSource));
}

}  // namespace jh::ui
