/*
 * Drives the open dialog in-process on Qt's offscreen platform, with no user present. Because
 * `chooseFile` runs the dialog modally, the test queues its checks and its answer first and then
 * makes the call, so the queued step runs inside the dialog's own event loop. One pass accepts a
 * file and checks the returned URL; the second cancels and expects no value.
 */
#include "platform/qt/QtOpenDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace jh {
namespace {

namespace fs = std::filesystem;

TEST(QtOpenDialog, OffersOneExistingFileThroughTheFilterAndAnswersItsUrl) {
    // Must be set before the QApplication is built, since its constructor loads the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "jh-open-dialog";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const fs::path folder = fs::temp_directory_path() / ("jh-open-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "Focus profile.joyharbor-profile") << "{}";
    const OpenDialogRequest request{"Import Profile", "JoyHarbor profiles", {"*.joyharbor-profile", "*.json"},
                                    folder.string()};
    QtOpenDialog dialog;

    // Plays the user once the dialog is up: checks it, then picks the file or cancels.
    const auto answer = [&](bool accept) {
        // `accept` is copied because `answer` has returned by the time the timer fires.
        QTimer::singleShot(0, [&, accept] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->windowTitle(), "Import Profile");
            EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(shown->nameFilters(), QStringList{"JoyHarbor profiles (*.joyharbor-profile *.json)"});
            EXPECT_EQ(fs::path(shown->directory().absolutePath().toStdString()), folder);
            if (accept) {
                shown->selectFile("Focus profile.joyharbor-profile");
                // QFileDialog's own `accept` is protected, so the call goes through the public one
                // of QDialog.
                static_cast<QDialog*>(shown)->accept();
            } else {
                shown->reject();
            }
        });
    };
    answer(true);
    const auto chosen = dialog.chooseFile(request);
    ASSERT_TRUE(chosen);
    // The space in the file name must come back as %20, and the next check decodes the URL to the
    // plain path again.
    EXPECT_EQ(*chosen, "file://" + folder.string() + "/Focus%20profile.joyharbor-profile");
    EXPECT_EQ(QUrl(QString::fromStdString(*chosen)).toLocalFile().toStdString(),
              (folder / "Focus profile.joyharbor-profile").string());
    answer(false);
    EXPECT_EQ(dialog.chooseFile(request), std::nullopt);
    fs::remove_all(folder);
    qunsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace jh
