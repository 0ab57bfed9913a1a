/*
 * Builds the main window's shell: a sidebar, a status toolbar and a stack of pages that are made
 * on their first visit. One table row per section supplies the title, symbol, subtitle and page
 * factory, so the sidebar, the headers and the pages agree. Selecting a section only writes
 * `state.section`; its observer runs showSection, which checks the matching row and fetches or
 * builds the page. Changes in the controller's published values all end in refreshToolbar. The
 * tutorial sheet follows `tutorial.isPresented`, opening through the event loop and hiding
 * directly. Pages hold references into this view, so the destructor must drop the observers, the
 * sheet and the pages before the members go.
 */
#include "ui/dashboard/DashboardView.h"
#include "ui/common/FocusRing.h"
#include "ui/common/QtText.h"

#include "app/AppModel.h"
#include "ui/ViewServices.h"
#include "ui/common/Percent.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/ButtonMappingHost.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/CustomizePage.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/home/HomePage.h"
#include "ui/dashboard/GyroPage.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/PointerPage.h"
#include "ui/dashboard/ProfilesPage.h"
#include "ui/dashboard/ScreenCapturePage.h"
#include "ui/dashboard/SetupPage.h"
#include "ui/dashboard/ShiftLayerPage.h"
#include "ui/dashboard/TouchpadPage.h"
#include "ui/features/ControllerLayoutPreview.h"
#include "ui/features/ControllerMappingView.h"
#include "ui/features/GyroMiniGameView.h"
#include "ui/features/ProfileSharingView.h"
#include "ui/features/QuickTutorial.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace jh::ui {

namespace {


QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A plain area filled with one colour.
class Surface : public QWidget {
public:
    Surface(QColor fill, QWidget* parent = nullptr) : QWidget(parent), fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
};

// `length` fixes the height whatever the orientation, so it suits vertical lines; 0 leaves the
// Divider its own size.
QWidget* divider(Qt::Orientation orientation, int length = 0) {
    auto* line = new Divider(orientation);
    if (length > 0) line->setFixedHeight(length);
    return line;
}

// The header's icon tile: the symbol in the accent colour on a faint accent square.
class IconTile : public QWidget {
public:
    IconTile(std::string_view symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) { setFixedSize(46, 46); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Drawn at the first paint, when the widget's accent colour and pixel ratio can be asked
        // for, and kept for later paints.
        if (glyph_.isNull()) glyph_ = SymbolIcons::pixmap(symbol_, accentColor(this), 22, devicePixelRatioF());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(rect(), 12), withOpacity(accentColor(this), 0.09));
        // Centres the 22 px glyph in the 46 px tile: (46 - 22) / 2 leaves 12 px on each side.
        painter.drawPixmap(QPointF((width() - 22) / 2.0, (height() - 22) / 2.0), glyph_);
    }

private:
    // A view, not a copy: the characters must outlive the tile. The section table's symbols do, as
    // they live as long as the program.
    std::string_view symbol_;
    QPixmap glyph_;
};

// The mapping editor holds no service: it reads and changes the editing profile
// through the host, which keeps it in step with the store.
QWidget* makeButtonMappings(const PageParts& parts) {
    // `parts` is const, but its `mappingHost` is a reference to the view's own pointer, so the new
    // host lands in the view and stays there after the page is gone.
    parts.mappingHost = std::make_unique<ButtonMappingHost>(parts.model.profiles, parts.state);
    ButtonMappingHost* host = parts.mappingHost.get();
    // The editor's callbacks keep the raw `host`. That holds because the view deletes its pages in
    // its destructor's body, before `mappingHost_` is destroyed.
    auto* editor = new ControllerMappingView(
        parts.state.selectedInput, host->profileKind(),
        [host](ControllerInput input) { return host->actionForInput(input); },
        [host](MappedAction action, ControllerInput input) { host->setAction(action, input); },
        [host] { host->resetSelected(); });
    // The host outlives the editor, so its callbacks go through a QPointer, which turns null when
    // the editor is deleted; a late call then does nothing.
    QPointer<ControllerMappingView> shown(editor);
    host->attachEditor({[shown](ProfileKind kind) {
                            if (shown) shown->setProfileKind(kind);
                        },
                        [shown] {
                            if (shown) shown->refresh();
                        }});
    return editor;
}

