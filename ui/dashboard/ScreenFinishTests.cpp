// Every screen of the window at the three window sizes users run it at: each page,
// the tutorial's steps and the toast. A text wider than the room it is given and not
// elided, a stroke on an unselected sidebar row, a ring left by a click, a secondary
// text painted in the primary colour: each is a fault a user sees. New screens are
// checked here too: they are reached through the sidebar or the tutorial.

#include "platform/qt/QtToastPanel.h"
#include "profiles/Models.h"
#include "ui/common/ElidedText.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/DashboardViewTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/features/ProfileSharingView.h"
#include "ui/features/QuickTutorial.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOption>
#include <QTest>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh::ui {
namespace {

using test::child;
using windowtest::tutorialSheet;
using windowtest::Window;

struct WindowSize {
    int width, height;
};
constexpr WindowSize kSizes[] = {{1565, 1005}, {1366, 768}, {1280, 720}};

std::string describe(const QWidget* widget) {
    std::string path;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
        path = name.toStdString() + (path.empty() ? "" : " > " + path);
        if (qobject_cast<const QDialog*>(w) || w->isWindow()) break;
    }
    return path;
}

bool isShown(const QWidget* widget) { return widget->isVisible() && widget->width() > 0 && widget->height() > 0; }

// The width of a label's text as it would be drawn on one line.
double textWidth(const QLabel* label) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        return document.idealWidth();
    }
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max<double>(widest, label->fontMetrics().horizontalAdvance(line));
    return widest;
}

int labelRoom(const QLabel* label) { return label->contentsRect().width() - 2 * label->margin(); }

void expectLabelFits(const QLabel* label) {
    if (label->text().isEmpty() || dynamic_cast<const ElidingLabel*>(label)) return;
    const int room = labelRoom(label);
    if (label->wordWrap()) {
        // Wrapped: every word on a line of its own at worst, and every line in the height.
        const QFontMetrics metrics = label->fontMetrics();
        if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text())) {
            for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")),
                                                            Qt::SkipEmptyParts)) {
                EXPECT_LE(metrics.horizontalAdvance(word), room + 1)
                    << describe(label) << ": the word \"" << word.toStdString() << "\" is wider than its line";
            }
        }
        EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1)
            << describe(label) << ": \"" << label->text().toStdString() << "\" needs more lines than it has";
        return;
    }
    EXPECT_LE(textWidth(label), room + 1) << describe(label) << ": \"" << label->text().toStdString() << "\" is "
                                          << textWidth(label) << " wide in " << room;
}

// A secondary or tertiary text must be drawn in its own colour, whatever it sits in
// (a label inside a button paints with the button's text role unless told otherwise).
void expectLabelColour(const QLabel* label) {
    if (label->text().isEmpty()) return;
    const QPalette& palette = label->palette();
    const QColor meant = palette.color(QPalette::WindowText);
    const QColor painted = palette.color(label->foregroundRole());
    if (meant.rgb() == SystemColors::label().rgb()) return;
    EXPECT_NE(painted.rgba(), SystemColors::label().rgba())
        << describe(label) << ": \"" << label->text().toStdString() << "\" is meant in " << meant.name().toStdString()
        << " but painted in the primary colour";
}

int buttonTextRoom(const QAbstractButton* button, int iconAndGap) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button)) element = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(button)) element = QStyle::SE_RadioButtonContents;
    if (auto* push = qobject_cast<const QPushButton*>(button); push && push->isFlat())
        option.features |= QStyleOptionButton::Flat;
    return button->style()->subElementRect(element, &option, button).width() - iconAndGap;
}

void expectButtonFits(const QAbstractButton* button) {
    // Only the style-drawn kinds: the painted rows and tiles lay out their own text.
    if (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QCheckBox*>(button) &&
        !qobject_cast<const QRadioButton*>(button))
        return;
    const QString text = QString(button->text()).remove(QLatin1Char('&'));
    if (text.isEmpty()) return;
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    const int room = buttonTextRoom(button, icon);
    const int wanted = button->fontMetrics().horizontalAdvance(text);
    EXPECT_LE(wanted, room + 1) << describe(button) << ": \"" << text.toStdString() << "\" is " << wanted
                                << " wide in " << room;
}

