// Every screen of the window at the three window sizes users run it at: each page,
// the tutorial's steps and the toast. A text wider than the room it is given and not
// elided, a stroke on an unselected sidebar row, a ring left by a click, a secondary
// text painted in the primary colour: each is a fault a user sees. New screens are
// checked here too: they are reached through the sidebar or the tutorial.

#include "platform/qt/QtToastPanel.h"
#include "profiles/Models.h"
#include "ui/common/ElidedText.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/DashboardViewTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/SetupPage.h"
#include "ui/dashboard/home/HomePage.h"
#include "ui/dashboard/home/HomeStatusCard.h"
#include "ui/features/ControllerMappingView.h"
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

#include <cstdlib>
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
    if (label->text().isEmpty()) return;
    if (auto* elided = dynamic_cast<const ElidedLabel*>(label); elided && elided->elides()) {
        EXPECT_EQ(label->toolTip(), elided->fullText()) << describe(label) << ": the whole text as its tooltip";
    }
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

// One accent on every widget: each palette's highlight, and the fill of a prominent
// button or a checked segment, whatever the widget was made in.
void expectOneAccent(QWidget* root) {
    const QColor accent = lightPalette().color(QPalette::Highlight);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!isShown(widget)) continue;
        EXPECT_EQ(widget->palette().color(QPalette::Highlight).rgb(), accent.rgb())
            << describe(widget) << " highlights in another colour";
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button || !button->isEnabled() || !(isProminent(button) || button->isChecked())) continue;
        const QImage image = rendered(button);
        const QColor fill = image.pixelColor(image.width() / 2, 2);
        EXPECT_EQ(fill.rgb(), accent.rgb()) << describe(button) << " \"" << button->text().toStdString()
                                            << "\" is filled in " << fill.name().toStdString();
    }
}

// `root` or the first widget of type T under it (T need not declare Q_OBJECT).
template <class T>
T* firstOf(QWidget* root) {
    if (auto* found = dynamic_cast<T*>(root)) return found;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget)) return found;
    return nullptr;
}

// Where the middle of a label's (first) text line is, in `in`'s coordinates.
int textLineMiddle(const QLabel* label, const QWidget* in) {
    const QRect area = label->contentsRect();
    const int line = label->fontMetrics().height();
    int top = area.top() + (area.height() - line) / 2;
    if (label->alignment() & Qt::AlignTop) top = area.top();
    if (label->alignment() & Qt::AlignBottom) top = area.bottom() + 1 - line;
    return label->mapTo(in, QPoint(0, top + line / 2)).y();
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

// The section chosen as a user does, in the sidebar.
void choose(DashboardView& view, DashboardSection section) {
    QTest::mouseClick(view.sidebarRow(section), Qt::LeftButton);
    settle();
}

class ScreenFinish : public ::testing::TestWithParam<WindowSize> {};

// A failure that names a folder: long enough to be shortened everywhere it is shown.
constexpr const char* kLongFailure =
    "No file manager opened the customization folder: open "
    "/home/alexandra.montgomery/.local/share/JoyHarbor/Customization yourself";

TEST_P(ScreenFinish, EveryPageFitsItsTextsColoursThemAsMeantAndLeavesNoRingAfterAClick) {
    Window w;
    w.model.lastAction = std::string(kLongFailure);
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    for (DashboardSection section : dashboardSections()) {
        SCOPED_TRACE(std::string(title(section)));
        QTest::mouseClick(view.sidebarRow(section), Qt::LeftButton);
        settle();
        expectTextsFit(&view);
        expectOneAccent(&view);
        expectNoRingAfterClick(view.currentPage());
        saveShot(view, std::string(title(section)), GetParam());
    }
}

TEST_P(ScreenFinish, TheLastActionShortenedShowsItsWholeTextAsItsTooltip) {
    Window w;
    w.model.lastAction = std::string(kLongFailure);
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    auto* home = firstOf<HomePage>(view.currentPage());
    ASSERT_NE(home, nullptr);
    const HomeStatusCard* card = home->statusCards()[2];
    ASSERT_EQ(card->detail().toStdString(), kLongFailure);
    const QLabel* line = nullptr;
    for (const QLabel* label : card->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("No file manager"))) line = label;
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_EQ(line->toolTip(), card->detail());
}

