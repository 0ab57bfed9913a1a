/*
 * Checks the screenshot editor's widgets on two levels. The Views fixture puts the root view over
 * a model and gives it callbacks that merely record a name, so a test can press, click or resize
 * and then compare the widgets with the model in both directions. The Window fixture runs the
 * top-level window under its controller, with a simulated workspace, clipboard and save dialog, to
 * see what is left after the editor closes. Geometry is read after pending events have run,
 * because layouts are applied through the event queue, and a closed window disappears only once
 * its deferred deletion has been delivered.
 */
#include "ui/capture/ScreenshotEditorViews.h"

#include "capture/ScreenCapturePreferences.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimWorkspace.h"
#include "ui/capture/ScreenshotPainter.h"
#include "ui/common/ElidedText.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "testsupport/TestTime.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace jh {
namespace {

using Tool = ScreenshotEditorTool;
using test::child;

// A flat grey, fully opaque capture, so that a pixel test can tell a mark from the background by
// comparing with 200. The loop starts at byte 3 and steps by 4 to reach the alpha bytes: a 2 × 1
// image has 8 bytes, of which 3 and 7 become 255. The width is widened to size_t first so that the
// product is not computed in int.
std::shared_ptr<const ScreenshotImage> image(int w, int h, double ratio = 1) {
    auto i = std::make_shared<ScreenshotImage>();
    i->pixelWidth = w;
    i->pixelHeight = h;
    i->devicePixelRatio = ratio;
    i->rgba.assign(static_cast<std::size_t>(w) * h * 4, 200);
    for (std::size_t k = 3; k < i->rgba.size(); k += 4) i->rgba[k] = 255;
    return i;
}

// Members are declared in the order they depend on each other: the preferences use the store and
// the root view holds a reference to the model, so destruction in reverse takes the view away
// before its model. The callbacks capture this, so an instance must stay where it was built.
struct Views {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    std::unique_ptr<ScreenshotEditorModel> model;
    std::unique_ptr<ScreenshotEditorRootView> root;
    std::vector<std::string> calls;