// The sections, once: the sidebar row, the header and the page all come from here.
// A section a tutorial card opens takes its title and symbol from the card's row, so
// the card never names a page the sidebar has renamed.
struct DashboardSectionRow {
    DashboardSection value;
    std::string_view name;
    std::string_view title;
    std::string_view icon;
    std::string_view subtitle;  // under the page header; empty where the page has no header
    // A plain function pointer: the lambdas in the table capture nothing and convert to it, which
    // lets the table be constexpr. What a page needs has to come through `parts`.
    QWidget* (*page)(const PageParts& parts);
};

}  // namespace
}  // namespace jh::ui

template <>
struct jh::EnumTable<jh::ui::DashboardSection> {
    using S = jh::ui::DashboardSection;
    using D = jh::QuickTutorialDestination;
    using P = jh::ui::PageParts;
    // Keep the rows in the enum's order: DashboardView::sidebarRow uses a section's numeric value
    // as its position in the sidebar. The ten rows already fill `sidebarCapacity`, so an eleventh
    // section stops the build at the assertion below.
    static constexpr auto rows = std::to_array<jh::ui::DashboardSectionRow>({
        {S::dashboard, "dashboard", "JoyHarbor", "rectangle.grid.2x2", "",
         [](const P& p) -> QWidget* {
             // The page comes first because its preview calls back into it for the action of an
             // input and takes its way to the mappings from it.
             auto* home = new jh::ui::HomePage(p.model, p.services, p.openMappings);
             home->setLayoutPreview(new jh::ui::ControllerLayoutPreview(
                 [home](jh::ControllerInput input) { return home->actionForInput(input); }, home->openMappings()));
             return home;
         }},
        {S::controller, "controller", title(D::buttonMapping), symbolName(D::buttonMapping), "",
         &jh::ui::makeButtonMappings},
        {S::touchpad, "touchpad", title(D::touchpad), symbolName(D::touchpad),
         "Tune pointer tracking, scrolling and gestures.",
         [](const P& p) -> QWidget* { return new jh::ui::TouchpadPage(p.model, p.state, p.services); }},
        {S::gyro, "gyro", title(D::gyro), symbolName(D::gyro), "Configure motion gestures and test controller tilt.",
         [](const P& p) -> QWidget* {
             auto* page = new jh::ui::GyroPage(p.model, p.state, p.services);
             page->setMotionPlayground(new jh::ui::GyroMiniGameView(p.model, p.services));
             return page;
         }},
        {S::pointer, "pointer", title(D::pointer), symbolName(D::pointer), "Adjust analogue stick pointer behaviour.",
         [](const P& p) -> QWidget* { return new jh::ui::PointerPage(p.model, p.state, p.services); }},
        {S::screenCapture, "screenCapture", title(D::screenCapture), symbolName(D::screenCapture),
         "Control clipboard and annotation editor behaviour.",
         [](const P& p) -> QWidget* { return new jh::ui::ScreenCapturePage(p.model, p.state, p.services); }},
        {S::shiftLayer, "shiftLayer", title(D::shiftLayer), symbolName(D::shiftLayer),
         "Configure the Options profile wheel and reasoning control.",
         [](const P& p) -> QWidget* { return new jh::ui::ShiftLayerPage(p.model, p.state, p.services); }},
        {S::profiles, "profiles", title(D::profiles), symbolName(D::profiles),
         "Switch and customise mappings by application.",
         [](const P& p) -> QWidget* {
             auto* page = new jh::ui::ProfilesPage(p.model, p.state, p.services);
             page->setSharingCard(new jh::ui::ProfileSharingView(p.model, p.state, p.services));
             return page;
         }},
        {S::customize, "customize", title(D::customize), symbolName(D::customize),
         "Ask Codex to change profiles or extend controller behaviour.",
         [](const P& p) -> QWidget* { return new jh::ui::CustomizePage(p.model, p.state, p.services); }},
        {S::setup, "setup", "Setup", "checklist", "Connect, grant permissions and test your controller.",
         [](const P& p) -> QWidget* { return new jh::ui::SetupPage(p.model, p.state, p.services, p.openMappings); }},
    });
};
static_assert(jh::enumTableIsWellFormed<jh::ui::DashboardSection>());

