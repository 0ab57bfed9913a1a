#include "ui/dashboard/SettingsPageSupport.h"

#include "testsupport/GermanLocale.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace jh::ui {
namespace {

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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(c.value).toStdString(), c.shown);
    }
}

TEST(SettingsPageTexts, KeepThePointUnderAGermanLocale) {
    jh::test::GermanLocale german;
    ASSERT_TRUE(german.ready());
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(c.value).toStdString(), c.shown);
    }
    QLocale::setDefault(before);
}

TEST(SettingsPageTexts, StickNoteAsksForDifferentSticksWhenBothAreTheSame) {
    const std::string same = "Choose different sticks for pointer and scrolling. Pointer takes priority.";
    const std::string apart = "Push vertically or horizontally to scroll in that direction.";
    struct Case {
        ControllerStick pointer, scroll;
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

}  // namespace
}  // namespace jh::ui
