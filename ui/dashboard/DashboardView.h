#pragma once
// The main window's whole content: the sidebar of ten sections, the status
// toolbar, and under it the page of the selected section, framed by the section's
// header and a scroll view (Button Mapping fills the area unscrolled, the home page
// has no header). It also presents the first-run tutorial as a window-modal sheet
// and offers it each time the window comes on screen, but only once a tutorial
// content is installed: an open tutorial takes every controller press, so an empty
// one would leave the pad doing nothing.

#include "app/QuickTutorial.h"
#include "support/EnumTable.h"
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

class QDialog;
class QScrollArea;
class QStackedWidget;

namespace jh {
class AppModel;
}  // namespace jh

namespace jh::ui {

class ButtonMappingHost;
class SetupPage;

struct DashboardSectionRow {
    DashboardSection value;
    std::string_view name;
    std::string_view title;
    std::string_view icon;
    std::string_view subtitle;  // under the page header; empty where the page has no header
};

}  // namespace jh::ui

template <>
struct jh::EnumTable<jh::ui::DashboardSection> {
    using S = jh::ui::DashboardSection;
    static constexpr std::array<jh::ui::DashboardSectionRow, 10> rows{{
        {S::dashboard, "dashboard", "JoyHarbor", "rectangle.grid.2x2", ""},
        {S::controller, "controller", "Button Mapping", "gamecontroller", ""},
        {S::touchpad, "touchpad", "Touchpad", "hand.draw", "Tune pointer tracking, scrolling and gestures."},
        {S::gyro, "gyro", "Gyro", "gyroscope", "Configure motion gestures and test controller tilt."},
        {S::pointer, "pointer", "Pointer", "cursorarrow.motionlines", "Adjust analogue stick pointer behaviour."},
        {S::screenCapture, "screenCapture", "Screen Capture", "viewfinder.rectangular",
         "Control clipboard and annotation editor behaviour."},
        {S::shiftLayer, "shiftLayer", "Shift Layer", "circle.hexagongrid.fill",
         "Configure the Options profile wheel and reasoning control."},
        {S::profiles, "profiles", "Profiles", "square.stack.3d.up", "Switch and customise mappings by application."},
        {S::customize, "customize", "Customize with Codex", "sparkles",
         "Ask Codex to change profiles or extend controller behaviour."},
        {S::setup, "setup", "Setup", "checklist", "Connect, grant permissions and test your controller."},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::ui::DashboardSection>());
static_assert(jh::caseCount<jh::ui::DashboardSection>() == jh::ui::kDashboardSections.size());

namespace jh::ui {

constexpr std::string_view title(DashboardSection section) { return enumRow(section).title; }
constexpr std::string_view icon(DashboardSection section) { return enumRow(section).icon; }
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

    // Builds the tutorial's content inside the sheet it is given.
    using TutorialContent = std::function<QWidget*(QWidget* parent)>;

    DashboardView(AppModel& model, const ViewServices& services, QWidget* parent = nullptr);
    ~DashboardView() override;

    // The window's own state, shared with the pages.
    DashboardState state;

    // The sidebar's width for a content `width`: a fixed share, with no clamp.
    static double sidebarWidth(double width) { return width * 324.0 / 1565.0; }

    // Shows Button Mapping (the home page's way to the mappings).
    void openMappings();
    // Shows a tutorial link's page; the sheet is the tutorial's to close.
    void openTutorialDestination(QuickTutorialDestination destination);
    // The subtitle under the selected section's header (empty for the two pages without one).
    QString sectionSupport() const;

    // Installs the tutorial's content; without one the tutorial is neither offered
    // nor shown. The sheet is rebuilt with the new content when it next opens.
    void setTutorialContent(TutorialContent content);

    QSize sizeHint() const override { return idealSize; }

    // The parts tests look at.
    QWidget* sidebar() const { return sidebar_; }
    SidebarRow* sidebarRow(DashboardSection section) const;
    QWidget* logo() const { return logo_; }
    QWidget* toolbar() const { return toolbar_; }
    Capsule* connectionCapsule() const { return connection_; }
    QLabel* transportLabel() const { return transport_; }
    QLabel* batteryLabel() const { return battery_; }
    QLabel* chargingMark() const { return charging_; }
    // The page member on show, and its header (none for the home page and Button Mapping).
    QWidget* currentPage() const;
    QWidget* currentHeader() const;
    // The scroll view around the current page; none for Button Mapping.
    QScrollArea* currentScrollArea() const;
    QStackedWidget* pageArea() const { return pageArea_; }
    QDialog* tutorialSheet() const { return sheet_; }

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

    // The section contents, one member each; until a page lands it is an empty placeholder.
    QWidget* homePage();
    QWidget* buttonMappings();
    QWidget* touchpadSettings();
    QWidget* gyroSettings();
    QWidget* pointerSettings();
    QWidget* screenCaptureSettings();
    QWidget* shiftLayerSettings();
    QWidget* profilesSettings();
    QWidget* customizeWithCodex();
    QWidget* setup();

    QWidget* makeSidebar();
    QWidget* makeToolbar();
    QWidget* makeHeader(DashboardSection section);
    QWidget* pageContent(DashboardSection section);
    const Page& page(DashboardSection section);
    void showSection();
    void refreshToolbar();
    void syncTutorialSheet();
    void fitTutorialSheet();
    void sheetDismissed();

    AppModel& model_;
    ViewServices services_;  // a copy the pages refer to
    QWidget* sidebar_ = nullptr;
    QWidget* logo_ = nullptr;
    std::array<SidebarRow*, 10> rows_{};
    QWidget* toolbar_ = nullptr;
    Capsule* connection_ = nullptr;
    QLabel* transport_ = nullptr;
    QLabel* battery_ = nullptr;
    QLabel* charging_ = nullptr;
    QStackedWidget* pageArea_ = nullptr;
    std::map<DashboardSection, Page> pages_;  // built the first time each is shown
    TutorialContent tutorialContent_;
    SetupPage* setupPage_ = nullptr;  // told whether there is a tutorial to start
    std::unique_ptr<ButtonMappingHost> mappingHost_;  // what the mapping editor reads and changes
    QDialog* sheet_ = nullptr;
    bool sheetPending_ = false;
    ConnectionBag changes_;
};

}  // namespace jh::ui