TEST_P(ScreenFinish, SetupsCompleteMarkSitsOnItsTextLine) {
    Window w;
    w.model.tutorial.hasCompleted = true;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    choose(view, DashboardSection::setup);
    const QWidget* complete = child<QWidget>(view, "tutorialCompleteLabel");
    ASSERT_TRUE(isShown(complete));
    const auto labels = complete->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);  // the check and its text
    const QLabel* check = labels[0]->text().isEmpty() ? labels[0] : labels[1];
    const QLabel* text = check == labels[0] ? labels[1] : labels[0];
    const int checkMiddle = check->mapTo(&view, check->rect().center()).y();
    EXPECT_NEAR(checkMiddle, textLineMiddle(text, &view), 1);
    // And the text line sits on the heading's line beside it.
    const QLabel* heading = nullptr;
    for (const QLabel* label : complete->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == QStringLiteral("Take the quick controller tutorial")) heading = label;
    ASSERT_NE(heading, nullptr);
    EXPECT_NEAR(textLineMiddle(text, &view), textLineMiddle(heading, &view), 2);
}

TEST_P(ScreenFinish, SetupsBlocksShareOneStyle) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    choose(view, DashboardSection::setup);
    auto* page = firstOf<SetupPage>(view.currentPage());
    ASSERT_NE(page, nullptr);
    // Each block's fill, just inside its left edge halfway down.
    std::vector<std::pair<std::string, QRgb>> fills;
    for (QWidget* block : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!isShown(block) || qobject_cast<QAbstractButton*>(block)) continue;
        QWidget* surface = block;
        if (auto* box = dynamic_cast<GroupBox*>(block)) surface = box->surface();
        const QImage image = rendered(surface);
        fills.emplace_back(describe(block), image.pixelColor(3, image.height() / 2).rgb());
    }
    ASSERT_GE(fills.size(), 8u);  // the progress, six steps, the tutorial and the tables
    for (const auto& [name, fill] : fills)
        EXPECT_EQ(QColor(fill).name().toStdString(), QColor(fills.front().second).name().toStdString()) << name;
}

TEST_P(ScreenFinish, ButtonMappingsHintStartsAtItsTitlesEdge) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    choose(view, DashboardSection::controller);
    const QLabel* title = nullptr;
    for (const QLabel* label : view.currentPage()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Button Mapping")) title = label;
    ASSERT_NE(title, nullptr);
    auto* canvas = view.currentPage()->findChild<MappingCanvas*>();
    ASSERT_NE(canvas, nullptr);
    // The hint's symbol is the first thing painted in the accent from the canvas's left.
    const QImage image = canvas->grab().toImage();
    const QColor accent = accentColor(canvas);
    int hintLeft = -1;
    for (int x = 0; x < image.width() / 3 && hintLeft < 0; ++x)
        for (int y = 10; y < 50 && hintLeft < 0; ++y) {
            const QColor pixel = image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
            if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                    std::abs(pixel.blue() - accent.blue()) < 90)
                hintLeft = x;
        }
    ASSERT_GE(hintLeft, 0) << "no hint painted";
    const int titleLeft = title->mapTo(&view, title->contentsRect().topLeft()).x() +
                          title->fontMetrics().leftBearing(title->text().front());
    EXPECT_NEAR(canvas->mapTo(&view, QPoint(hintLeft, 0)).x(), titleLeft, 3);
}

TEST_P(ScreenFinish, OnlyTheSelectedSidebarRowIsMarkedAndOnlyKeyboardFocusShowsARing) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view, GetParam());
    EXPECT_GE(child<QWidget>(view, "logo")->mapTo(&view, QPoint()).y(), 16) << "the logo touches the top";
    const SidebarRow* last = view.sidebarRow(dashboardSections().back());
    EXPECT_GE(view.height() - last->mapTo(&view, QPoint(0, last->height())).y(), 16)
        << "the last row touches the bottom";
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
        {"Action unavailable", kLongFailure},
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
        // The whole sentence, its last words too: only a path in it may be shortened.
        const QString detail = QString::fromUtf8(toast.detail);
        const QString shown = panel.detailLabel()->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_TRUE(shown.startsWith(detail.section(QLatin1Char(' '), 0, 3))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(detail.section(QLatin1Char('/'), -1))) << shown.toStdString();
        saveShot(panel, "toast-" + std::to_string(&toast - toasts), GetParam());
        panel.hide();
    }
}

