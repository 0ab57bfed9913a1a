/*
 * Checks the two halves of saving separately: `writeFile` against real folders, with no
 * QApplication at all, and `chooseFile` against a Qt file dialog on the offscreen platform. For
 * the dialog, a zero timer queued before the modal call inspects the dialog from within its event
 * loop and then accepts or rejects it. Files go to a per-process temporary folder that is removed
 * when its test ends.
 */
#include "platform/qt/QtSaveDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace jh {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs running at the same time apart, and the
// destructor removes the folder even when a failed ASSERT leaves the test early.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("jh-save-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// Reads in binary so bytes compare exactly; a file that cannot be opened gives an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(QtSaveDialog, WritesReplacesAndFailsWithoutLeavingAFile) {
    TempFolder folder;
    QtSaveDialog dialog;
    const fs::path target = folder.path / "JoyHarbor Capture.png";
    ASSERT_TRUE(dialog.writeFile(target.string(), {'o', 'n', 'e'}));
    EXPECT_EQ(readAll(target), "one");
    // The second write goes to the same path with four bytes in place of three, so both the new
    // content and the new length must replace the old.
    ASSERT_TRUE(dialog.writeFile(target.string(), {'t', 'w', 'o', '!'}));
    EXPECT_EQ(readAll(target), "two!");

    // A folder that does not exist, and a file standing where a folder should be.
    std::ofstream(folder.path / "plain") << "x";
    for (const fs::path& bad : {folder.path / "missing" / "a.png", folder.path / "plain" / "a.png"}) {
        SCOPED_TRACE(bad.string());
        const Status written = dialog.writeFile(bad.string(), {'x'});
        EXPECT_FALSE(written);
        EXPECT_FALSE(written.error.empty());
        EXPECT_FALSE(fs::exists(bad));
    }
    // Counts only the top level, so a "missing" folder created by the failed write would show up
    // here as a third entry.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path)) ++entries;
    EXPECT_EQ(entries, 2u);  // the capture and "plain": no temporary left behind
}

TEST(QtSaveDialog, AsksForAPngWithTheTitleAndSuggestedName) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "jh-save-dialog";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TempFolder folder;
    const SaveDialogRequest request{"Save Edited Screen Capture", "JoyHarbor Capture.png", "PNG image", {"png"}, "png"};
    QtSaveDialog dialog;

    // Plays the user once the dialog is up: checks it, then accepts "shot" or cancels.
    const auto answer = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->windowTitle(), "Save Edited Screen Capture");
            EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(shown->nameFilters(), QStringList{"PNG image (*.png)"});
            EXPECT_EQ(shown->defaultSuffix(), "png");
            ASSERT_FALSE(shown->selectedFiles().isEmpty());
            // Only the ending is compared, because this request names no folder and the starting
            // one depends on the machine.
            EXPECT_TRUE(shown->selectedFiles().front().endsWith("/JoyHarbor Capture.png"));
            if (accept) {
                shown->setDirectory(QString::fromStdString(folder.path.string()));
                // With the default suffix "png", the typed name "shot" must come back as
                // "shot.png" in the folder set just above.
                shown->selectFile("shot");  // the suffix comes by default
                static_cast<QDialog*>(shown)->accept();
            } else {
                shown->reject();
            }
        });
    };
    answer(true);
    EXPECT_EQ(dialog.chooseFile(request), (folder.path / "shot.png").string());
    answer(false);
    EXPECT_EQ(dialog.chooseFile(request), std::nullopt);

    // Given a folder, it opens there instead of in Pictures.
    SaveDialogRequest inFolder = request;
    inFolder.directory = folder.path.string();
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(shown);
        // The folder is checked while the dialog is up; the reject that follows ends the modal
        // call, which then answers no value.
        EXPECT_EQ(fs::path(shown->directory().absolutePath().toStdString()), folder.path);
        shown->reject();
    });
    EXPECT_EQ(dialog.chooseFile(inFolder), std::nullopt);
    qunsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace jh