void expectPickerFits(const QComboBox* picker) {
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.editable = picker->isEditable();
    option.frame = picker->hasFrame();
    option.currentText = picker->currentText();
    option.currentIcon = picker->itemIcon(picker->currentIndex());
    option.iconSize = picker->iconSize();
    const int field =
        picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
    const bool elides = dynamic_cast<const ElidingComboBox*>(picker) != nullptr;
    for (int i = 0; i < picker->count(); ++i) {
        const QModelIndex index = picker->model()->index(i, picker->modelColumn(), picker->rootModelIndex());
        if (!(picker->model()->flags(index) & Qt::ItemIsSelectable)) continue;
        const QString text = picker->itemText(i);
        const int icon = picker->itemIcon(i).isNull() ? 0 : picker->iconSize().width() + 4;
        const int wanted = picker->fontMetrics().horizontalAdvance(text) + icon;
        if (wanted <= field + 1) continue;
        EXPECT_TRUE(elides) << describe(picker) << ": \"" << text.toStdString() << "\" is " << wanted << " wide in "
                            << field << " and the picker cuts it";
        if (!elides) return;  // once per picker is enough to say so
    }
    if (auto* eliding = dynamic_cast<const ElidingComboBox*>(picker); eliding && eliding->elides()) {
        EXPECT_EQ(picker->toolTip(), picker->currentText()) << describe(picker) << ": the whole text as its tooltip";
    }
}

// Every text a user can see under `root`.
void expectTextsFit(const QWidget* root) {
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!isShown(widget)) continue;
        if (auto* label = qobject_cast<const QLabel*>(widget)) {
            expectLabelFits(label);
            expectLabelColour(label);
        } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            expectButtonFits(button);
        } else if (auto* picker = qobject_cast<const QComboBox*>(widget)) {
            expectPickerFits(picker);
        }
    }
}

QImage rendered(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Whether anything is painted in the outer `band` pixels of the image.
bool paintsEdge(const QImage& image, int band) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool edge = x < band || y < band || x >= image.width() - band || y >= image.height() - band;
            if (edge && qAlpha(image.pixel(x, y)) != 0) return true;
        }
    return false;
}

// A click gives focus to what takes it, and leaves no ring: the button looks the same
// focused by the mouse as unfocused. Pressed and released outside, so nothing runs.
void expectNoRingAfterClick(QWidget* root) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!isShown(button) || !button->isEnabled() || !(button->focusPolicy() & Qt::ClickFocus)) continue;
        // A press opens a menu button's menu, and its loop would hold the test.
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu()) continue;
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) continue;
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
        if (!button->hasFocus()) continue;
        const QImage clicked = rendered(button);
        button->clearFocus();
        EXPECT_TRUE(clicked == rendered(button)) << describe(button) << " \"" << button->text().toStdString()
                                             << "\" keeps a focus ring after a click";
    }
}

// With JH_SCREENSHOTS naming a folder, each screen checked is also saved there as a picture.
void saveShot(QWidget& widget, const std::string& name, WindowSize size) {
    const QString folder = qEnvironmentVariable("JH_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(folder, QString::fromStdString(name)).arg(size.width).arg(size.height);
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window as the program places it on a screen of that size: no smaller minimum.
void showAt(DashboardView& view, WindowSize size) {
    view.setMinimumSize(QSize(size.width, size.height).boundedTo(DashboardView::minimumContentSize));
    view.resize(size.width, size.height);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    settle();
}

class ScreenFinish : public ::testing::TestWithParam<WindowSize> {};

TEST_P(ScreenFinish, EveryPageFitsItsTextsColoursThemAsMeantAndLeavesNoRingAfterAClick) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    for (DashboardSection section : dashboardSections()) {
        SCOPED_TRACE(std::string(title(section)));
        QTest::mouseClick(view.sidebarRow(section), Qt::LeftButton);
        settle();
        expectTextsFit(&view);
        expectNoRingAfterClick(view.currentPage());
        saveShot(view, std::string(title(section)), GetParam());
    }
}

TEST_P(ScreenFinish, OnlyTheSelectedSidebarRowIsMarkedAndOnlyKeyboardFocusShowsARing) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    EXPECT_GE(child<QWidget>(view, "logo")->mapTo(&view, QPoint()).y(), 16) << "the logo touches the top";
    // At launch the first row may hold the focus; choosing another leaves one row marked.
    for (DashboardSection chosen : {DashboardSection::touchpad, DashboardSection::setup, DashboardSection::dashboard}) {
        SCOPED_TRACE(std::string(title(chosen)));
        QTest::mouseClick(view.sidebarRow(chosen), Qt::LeftButton);
        settle();
        for (DashboardSection section : dashboardSections()) {
            if (section == chosen) continue;
            EXPECT_FALSE(paintsEdge(rendered(view.sidebarRow(section)), 3))
                << title(section) << " is not selected but paints a stroke";
        }
    }
    // Tab reaches a row, and the keyboard's focus is shown.
    SidebarRow* row = view.sidebarRow(DashboardSection::controller);
    view.sidebarRow(DashboardSection::dashboard)->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = rendered(row);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_TRUE(row->hasFocus());
    EXPECT_FALSE(rendered(row) == unfocused) << "a row reached by Tab shows no focus ring";
}

