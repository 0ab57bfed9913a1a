/*
 * Checks two things the settings pages rest on: the functions that turn a number into shown text,
 * and the binding of controls to the profile being edited. The text tests run one table twice,
 * once plainly and once under a German locale, so a row added there is covered by both. The
 * binding test builds a small page with one control of three kinds and drives it through a second
 * table. For each row it opens a store, shows the page in a scroll area, and then compares three
 * views after every step: what the control shows, what the profile holds, and how many writes were
 * made.
 */
#include "ui/dashboard/SettingsPageSupport.h"

#include "testsupport/GermanLocale.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/SettingsPageTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace jh::ui {
namespace {

// One row of the text table. The function is held by value as a std::function, so the different
// text functions share one table, and the expected text is UTF-8 to match toStdString().
struct TextCase {
    const char* name;
    std::function<QString(double)> text;
    double value;
    std::string shown;
};

// A stored value a hair below a whole one (a binary product, a sine) still shows
// that whole one; the fraction is dropped toward zero, never rounded up.
const TextCase textCases[] = {
    {"speed", speedText, 900, "900 px/s"},
    {"speed just below a whole", speedText, 899.99, "899 px/s"},
    {"speed a binary product below a whole", speedText, 0.29 * 100 * 10, "290 px/s"},
    {"speed written out in full", speedText, 1e300,
     "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832"
     "883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038"
     "967640880074652742780142494579258788820056842838115669472196386865459400540160 px/s"},
    {"speed below zero drops toward zero", speedText, -12.7, "-12 px/s"},
    {"speed a hair below zero shows no sign", speedText, -0.00001, "0 px/s"},
    {"dead zone", deadZoneText, 0.16, "16%"},
    {"dead zone a binary product", deadZoneText, 0.29, "29%"},
    {"dead zone lowest", deadZoneText, 0.05, "5%"},
    {"dead zone highest", deadZoneText, 0.35, "35%"},
    {"shake force", shakeForceText, 2.25, "2.25 g"},
    {"tilt lowest", tiltAngleText, 0.45, "26°"},
    {"tilt built-in", tiltAngleText, 0.68, "42°"},
    {"tilt highest drops the fraction", tiltAngleText, 0.88, "61°"},
    {"tilt stored as a sine", tiltAngleText, std::sin(40 * std::numbers::pi / 180), "40°"},
    {"tilt above one", tiltAngleText, 1.5, "90°"},
    {"tilt below minus one", tiltAngleText, -2, "-90°"},
    {"twist speed", twistSpeedText, 3.4, "3.4 rad/s"},
    {"meter below zero", signedValueText, -0.35, "-0.35"},
    {"meter above zero", signedValueText, 0.12, "+0.12"},
    {"meter at zero", signedValueText, 0, "+0.00"},
    {"meter full", signedValueText, 1, "+1.00"},
};

TEST(SettingsPageTexts, ShowWholeNumbersAngleAndUnits) {
    for (const TextCase& c : textCases) {
        // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(c.value).toStdString(), c.shown);
    }
}

// Two locales could bring in a decimal comma: the C locale, which the guard object switches, and
// Qt's own default. Both are German while the table runs, so 2.25 must still come out as "2.25 g".
TEST(SettingsPageTexts, KeepThePointUnderAGermanLocale) {
    jh::test::GermanLocale german;
    // Leaves the test before Qt's default has been touched, so nothing needs restoring on this
    // path.
    ASSERT_TRUE(german.ready());
    // A default-constructed QLocale is a copy of the current default, which makes it the value to
    // put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(c.value).toStdString(), c.shown);
    }
    // The default is shared by the whole process and would otherwise leak into later tests. A
    // failed EXPECT_EQ in the loop does not return, so this line is still reached.
    QLocale::setDefault(before);
}

// Only equality of the two sticks decides the note. Off with off therefore counts as the same,
// while a pair with just one of them off counts as apart.
TEST(SettingsPageTexts, StickNoteAsksForDifferentSticksWhenBothAreTheSame) {
    const std::string same = "Choose different sticks for pointer and scrolling. Pointer takes priority.";
    const std::string apart = "Push vertically or horizontally to scroll in that direction.";
    struct Case {
        ControllerStick pointer, scroll;
        // Refers to one of the two strings above, which outlive the array.
        const std::string& note;
    } cases[] = {
        {ControllerStick::off, ControllerStick::off, same},     {ControllerStick::left, ControllerStick::left, same},
        {ControllerStick::right, ControllerStick::right, same}, {ControllerStick::left, ControllerStick::right, apart},
        {ControllerStick::off, ControllerStick::right, apart},  {ControllerStick::left, ControllerStick::off, apart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.pointer)) + "/" + std::string(caseName(c.scroll)));
        EXPECT_EQ(stickNote(c.pointer, c.scroll).toStdString(), c.note);
    }
}

