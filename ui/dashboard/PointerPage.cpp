/*
 * Lets the user change the stick settings of the profile being edited. The controls read from
 * shown_, the page's copy of those settings, and write through the profile store's update;
 * showProfile replaces the copy and rewords the note. The constructor builds the controls before
 * it calls refresh, as showProfile needs the note label to exist. Each control is named after its
 * field, so it can be found by the field's key.
 */
#include "ui/dashboard/PointerPage.h"

#include "app/AppModel.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileStore.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/SettingControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace jh::ui {

namespace {

// The switch has no default, so a compiler can warn when a stick is added; a value outside the
// enum gives an empty string.
QString stickLabel(ControllerStick stick) {
    switch (stick) {
        case ControllerStick::off: return QStringLiteral("Off");
        case ControllerStick::left: return QStringLiteral("Left stick");
        case ControllerStick::right: return QStringLiteral("Right stick");
    }
    return {};
}

}  // namespace

PointerPage::PointerPage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : PointerPage(model.profiles, parent) {}

// shown_ is filled before the body runs, so a control that reads its field while being built gets
// the editing profile's values.
PointerPage::PointerPage(ProfileStore& profiles, QWidget* parent)
    : EditingProfilePage(profiles, parent), shown_(profiles.profileRef(profiles.editingKind.get()).pointer) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageBlockSpacing);

    auto* strip = new ProfileStrip(profiles_, this);
    strip->setObjectName(QStringLiteral("strip"));
    page->addWidget(strip);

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
    // The pointer stays good for later profiles, because showProfile assigns into shown_ and does
    // not replace the object.
    const StickPointerSettings* shown = &shown_;
    // Makes the read and write pair for one number, picked by member pointer. Reading goes to the
    // page's copy, writing goes to the store, and update's result is passed back to the caller.
    auto number = [this, store, shown](double StickPointerSettings::*member) {
        return field<double>([shown, member] { return shown->*member; },
                             [store, member](double value) { return store->update(member, value); });
    };
    // The same pairing for a stick choice, except that the setter drops update's result.
    auto stick = [this, store, shown](ControllerStick StickPointerSettings::*member) {
        return field<ControllerStick>([shown, member] { return shown->*member; },
                                      [store, member](ControllerStick value) { store->update(member, value); });
    };
    using S = StickPointerSettings;

    auto* pointerStick = SegmentedPicker::of<ControllerStick>("Pointer stick", stick(&S::source), &stickLabel, box);
    nameAfterField(pointerStick, &S::source);
    column->addWidget(pointerStick);
    // The limits come from profileFieldRange, not from numbers written here. For speed they are
    // 300 and 1600, so 820 stands at 520 / 1300, or 400 of 1000.
    auto* speed = new LabeledSlider("Speed", number(&S::speed), profileFieldRange(&S::speed), &speedText, box);
    nameAfterField(speed, &S::speed);
    column->addWidget(speed);
    // The empty formatter leaves the text to the slider's default, such as 1.70×.
    auto* acceleration =
        new LabeledSlider("Acceleration", number(&S::acceleration), profileFieldRange(&S::acceleration), {}, box);
    nameAfterField(acceleration, &S::acceleration);
    column->addWidget(acceleration);
    auto* deadZone =
        new LabeledSlider("Dead zone", number(&S::deadZone), profileFieldRange(&S::deadZone), &deadZoneText, box);
    nameAfterField(deadZone, &S::deadZone);
    column->addWidget(deadZone);

    column->addWidget(new Divider(Qt::Horizontal, box));

    auto* scrollStick = SegmentedPicker::of<ControllerStick>("Scroll stick", stick(&S::scrollSource), &stickLabel, box);
    nameAfterField(scrollStick, &S::scrollSource);
    column->addWidget(scrollStick);
    // Empty until showProfile fills it, since its text depends on both stick choices.
    note_ = plainLabel(QString(), box);
    note_->setObjectName(QStringLiteral("note"));
    note_->setFont(textStyleFont(TextStyle::caption));
    note_->setWordWrap(true);
    useSecondaryText(note_);
    column->addWidget(note_);
    auto* scrollSpeed = new LabeledSlider("Scroll speed", number(&S::scrollSpeed), profileFieldRange(&S::scrollSpeed),
                                         &speedText, box);
    nameAfterField(scrollSpeed, &S::scrollSpeed);
    column->addWidget(scrollSpeed);
    auto* scrollAcceleration = new LabeledSlider("Scroll acceleration", number(&S::scrollAcceleration),
                                                profileFieldRange(&S::scrollAcceleration), {}, box);
    nameAfterField(scrollAcceleration, &S::scrollAcceleration);
    column->addWidget(scrollAcceleration);
    auto* scrollDeadZone = new LabeledSlider("Scroll dead zone", number(&S::scrollDeadZone),
                                            profileFieldRange(&S::scrollDeadZone), &deadZoneText, box);
    nameAfterField(scrollDeadZone, &S::scrollDeadZone);
    column->addWidget(scrollDeadZone);

    page->addWidget(box);
    page->addStretch(1);

    refresh();
}

void PointerPage::showProfile(const ControllerProfile& editing) {
    // Copied first, because the note is worded from shown_ and the controls' getters read it. Two
    // different choices give the scrolling hint; the same stick twice, or both off, gives the
    // request to choose different ones.
    shown_ = editing.pointer;
    note_->setText(stickNote(shown_.source, shown_.scrollSource));
}

}  // namespace jh::ui
