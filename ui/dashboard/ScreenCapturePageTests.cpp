/*
 * Drives the screen capture settings page through its widgets and checks both what it shows and
 * what it writes to the settings store. A test puts raw values in the store, builds the
 * preferences and then the page on top of them, clicks or emits, and reads back widgets, keys and
 * write counts. The counters are shared by the whole test, so they are reset at the point from
 * which writes should count.
 */
#include "ui/dashboard/ScreenCapturePage.h"

#include "capture/ScreenCapturePreferences.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace jh::ui {
namespace {

using P = ScreenCapturePreferences;
using test::child;

class ScreenCapturePageTest : public jh::testing::ProfileStoreFixture {
protected:
    // Values meant to be read at start-up must be stored before this call. The page is built on a
    // reference to the preferences, so a page left from an earlier call has to be reset first: the
    // first assignment here destroys the old preferences.
    ScreenCapturePage& makePage() {
        preferences = std::make_unique<ScreenCapturePreferences>(settings);
        page = std::make_unique<ScreenCapturePage>(*preferences);
        return *page;
    }
    // Sets a value as if from outside the page. The first test stores after resetting the counters
    // and still expects zero writes, so it relies on these sets not being counted.
    void storeBool(std::string_view key, bool value) { settings.externalSet(key, SettingValue(value)); }
    void storeCase(std::string_view key, const char* value) { settings.externalSet(key, SettingValue(std::string(value))); }

    // The toggles that are enabled only while the editor is set to open. A page must exist, since
    // they are looked up in it by name.
    std::vector<QCheckBox*> editorToggles() const {
        return {child<QCheckBox>(*page, "copyEditedToggle"), child<QCheckBox>(*page, "staysOnTopToggle"),
                child<QCheckBox>(*page, "returnToAppToggle")};
    }
    // Counting catches a second marked swatch, which checking one index would miss.
    int markedSwatches() const {
        int n = 0;
        for (auto* swatch : page->swatches()) n += swatch->isMarked() ? 1 : 0;
        return n;
    }
    // Asks for isHidden because most tests never show the page: isVisible would be false for a
    // child of an unshown page, whatever the line's own state.
    bool informationShown() const { return !page->informationLine()->isHidden(); }

    // Declared before the page so that it is destroyed after it, members going in reverse order.
    std::unique_ptr<ScreenCapturePreferences> preferences;
    std::unique_ptr<ScreenCapturePage> page;
};

struct ToggleCase {
    bool copyOriginal;
    bool openEditor;
    bool editorTogglesEnabled;
    bool informationLine;
};

TEST_F(ScreenCapturePageTest, EditorTogglesAndInformationLineFollowTheTwoCaptureToggles) {
    // All four combinations. The editor toggles follow openEditor alone, and the line appears only
    // when both are off: with copy on and editor off, the toggles are disabled but the line stays
    // hidden.
    const ToggleCase cases[] = {
        {true, true, true, false},
        {false, true, true, false},
        {true, false, false, false},
        {false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "copy " << c.copyOriginal << " editor " << c.openEditor);
        settings.resetCounters();
        storeBool(P::copyOriginalKey, c.copyOriginal);
        storeBool(P::openEditorKey, c.openEditor);
        // Editor toggles away from their defaults, to show they keep their values while disabled.
        storeBool(P::copyEditedKey, false);
        storeBool(P::staysOnTopKey, true);
        storeBool(P::returnToAppKey, false);
        makePage();

        EXPECT_EQ(child<QCheckBox>(*page, "copyOriginalToggle")->isChecked(), c.copyOriginal);
        EXPECT_EQ(child<QCheckBox>(*page, "openEditorToggle")->isChecked(), c.openEditor);
        // Neither capture toggle may disable the other, or a user could not turn it back on.
        EXPECT_TRUE(child<QCheckBox>(*page, "copyOriginalToggle")->isEnabled());
        EXPECT_TRUE(child<QCheckBox>(*page, "openEditorToggle")->isEnabled());
        for (auto* toggle : editorToggles()) EXPECT_EQ(toggle->isEnabled(), c.editorTogglesEnabled);
        EXPECT_FALSE(child<QCheckBox>(*page, "copyEditedToggle")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(*page, "staysOnTopToggle")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*page, "returnToAppToggle")->isChecked());
        EXPECT_EQ(informationShown(), c.informationLine);

        page->show();
        page->refresh();
        EXPECT_EQ(settings.writeCount(), 0) << "showing and refreshing write nothing";
        // Must go before the next round's makePage replaces the preferences under it.
        page.reset();
    }
}