TEST(SettingsPageTexts, SuggestionLineNamesTheAction) {
    EXPECT_EQ(suggestionLine(MappedAction::deleteTextWithConfirmation).toStdString(),
              "Suggested: Text · Delete with confirmation");
    EXPECT_EQ(suggestionLine(MappedAction::back).toStdString(), "Suggested: Navigate back");
}

// ----- Fields of the editing profile ------------------------------------------------

// A page bound as the settings pages bind theirs: each control to a field of its copy
// of the editing profile, written through the store's operation. `refuse` has the
// operation refuse, as the store does a number it cannot keep.
class FieldPage : public EditingProfilePage {
public:
    // The getters handed to the bindings read the page's own copy and not the store, so a control
    // can show only what the last page refresh copied. The setters go through write(), where
    // attempts are counted and can be refused.
    explicit FieldPage(ProfileStore& profiles) : EditingProfilePage(profiles, nullptr) {
        auto* layout = new QVBoxLayout(this);
        enabled = new QCheckBox(this);
        bindCheckBox(enabled, field<bool>([this] { return shown_.gyro.enabled; },
                                          [this](bool v) { return write(&GyroSettings::enabled, v); }));
        speed = new QSlider(Qt::Horizontal, this);
        bindSlider(speed,
                   field<double>([this] { return shown_.pointer.speed; },
                                 [this](double v) { return write(&StickPointerSettings::speed, v); }),
                   0, 2000, 2000);
        stick = new QComboBox(this);
        bindComboBox(stick,
                     field<ControllerStick>([this] { return shown_.pointer.source; },
                                            [this](ControllerStick v) {
                                                return write(&StickPointerSettings::source, v);
                                            }),
                     [](ControllerStick s) { return qtext(caseName(s)); });
        // The casts give the braced list a single element type. The three pointer types differ,
        // and the range-for could not deduce one from them.
        for (QWidget* control : {static_cast<QWidget*>(enabled), static_cast<QWidget*>(speed),
                                 static_cast<QWidget*>(stick)})
            layout->addWidget(control);
    }

    QCheckBox* enabled;
    QSlider* speed;
    QComboBox* stick;
    // While true, write() returns false without reaching the store, so the stored list stays as it
    // was.
    bool refuse = false;
    // Counts attempts, refused ones included. Set against the store's own write count, it shows
    // whether a change was tried or also kept.
    int writes = 0;

protected:
    // Copies the whole profile because the bound getters run later, when the reference passed in
    // is no longer valid.
    void showProfile(const ControllerProfile& editing) override { shown_ = editing; }

private:
    template <typename Settings, typename T>
    bool write(T Settings::*member, T value) {
        // Counted before the refusal check, so a refused change still shows up as an attempt.
        ++writes;
        return !refuse && profiles_.update(member, value);
    }

    ControllerProfile shown_;
};

// One row per control: a distinct stored value per step, the user's change, and
// what the control shows and the profile holds, as text.
struct FieldCase {
    const char* name;
    // Steps 1 to 4 must give neighbouring steps different values, or a missed refresh would go
    // unseen. The slider row gives 400, 500, 600 and 700; the check box gives on, off, on and off.
    std::function<void(ControllerProfile&, int step)> set;
    // Acts through the widget as a user would, so that the bound handler runs rather than the
    // page's own write().
    std::function<void(FieldPage&)> userChange;
    std::function<std::string(const FieldPage&)> shown;
    std::function<std::string(const ControllerProfile&)> held;
};