    explicit Views(bool copyOnDone = true, bool originalOnClipboard = true, int w = 1600, int h = 900) {
        // Set before the model is built, since the status line a test reads straight after
        // construction already depends on this preference.
        prefs.copyOriginalToClipboard = originalOnClipboard;
        model = std::make_unique<ScreenshotEditorModel>(image(w, h), prefs);
        root = std::make_unique<ScreenshotEditorRootView>(
            *model, copyOnDone,
            ScreenshotEditorCallbacks{[this] { calls.push_back("close"); }, [this] { calls.push_back("done"); },
                                      [this] { calls.push_back("copy"); }, [this] { calls.push_back("save"); }});
        root->resize(1120, 760);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Qt delivers shortcuts only in the active window, so the key tests would fail at random
        // if construction returned before activation.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get(), jh::test::guardMs(jh::test::eventGuard)));
        root->setFocus();
    }
};

// Two flags give three sets of texts. The original flag changes the note only when Done does not
// copy, while the status line follows it whatever Done does.
TEST(ScreenshotEditorViews, TextsFollowCopyOnDoneAndTheClipboard) {
    struct Case {
        bool copyOnDone;
        bool original;
        const char* doneLabel;
        const char* doneButton;
        const char* note;
    };
    const Case cases[] = {
        {true, true, "Done copies the marked-up image", "Done & Copy",
         "Done & Copy replaces the clipboard with the current image and all markup. It will be ready to paste "
         "immediately."},
        {false, true, "Done closes without copying", "Done",
         "The unedited capture was copied before this window opened. Dismiss at any time to keep it unchanged."},
        {false, false, "Done closes without copying", "Done",
         "Dismiss without changing the clipboard, or choose Copy when the edit is ready."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doneLabel);
        Views v(c.copyOnDone, c.original);
        EXPECT_EQ(child<QLabel>(*v.root, "doneLabel")->text(), c.doneLabel);
        // Buttons double "&" so that it is shown rather than taken as a mnemonic.
        EXPECT_EQ(child<QPushButton>(*v.root, "doneButton")->text().replace("&&", "&"), c.doneButton);
        EXPECT_EQ(child<QLabel>(*v.root, "noteLabel")->text(), c.note);
        EXPECT_EQ(child<QPushButton>(*v.root, "doneButton")->toolTip(),
                  c.copyOnDone ? "Close the editor and copy the marked-up image to the clipboard"
                               : "Close the editor without changing the clipboard");
        EXPECT_EQ(child<QLabel>(*v.root, "statusLabel")->text(),
                  c.original ? "Original copied to clipboard" : "Capture ready to edit");
    }
}

// Runs one highlight through add, undo, redo and clear, comparing the buttons after the steps, and
// then repeats the commands through the keyboard.
TEST(ScreenshotEditorViews, UndoRedoAndClearFollowTheStacks) {
    Views v;
    auto& m = *v.model;
    // The order of the flags is undo, redo, clear, so {true, false, true} means there is a mark to
    // undo or clear and nothing to redo.
    auto states = [&] {
        std::vector<bool> enabled;
        for (const char* name : {"undoButton", "redoButton", "clearButton"})
            enabled.push_back(child<QPushButton>(*v.root, name)->isEnabled());
        return enabled;
    };
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
    m.begin({0.1, 0.1});
    m.finish({0.2, 0.2});
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(child<QLabel>(*v.root, "statusLabel")->text(), "Added highlight");
    m.undo();
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    // Clear counts as something that redo can bring back: after it the undo and clear buttons are
    // off and redo is on. The redo before the first Ctrl+Z below relies on this to put the
    // highlight back.
    m.redo();
    m.clear();
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));

    // The shortcuts reach the commands while their buttons are enabled. A button's
    // shortcut clicks it with a short animation: the click lands when it is up again.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(v.root->windowHandle(), k, modifiers);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Looks at every button below the root, so the same wait serves whichever shortcut
                // was sent. When the shortcut's button is disabled none goes down, and the wait
                // ends at once.
                const auto buttons = v.root->findChildren<QAbstractButton*>();
                return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
            },
            jh::test::guardMs(jh::test::eventGuard)));
    };
    // Brings the cleared highlight back and thereby enables undo; without it the next Ctrl+Z would
    // have nothing to act on.
    m.redo();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(m.annotations->empty());
    EXPECT_EQ(child<QLabel>(*v.root, "statusLabel")->text(), "Undid highlight");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.annotations->size(), 1u);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
    };
    // The callbacks only record, so the "close" from Escape leaves the view open and the keys
    // after it still arrive. Clearing the list before each key lets the comparison catch a command
    // that fires twice as well as a wrong one.
    for (auto k : {Key{Qt::Key_Escape, Qt::NoModifier, "close"}, Key{Qt::Key_C, Qt::ControlModifier, "copy"},
                   Key{Qt::Key_S, Qt::ControlModifier, "save"}, Key{Qt::Key_Return, Qt::ControlModifier, "done"}}) {
        v.calls.clear();
        key(k.key, k.modifiers);
        EXPECT_EQ(v.calls, std::vector<std::string>{k.call});
    }
    // A disabled command's shortcut does nothing.
    child<QPushButton>(*v.root, "copyButton")->setEnabled(false);
    v.calls.clear();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(v.calls.empty());
}

