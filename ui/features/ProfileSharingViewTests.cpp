/*
 * Drives the sharing card from outside with simulated dialogs, a simulated clock and real files in
 * a temporary folder, and checks what the user sees and what reaches the store. SharingCard builds
 * the app model and hosts the card in a window; its helpers write a file, answer the open dialog
 * with it and click the card's button. The outcome is then read back from the review sheet, the
 * alert, the status line and the count of profile writes. Dialog answers and hooks have to be set
 * before the click, because the dialog and the read that follows it run inside that click.
 */
#include "ui/features/ProfileSharingView.h"

#include "support/Unicode.h"

#include "app/AppModelTestFixture.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "automation/CodexTaskMonitorTestFixture.h"
#include "platform/linux/PosixFileReader.h"
#include "platform/sim/SimOpenDialog.h"
#include "ui/ViewServices.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/ElidedText.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/DashboardState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace jh::ui {
namespace {

namespace fs = std::filesystem;
using jh::testing::TempFolder;
using test::child;

// The real reader, with the bytes asked for counted and a hook that runs right
// after the look at a path and before its open, where a swap could slip in.
class WatchedReader : public FileReader {
public:
    std::optional<FileAttributes> attributes(const std::string& path) const override { return real.attributes(path); }
    std::unique_ptr<ReadableFile> openRegularFile(const std::string& path) const override {
        return real.openRegularFile(path);
    }
    // The look is finished before the hook runs, so the caller gets the identity of the item as it
    // was before the swap, while the open that follows meets whatever the hook put in its place.
    FileOutcome<FileIdentity> identity(const std::string& path) const override {
        auto seen = real.identity(path);
        if (betweenLookAndOpen) betweenLookAndOpen();
        return seen;
    }
    // Only a successful open is wrapped. A failed one goes back untouched, so the card sees the
    // real reader's own error.
    FileOutcome<std::unique_ptr<ReadableFile>> openNoFollow(const std::string& path) const override {
        auto opened = real.openNoFollow(path);
        if (opened) opened.value = std::make_unique<Counted>(std::move(opened.value), largestRead);
        return opened;
    }

    PosixFileReader real;
    // Empty in the rows that swap nothing. It is tested before the call because calling an empty
    // std::function throws.
    std::function<void()> betweenLookAndOpen;
    // Mutable because openNoFollow is const yet hands out a reference through which the opened
    // file updates this number. It stays 0 until something is read.
    mutable std::size_t largestRead = 0;

private:
    // Passes reads on to the real file and records their size in the reader's largestRead. It
    // holds a reference to that field, so an opened file must not outlive its reader.
    class Counted : public ReadableFile {
    public:
        Counted(std::unique_ptr<ReadableFile> file, std::size_t& largest) : file_(std::move(file)), largest_(largest) {}
        std::uint64_t size() const override { return file_->size(); }
        FileIdentity identity() const override { return file_->identity(); }
        FileOutcome<std::string> readExplained(std::uint64_t offset, std::size_t count) override {
            auto read = file_->readExplained(offset, count);
            // Takes the larger of the bytes asked for and the bytes received, so asking for too
            // much shows even when the file is short. It keeps the largest single read, not the
            // sum of them.
            largest_ = std::max({largest_, count, read.value.size()});
            return read;
        }