// Names as long as an import takes: 80 wide letters, or 80 wide CJK characters.
const std::string kLongNames[] = {std::string(80, 'W'), [] {
                                      std::string cjk;
                                      for (int i = 0; i < 80; ++i) cjk += "\u6F22";
                                      return cjk;
                                  }()};

// Every shown widget of the current page with its height, in the order they were made.
std::vector<std::pair<std::string, int>> pageHeights(DashboardView& view) {
    std::vector<std::pair<std::string, int>> heights;
    for (const QWidget* widget : view.currentPage()->findChildren<QWidget*>())
        if (isShown(widget)) heights.emplace_back(describe(widget), widget->height());
    return heights;
}

void expectSameHeights(DashboardView& view, DashboardView& usual) {
    const auto got = pageHeights(view), meant = pageHeights(usual);
    ASSERT_EQ(got.size(), meant.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], meant[i]) << "is " << got[i].second << " high, " << meant[i].second << " with the usual names";
}

TEST_P(ScreenFinish, ALongProfileNameIsShortenedWhereverItShowsAndNoPageChangesShape) {
    const WindowSize size = GetParam();
    // The renamed profile is the active one too, so the home page and the toolbar show it.
    const auto activeCodex = [](AppModel& model) {
        model.profiles.autoSwitchEnabled.set(false);
        model.profiles.setActiveProfile(ProfileKind::codex);
    };
    Window plain;
    activeCodex(plain.model);
    DashboardView usual(plain.model, plain.services);
    showAt(usual, size);
    for (const std::string& name : kLongNames) {
        SCOPED_TRACE(name.substr(0, 3));
        Window w;
        ControllerProfile renamed = ControllerProfile::codex();  // the profile shown and edited, on slot 1
        renamed.name = name;
        ASSERT_TRUE(w.model.profiles.importProfile(renamed, ProfileKind::codex, true, false));
        ASSERT_EQ(w.model.profiles.profile(ProfileKind::codex).name, name);
        activeCodex(w.model);
        DashboardView view(w.model, w.services);
        showAt(view, size);
        ASSERT_EQ(w.model.profiles.activeKind.get(), ProfileKind::codex);
        const QString whole = QString::fromStdString(name);
        for (DashboardSection section : dashboardSections()) {
            SCOPED_TRACE(std::string(title(section)));
            choose(usual, section);
            choose(view, section);
            expectTextsFit(&view);
            // Every row, card and picker as tall as with the built-in names.
            expectSameHeights(view, usual);
            for (const ElidedLabel* label : view.findChildren<ElidedLabel*>()) {
                if (!isShown(label) || label->fullText() != whole) continue;
                EXPECT_TRUE(label->elides()) << describe(label);
                EXPECT_EQ(label->toolTip(), whole) << describe(label);
            }
            for (const QPushButton* button : view.findChildren<QPushButton*>()) {
                if (!isShown(button) || !button->accessibleName().contains(whole)) continue;
                EXPECT_TRUE(button->text().endsWith(QChar(0x2026))) << describe(button);
                EXPECT_EQ(button->toolTip(), button->accessibleName()) << describe(button);
                EXPECT_LE(button->width(), view.currentPage()->width() / 3) << describe(button);
            }
            saveShot(view, std::string(title(section)) + "-long-" + (name[0] == 'W' ? "latin" : "cjk"), size);
        }
        // The toast a wheel choice shows, titled with the name: its lines, then "…".
        qt::QtToastPanel toast(false);
        toast.setContent(name, "Controller profile selected", PanelColor{0.2, 0.8, 1, 1});
        toast.show();
        settle();
        expectTextsFit(&toast);
        EXPECT_TRUE(toast.titleLabel()->text().endsWith(QChar(0x2026)));
        EXPECT_TRUE(toast.rect().contains(toast.detailLabel()->geometry()));
        saveShot(toast, std::string("toast-long-") + (name[0] == 'W' ? "latin" : "cjk"), size);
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
    const ElidedLabel* source = child<ElidedLabel>(sheet, "sourceLabel");
    EXPECT_TRUE(source->elides());
    EXPECT_LE(source->geometry().right(), sheet.width());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenFinish, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace jh::ui