namespace jh::ui {

// Built at the first call and kept for the rest of the program, so callers may hold on to the
// reference.
const std::vector<DashboardSection>& dashboardSections() {
    static const std::vector<DashboardSection> sections(allCases<DashboardSection>().begin(),
                                                        allCases<DashboardSection>().end());
    return sections;
}
std::string_view title(DashboardSection section) { return enumRow(section).title; }
std::string_view icon(DashboardSection section) { return enumRow(section).icon; }

DashboardSection sectionFor(QuickTutorialDestination destination) {
    using D = QuickTutorialDestination;
    using S = DashboardSection;
    // There is no default case, so a compiler can warn when a new destination is not handled here.
    // The return after the switch covers a value outside the enumerators.
    switch (destination) {
    case D::buttonMapping: return S::controller;
    case D::touchpad: return S::touchpad;
    case D::pointer: return S::pointer;
    case D::screenCapture: return S::screenCapture;
    case D::shiftLayer: return S::shiftLayer;
    case D::profiles: return S::profiles;
    case D::gyro: return S::gyro;
    case D::customize: return S::customize;
    }
    return S::dashboard;
}

// --- Sidebar row -------------------------------------------------------------------

namespace {
// What stays of the sidebar above, between and below its rows once the paddings have
// given way.
constexpr int sidebarTop = 20, logoHeight = 40, logoGap = 12, rowSpacing = 8, sidebarBottom = 20;
// A row's height runs between these two: full size while there is room, the short one as the
// floor.
constexpr int rowHeight = 56, shortRowHeight = 44;
}  // namespace

static_assert(caseCount<DashboardSection>() <= std::size_t(DashboardView::sidebarCapacity),
              "more sections than the sidebar holds on the smallest screen: see DashboardView::sidebarCapacity");

// With ten sections: 20 + 40 + 12 above the list, 10 × 44 for the rows and 9 × 8 between them make
// 584. `sidebarBottom` is left out because resizeEvent lets that margin shrink to nothing.
const int DashboardView::shortestSidebarHeight = sidebarTop + logoHeight + logoGap +
                                                 sidebarCapacity * shortRowHeight + (sidebarCapacity - 1) * rowSpacing;

// Shares what the fixed parts leave equally among the rows. For ten rows the fixed parts take 164
// px: a 720 px sidebar leaves 556, so 55 px a row; from 724 px up the rows keep their full 56.
int DashboardView::sidebarRowHeight(int sidebarHeight, int rows) {
    // Without rows there is nothing to share, and the division below would be by zero.
    if (rows <= 0) return rowHeight;
    const int room = sidebarHeight - (sidebarTop + logoHeight + logoGap + rowSpacing * (rows - 1) + sidebarBottom);
    // The division rounds down, so the rows never overrun the room until the floor applies. At 600
    // px, 436 / 10 gives 43, which is raised to 44; the missing 4 px then come out of the bottom
    // margin.
    return std::clamp(room / rows, shortRowHeight, rowHeight);
}

SidebarRow::SidebarRow(DashboardSection section, QWidget* parent) : QAbstractButton(parent), section_(section) {
    // Checkable so that the row can show a selection, yet a click leaves the check alone, since
    // nextCheckState does nothing. The check changes when showSection sets it.
    setCheckable(true);
    setText(qtext(title(section)));
    setAccessibleName(qtext(title(section)));
    setFont(systemFont(15, FontWeight::medium));
    // A starting height; DashboardView::resizeEvent replaces it to suit the window.
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // A click moves the focus to the chosen row, so no other row keeps a ring; the ring
    // itself shows only for the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

// Left margin 14, symbol box 24, gap 14, the title, right margin 14: 66 px plus the text.
// paintEvent lays the row out with the same figures, so change them together.
QSize SidebarRow::sizeHint() const {
    return {14 + 24 + 14 + fontMetrics().horizontalAdvance(text()) + 14, height()};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1 px outline on pixel centres, so it is drawn
    // sharp and not cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        const QColor accent = accentColor(this);
        painter.fillPath(roundedRect(area, 10), withOpacity(accent, 0.12));
        painter.setPen(QPen(withOpacity(accent, 0.22), 1));
        painter.drawPath(roundedRect(area, 10));
    }
    // Drawn over the highlight, as a row can be both selected and focused. The 2 px pen is inset
    // by 1 so that its outer half stays inside the widget.
    if (showsFocusRing(this)) {
        painter.setPen(QPen(withOpacity(accentColor(this), 0.6), 2));
        painter.drawPath(roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10));
    }
    if (icon_.isNull()) icon_ = SymbolIcons::pixmap(ui::icon(section_), SystemColors::label(), 19, devicePixelRatioF());
    // The 19 px symbol is centred in its 24 px box, so it starts at 14 + 2.5 = 16.5 px and the
    // titles line up whatever the symbol.
    painter.drawPixmap(QPointF(14 + (24 - 19) / 2.0, (height() - 19) / 2.0), icon_);
    painter.setPen(SystemColors::label());
    painter.setFont(font());
    // The title starts at 52 px and stops 14 px before the right edge; a longer one ends in an
    // ellipsis instead of running out of the row.
    const QRect titleArea(14 + 24 + 14, 0, width() - (14 + 24 + 14) - 14, height());
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, titleArea.width()));
}