    private:
        std::unique_ptr<ReadableFile> file_;
        std::size_t& largest_;
    };
};

// Builds the file URL a dialog would answer with. Full encoding turns spaces and other special
// characters into percent escapes, leaving the card to decode them back into the path.
std::string url(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// A shared profile of kind Slack named "Focus": one button and one motion gesture.
ControllerProfile focusProfile() {
    // Starts from the built-in Slack profile, so whatever is not set below stays a valid default.
    // The name and app identifier differ from Slack's own, which lets a test tell an imported
    // value from a kept one.
    ControllerProfile profile = ControllerProfile::slack();
    profile.name = "Focus";
    profile.bundleIdentifiers = {"org.example.focus"};
    profile.bindings = {{"cross", "codexSend"}};
    // Cleared so that the shake below is the only gesture. The sheet adds touch and motion
    // gestures together, and this makes the sum exactly 1.
    profile.touchpad.gestureBindings = {};
    profile.gyro.gestureBindings = {{"shake", "undo"}};
    profile.pointer.source = ControllerStick::left;
    profile.pointer.scrollSource = ControllerStick::off;
    return profile;
}

constexpr double exportedAt = 1'740'821'400;  // 2025-03-01T09:30:00Z

// One complete card with its own model, settings, dialogs and folder. Tests that go through
// several cases make a new one for each, so no hook, alert or stored profile carries over.
struct SharingCard : jh::test::Coordinator {
    TempFolder folder;
    ProfileIconResolver icons{workspace};
    DashboardState state;
    SimOpenDialog openDialog;
    WatchedReader reader;
    // Declared after the dialogs, the reader and the icons, so it is destroyed before them. The
    // window owns the card, and the card keeps pointers to those services.
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent link. Once the window is reset this pointer dangles
    // and must not be used.
    ProfileSharingView* card = nullptr;

    SharingCard() {
        // Has to come first: the card's constructor below dereferences the model.
        build();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        ViewServices services{clock, icons, log};
        services.saveDialog = &saveDialog;
        services.openDialog = &openDialog;
        services.fileReader = &reader;
        card = new ProfileSharingView(*model, state, services, window.get());
        column->addWidget(card);
        window->resize(900, 300);
        window->show();
    }

    ProfileStore& store() { return model->profiles; }

    std::string write(const std::string& name, const std::string& bytes) {
        jh::testing::writeFile(folder.file(name), bytes);
        return folder.file(name);
    }
    // Uses the same file name each time, so a second call overwrites the first file. The sheet's
    // source label is checked against this name.
    std::string focusFile(const ControllerProfile& profile = focusProfile()) {
        return write("focus.joyharbor-profile", ProfileTransfer::encode(profile, exportedAt));
    }

    // Chooses `path` in the open dialog (a URL as it is when it has a scheme).
    void choose(const std::string& target) {
        openDialog.answer = target.find(':') == std::string::npos ? url(target) : target;
        card->importButton()->click();
    }
    ProfileImportReviewView* sheet() const { return card->reviewSheet(); }
    // Gives the alert's detail text, where the reason for the failure stands, or an empty string
    // when no alert is open.
    std::string alertText() const {
        QMessageBox* alert = card->alert();
        return alert ? alert->informativeText().toStdString() : std::string();
    }
    // Gives the line's text only if it would show within the window, so a hidden line reads as
    // empty whatever text it still holds.
    std::string status() const {
        const SymbolTextLabel* line = child<SymbolTextLabel>(*card, "statusLine");
        return line->isVisibleTo(window.get()) ? line->text().toStdString() : "";
    }
    // Counts writes under the profile store's own key. Tests compare the count before and after an
    // action, because building the model may already have written.
    int profileWrites() const { return settings.writes(ProfileStore::storageKey); }
    // Clicks the alert's first button, which is its only one, as a user would. Does nothing while
    // no alert is open.
    void dismissAlert() {
        if (QMessageBox* alert = card->alert()) alert->buttons().front()->click();
    }
};

// Gives each TEST_F a fresh card. The plain TESTs below use the suite name ProfileSharingView
// instead, because GoogleTest does not allow TEST and TEST_F in one suite.
class ProfileSharingViewTest : public ::testing::Test {
protected:
    SharingCard c;
};

// Takes the three steps in turn: Slack is in the full list and wins, without it the first entry
// (Figma) is taken, and an empty list leaves Codex.
TEST(ProfileSharingTexts, DestinationByKindElseFirstElseCodex) {
    const ControllerProfile shared = focusProfile();  // Slack
    const std::vector<ControllerProfile> all = ProfileStore::merged({}, ControllerProfile::defaults());
    const std::vector<ControllerProfile> withoutSlack = {ControllerProfile::figma(), ControllerProfile::mail()};
    EXPECT_EQ(defaultDestination(shared, all), ProfileKind::slack);
    EXPECT_EQ(defaultDestination(shared, withoutSlack), ProfileKind::figma);
    EXPECT_EQ(defaultDestination(shared, {}), ProfileKind::codex);
}

// Locale and time zone are given explicitly so the texts do not depend on the machine. Berlin is
// one hour ahead of UTC on 1 March, so 09:30 becomes 10:30.
TEST(ProfileSharingTexts, ExportedDateIsTheLocalesMediumDateAndShortTime) {
    EXPECT_EQ(exportedDateText(exportedAt, "en_GB", "UTC"), "1 Mar 2025, 09:30");
    EXPECT_EQ(exportedDateText(exportedAt, "de_DE", "Europe/Berlin"), "01.03.2025, 10:30");
}

TEST_F(ProfileSharingViewTest, AValidFileOpensTheReviewWithWhatItHolds) {
    c.choose(c.focusFile());
    ASSERT_EQ(c.openDialog.requests.size(), 1u);
    const OpenDialogRequest& request = c.openDialog.requests.front();
    // Joins the name and both patterns into one string, so a single comparison covers the wording
    // and the order of the patterns.
    EXPECT_EQ(request.filterName + " (" + request.patterns[0] + " " + request.patterns[1] + ")",
              "JoyHarbor profiles (*.joyharbor-profile *.json)");

    ProfileImportReviewView* sheet = c.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(child<QLabel>(*sheet, "sourceLabel")->text(), "focus.joyharbor-profile");
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 0)->text(), "Focus");
    // One binding gives "1 buttons"; no touch gesture plus one motion gesture gives "1 gestures".
    // The plural after 1 is intended, as the summary has no singular forms.
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 1)->text(), "1 buttons · 1 gestures");
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 2)->text(), "Left stick pointer · Off scroll");
    // The sheet uses the user's own locale and time zone, so the expected text is made the same
    // way rather than written out.
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 3)->text().toStdString(), exportedDateText(exportedAt));
    // The slot of the file's kind, among all sixteen by their names.
    EXPECT_EQ(sheet->destination(), ProfileKind::slack);
    EXPECT_EQ(child<QComboBox>(*sheet, "destinationPicker")->count(), 16);
    EXPECT_EQ(child<QComboBox>(*sheet, "destinationPicker")->currentText(), "Slack");
    EXPECT_TRUE(child<QCheckBox>(*sheet, "importNameToggle")->isChecked());
    // App assignments start switched off, unlike the name. The note under the toggle follows its
    // state, which the click below shows.
    EXPECT_FALSE(child<QCheckBox>(*sheet, "appAssignmentsToggle")->isChecked());
    EXPECT_EQ(child<QLabel>(*sheet, "appAssignmentsNote")->text(),
              "Recommended: keep this desktop’s existing app assignments.");
    child<QCheckBox>(*sheet, "appAssignmentsToggle")->click();
    EXPECT_EQ(child<QLabel>(*sheet, "appAssignmentsNote")->text(),
              "The imported app identifiers can activate this profile automatically.");
    EXPECT_FALSE(c.card->alert());
}