TEST_P(ScreenFinish, EveryTutorialStepFitsItsSheetAndTheSheetFitsTheScreen) {
    const WindowSize size = GetParam();
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, size);
    w.model.tutorial.currentStep.set(QuickTutorialStep::welcome);
    w.model.tutorial.isPresented.set(true);
    settle();
    QDialog* sheet = tutorialSheet(view);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    auto* tutorial = sheet->findChild<QuickTutorialView*>();
    ASSERT_NE(tutorial, nullptr);
    // The sheet is sized for the area a desktop of this size leaves: a panel and a title bar.
    const QRect area(0, 0, size.width, size.height - 32);
    const QMargins frame(0, 28, 0, 0);
    const QSize fitted = QuickTutorialView::sizeFor(area, frame);
    EXPECT_LE(fitted.width() + frame.left() + frame.right(), area.width());
    EXPECT_LE(fitted.height() + frame.top() + frame.bottom(), area.height());
    tutorial->setFixedSize(fitted);
    sheet->adjustSize();
    settle();
    for (int step = 0; step < TutorialProgress::count; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        w.model.tutorial.currentStep.set(static_cast<QuickTutorialStep>(step));
        settle();
        expectTextsFit(sheet);
        const auto cards = tutorial->shownCards();
        for (const TutorialControlCard* card : cards) EXPECT_EQ(card->width(), cards.front()->width());
        expectNoRingAfterClick(tutorial->currentPage());
        saveShot(*sheet, "tutorial-" + std::to_string(step + 1), size);
    }
}

TEST_P(ScreenFinish, TheToastShowsItsWholeTitleAndBody) {
    struct Toast {
        const char* title;
        const char* detail;
    };
    const Toast toasts[] = {
        {"Desktop accessibility is not turned on",
         "No accessibility bus is reachable: install at-spi2-core and log in again"},
        {"Codex could not be brought forward", "Open Codex, then try again: nothing was sent."},
        {"Saved", "Copied to the clipboard"},
    };
    for (const Toast& toast : toasts) {
        SCOPED_TRACE(toast.title);
        qt::QtToastPanel panel(false);
        panel.setContent(toast.title, toast.detail, PanelColor{1, 0.3, 0.3, 1});
        panel.show();
        settle();
        expectTextsFit(&panel);
        for (const QLabel* label : panel.findChildren<QLabel*>())
            EXPECT_TRUE(panel.rect().contains(label->geometry())) << label->text().toStdString();
        saveShot(panel, "toast-" + std::to_string(&toast - toasts), GetParam());
        panel.hide();
    }
}

TEST(ScreenFinishSheets, TheImportReviewKeepsItsTitleWholeBesideALongFileAndProfileName) {
    ProfileImportCandidate candidate;
    candidate.shared.profile = ControllerProfile::figma();
    candidate.shared.profile.name = "Design review with the whole team, every Thursday afternoon";
    candidate.sourceName = "design-review-with-the-whole-team-every-thursday-afternoon.joyharbor-profile";
    ProfileImportReviewView sheet(candidate, ControllerProfile::defaults(), [] {},
                                  [](ProfileKind, bool, bool) {});
    sheet.show();
    settle();
    expectTextsFit(&sheet);
    const ElidingLabel* source = child<ElidingLabel>(sheet, "sourceLabel");
    EXPECT_TRUE(source->elides());
    EXPECT_LE(source->geometry().right(), sheet.width());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenFinish, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace jh::ui