// --- Capsule -----------------------------------------------------------------------

Capsule::Capsule(QWidget* parent) : RoundedFill(QColor(), 9, parent) {
    // The base is given an empty colour: the fill comes from refreshToolbar, which the view's
    // constructor runs before the window can be shown.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(12, 0, 12, 0);
}

// --- The shell ---------------------------------------------------------------------

DashboardView::DashboardView(AppModel& model, const ViewServices& services, QWidget* parent)
    : QWidget(parent), model_(model), services_(services) {
    // Always light, whatever the desktop's theme: the pages' colours assume it. The
    // application's palette, so every widget reads the one accent: a control made before
    // it has a parent (a page's buttons) and the dialogs, menus and panels too.
    if (QApplication::palette() != lightPalette()) QApplication::setPalette(lightPalette());
    setMinimumSize(minimumContentSize);

    // The widgets are made before any observer is attached, because refreshToolbar and showSection
    // use the labels, rows and page stack without checking for null.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    row->addWidget(divider(Qt::Vertical));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    column->addWidget(divider(Qt::Horizontal));
    pageArea_ = new QStackedWidget;
    pageArea_->setObjectName(QStringLiteral("pageArea"));
    column->addWidget(pageArea_, 1);
    row->addLayout(column, 1);
    // A first width from the size the widget has now; resizeEvent sets it again whenever the
    // window changes size.
    sidebar_->setFixedWidth(qRound(sidebarWidth(width())));

    // The observers capture `this`. Their connections are kept in `changes_`, which the destructor
    // clears first.
    changes_.add(state.section.observe([this](const DashboardSection&) { showSection(); }));
    // One refresh serves all four values, since the parts depend on one another: the battery text,
    // for one, needs both the connection and the level.
    const auto toolbar = [this] { refreshToolbar(); };
    changes_.add(model_.controller.isConnected.observe([toolbar](const bool&) { toolbar(); }));
    changes_.add(model_.controller.transport.observe([toolbar](const ControllerTransport&) { toolbar(); }));
    changes_.add(model_.controller.batteryLevel.observe([toolbar](const std::optional<float>&) { toolbar(); }));
    changes_.add(model_.controller.batteryState.observe([toolbar](const std::string&) { toolbar(); }));
    // Showing waits for the event loop, hiding is immediate. hide() does not emit
    // QDialog::rejected, so this path does not reach sheetDismissed.
    changes_.add(model_.tutorial.isPresented.observe([this](const bool& presented) {
        if (presented)
            syncTutorialSheet();
        else if (sheet_ && sheet_->isVisible())
            sheet_->hide();  // closed by the tutorial itself: not a dismissal
    }));
    // Brings the toolbar and the page area in line with the present values, without waiting for a
    // first change.
    refreshToolbar();
    showSection();
}