// Covers both directions: clicks and typing must reach the model, and values set directly on the
// model must show in the widgets.
TEST(ScreenshotEditorViews, ChoicesShowAndSetTheModel) {
    Views v;
    auto& m = *v.model;
    EXPECT_FALSE(child<QLineEdit>(*v.root, "textField")->isVisible());
    EXPECT_TRUE(v.root->toolButton(Tool::highlighter)->isChecked());
    v.root->toolButton(Tool::text)->click();
    EXPECT_EQ(m.tool.get(), Tool::text);
    EXPECT_EQ(m.status.get(), "Original copied to clipboard");  // a click leaves the status alone
    EXPECT_TRUE(child<QLineEdit>(*v.root, "textField")->isVisible());
    EXPECT_EQ(child<QLineEdit>(*v.root, "textField")->text(), "Note");
    // The typed character lands after the existing "Note", and the model has the new text at once,
    // with no Return or loss of focus needed.
    QTest::keyClicks(child<QLineEdit>(*v.root, "textField"), "!");
    EXPECT_EQ(m.text.get(), "Note!");
    // One step on from text is redact. The change comes from the model here, so it shows that the
    // text field and the checked button follow the tool and not the click.
    m.selectAdjacentTool(1);
    EXPECT_FALSE(child<QLineEdit>(*v.root, "textField")->isVisible());
    EXPECT_TRUE(v.root->toolButton(Tool::redact)->isChecked());
    EXPECT_FALSE(v.root->toolButton(Tool::text)->isChecked());

    v.root->swatch(ScreenshotAnnotationColor::blue)->click();
    EXPECT_EQ(m.color.get(), ScreenshotAnnotationColor::blue);
    EXPECT_TRUE(v.root->swatch(ScreenshotAnnotationColor::blue)->isChecked());
    EXPECT_FALSE(v.root->swatch(ScreenshotAnnotationColor::yellow)->isChecked());
    EXPECT_EQ(v.root->swatch(ScreenshotAnnotationColor::blue)->toolTip(), "Blue");
    EXPECT_EQ(child<QComboBox>(*v.root, "sizePicker")->currentText(), "Medium");
    // Assigned to the model, not picked in the box, so the picker has to update itself.
    m.strokeSize = ScreenshotStrokeSize::bold;
    EXPECT_EQ(child<QComboBox>(*v.root, "sizePicker")->currentText(), "Bold");

    // Outside text is shown as it is, never as markup.
    m.status = "<b>Saved</b> a&b.png";
    EXPECT_EQ(child<QLabel>(*v.root, "statusLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*v.root, "statusLabel")->text(), "<b>Saved</b> a&b.png");
}

// Resizes one view through four widths, and at each checks the caps first, then the order in which
// the spacing shrinks.
TEST(ScreenshotEditorViews, EveryKeyCapShowsItsWholeTextAtEverySizeTheWindowTakes) {
    struct Row {
        QSize size;
        bool actionsWhole;
    };
    // The window's minimum, where the caps alone nearly fill the bar, and what the size
    // law gives a 16:9 capture on 1280 × 720, 1366 × 768 and 1565 × 1005 screens.
    const Row rows[] = {{{760, 540}, false}, {{922, 590}, true}, {{984, 630}, true}, {{1127, 824}, true}};
    Views v;
    for (const Row& row : rows) {
        const int width = row.size.width();
        SCOPED_TRACE(width);
        v.root->resize(row.size);
        // A resize can post layout requests that post further ones, so the queue is run several
        // times before positions are read.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The two lists are matched by index: badge i belongs to action i. That holds as long as
        // the hint bar creates its caps and its actions in the same order, so keep that order when
        // changing the bar.
        const auto badges = v.root->findChildren<QLabel*>(QStringLiteral("hintBadge"));
        const auto actions = v.root->findChildren<ui::ElidedLabel*>(QStringLiteral("hintAction"));
        ASSERT_EQ(badges.size(), 8);
        ASSERT_EQ(actions.size(), 8);
        QWidget* bar = badges.front()->parentWidget();
        for (int i = 0; i < 8; ++i) {
            const QLabel* badge = badges[i];
            // The cap's text and its 6-point padding on each side, and the cap left of its action.
            EXPECT_GE(badge->width(), badge->fontMetrics().horizontalAdvance(badge->text()) + 12)
                << badge->text().toStdString() << " is " << badge->width() << " wide";
            EXPECT_TRUE(bar->rect().contains(badge->geometry())) << badge->text().toStdString();
            EXPECT_LT(badge->geometry().right(), actions[i]->geometry().left()) << badge->text().toStdString();
            if (row.actionsWhole) {
                EXPECT_FALSE(actions[i]->elides()) << actions[i]->fullText().toStdString();
            }
        }
        // What gives way, in order: the gaps between hints (16), within a hint (5), the ends (18).
        const int between = badges[1]->geometry().left() - actions[0]->geometry().right() - 1;
        // QRect::right() is left + width - 1, hence the extra 1. A cap at x 18 and 30 wide has its
        // right edge at 47, and an action starting at 53 gives 53 - 47 - 1 = 5 free pixels.
        const int within = actions[0]->geometry().left() - badges[0]->geometry().right() - 1;
        const int end = badges[0]->geometry().left();
        EXPECT_LE(between, 16);
        // A smaller gap inside a hint is allowed only once the gap between hints is down to its
        // floor of 4, and smaller ends only once the inner gap is down to 2. Together these two
        // checks prove the order of shrinking without fixing exact positions for the widths in
        // between.
        if (within < 5) {
            EXPECT_EQ(between, 4);
        }
        if (end < 18) {
            EXPECT_EQ(within, 2);
        }
        // The widest row must have its full spacing and the two narrowest must already have lost
        // some. The 984 row matches neither branch, so only the general rules apply to it.
        if (width >= 1127) {
            EXPECT_EQ(std::tuple(between, within, end), std::tuple(16, 5, 18));
        } else if (width <= 922) {
            EXPECT_LT(between, 16);
        }
        // Optional output for looking at the layout: with the variable set to a folder, each size
        // is saved there, for example as capture-editor-760x540.png. When it is unset or empty
        // nothing is written.
        if (const QString folder = qEnvironmentVariable("JH_SCREENSHOTS"); !folder.isEmpty())
            v.root->grab().save(QStringLiteral("%1/capture-editor-%2x%3.png").arg(folder).arg(width).arg(row.size.height()));
    }
}

// On a narrow window the header shortens a saved file's long name and the Done
// caption with "…" and keeps its title whole, and the tool strip's gaps give way
// before a tool's name does; the header asks for no more than the window's minimum.
TEST(ScreenshotEditorViews, TheHeaderAndTheToolStripKeepTheirNamesWholeAndShortenWhatIsLong) {
    // Two hundred wide letters are longer than the header at any of the tested sizes, so this
    // status has to be shortened even at 1127.
    const std::string saved = "Saved " + std::string(200, 'W') + ".png";
    struct Row {
        QSize size;
        std::string status;
        bool statusShortened, doneShortened;
    };
    // At 760 the Done caption gives way even beside the short status; from 922 on it stays whole
    // and only the long file name is cut.
    const Row rows[] = {{{760, 540}, "Original copied to clipboard", false, true},
                        {{760, 540}, saved, true, true},
                        {{922, 590}, "Original copied to clipboard", false, false},
                        {{922, 590}, saved, true, false},
                        {{1127, 824}, saved, true, false}};
    Views v;
    // The title is found by its text. The cast on the last return gives both returns the same
    // type, which a lambda without a declared return type requires.
    const auto* title = [&] {
        for (const QLabel* label : v.root->findChildren<QLabel*>())
            if (label->text() == "Screen Capture Editor") return label;
        return static_cast<const QLabel*>(nullptr);
    }();
    ASSERT_NE(title, nullptr);
    QWidget* header = title->parentWidget();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.size.width()) + " " + row.status.substr(0, 30));
        v.model->status = row.status;
        v.root->resize(row.size);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // A larger minimum would stop the window from shrinking to its own minimum width of 760.
        EXPECT_LE(header->minimumSizeHint().width(), 760);
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        const auto* status = child<ui::ElidedLabel>(*v.root, "statusLabel");
        const auto* done = child<ui::ElidedLabel>(*v.root, "doneLabel");
        // Measures the text as displayed, after any shortening, so it also catches a label whose
        // "…" version is still too wide and would be cut off.
        for (const ui::ElidedLabel* label : {status, done}) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }
        EXPECT_EQ(status->elides(), row.statusShortened);
        EXPECT_EQ(done->elides(), row.doneShortened);
        // Shortening must affect only what is drawn. The label keeps the full text, and when it is
        // shortened the tooltip offers it to the user.
        EXPECT_EQ(status->fullText().toStdString(), row.status);
        if (row.statusShortened) {
            EXPECT_TRUE(status->text().endsWith(QStringLiteral("…")));
            EXPECT_EQ(status->toolTip().toStdString(), row.status);
        }
        // The buttons keep their room and stay inside their bars.
        for (const char* name : {"copyButton", "saveButton", "doneButton", "undoButton", "redoButton"}) {
            const auto* button = child<QPushButton>(*v.root, name);
            EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry())) << name;
        }
        for (auto tool : allCases<Tool>()) {
            const QToolButton* button = v.root->toolButton(tool);
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry())) << button->text().toStdString();
        }
        // At the largest size the strip has its full gaps: 7 between items, 18 at the ends.
        const QWidget* first = v.root->toolButton(Tool::highlighter);
        // The first tool's x is the strip's left margin; the gap uses the same right-edge
        // arithmetic as the hint bar test.
        if (row.size.width() >= 1127) {
            EXPECT_EQ(first->x(), 18);
            EXPECT_EQ(v.root->toolButton(Tool::pen)->x() - first->geometry().right() - 1, 7);
        }
    }
}