TEST_F(ScreenCapturePageTest, EachToggleClickStoresItsKeyOnceAndTheLineComesAndGoes) {
    makePage();
    settings.resetCounters();

    // Nothing was stored, so both capture toggles start on and this click turns the editor off.
    child<QCheckBox>(*page, "openEditorToggle")->click();
    EXPECT_EQ(settings.writeCount(), 1);
    EXPECT_EQ(settings.getBool(P::openEditorKey), false);
    for (auto* toggle : editorToggles()) EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(*page, "copyEditedToggle")->isChecked());  // kept and shown while disabled
    EXPECT_FALSE(informationShown()) << "the original is still copied";

    child<QCheckBox>(*page, "copyOriginalToggle")->click();
    EXPECT_EQ(settings.writes(P::copyOriginalKey), 1);
    EXPECT_EQ(settings.getBool(P::copyOriginalKey), false);
    EXPECT_TRUE(informationShown());

    child<QCheckBox>(*page, "copyOriginalToggle")->click();
    EXPECT_FALSE(informationShown());
    child<QCheckBox>(*page, "copyOriginalToggle")->click();
    EXPECT_TRUE(informationShown());
    // Copying is still off here; opening the editor is enough to hide the line.
    child<QCheckBox>(*page, "openEditorToggle")->click();
    EXPECT_FALSE(informationShown());
    for (auto* toggle : editorToggles()) EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(*page, "copyEditedToggle")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*page, "staysOnTopToggle")->isChecked());
    // Two clicks on the editor toggle and three on the copy toggle, one write each.
    EXPECT_EQ(settings.writeCount(), 5);

    // A change made elsewhere (the tray, a script) is shown as it is published.
    preferences->openEditorAfterCapture = false;
    EXPECT_FALSE(child<QCheckBox>(*page, "openEditorToggle")->isChecked());
    // The clicks left copying off, so losing the editor as well brings the line back.
    EXPECT_TRUE(informationShown());
    for (auto* toggle : editorToggles()) EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(ScreenCapturePageTest, OneSwatchIsMarkedAndAClickOnItStoresTheColourAgain) {
    storeCase(P::defaultColorKey, "blue");
    makePage();
    settings.resetCounters();
    EXPECT_EQ(markedSwatches(), 1);
    EXPECT_TRUE(page->swatches()[2]->isMarked());
    EXPECT_EQ(page->swatches()[2]->toolTip().toStdString(), "Blue");

    // The swatch is already marked: a second click must not unmark it, and still writes.
    page->swatches()[2]->click();
    EXPECT_EQ(settings.writes(P::defaultColorKey), 1);
    EXPECT_EQ(settings.getString(P::defaultColorKey), "blue");
    EXPECT_EQ(markedSwatches(), 1);
    EXPECT_TRUE(page->swatches()[2]->isMarked());

    page->swatches()[5]->click();
    EXPECT_EQ(settings.getString(P::defaultColorKey), "black");
    EXPECT_EQ(markedSwatches(), 1);
    EXPECT_TRUE(page->swatches()[5]->isMarked());
    EXPECT_EQ(settings.writeCount(), 2);
}

TEST_F(ScreenCapturePageTest, PickersStoreTheChosenCaseOnceAndRefillingWritesNothing) {
    storeCase(P::defaultToolKey, "laser");  // a hand-edited value reads as the default
    makePage();
    settings.resetCounters();
    EXPECT_EQ(child<QComboBox>(*page, "toolPicker")->currentText().toStdString(), "Highlight");
    EXPECT_EQ(settings.getString(P::defaultToolKey), "laser") << "kept until the user chooses";
    EXPECT_EQ(child<QComboBox>(*page, "strokePicker")->currentText().toStdString(), "Medium");
    ASSERT_EQ(child<QComboBox>(*page, "toolPicker")->count(), 6);
    EXPECT_EQ(child<QComboBox>(*page, "toolPicker")->itemText(5).toStdString(), "Redact");
    ASSERT_EQ(child<QComboBox>(*page, "strokePicker")->count(), 3);
    EXPECT_EQ(child<QComboBox>(*page, "strokePicker")->itemText(0).toStdString(), "Fine");

    // Emitting the signal does not move the picker's own index, so "Arrow" shown below has to come
    // from the page updating it after the store changed.
    Q_EMIT child<QComboBox>(*page, "toolPicker")->activated(2);
    EXPECT_EQ(settings.writeCount(), 1);
    EXPECT_EQ(settings.getString(P::defaultToolKey), "arrow");
    EXPECT_EQ(child<QComboBox>(*page, "toolPicker")->currentText().toStdString(), "Arrow");
    Q_EMIT child<QComboBox>(*page, "strokePicker")->activated(2);
    EXPECT_EQ(settings.getString(P::defaultStrokeKey), "bold");
    EXPECT_EQ(settings.writeCount(), 2);
}

TEST_F(ScreenCapturePageTest, RestoreDefaultsPutsBackAllEightIncludingTheAfterCaptureToggles) {
    // Each of the eight settings starts away from its default; staysOnTop is off by default, so it
    // is set to true instead.
    for (auto key : {P::copyOriginalKey, P::openEditorKey, P::copyEditedKey, P::returnToAppKey}) storeBool(key, false);
    storeBool(P::staysOnTopKey, true);
    storeCase(P::defaultToolKey, "pen");
    storeCase(P::defaultColorKey, "red");
    storeCase(P::defaultStrokeKey, "bold");
    makePage();
    settings.resetCounters();
    EXPECT_TRUE(informationShown());

    child<QPushButton>(*page, "restoreDefaultsButton")->click();
    for (auto key : {P::copyOriginalKey, P::openEditorKey, P::copyEditedKey, P::staysOnTopKey, P::returnToAppKey,
                     P::defaultToolKey, P::defaultColorKey, P::defaultStrokeKey})
        EXPECT_EQ(settings.writes(key), 1) << key;
    // With one write per key above, a total of eight rules out writes to other keys.
    EXPECT_EQ(settings.writeCount(), 8);
    EXPECT_EQ(settings.getBool(P::staysOnTopKey), false);

    for (const char* on : {"copyOriginalToggle", "openEditorToggle", "copyEditedToggle", "returnToAppToggle"})
        EXPECT_TRUE(child<QCheckBox>(*page, on)->isChecked()) << on;
    EXPECT_FALSE(child<QCheckBox>(*page, "staysOnTopToggle")->isChecked());
    for (auto* toggle : editorToggles()) EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(informationShown());
    EXPECT_EQ(child<QComboBox>(*page, "toolPicker")->currentText().toStdString(), "Highlight");
    EXPECT_EQ(child<QComboBox>(*page, "strokePicker")->currentText().toStdString(), "Medium");
    EXPECT_TRUE(page->swatches()[0]->isMarked());
    EXPECT_EQ(markedSwatches(), 1);
}

}  // namespace
}  // namespace jh::ui
