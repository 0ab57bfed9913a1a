/*
 * Checks that a slider's value text keeps its decimal point when both Qt and the C library are set
 * to German, and that the German locale helper says why it cannot start. Small scope guards change
 * process-wide state, the default QLocale and environment variables, and put it back when they
 * leave scope, so later tests in the same process find what was there before.
 */
#include "ui/dashboard/SettingControls.h"

#include "platform/sim/MemorySettingsStore.h"
#include "testsupport/GermanLocale.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace jh::ui {
namespace {

// QLocale's default back to what it was, whatever the test does.
struct DefaultQLocale {
    // Members are initialised before the constructor body, so this default-constructed QLocale
    // copies the old default before setDefault replaces it.
    QLocale before;
    explicit DefaultQLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultQLocale() { QLocale::setDefault(before); }
};

std::string printed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

TEST(LabeledSliderLocale, KeepsAPointUnderAGermanQtAndCLocale) {
    jh::test::GermanLocale german;
    ASSERT_TRUE(german.ready());
    const DefaultQLocale qtGerman(QLocale(QLocale::German, QLocale::Germany));
    // The locale really is in force: printf-style formatting now writes a comma.
    ASSERT_EQ(printed(1.65), "1,65");

    MemorySettingsStore settings;
    StoredSetting<double> value(settings, "test.value", 1.65);
    LabeledSlider slider("Scroll sensitivity", sourceOf(value), {0.35, 2.2});
    EXPECT_EQ(slider.valueLabel()->text().toStdString(), "1.65×");

    // A user step writes and shows the new value the same way.
    slider.slider()->setSliderPosition(1000);
    // Position 1000 is the top of the slider, so it maps to the upper limit 2.2, shown with two
    // decimals as 2.20×.
    EXPECT_DOUBLE_EQ(value.get(), 2.2);
    EXPECT_EQ(slider.valueLabel()->text().toStdString(), "2.20×");
}

// An environment variable set for one scope.
struct ScopedVariable {
    std::string name;
    std::optional<std::string> before;
    ScopedVariable(std::string variable, const std::string& value) : name(std::move(variable)) {
        // The old value is copied because setenv may invalidate the pointer getenv returned. An
        // empty optional means the variable was not set, which the destructor restores with
        // unsetenv instead of an empty value.
        if (const char* old = std::getenv(name.c_str())) before = old;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (before)
            ::setenv(name.c_str(), before->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(GermanLocale, FailsLoudlyWhenLocaledefOrTheSourcesAreMissing) {
    struct Case {
        const char* variable;
        const char* value;
        const char* said;
    } cases[] = {
        {"PATH", "/nonexistent", "localedef was not found"},
        {"I18NPATH", "/nonexistent", "the de_DE locale source is missing"},
    };
    const char* locPath = std::getenv("LOCPATH");
    const std::string locPathBefore = locPath ? locPath : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // Declared before german, so the variable is restored after the helper is destroyed.
        const ScopedVariable unset(c.variable, c.value);
        const jh::test::GermanLocale german;
        EXPECT_FALSE(german.ready());
        EXPECT_NE(std::string(german.ready().message()).find(c.said), std::string::npos) << german.ready().message();
        const char* after = std::getenv("LOCPATH");
        EXPECT_EQ(after ? after : "", locPathBefore);
    }
}

}  // namespace
}  // namespace jh::ui