// The width is the tighter side here: the fitted image leaves 24 at the left and right, so it is
// 1000 - 48 = 952 wide and 952 × 900 / 1600 = 535.5 high. Centred in 700 it starts at y 82.25.
TEST(ScreenshotEditorViews, CanvasFitsTheImageAndMapsADragToTheModel) {
    Views v(true, true, 1600, 900);
    auto* canvas = v.root->canvas();
    canvas->setFixedSize(1000, 700);
    QCoreApplication::processEvents();
    ASSERT_EQ(canvas->size(), QSize(1000, 700));
    const QRectF fitted = canvas->fittedRect();
    EXPECT_DOUBLE_EQ(fitted.width(), 952);
    EXPECT_DOUBLE_EQ(fitted.height(), 535.5);
    EXPECT_DOUBLE_EQ(fitted.center().x(), 500);
    EXPECT_DOUBLE_EQ(fitted.center().y(), 350);

    // Turns a position given as fractions of the image into the nearest canvas pixel. For (0.25,
    // 0.5) that is 24 + 238 = 262 across and 82.25 + 267.75 = 350 down.
    auto at = [&](double x, double y) {
        return QPoint(int(fitted.x() + x * fitted.width() + 0.5), int(fitted.y() + y * fitted.height() + 0.5));
    };
    auto& m = *v.model;
    // The pen keeps the path of the drag, so press, move and release should leave three points.
    m.tool = Tool::pen;
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(0.25, 0.5));
    EXPECT_TRUE(canvas->drawing());
    QTest::mouseMove(canvas, at(0.5, 0.25));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(990, int(fitted.y() + 0.5 * fitted.height())));  // off the image
    ASSERT_EQ(m.annotations->size(), 1u);
    const auto& points = m.annotations->front().points;
    ASSERT_EQ(points.size(), 3u);
    // The mouse works in whole pixels, and one pixel is about 0.0011 of the width and 0.0019 of
    // the height. A tolerance of 0.002 allows for that rounding and little more.
    EXPECT_NEAR(points[0].x, 0.25, 0.002);
    EXPECT_NEAR(points[0].y, 0.5, 0.002);
    EXPECT_NEAR(points[1].x, 0.5, 0.002);
    EXPECT_NEAR(points[1].y, 0.25, 0.002);
    EXPECT_DOUBLE_EQ(points[2].x, 1.0);  // clamped to the edge
    EXPECT_FALSE(canvas->drawing());

    // A press on the background around the image starts nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (5, 5) lies left of and above the image, which starts at (24, 82.25). Neither a
    // committed mark nor a draft may remain from it.
    EXPECT_EQ(m.annotations->size(), 1u);
    EXPECT_FALSE(m.draft->has_value());

    // What the canvas shows: the image fitted, the mark drawn over it.
    const QImage shown = canvas->grab().toImage();
    // Halfway between the first two drag points, (0.25, 0.5) and (0.5, 0.25), so it lies in the
    // middle of the pen's first segment.
    const QPoint mid = at(0.375, 0.375);
    EXPECT_NE(shown.pixelColor(mid), QColor(200, 200, 200));     // on the stroke
    EXPECT_EQ(shown.pixelColor(at(0.9, 0.9)), QColor(200, 200, 200));  // the capture
    // The undo goes straight to the model with no mouse event, so the grey pixel returns only if
    // the canvas drops the layer it had kept with the mark in it.
    m.undo();  // the canvas follows the marks
    EXPECT_EQ(canvas->grab().toImage().pixelColor(mid), QColor(200, 200, 200));
}