DashboardView::~DashboardView() {
    // The pages and the sheet hold the window's state and services: they go while both still stand.
    changes_.clear();
    // Left to QWidget's destructor, these children would be deleted after `state`, `services_` and
    // `mappingHost_` are already gone. Deleting the stack takes every page in it along; deleting a
    // sheet that was never made does nothing.
    delete sheet_;
    delete pageArea_;
}

QWidget* DashboardView::makeSidebar() {
    // The fill is 30% transparent, so its final shade depends on the white that the view's own
    // paintEvent puts underneath.
    sidebar_ = new Surface(withOpacity(SystemColors::controlBackground(), 0.7));
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    auto* stack = new QVBoxLayout(sidebar_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The two paddings above the list give way on a short screen, so every row stays in
    // reach, down to a margin that keeps the logo off the top edge; the one below the
    // last row gives way only to rows at their shortest (see resizeEvent).
    stack->addSpacing(sidebarTop);
    // A Maximum spacer asks for its 52 px but may shrink to 0. With ten rows of 56 px the column
    // takes 814 px with this padding and the 38 px one whole, and 724 px with both gone, which is
    // just where sidebarRowHeight starts to shorten the rows.
    stack->addSpacerItem(new QSpacerItem(0, 52, QSizePolicy::Minimum, QSizePolicy::Maximum));
    auto* logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(28, 0, 28, 0);
    auto* logo = new ProjectRasterImage(ProjectRasterImage::logoName);
    logo->setAspectRatioMode(Qt::KeepAspectRatio);
    logo->setFixedSize(150, logoHeight);
    logo->setAccessibleName(QStringLiteral("JoyHarbor"));
    logo->setObjectName(QStringLiteral("logo"));
    logoRow->addWidget(logo);
    logoRow->addStretch(1);
    stack->addLayout(logoRow);
    stack->addSpacing(logoGap);
    stack->addSpacerItem(new QSpacerItem(0, 38, QSizePolicy::Minimum, QSizePolicy::Maximum));
    auto* list = new QVBoxLayout;
    list->setContentsMargins(12, 0, 12, 0);
    list->setSpacing(rowSpacing);
    // `rows_` is filled in sidebar order, and sidebarRow finds a row by that position.
    for (DashboardSection section : dashboardSections()) {
        auto* button = new SidebarRow(section);
        rows_.push_back(button);
        // The click writes the state and no more; the observer on `state.section` changes the page
        // and the checks, as it does when the section is changed from elsewhere.
        connect(button, &QAbstractButton::clicked, this, [this, section] { state.section.setIfChanged(section); });
        list->addWidget(button);
    }
    stack->addLayout(list);
    // Takes up the spare height, so the rows stay together at the top on a tall window.
    stack->addStretch(1);
    stack->addSpacing(sidebarBottom);  // last: resizeEvent sets it
    return sidebar_;
}

QWidget* DashboardView::makeToolbar() {
    toolbar_ = new Surface(Qt::white);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setFixedHeight(46);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(10);
    // The leading stretch pushes the whole status group to the right edge.
    row->addStretch(1);
    const QColor ink = SystemColors::label();
    row->addWidget(new SymbolLabel("gamecontroller", ink, 18, nullptr));
    connection_ = new Capsule;
    connection_->setFont(systemFont(13, FontWeight::semibold));
    connection_->setFixedHeight(32);
    connection_->setObjectName(QStringLiteral("connection"));
    row->addWidget(connection_);
    row->addWidget(divider(Qt::Vertical, 32));
    transport_ = plainLabel(QString(), systemFont(13, FontWeight::medium), nullptr, &ink);
    transport_->setObjectName(QStringLiteral("transport"));
    row->addWidget(transport_);
    separator_ = plainLabel(QStringLiteral("·"), systemFont(13), nullptr, &SystemColors::secondaryLabel());
    separator_->setObjectName(QStringLiteral("separator"));
    row->addWidget(separator_);
    battery_ = plainLabel(QString(), systemFont(13, FontWeight::medium), nullptr, &ink);
    battery_->setObjectName(QStringLiteral("battery"));
    // Digits of equal width keep the label from shifting its neighbours whenever a digit of the
    // level changes.
    useMonospacedDigits(battery_);
    row->addWidget(battery_);
    // The same picture whatever the level, the number says it: an empty battery would
    // read as a flat one for a pad that reports no level.
    auto* batterySymbol = new SymbolLabel("battery.75percent", ink, 20, nullptr);
    batterySymbol->setObjectName(QStringLiteral("batterySymbol"));
    row->addWidget(batterySymbol);
    charging_ = new SymbolLabel("bolt.fill", ink, 12, nullptr);
    charging_->setObjectName(QStringLiteral("charging"));
    row->addWidget(charging_);
    return toolbar_;
}

void DashboardView::refreshToolbar() {
    const auto& pad = model_.controller;
    const bool connected = pad.isConnected.get();
    connection_->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Offline"));
    connection_->setFill(connected ? PS5Palette::acid() : withOpacity(SystemColors::secondaryLabel(), 0.15));
    // The transport is written whether or not a controller is connected; while it is unknown, the
    // text names both ways to connect.
    switch (pad.transport.get()) {
    case ControllerTransport::usb: transport_->setText(QStringLiteral("USB")); break;
    case ControllerTransport::bluetooth: transport_->setText(QStringLiteral("Bluetooth")); break;
    case ControllerTransport::unknown: transport_->setText(QStringLiteral("Wireless / USB")); break;
    }
    // A controller that reports no level shows none, not "0%".
    const std::optional<float> level = connected ? pad.batteryLevel.get() : std::nullopt;
    // Three outcomes: a known level shows its percentage, a connected controller without a level
    // shows nothing, and no connection shows a dash. A level still held from before a
    // disconnection is ignored.
    battery_->setText(level ? percentText(levelPercent(*level)) : connected ? QString() : QStringLiteral("—"));
    // Hidden rather than left empty, so the layout also closes the gap around it. The separator
    // below reads isHidden, the label's own flag, which is right even before the window is shown;
    // isVisible would be false until then.
    battery_->setHidden(battery_->text().isEmpty());
    // The dot parts the transport from the level; with no level it would part nothing.
    separator_->setHidden(battery_->isHidden());
    // Exactly the service's word: "charging" or "Full" is not charging.
    charging_->setHidden(pad.batteryState.get() != "Charging");
}

QWidget* DashboardView::makeHeader(DashboardSection section) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon(section), header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        plainLabel(qtext(title(section)), systemFont(30, FontWeight::semibold), nullptr, &SystemColors::label()));
    // For the two sections without a header the subtitle is empty, but page() does not call this
    // for them.
    texts->addWidget(plainLabel(qtext(enumRow(section).subtitle), textStyleFont(TextStyle::caption), nullptr,
                                &SystemColors::secondaryLabel()));
    row->addLayout(texts);
    row->addStretch(1);
    return header;
}