// Each row makes one item, chooses it and compares the whole message. The rows cover size,
// content, kind of item, URLs that name no local file, and swaps between the look and the open.
TEST(ProfileSharingView, BadFilesAreRefusedWithTheirMessagesAndChangeNothing) {
    const std::string valid = ProfileTransfer::encode(focusProfile(), exportedAt);
    // Pads with trailing spaces, which JSON allows, so the content stays valid and the size alone
    // decides. The size must not be below that of the valid file, or the unsigned subtraction
    // wraps around.
    const auto padded = [&](std::size_t size) { return valid + std::string(size - valid.size(), ' '); };
    std::string versionTwo = valid;
    // 12 is the length of the text searched for, quotes and space included. Should the encoder
    // ever write it differently, find gives npos and replace throws, so the row cannot pass on an
    // unchanged file.
    versionTwo.replace(versionTwo.find("\"version\": 1"), 12, "\"version\": 2");
    std::string extraKey = valid;
    // Puts a new key in front of "format" and keeps that one, so the file differs from a valid one
    // by the extra key alone.
    extraKey.replace(extraKey.find("\"format\""), 8, "\"script\": \"rm\", \"format\"");
    // The file with `action`, as written in its JSON, in codexSend's place.
    const auto withAction = [&](const std::string& action) {
        std::string changed = valid;
        // The replacement goes into the JSON text as it is. A caller's "\\n" therefore arrives as
        // a JSON escape and becomes a line break only when the file is decoded.
        changed.replace(changed.find("codexSend"), 9, action);
        return changed;
    };
    const std::string unknownAction = withAction("formatDisk");
    // Grows to 40,000 times "word ", which is 200,000 characters and still under the size limit,
    // so the action is what gets refused. The message quotes 39 characters and an ellipsis: seven
    // words of five characters make 35, and the last four are "word" without its space.
    std::string words;
    while (words.size() < 200'000) words += "word ";
    const std::string tooLarge = "The profile is larger than the 256 KB safety limit.";
    const std::string schema = "The profile contains missing or unrecognised fields.";
    const std::string notRegular = "The selected item is not a regular file.";
    const std::string notLocal = "The selected item is not a file on this computer.";

    // One case: its label for the trace, the step that makes the item and the alert text expected.
    struct Row {
        // The step gets the row's own card, so it can write into that card's folder and also set
        // hooks that fire later, during the choice.
        const char* what;
        // Makes the item; answers what the dialog answers.
        std::function<std::string(SharingCard&)> make;
        std::string message;  // empty: it reaches the sheet
    };
    const std::vector<Row> rows{
        {"exactly at the limit", [&](SharingCard& c) { return c.write("limit.json", padded(262'144)); }, ""},
        {"one byte over", [&](SharingCard& c) { return c.write("over.json", padded(262'145)); }, tooLarge},
        {"a sparse 10 MB file",
         [](SharingCard& c) {
             // Writes one byte, then stretches the file to 10,000,000 without storing data.
             // Together with the largestRead check below, this shows the file is refused after a
             // read of at most readLimit bytes.
             const std::string path = c.write("sparse.json", "{");
             fs::resize_file(path, 10'000'000);
             return path;
         },
         tooLarge},
        {"empty", [](SharingCard& c) { return c.write("empty.json", ""); }, "The selected file is empty."},
        {"not JSON", [](SharingCard& c) { return c.write("notes.json", "format: joyharbor\n"); },
         "The selected file is not JSON."},
        {"another app's JSON", [](SharingCard& c) { return c.write("other.json", "{\"theme\": \"dark\"}"); }, schema},
        {"version 2", [&](SharingCard& c) { return c.write("v2.json", versionTwo); },
         "Profile version 2 is not supported by this version of JoyHarbor."},
        {"an extra key", [&](SharingCard& c) { return c.write("extra.json", extraKey); }, schema},
        {"an unknown action", [&](SharingCard& c) { return c.write("action.json", unknownAction); },
         "Unknown action: formatDisk."},
        // A hostile file's own text is quoted as a short excerpt on one line.
        {"an action of 200,022 characters",
         [&](SharingCard& c) { return c.write("long.json", withAction(std::string(200'022, 'x'))); },
         "Unknown action: " + std::string(39, 'x') + "…."},
        {"an action of 200,000 characters of words",
         [&](SharingCard& c) { return c.write("words.json", withAction(words)); },
         "Unknown action: " + words.substr(0, 39) + "…."},
        {"an action with line breaks and a right-to-left override",
         [&](SharingCard& c) { return c.write("marks.json", withAction("ju\\nmp\\r\\n\u202Eok")); },
         "Unknown action: ju\uFFFDmp\uFFFD\uFFFD\uFFFDok."},
        {"a symbolic link to a valid file",
         [&](SharingCard& c) {
             // The link's target is a valid profile, so the link itself is the one reason left for
             // refusing.
             const std::string target = c.write("real.json", valid);
             fs::create_symlink(target, c.folder.file("link.json"));
             return c.folder.file("link.json");
         },
         "The selected file is a symbolic link. Choose the file it points to."},
        {"a folder",
         [](SharingCard& c) {
             fs::create_directory(c.folder.file("folder.json"));
             return c.folder.file("folder.json");
         },
         notRegular},
        {"a FIFO without a writer",
         [](SharingCard& c) {
             // Checks that the FIFO was really made. Without it the row would meet a missing file
             // and test something else.
             EXPECT_EQ(::mkfifo(c.folder.file("fifo.json").c_str(), 0600), 0);
             return c.folder.file("fifo.json");
         },
         notRegular},
        {"/dev/zero", [](SharingCard&) { return std::string("/dev/zero"); }, notRegular},
        {"a file removed after the choice",
         [&](SharingCard& c) {
             const std::string path = c.write("gone.json", valid);
             // Runs while the dialog is open, so the path is good when chosen and gone when the
             // card looks at it. The path is captured by value because this step has returned by
             // the time the hook runs.
             c.openDialog.whileOpen = [path] { fs::remove(path); };
             return path;
         },
         "The selected file could not be read: No such file or directory."},
        {"a web URL", [](SharingCard&) { return std::string("https://example.com/focus.json"); }, notLocal},
        {"another host's file", [](SharingCard&) { return std::string("file://server/share/focus.json"); }, notLocal},
        {"a URL hiding a NUL byte",
         [&](SharingCard& c) { return url(c.write("real.json", valid)) + "%00.ignored"; }, notLocal},
        {"a FIFO swapped in after the look",
         [&](SharingCard& c) {
             const std::string path = c.write("swap-fifo.json", valid);
             // The look sees a regular file and the open meets a FIFO, so the refusal has to come
             // from a check made at or after the open.
             c.reader.betweenLookAndOpen = [path] {
                 fs::remove(path);
                 EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             };
             return path;
         },
         notRegular},
        {"a link swapped in after the look",
         [&](SharingCard& c) {
             const std::string path = c.write("swap-link.json", valid);
             const std::string other = c.write("other.json", valid);
             // The look has already passed a regular file, so the message for links found by the
             // look does not appear. The open itself fails on the link, and the system's error
             // text is shown.
             c.reader.betweenLookAndOpen = [path, other] {
                 fs::remove(path);
                 fs::create_symlink(other, path);
             };
             return path;
         },
         "The selected file could not be read: Too many levels of symbolic links."},
        {"another file swapped in after the look",
         [&](SharingCard& c) {
             const std::string path = c.write("swap-file.json", valid);
             const std::string other = c.write("other-file.json", valid);
             // The replacement is also a regular file with valid bytes, so neither its kind nor
             // its content gives it away. The refusal depends on the opened file being recognised
             // as a different one from the file looked at.
             c.reader.betweenLookAndOpen = [path, other] { fs::rename(other, path); };
             return path;
         },
         notRegular},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new card for each row, so a hook or an open alert from one row cannot affect the next.
        SharingCard c;
        // The writes, the profiles and all settings are noted before the choice and compared after
        // it.
        const int writes = c.profileWrites();
        const std::vector<ControllerProfile> before = c.store().profiles.get();
        const auto settingsBefore = c.settings.all();
        c.choose(row.make(c));  // a FIFO opened blocking would hang here
        // Holds for every row. Items refused before any read leave the value at 0.
        EXPECT_LE(c.reader.largestRead, ProfileSharingView::readLimit);
        if (row.message.empty()) {
            EXPECT_TRUE(c.sheet());
            EXPECT_FALSE(c.card->alert());
        } else {
            EXPECT_FALSE(c.sheet());
            EXPECT_EQ(c.alertText(), row.message);
            EXPECT_EQ(c.card->errorMessage(), row.message);
            EXPECT_EQ(row.message.back(), '.');  // every refusal is a sentence
            // The alert fits the smallest screen, its OK button with it.
            if (const QMessageBox* alert = c.card->alert()) {
                EXPECT_LE(alert->frameGeometry().width(), 1280);
                EXPECT_LE(alert->frameGeometry().height(), 720);
            }
        }
        // Checked for the accepted file too: opening the review sheet must store nothing, since
        // only its import button may change the store.
        EXPECT_EQ(c.profileWrites(), writes);
        EXPECT_EQ(c.store().profiles.get(), before);
        EXPECT_EQ(c.settings.all(), settingsBefore);
    }
}

TEST_F(ProfileSharingViewTest, TheAlertNamesTheFailureShowsPlainTextAndGoesWithItsMessage) {
    // The decoder's message quotes the file.
    std::string marked = ProfileTransfer::encode(focusProfile(), exportedAt);
    // Puts markup where the action's name belongs. The decoder quotes the unknown action, so the
    // tags reach the alert's text.
    marked.replace(marked.find("codexSend"), 9, "<b>bold</b>");
    c.choose(c.write("marked.json", marked));
    QMessageBox* alert = c.card->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Couldn’t use this profile");
    EXPECT_EQ(alert->text(), "Couldn’t use this profile");
    // Wide enough for a window manager's title bar to show the whole title in bold
    // beside its icon and three buttons.
    QFont bold = alert->font();
    bold.setBold(true);
    EXPECT_GE(alert->width(), QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 100);
    EXPECT_EQ(alert->informativeText(), "Unknown action: <b>bold</b>.");
    // Goes through all labels of the alert, title included, since a label left on automatic format
    // would render the tags as bold text.
    for (const QLabel* label : alert->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Asserted rather than expected, because front() on an empty list is undefined.
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    // Escape has to do the same as OK: the alert goes and the stored message with it, so
    // errorMessage() is set only while there is a failure to show.
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(c.card->alert());
    EXPECT_EQ(c.card->errorMessage(), std::nullopt);

    // Opened again, it says the new failure.
    c.choose(c.write("empty.json", ""));
    EXPECT_EQ(c.alertText(), "The selected file is empty.");
    c.dismissAlert();
    EXPECT_EQ(c.card->errorMessage(), std::nullopt);
}

TEST_F(ProfileSharingViewTest, NamesAreShownAsTheyAreWrittenAndAmpersandsStayInButtons) {
    ControllerProfile marked = focusProfile();
    // Holds both a tag and an ampersand: labels could take the first for markup, and buttons could
    // take the second for a shortcut mark.
    marked.name = "<b>R&D</b>";
    c.choose(c.focusFile(marked));
    ProfileImportReviewView* sheet = c.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*sheet, "summaryValue", 0)->text(), "<b>R&D</b>");
    sheet->importButton()->click();
    // The first name is the file's, the second the slot's after the import. They match here
    // because the name was taken over.
    EXPECT_EQ(c.status(), "Imported <b>R&D</b> into <b>R&D</b>.");
    EXPECT_EQ(child<SymbolTextLabel>(*c.card, "statusLine")->textLabel()->textFormat(), Qt::PlainText);
    // Qt reads a single & in a button's text as the mark of a shortcut key, so it is doubled to
    // show one. The subtitle label below keeps it single. Both name this profile because the
    // import made its slot the edited one.
    EXPECT_EQ(c.card->exportButton()->text(), "Export <b>R&&D</b>…");
    EXPECT_EQ(child<QLabel>(*c.card, "subtitleLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*c.card, "subtitleLabel")->text(),
              "Export <b>R&D</b>, or review a shared profile before importing it into any slot.");
}

// The review shows the name as the import stores it: a file's name of marks stacked
// without end (236 KiB, under the file's cap) or of padding is shown as it will be kept.
TEST_F(ProfileSharingViewTest, TheReviewShowsTheNameAsItWillBeStored) {
    std::string marks;
    for (int i = 0; i < 120'000; ++i) marks += "\xCC\x81";
    std::string kept;
    // Builds the expected remainder: of the 120,000 marks in the file, only nameClusterCodePoints
    // are kept for one character.
    for (std::size_t i = 0; i < nameClusterCodePoints; ++i) kept += "\xCC\x81";
    // Pairs of the name in the file and the name stored. The second loses the blanks and the tab
    // at its ends but keeps the three spaces inside.
    const std::pair<std::string, std::string> rows[] = {
        {marks, kept},
        {"   Deep   focus \t", "Deep   focus"},
    };
    // Both rows run on the same card. Importing the first closes its sheet, and the second then
    // overwrites the same Slack slot.
    for (const auto& [name, stored] : rows) {
        SCOPED_TRACE(stored);
        ControllerProfile shared = focusProfile();
        shared.name = name;
        c.choose(c.focusFile(shared));
        ProfileImportReviewView* sheet = c.sheet();
        ASSERT_TRUE(sheet);
        // Reads the full text, because the label may show a shortened one when the name does not
        // fit.
        EXPECT_EQ(child<ElidedLabel>(*sheet, "summaryValue", 0)->fullText().toStdString(), stored);
        sheet->importButton()->click();
        EXPECT_EQ(c.store().profile(ProfileKind::slack).name, stored);
    }
}

// Goes through the three ways out of the sheet, each on its own card, and then the one key that
// imports.
TEST(ProfileSharingView, CancelEscapeAndClosingWriteNothingAndReturnImports) {
    const std::vector<std::pair<const char*, std::function<void(ProfileImportReviewView*)>>> cancels{
        {"Cancel", [](ProfileImportReviewView* sheet) { sheet->cancelButton()->click(); }},
        {"Escape", [](ProfileImportReviewView* sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }},
        {"closed", [](ProfileImportReviewView* sheet) { sheet->close(); }},
    };
    for (const auto& [what, cancel] : cancels) {
        SCOPED_TRACE(what);
        SharingCard c;
        const int writes = c.profileWrites();
        c.choose(c.focusFile());
        ASSERT_TRUE(c.sheet());
        cancel(c.sheet());
        EXPECT_FALSE(c.sheet());
        EXPECT_EQ(c.profileWrites(), writes);
        EXPECT_EQ(c.store().profile(ProfileKind::slack), ControllerProfile::slack());
        // The edited profile stays Codex as well. Only an import moves it to the destination slot.
        EXPECT_EQ(c.store().editingKind.get(), ProfileKind::codex);
        EXPECT_EQ(c.status(), "");
    }

    SharingCard c;
    const int writes = c.profileWrites();
    c.choose(c.focusFile());
    ASSERT_TRUE(c.sheet());
    // Return acts as the import button with the toggles left alone, so the name and bindings are
    // taken and Slack's app identifiers stay.
    QTest::keyClick(c.sheet(), Qt::Key_Return);
    EXPECT_FALSE(c.sheet());
    EXPECT_EQ(c.status(), "Imported Focus into Focus.");
    // The whole import is one write, so no half-imported profile is stored in between.
    EXPECT_EQ(c.profileWrites(), writes + 1);
    const ControllerProfile stored = c.store().profile(ProfileKind::slack);
    EXPECT_EQ(stored.name, "Focus");
    EXPECT_EQ(stored.bindings, focusProfile().bindings);
    EXPECT_EQ(stored.bundleIdentifiers, ControllerProfile::slack().bundleIdentifiers);  // kept
    EXPECT_EQ(c.store().editingKind.get(), ProfileKind::slack);
    EXPECT_FALSE(c.card->alert());
}

TEST_F(ProfileSharingViewTest, TheChosenSlotAndTogglesDecideWhatIsTaken) {
    c.choose(c.focusFile());
    ProfileImportReviewView* sheet = c.sheet();
    ASSERT_TRUE(sheet);
    const int figma = child<QComboBox>(*sheet, "destinationPicker")->findText("Figma");
    ASSERT_GE(figma, 0);
    // QComboBox emits activated only for a user's pick, not for a change made in code, so the
    // index is set here and the signal sent by hand.
    child<QComboBox>(*sheet, "destinationPicker")->setCurrentIndex(figma);
    Q_EMIT child<QComboBox>(*sheet, "destinationPicker")->activated(figma);  // as the user's pick arrives
    // Flips both defaults: the slot keeps its name Figma but takes the file's app identifiers.
    child<QCheckBox>(*sheet, "importNameToggle")->click();
    child<QCheckBox>(*sheet, "appAssignmentsToggle")->click();
    sheet->importButton()->click();

    // Names the file's profile first and then the slot, which kept its own name.
    EXPECT_EQ(c.status(), "Imported Focus into Figma.");
    const ControllerProfile stored = c.store().profile(ProfileKind::figma);
    EXPECT_EQ(stored.name, "Figma");
    EXPECT_EQ(stored.bundleIdentifiers, focusProfile().bundleIdentifiers);
    EXPECT_EQ(stored.bindings, focusProfile().bindings);
    // The file is of kind Slack, yet that slot stays as it was, because the user's choice
    // overrides the suggested one.
    EXPECT_EQ(c.store().profile(ProfileKind::slack), ControllerProfile::slack());
    EXPECT_EQ(c.store().editingKind.get(), ProfileKind::figma);
}

TEST_F(ProfileSharingViewTest, CancelledDialogsSameFileTwiceAndFailuresKeepTheLastSuccess) {
    // A cancelled open dialog changes nothing.
    c.openDialog.answer.reset();
    c.card->importButton()->click();
    EXPECT_FALSE(c.sheet());
    EXPECT_FALSE(c.card->alert());

    // The same file after Cancel: a fresh sheet.
    const std::string path = c.focusFile();
    c.choose(path);
    ASSERT_TRUE(c.sheet());
    // Copied before the cancel, since the sheet is gone afterwards. Comparing ids shows a new read
    // even though the file and its content are the same.
    const std::uint64_t first = c.sheet()->candidate().id;
    c.sheet()->cancelButton()->click();
    c.choose(path);
    ASSERT_TRUE(c.sheet());
    EXPECT_NE(c.sheet()->candidate().id, first);
    c.sheet()->importButton()->click();
    EXPECT_EQ(c.status(), "Imported Focus into Focus.");

    // A failure, and a cancelled dialog, leave the line.
    c.choose(c.write("empty.json", ""));
    EXPECT_TRUE(c.card->alert());
    c.dismissAlert();
    c.openDialog.answer.reset();
    c.card->importButton()->click();
    EXPECT_EQ(c.status(), "Imported Focus into Focus.");

    // The next successful read clears it.
    c.choose(path);
    // The line is already cleared when the new sheet opens, before anything is decided there, so
    // an old success does not stand beside a new review.
    EXPECT_EQ(c.status(), "");
}

TEST_F(ProfileSharingViewTest, TheOpenSheetOffersTheStoresListAsItChanges) {
    c.choose(c.focusFile());
    ProfileImportReviewView* sheet = c.sheet();
    ASSERT_TRUE(sheet);
    std::vector<ControllerProfile> list = c.store().profiles.get();
    // Changes the name but not the kind. The sheet remembers the chosen slot by kind, so the
    // choice holds and only the text in the picker changes.
    jh::testing::find(list, ProfileKind::slack)->name = "Team chat";
    c.store().profiles = list;
    EXPECT_EQ(sheet->destination(), ProfileKind::slack);
    EXPECT_EQ(child<QComboBox>(*sheet, "destinationPicker")->currentText(), "Team chat");

    // The chosen slot gone, the first one offered is chosen.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::slack; });
    c.store().profiles = list;
    // Sixteen slots less the removed Slack. The choice moves to index 0, and destination() has to
    // move with it, or the import would aim at a slot no longer offered.
    EXPECT_EQ(child<QComboBox>(*sheet, "destinationPicker")->count(), 15);
    EXPECT_EQ(sheet->destination(), list.front().kind);
    EXPECT_EQ(child<QComboBox>(*sheet, "destinationPicker")->currentIndex(), 0);
}

TEST_F(ProfileSharingViewTest, AnImportTheStoreRefusesIsReportedNotAnnounced) {
    // No slot of any kind: the sheet's destination falls back to Codex, which the store lacks.
    c.store().profiles = std::vector<ControllerProfile>{};
    c.choose(c.focusFile());
    ASSERT_TRUE(c.sheet());
    EXPECT_EQ(c.sheet()->destination(), ProfileKind::codex);
    c.sheet()->importButton()->click();
    // The sheet closes even though the import failed. The reason then appears in the card's alert,
    // and no success line is shown.
    EXPECT_FALSE(c.sheet());
    EXPECT_EQ(c.alertText(), "The profile could not be imported.");
    EXPECT_EQ(c.status(), "");
}

// Both dialogs start in the documents folder, or in the home folder while there is none.
TEST(ProfileSharingView, BothDialogsOpenInDocumentsWhenItExistsElseAtHome) {
    TempFolder home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Changes the environment of the whole test process, so both variables are put back at the end
    // for the tests that follow.
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qunsetenv("XDG_CONFIG_HOME");  // no user-dirs.dirs: Documents is under the home folder
    const std::string documents = (home.path() / "Documents").string();
    // The case without the folder has to run first, because nothing removes Documents once it has
    // been made.
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists);
        if (exists) fs::create_directory(documents);
        SharingCard c;
        c.openDialog.answer.reset();
        c.card->importButton()->click();
        c.card->exportButton()->click();
        ASSERT_EQ(c.openDialog.requests.size(), 1u);
        ASSERT_EQ(c.saveDialog.requests.size(), 1u);
        const std::string expected = exists ? documents : home.path().string();
        EXPECT_EQ(c.openDialog.requests.front().directory, expected);
        EXPECT_EQ(c.saveDialog.requests.front().directory, expected);
    }
    qputenv("HOME", oldHome);
    // qgetenv gives a null array for a variable that was not set. In that case it stays unset
    // rather than being set to an empty value.
    if (!oldConfig.isNull()) qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(ProfileSharingViewTest, ExportWritesTheEditingProfileDatedByTheClock) {
    c.store().setActiveProfile(ProfileKind::figma);
    // Moves the clock by a fraction of a second, to test that the export stores whole seconds: a
    // time ending in .75 is rounded down, not up.
    c.clock.shiftWallTime(0.75);
    const double now = c.clock.wallTime();
    c.saveDialog.answer = "/exports/figma.joyharbor-profile";
    EXPECT_EQ(c.card->exportButton()->text(), "Export Figma…");
    c.card->exportButton()->click();

    ASSERT_EQ(c.saveDialog.requests.size(), 1u);
    const SaveDialogRequest& request = c.saveDialog.requests.front();
    EXPECT_EQ(request.suggestedName, "figma.joyharbor-profile");
    EXPECT_EQ(request.filterName, "JoyHarbor profiles");
    EXPECT_EQ(request.extensions, (std::vector<std::string>{"joyharbor-profile", "json"}));
    EXPECT_FALSE(request.directory.empty());
    // at() throws if nothing was written under this path, so the decoding below cannot work on an
    // empty entry.
    const auto& bytes = c.saveDialog.files.at("/exports/figma.joyharbor-profile");
    const SharedControllerProfile written = ProfileTransfer::decode(std::string(bytes.begin(), bytes.end()));
    // Decoding the written bytes and comparing the whole profile covers every field that takes
    // part in its equality, not just the name.
    EXPECT_EQ(written.profile, c.store().profile(ProfileKind::figma));
    EXPECT_EQ(written.exportedAt, std::floor(now));
    EXPECT_EQ(c.status(), "Exported Figma.");

    // The line names the profile written, though another is edited by the time the dialog closes.
    c.saveDialog.whileOpen = [&] { c.store().setActiveProfile(ProfileKind::mail); };
    c.card->exportButton()->click();
    EXPECT_EQ(c.status(), "Exported Figma.");
    // The status line keeps the name of the profile that was written, while the button follows the
    // one edited now.
    EXPECT_EQ(c.card->exportButton()->text(), "Export Mail…");
}

TEST(ProfileSharingView, ExportFailuresShowTheirReasonAndOpenNoDialogWhenTheProfileBreaksARule) {
    struct Row {
        const char* what;
        std::function<void(SharingCard&)> arrange;
        std::string message;
        // How many save dialogs are expected: 0 when the profile or the date cannot be encoded,
        // which is found out before asking for a place, and 1 when the write itself fails.
        std::size_t dialogs;
    };
    // The second row moves the clock ahead by 1e12 seconds, more than 31,000 years, which is well
    // past the year 9999.
    const std::vector<Row> rows{
        {"an 81-character name",
         [](SharingCard& c) {
             std::vector<ControllerProfile> list = c.store().profiles.get();
             list.front().name = std::string(81, 'n');  // the Codex profile, the one edited
             c.store().profiles = list;
         },
         "Profile name is empty or too long.", 0},
        {"a date with no text", [](SharingCard& c) { c.clock.shiftWallTime(1e12); },
         "Cannot store a date outside the years 0000 to 9999", 0},
        {"a failing write", [](SharingCard& c) { c.saveDialog.writeError = "Permission denied"; }, "Permission denied", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SharingCard c;
        // An answer is ready even for the rows that expect no dialog. If one opened after all, the
        // request count would show it.
        c.saveDialog.answer = "/exports/codex.joyharbor-profile";
        row.arrange(c);
        c.card->exportButton()->click();
        EXPECT_EQ(c.saveDialog.requests.size(), row.dialogs);
        EXPECT_TRUE(c.saveDialog.files.empty());
        EXPECT_EQ(c.alertText(), row.message);
        EXPECT_EQ(c.status(), "");
    }

    // A cancelled save dialog writes and shows nothing.
    SharingCard c;
    c.saveDialog.answer.reset();
    c.card->exportButton()->click();
    EXPECT_TRUE(c.saveDialog.files.empty());
    EXPECT_FALSE(c.card->alert());
}

TEST_F(ProfileSharingViewTest, ACardClosedWhileADialogRunsIsLeftAlone) {
    c.saveDialog.answer = "/exports/codex.joyharbor-profile";
    // Destroys the window and the card while the card's own export is still waiting for the
    // dialog. When the dialog returns, the export must notice this and touch no member. The test
    // itself uses only the dialog from here on, as c.card now dangles.
    c.saveDialog.whileOpen = [&] { c.window.reset(); };
    c.card->exportButton()->click();
    EXPECT_TRUE(c.saveDialog.files.empty());

    // The import needs a second card, because the first one went with its window.
    SharingCard d;
    const std::string path = d.focusFile();
    d.openDialog.whileOpen = [&] { d.window.reset(); };
    d.choose(path);
    // Still 0, so the chosen file was not read once the card was gone, although the dialog did
    // answer with a valid path.
    EXPECT_EQ(d.reader.largestRead, 0u);
}

TEST(ProfileSharingView, WithoutFileServicesBothButtonsStayDisabled) {
    jh::test::Coordinator c;
    c.build();
    ProfileIconResolver icons{c.workspace};
    DashboardState state;
    // Only the clock, the icons and the log are given, so the card has no dialogs and no reader.
    // It is declared after the model and therefore destroyed before it.
    ProfileSharingView card(*c.model, state, ViewServices{c.clock, icons, c.log});
    EXPECT_FALSE(card.importButton()->isEnabled());
    EXPECT_FALSE(card.exportButton()->isEnabled());
    // Called directly, because clicking a disabled button does nothing. The methods have to cope
    // with the absent services themselves.
    card.prepareExport();
    card.chooseImport();
    EXPECT_TRUE(c.saveDialog.requests.empty());
    EXPECT_FALSE(card.alert());
}

}  // namespace
}  // namespace jh::ui