const FieldCase fieldCases[] = {
    {"check box", [](ControllerProfile& p, int step) { p.gyro.enabled = step % 2 == 1; },
     [](FieldPage& page) { page.enabled->click(); },
     [](const FieldPage& page) { return std::string(page.enabled->isChecked() ? "on" : "off"); },
     [](const ControllerProfile& p) { return std::string(p.gyro.enabled ? "on" : "off"); }},
    {"slider", [](ControllerProfile& p, int step) { p.pointer.speed = 300.0 + 100 * step; },
     [](FieldPage& page) { page.speed->triggerAction(QAbstractSlider::SliderPageStepAdd); },
     [](const FieldPage& page) { return std::to_string(page.speed->value()); },
     [](const ControllerProfile& p) { return std::to_string(std::lround(p.pointer.speed)); }},
    {"picker",
     [](ControllerProfile& p, int step) {
         // The remainder keeps the index inside the three cases: steps 1, 2, 3 and 4 pick entries
         // 1, 2, 0 and 1.
         p.pointer.source = allCases<ControllerStick>()[static_cast<std::size_t>(step) % 3];
     },
     [](FieldPage& page) { Q_EMIT page.stick->activated((page.stick->currentIndex() + 1) % page.stick->count()); },
     [](const FieldPage& page) { return page.stick->currentText().toStdString(); },
     [](const ControllerProfile& p) { return std::string(caseName(p.pointer.source)); }},
};

class EditingProfileFields : public pagetest::SettingsPageTest {};

// Each row runs the same sequence on a newly opened store. The steps build on one another: the
// write counts are running totals, and the page stays open throughout.
TEST_F(EditingProfileFields, ShowTheEditingProfileWriteOncePerUserChangeAndSnapBackWhenRefused) {
    for (const FieldCase& row : fieldCases) {
        SCOPED_TRACE(row.name);
        ProfileStore& profiles = openWith(ProfileKind::codex, [&row](ControllerProfile& p) { row.set(p, 1); });
        // The page must be declared before its host. Locals are destroyed in reverse, so the host
        // first takes the page back out of the scroll area, which would otherwise delete a widget
        // living on the stack.
        FieldPage page(profiles);
        pagetest::ScrollHost host(page);
        EXPECT_EQ(row.shown(page), row.held(stored(ProfileKind::codex)));

        // A change elsewhere shows, and showing it writes nothing.
        editElsewhere(ProfileKind::codex, [&row](ControllerProfile& p) { row.set(p, 2); });
        EXPECT_EQ(row.shown(page), row.held(stored(ProfileKind::codex)));
        // Setting a control from the profile could fire its change signal and write the value
        // straight back; zero attempts shows that it does not.
        EXPECT_EQ(page.writes, 0);
        EXPECT_EQ(listWrites(), 0);

        // The user's change goes through the operation once, into the editing profile.
        const std::string before = row.held(stored(ProfileKind::codex));
        row.userChange(page);
        EXPECT_EQ(page.writes, 1);
        EXPECT_EQ(listWrites(), 1);
        // Makes sure the user's change altered the stored value, since the next comparison would
        // also hold if nothing had happened.
        EXPECT_NE(row.held(stored(ProfileKind::codex)), before);
        EXPECT_EQ(row.shown(page), row.held(stored(ProfileKind::codex)));

        // A refused write leaves the control showing what is stored.
        page.refuse = true;
        const std::string kept = row.held(stored(ProfileKind::codex));
        row.userChange(page);
        EXPECT_EQ(page.writes, 2);
        EXPECT_EQ(listWrites(), 1);
        // A click has already flipped the check box by now, so a match here means the refresh
        // after the refusal turned it back.
        EXPECT_EQ(row.shown(page), kept);
        page.refuse = false;

        // Another editing kind shows its own profile; a hidden page catches up when shown.
        editElsewhere(ProfileKind::claude, [&row](ControllerProfile& p) { row.set(p, 3); });
        profiles.editingKind = ProfileKind::claude;
        EXPECT_EQ(row.shown(page), row.held(stored(ProfileKind::claude)));
        // Hiding the area hides the page inside it, so the edit that follows reaches a page that
        // is not visible. Step 4 differs from step 3 in every row, so the last comparison fails
        // unless showing the page refreshes it.
        host.area.hide();
        editElsewhere(ProfileKind::claude, [&row](ControllerProfile& p) { row.set(p, 4); });
        host.area.show();
        EXPECT_EQ(row.shown(page), row.held(stored(ProfileKind::claude)));
        // Both totals stand where the refused change left them: switching the kind, hiding and
        // showing write nothing.
        EXPECT_EQ(page.writes, 2);
        EXPECT_EQ(listWrites(), 1);
    }
}

}  // namespace
}  // namespace jh::ui