const DashboardView::Page& DashboardView::page(DashboardSection section) {
    // A page built once is reused, so its widgets keep their state while other sections are on
    // show.
    if (auto found = pages_.find(section); found != pages_.end()) return found->second;
    Page page;
    // The PageParts object lasts for this call alone, so a factory must not keep a reference to
    // it. The state, services and host pointer it refers to belong to the view and outlast the
    // pages.
    page.content = enumRow(section).page(PageParts{model_, state, services_, [this] { openMappings(); }, mappingHost_});
    if (section == DashboardSection::controller) {
        // The mapping editor fills the area itself: no scroll view, header or padding.
        page.frame = page.content;
    } else {
        auto* surface = new Surface(PS5Palette::canvas());
        auto* stack = new QVBoxLayout(surface);
        stack->setContentsMargins(32, 32, 32, 32);
        stack->setSpacing(22);
        if (hasHeader(section)) {
            page.header = makeHeader(section);
            stack->addWidget(page.header);
        }
        stack->addWidget(page.content);
        // Keeps a short page at the top instead of spreading it over the height.
        stack->addStretch(1);
        page.scroll = new QScrollArea;
        page.scroll->setFrameShape(QFrame::NoFrame);
        // The surface follows the viewport's size, so a page fills the width and scrolls once its
        // minimum size no longer fits.
        page.scroll->setWidgetResizable(true);
        page.scroll->setWidget(surface);
        page.frame = page.scroll;
    }
    // The stack takes ownership of the frame, so deleting `pageArea_` is enough to delete the
    // page.
    pageArea_->addWidget(page.frame);
    // The returned reference stays valid when more pages are added, since inserting into a
    // std::map does not move its elements.
    return pages_.emplace(section, page).first->second;
}

