#include "platform/qt/QtConfirmationAlert.h"

#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace jh::qt {
namespace {

using testsupport::XSession;

// One private display and one QApplication per test process (Qt connects once),
// both ended when the tests of the process are done.
class QtOnPrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        session_ = std::make_unique<XSession>(testsupport::XSessionOptions{.windowManager = true});
        session_->exportToEnvironment();
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        session_.reset();
    }

private:
    int argc_ = 1;
    char name_[18] = "platform_qt_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<XSession> session_;
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtOnPrivateDisplay);

QMessageBox* openBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Runs `answer` once the alert is open, from a timer: the modal loop runs posted work.
ConfirmationAnswer runAndAnswer(QtConfirmationAlert& alert, const ConfirmationRequest& request,
                                const std::function<void(QMessageBox&)>& answer) {
    bool answered = false;
    std::function<void()> poll;
    poll = [&] {
        if (QMessageBox* box = openBox(); box && box->isVisible()) {
            EXPECT_TRUE(alert.isOpen());
            answered = true;
            answer(*box);
        } else {
            QTimer::singleShot(10, poll);
        }
    };
    QTimer::singleShot(10, poll);
    const ConfirmationAnswer result = alert.run(request);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(alert.isOpen());
    return result;
}

const ConfirmationRequest kDelete{"Delete all text?",
                                  "This will clear the focused text field in <b>Mail</b>. The action cannot be undone by "
                                  "JoyHarbor.",
                                  "Delete", "Cancel", true};

TEST(QtConfirmationAlert, ShowsPlainTextsWithTheConfirmingButtonFirstAndDefault) {
    QtConfirmationAlert alert;
    const auto answer = runAndAnswer(alert, kDelete, [](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Delete all text?");
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->text().toStdString(), kDelete.informativeText);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        const auto buttons = box.buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box.defaultButton()->text(), "Delete");
        EXPECT_EQ(box.buttonRole(box.defaultButton()), QMessageBox::DestructiveRole);
        EXPECT_EQ(box.escapeButton()->text(), "Cancel");
        box.defaultButton()->click();
    });
    EXPECT_EQ(answer, ConfirmationAnswer::confirmed);
}

TEST(QtConfirmationAlert, EscapeAndTheCancellingButtonCancel) {
    QtConfirmationAlert alert;
    EXPECT_EQ(runAndAnswer(alert, kDelete,
                           [](QMessageBox& box) {
                               QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(&box, &escape);
                           }),
              ConfirmationAnswer::cancelled);
    EXPECT_EQ(runAndAnswer(alert, kDelete, [](QMessageBox& box) { box.escapeButton()->click(); }),
              ConfirmationAnswer::cancelled);
    // A request that is not destructive marks its button as an ordinary acceptance.
    ConfirmationRequest plain = kDelete;
    plain.destructive = false;
    EXPECT_EQ(runAndAnswer(alert, plain,
                           [](QMessageBox& box) {
                               EXPECT_EQ(box.buttonRole(box.defaultButton()), QMessageBox::AcceptRole);
                               box.close();  // closing the window is no confirmation
                           }),
              ConfirmationAnswer::cancelled);
}

// What a window manager's title bar needs beside the title, in its bold face: an icon
// and three buttons.
int titleBarWidth(const QString& title) {
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 100;
}

TEST(QtConfirmationAlert, EveryBoxIsWideEnoughForItsWholeTitle) {
    QtConfirmationAlert alert;
    runAndAnswer(alert, kDelete, [](QMessageBox& box) {
        EXPECT_GE(box.width(), titleBarWidth(QCoreApplication::applicationName()));
        box.escapeButton()->click();
    });

    // A short text under a longer title, as a refusal's: the box grows to the title,
    // once however often it is asked.
    const QString title = QStringLiteral("Couldn’t use this profile, nor the one before it");
    QMessageBox box(QMessageBox::Warning, title, QStringLiteral("Not read."), QMessageBox::Ok);
    makeRoomForTitle(box);
    makeRoomForTitle(box);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_GE(box.width(), titleBarWidth(title));
    EXPECT_EQ(box.findChildren<QWidget*>(QStringLiteral("titleRoom")).size(), 1);
    EXPECT_LT(box.width(), titleBarWidth(title) + 80);  // and not much wider
}

}  // namespace
}  // namespace jh::qt