// The real window under the controller: each way out finishes cleanly.
struct Window {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    SimWorkspace workspace;
    SimClipboard clipboard;
    SimSaveDialog dialog;
    QtScreenshotRenderer renderer;
    QtScreenshotEditorWindows windows;
    // Declared after everything it is given, so those objects exist when it is built and are still
    // there when it is destroyed.
    ScreenshotEditorController controller{prefs, windows, workspace, {&renderer, &clipboard, &dialog}};
    std::vector<bool> done;

    Window() {
        controller.onDone = [this](bool copied) { done.push_back(copied); };
        // The application in front before the editor opens. Its process number 9 is what the tests
        // later look for among the activation requests.
        workspace.addRunningApplication("com.openai.codex", 9);
        workspace.setFrontmostBundleIdentifier("com.openai.codex", 9);
    }
    // Returns a plain pointer to a window that Qt deletes on its own schedule, so the tests hold
    // it in a QPointer, which turns null at that moment.
    ScreenshotEditorWindowWidget* open() {
        controller.present(image(320, 200));
        auto* w = windows.lastWindow();
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }
    // Deferred deletions are sent explicitly because processEvents alone does not deliver those
    // posted outside a running event loop. The second call then handles whatever the deletions
    // left behind.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

TEST(ScreenshotEditorWindow, DoneEscapeAndCloseButtonFinishCleanly) {
    struct Case {
        const char* name;
        std::function<void(ScreenshotEditorWindowWidget*)> leave;
        std::vector<bool> done;
    };
    // Only Done reports through onDone, with true for copied; the other two must leave that list
    // empty. The Escape row clicks closeButton and does not send the key.
    const Case cases[] = {
        {"Done", [](auto* w) { child<QPushButton>(*w, "doneButton")->click(); }, {true}},
        {"Escape", [](auto* w) { child<QToolButton>(*w, "closeButton")->click(); }, {}},
        {"close button", [](auto* w) { w->close(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each way out, so the recorded results and activation requests start
        // empty.
        Window e;
        QPointer<ScreenshotEditorWindowWidget> w = e.open();
        EXPECT_EQ(w->windowTitle(), "Screen Capture Editor");
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        child<ScreenshotEditorRootView>(*w, "rootView")->canvas()->resize(800, 500);
        e.controller.model()->begin({0.1, 0.1});
        e.controller.model()->finish({0.5, 0.5});
        std::weak_ptr<ScreenshotEditorModel> model;
        {
            auto keep = e.windows.lastWindow();
            ASSERT_TRUE(keep);
        }
        c.leave(w);
        EXPECT_FALSE(e.controller.hasWindow());
        EXPECT_EQ(e.done, c.done);
        // Focus is handed back exactly once, to the application that was in front before.
        EXPECT_EQ(e.workspace.activationRequests(), std::vector<std::int64_t>{9});
        EXPECT_FALSE(w.isNull());  // deleted later, not inside its own handler
        EXPECT_FALSE(w->isVisible());
        Window::settle();
        EXPECT_TRUE(w.isNull());
        // Only the Done row has a result, and there the clipboard must hold an image with the
        // capture's full 320 pixels, however large the canvas showed it.
        if (!c.done.empty()) {
            ASSERT_TRUE(e.clipboard.readImage());
            EXPECT_EQ(e.clipboard.readImage()->pixelWidth, 320);
        }
    }
}

// Opens a second capture while the first editor is minimised and follows both windows until they
// are deleted.
TEST(ScreenshotEditorWindow, FloatsWhenAskedAndANewCaptureReplacesAHiddenEditor) {
    Window e;
    e.prefs.editorStaysOnTop = true;
    QPointer<ScreenshotEditorWindowWidget> first = e.open();
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The capture is only 320 pixels wide, so this shows that the window keeps its minimum width
    // and does not shrink to the image.
    EXPECT_GE(first->width(), 760);
    first->showMinimized();
    QCoreApplication::processEvents();
    QPointer<ScreenshotEditorWindowWidget> second = e.open();
    Window::settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(e.controller.isWindowVisible());
    // Replacing one editor with another must not send focus back to the earlier application, as
    // the user is still editing.
    EXPECT_TRUE(e.workspace.activationRequests().empty());
    e.controller.dismiss(false);
    Window::settle();
    EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace jh