void DashboardView::showSection() {
    const DashboardSection section = state.section.get();
    for (SidebarRow* row : rows_) {
        // setChecked would emit `toggled`; blocked, the update stays a matter of display and
        // cannot be taken for a choice by the user.
        const QSignalBlocker blocker(row);
        row->setChecked(row->section() == section);
    }
    // The first visit to a section builds its page here, before it is brought to the front.
    pageArea_->setCurrentWidget(page(section).frame);
}

SidebarRow* DashboardView::sidebarRow(DashboardSection section) const {
    // Takes the enum's value as the index: `controller` is 1, the second row. There is no range
    // check, so `section` must be one of the enumerators.
    return rows_[static_cast<std::size_t>(section)];
}

QWidget* DashboardView::currentPage() const {
    // Looks the page up without building it, so asking has no side effects; a section that has not
    // been shown yet gives null.
    const auto found = pages_.find(state.section.get());
    return found == pages_.end() ? nullptr : found->second.content;
}

QWidget* DashboardView::currentHeader() const {
    const auto found = pages_.find(state.section.get());
    return found == pages_.end() ? nullptr : found->second.header;
}

QScrollArea* DashboardView::currentScrollArea() const {
    const auto found = pages_.find(state.section.get());
    return found == pages_.end() ? nullptr : found->second.scroll;
}

void DashboardView::openMappings() { state.section.setIfChanged(DashboardSection::controller); }

void DashboardView::openTutorialDestination(QuickTutorialDestination destination) {
    state.section.setIfChanged(sectionFor(destination));
}

QString DashboardView::sectionSupport() const { return qtext(enumRow(state.section.get()).subtitle); }

// --- The tutorial sheet ------------------------------------------------------------

void DashboardView::syncTutorialSheet() {
    // Opened from the event loop, so the window is mapped before its sheet.
    if (sheetPending_) return;
    // Folds requests made close together into one. A single showEvent can cause two: its own call,
    // and the observer's if offerIfNeeded presents the tutorial.
    sheetPending_ = true;
    // With `this` as the context, Qt drops the queued call if the view is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before opening, so a request that arrives while the sheet opens is queued
            // and not lost.
            sheetPending_ = false;
            openTutorialSheet();
        },
        Qt::QueuedConnection);
}

