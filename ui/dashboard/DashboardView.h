#pragma once
// The main window's whole content: the sidebar of the sections, the status
// toolbar, and under it the page of the selected section, framed by the section's
// header and a scroll view (Button Mapping fills the area unscrolled, the home page
// has no header). It also presents the first-run tutorial as a window-modal sheet
// and offers it each time the window comes on screen.

#include "app/QuickTutorial.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/DashboardState.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSize>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QDialog;
class QScrollArea;
class QStackedWidget;

namespace jh {
class AppModel;
}  // namespace jh

namespace jh::ui {

class ButtonMappingHost;

// What a section's page is built from.
struct PageParts {
    AppModel& model;
    DashboardState& state;
    const ViewServices& services;
    std::function<void()> openMappings;
    // Made by the page that edits the mappings; it outlives the pages.
    std::unique_ptr<ButtonMappingHost>& mappingHost;
};

// The sidebar's sections in its order, as its table lists them.
const std::vector<DashboardSection>& dashboardSections();
std::string_view title(DashboardSection section);
std::string_view icon(DashboardSection section);
// The page has a header unless it is the home page or Button Mapping.
constexpr bool hasHeader(DashboardSection section) {
    return section != DashboardSection::dashboard && section != DashboardSection::controller;
}
// The section a tutorial link opens.
DashboardSection sectionFor(QuickTutorialDestination destination);

// A sidebar row: the section's symbol and title on a rounded highlight while it is
// the selected one. A click asks for the section; the row never checks itself, the
// shell does.
class SidebarRow : public QAbstractButton {
public:
    SidebarRow(DashboardSection section, QWidget* parent = nullptr);
    DashboardSection section() const { return section_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    DashboardSection section_;
    QPixmap icon_;
};

// A text on a filled rounded rectangle (the toolbar's connection capsule).
class Capsule : public RoundedFill<QLabel> {
public:
    explicit Capsule(QWidget* parent = nullptr);
};

class DashboardView : public QWidget {
public:
    static constexpr QSize minimumContentSize{1320, 820};
    static constexpr QSize idealSize{1565, 1005};

    DashboardView(AppModel& model, const ViewServices& services, QWidget* parent = nullptr);
    ~DashboardView() override;

    // The window's own state, shared with the pages.
    DashboardState state;

    // The sidebar's width for a content `width`: a fixed share, with no clamp.
    static double sidebarWidth(double width) { return width * 324.0 / 1565.0; }
    // How many sections the sidebar holds: at their shortest, this many rows fit a
    // window `shortestSidebarHeight` tall (a 1280 × 720 screen keeps more under a
    // panel and a window frame), and one more would end below it, out of reach. A
    // section past them needs the list to scroll or to group its rows first, not a
    // larger number here.
    static constexpr int sidebarCapacity = 10;
    static const int shortestSidebarHeight;
    // A sidebar row is 56 px tall; on a screen too short for all of them (after the
    // paddings above have given way) every row gives up the same, down to 44 px.
    static int sidebarRowHeight(int sidebarHeight, int rows);

    // Shows Button Mapping (the home page's way to the mappings).
    void openMappings();
    // Shows a tutorial link's page; the sheet is the tutorial's to close.
    void openTutorialDestination(QuickTutorialDestination destination);
    // The subtitle under the selected section's header (empty for the two pages without one).
    QString sectionSupport() const;

    // The application is quitting: the windows Qt closes now, the sheet among them,
    // are not the user's dismissal, and the tutorial is offered again next time.
    void applicationQuitting() { quitting_ = true; }

    // What a box shown over the window belongs to, so that it is above everything
    // there and takes the keyboard: the tutorial sheet while it is presented, else the
    // window itself.
    QWidget* frontmost();

    QSize sizeHint() const override { return idealSize; }

    // The parts tests look at.
    SidebarRow* sidebarRow(DashboardSection section) const;
    // The page member on show, and its header (none for the home page and Button Mapping).
    QWidget* currentPage() const;
    QWidget* currentHeader() const;
    // The scroll view around the current page; none for Button Mapping.
    QScrollArea* currentScrollArea() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Page {
        QWidget* frame = nullptr;  // what the page area shows: the scroll view, or the editor itself
        QWidget* content = nullptr;
        QWidget* header = nullptr;
        QScrollArea* scroll = nullptr;
    };

    QWidget* makeSidebar();
    QWidget* makeToolbar();
    QWidget* makeHeader(DashboardSection section);
    const Page& page(DashboardSection section);
    void showSection();
    void refreshToolbar();
    void syncTutorialSheet();
    void openTutorialSheet();
    void fitTutorialSheet();
    void sheetDismissed();

    AppModel& model_;
    ViewServices services_;  // a copy the pages refer to
    QWidget* sidebar_ = nullptr;
    std::vector<SidebarRow*> rows_;
    QWidget* toolbar_ = nullptr;
    Capsule* connection_ = nullptr;
    QLabel* transport_ = nullptr;
    QLabel* separator_ = nullptr;
    QLabel* battery_ = nullptr;
    QLabel* charging_ = nullptr;
    QStackedWidget* pageArea_ = nullptr;
    std::map<DashboardSection, Page> pages_;  // built the first time each is shown
    std::unique_ptr<ButtonMappingHost> mappingHost_;  // what the mapping editor reads and changes
    QDialog* sheet_ = nullptr;
    bool sheetPending_ = false;
    bool quitting_ = false;
    ConnectionBag changes_;
};

}  // namespace jh::ui