void DashboardView::openTutorialSheet() {
    // Asked again here because the tutorial may have closed, or the window been hidden, since the
    // call was queued; frontmost also calls this directly.
    if (!model_.tutorial.isPresented.get() || !isVisible()) return;
    if (!sheet_) {
        // Made once and then hidden and shown again, so the tutorial's view and the connection to
        // `rejected` are set up a single time.
        sheet_ = new QDialog(this);
        sheet_->setObjectName(QStringLiteral("tutorialSheet"));
        sheet_->setWindowModality(Qt::WindowModal);
        sheet_->setWindowTitle(QStringLiteral("JoyHarbor"));
        auto* layout = new QVBoxLayout(sheet_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeQuickTutorialView(
            model_, [this](QuickTutorialDestination destination) { openTutorialDestination(destination); }, sheet_));
        // Escape and the close button reject; the tutorial's own buttons close it
        // through the store, which then already says it is not presented.
        connect(sheet_, &QDialog::rejected, this, [this] { sheetDismissed(); });
    }
    // Fitted before each opening, as the window may have moved to another screen since the last
    // one. open() returns at once, unlike exec(), which would run an event loop of its own in
    // here.
    if (!sheet_->isVisible()) {
        fitTutorialSheet();
        sheet_->open();
    }
}

QWidget* DashboardView::frontmost() {
    // A sheet still to come opens now: opened later, it would cover what is shown over
    // the window and block it (a window-modal sheet blocks its window's other dialogs).
    openTutorialSheet();
    if (sheet_ && sheet_->isVisible()) return sheet_;
    return this;
}

void DashboardView::fitTutorialSheet() {
    // Within the screen's free area (a panel is not covered), framed as this window is.
    auto* tutorial = sheet_->findChild<QuickTutorialView*>(QString(), Qt::FindDirectChildrenOnly);
    QScreen* on = screen();
    if (!tutorial || !on) return;
    // Before the window has a native handle its frame is not known, so it counts as zero.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    tutorial->setFixedSize(QuickTutorialView::sizeFor(on->availableGeometry(), frame));
}

void DashboardView::sheetDismissed() {
    // Dismissing by hand skips the tutorial. Nothing is skipped while quitting, nor when the
    // tutorial has already ended through its own buttons.
    if (!quitting_ && model_.tutorial.isPresented.get()) model_.tutorial.skip();
}

// --- Window events -----------------------------------------------------------------

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This runs at every show event, not just the first, so start() and offerIfNeeded() must both
    // bear being called again.
    model_.start();
    model_.tutorial.offerIfNeeded();
    // Needed even with the observer: a tutorial presented while the window was hidden caused no
    // new change now, and openTutorialSheet turned that earlier request down.
    syncTutorialSheet();
}

void DashboardView::closeEvent(QCloseEvent* event) {
    // Closing the window by hand takes its sheet with it: a dismissal like any other,
    // or the tutorial would keep taking every press with nothing on screen.
    if (sheet_ && sheet_->isVisible()) sheetDismissed();
    QWidget::closeEvent(event);
}

void DashboardView::resizeEvent(QResizeEvent* event) {
    sidebar_->setFixedWidth(qRound(sidebarWidth(event->size().width())));
    const int rows = int(rows_.size());
    const int height = sidebarRowHeight(event->size().height(), rows);
    for (SidebarRow* row : rows_) row->setFixedHeight(height);
    // What remains under the last row, negative when even the shortest rows do not fit. With ten
    // rows, 594 px leaves 594 - 584 = 10, so the bottom margin shrinks from 20 to 10; 720 px
    // leaves 26, which is capped at 20, and the stretch takes the other 6.
    const int below = event->size().height() -
                      (sidebarTop + logoHeight + logoGap + rows * height + rowSpacing * std::max(0, rows - 1));
    QLayout* stack = sidebar_->layout();
    // Relies on makeSidebar adding the bottom spacing last. If another kind of item came after it,
    // spacerItem() would return null and the margin would stay as it is.
    if (QSpacerItem* bottom = stack->itemAt(stack->count() - 1)->spacerItem()) {
        bottom->changeSize(0, std::clamp(below, 0, sidebarBottom), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout does not notice changeSize on its own; without this it would go on using the
        // old height.
        stack->invalidate();
    }
    QWidget::resizeEvent(event);
}

void DashboardView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::white); }

}  // namespace jh::ui
