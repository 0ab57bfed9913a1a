/*
 * Builds the setup page, a checklist of five counted steps followed by a tutorial card, a wireless
 * microphone step and two fixed reference blocks, and keeps it in line with the application model.
 * The constructor creates every widget once, including both the "done" label and the button where
 * a step has the two. refresh() then reads the model and decides which of them is visible and what
 * the texts say. Model changes reach it through observers while the page is visible, and
 * showEvent() catches up on the rest. Button handlers call the model and then refresh at once. The
 * step count and the microphone step are decided by free functions that work on plain values.
 */
#include "ui/dashboard/SetupPage.h"

#include "app/AppModel.h"
#include "ui/ViewServices.h"
#include "ui/common/Percent.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/DashboardState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace jh::ui {


// The sum starts at 1 with no condition behind it, so the result runs from 1 to 5. With only the
// controller connected it is 2, which the ring shows as "2/5". Whether the application menu entry
// exists is not part of the count.
int setupCompletionCount(const SetupConditions& conditions) {
    return 1 + int(conditions.controllerConnected) + int(conditions.controllerActionsAllowed) +
           int(conditions.automaticSwitching) + int(conditions.codexToolsInstalled);
}

// The text and the accessory are chosen separately. The text depends on the family first and on
// the transport only for a DualSense, so another controller on Bluetooth still gets the
// DualSense-only text. The accessory depends on the status alone.
MicrophoneStep microphoneStep(ControllerFamily family, ControllerTransport transport,
                              const ControllerMicrophoneStatus& status, std::string_view wirelessResult) {
    MicrophoneStep step;
    if (family != ControllerFamily::dualSense)
        step.detail = "Microphone, speaker, lights and adaptive triggers are DualSense-only. Buttons, sticks and app "
                      "profiles still work.";
    else if (transport == ControllerTransport::bluetooth)
        step.detail = std::string(wirelessResult);
    else
        step.detail = "Connect over Bluetooth to publish “DualSense Microphone.” Select it in Codex; no permission is "
                      "needed for this on Linux.";
    // The order matters when both flags are set: an available microphone wins over the offer to
    // prepare one.
    step.accessory = status.wirelessAvailable       ? MicrophoneAccessory::microphone
                     : status.wirelessCanBePrepared ? MicrophoneAccessory::prepareButton
                                                    : MicrophoneAccessory::none;
    return step;
}

// ----- SetupProgressRing ---------------------------------------------------------

namespace {

constexpr int ringSize = 66;
constexpr double ringLine = 7;
// Serves as the ring's denominator, the number of rows the constructor adds in its loop, and the
// count at which "Ready" appears. It has to equal the highest result of setupCompletionCount().
// The microphone step, numbered 6, stays outside it.
constexpr int stepCount = 5;

}  // namespace

SetupProgressRing::SetupProgressRing(QWidget* parent) : QWidget(parent) {
    // paintEvent() draws into the widget's own rectangle, so the fixed square keeps the ring round
    // whatever the layout does.
    setFixedSize(ringSize, ringSize);
    setFont(textStyleFont(TextStyle::headline));
}

void SetupProgressRing::setCount(int count) {
    count = std::clamp(count, 0, stepCount);
    // Compared after clamping, so 7 following 5 is no change. Page refreshes come often, and this
    // spares a repaint when the count stays the same.
    if (count == count_) return;
    count_ = count;
    update();
}

QString SetupProgressRing::text() const { return QString::number(count_) + QLatin1Char('/') + QString::number(stepCount); }

void SetupProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor(this);
    // A pen is centred on the outline it draws. Moving the outline in by half the line, 3.5 on
    // each side, leaves a circle 59 across, and the full 7 wide stroke fits inside the 66 square.
    const QRectF circle = QRectF(rect()).adjusted(ringLine / 2, ringLine / 2, -ringLine / 2, -ringLine / 2);
    QColor track = accent;
    // The pale track is a full circle drawn first, so the arc painted over it reads as the filled
    // part.
    track.setAlphaF(0.16f);
    painter.setPen(QPen(track, ringLine));
    painter.drawEllipse(circle);
    // From twelve o'clock, clockwise (Qt counts angles anticlockwise, in sixteenths).
    painter.setPen(QPen(accent, ringLine, Qt::SolidLine, Qt::RoundCap));
    // Each step is 360 * 16 / 5 = 1152 sixteenths of a degree, with no remainder. A count of 3
    // gives -3456, which is 216 degrees clockwise, and 5 gives the full circle.
    painter.drawArc(circle, 90 * 16, -count_ * 360 * 16 / stepCount);
    painter.setPen(SystemColors::label());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ----- SetupPage -----------------------------------------------------------------

namespace {

QLabel* stepNumber(int number, QWidget* parent) {
    auto* badge = new QLabel(QString::number(number), parent);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(textStyleFont(TextStyle::headline));
    // A radius of 15 on a 30 by 30 label makes a disc. The colour is written into the style sheet
    // here, so it is fixed when the badge is made.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 15px; }")
                             .arg(SystemColors::blue().name()));
    return badge;
}

SymbolTextLabel* availabilityLabel(std::string_view title, bool available, QWidget* parent) {
    return available ? metLabel(title, textStyleFont(TextStyle::body), parent)
                     : new SymbolTextLabel("minus.circle", qtext(title), SystemColors::secondaryLabel(),
                                           textStyleFont(TextStyle::body), parent);
}

// The column a step's alternatives share; the refresh shows one of them.
QWidget* accessoryColumn(QWidget* parent, std::initializer_list<QWidget*> alternatives) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Layouts give hidden widgets no room, so the column shrinks to the alternative that refresh()
    // leaves visible. The widgets arrive with the page as their parent and belong to the column
    // from here on.
    for (QWidget* alternative : alternatives) {
        alternative->setParent(column);
        layout->addWidget(alternative, 0, Qt::AlignRight | Qt::AlignTop);
    }
    return column;
}

// The views point at string literals, which live as long as the program, so the table can be
// constexpr.
struct ControllerSupport {
    std::string_view title;
    std::string_view detail;
    std::string_view icon;
    bool highlighted;
};

// The order here is the order on the page: three cards to a row, so these six fill two rows.
constexpr std::array<ControllerSupport, 6> supportedControllerCards{{
    {"DualSense", "All features", "gamecontroller.fill", true},
    {"DualShock 4", "Buttons, sticks, haptics", "gamecontroller", false},
    {"Switch Pro / 2", "Buttons and sticks", "gamecontroller", false},
    {"8BitDo", "Buttons and sticks", "gamecontroller", false},
    {"Xbox-style pads", "Standard gamepad layout", "gamecontroller", false},
    {"More devices", "Automatic fallback", "plus.circle", false},
}};

constexpr std::array<std::string_view, 4> dualSenseFeatures{
    "Buttons, sticks and touchpad",
    "Light bar, haptics and adaptive triggers",
    "Controller microphone and mic LED",
    "Controller speaker",
};

}  // namespace

// refresh() and the level observer use the widget members without checking them for null. Every
// widget is therefore made first, then the observers are added, and the first refresh comes last.
SetupPage::SetupPage(AppModel& model, DashboardState&, const ViewServices&, std::function<void()> openMappings,
                     QWidget* parent)
    : QWidget(parent), model_(model), openMappings_(std::move(openMappings)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(pageBlockSpacing);
    column->addWidget(makeProgress());
    // Fills steps_[0] to steps_[4] and must run before the loop below puts their rows into the
    // column.
    makeSteps();
    for (int i = 0; i < stepCount; ++i) column->addWidget(steps_[std::size_t(i)].row);
    column->addWidget(makeTutorialCard());
    // Made apart from the other steps so that its row comes after the tutorial card. Its detail
    // starts empty because refresh() takes the text from microphoneStep().
    steps_[5] = makeStep(6, "Wireless controller microphone", "", makeMicrophoneAccessory());
    column->addWidget(steps_[5].row);
    column->addWidget(makeSupportedControllers());
    column->addWidget(makeFeatureAvailability());
    selfTest_ = prominentButton("Run safe hardware self-test", this);
    selfTest_->setObjectName(QStringLiteral("selfTestButton"));
    column->addWidget(selfTest_, 0, Qt::AlignLeft);
    column->addStretch(1);  // a window taller than the page leaves the room below it
    connect(selfTest_, &QPushButton::clicked, this, [this] {
        model_.runSelfTest();
        refresh();
    });

    // Taking const auto& lets one lambda observe values of different types. The new value is
    // ignored, since refresh() reads everything from the model again, so a value that affects the
    // page needs only one more line here.
    const auto changed = [this](const auto&) { refreshIfShown(); };
    DualSenseControllerService& controller = model_.controller;
    BluetoothMicrophoneService& microphone = model_.bluetoothMicrophone;
    observers_.add(model_.installationResult.observe(changed));
    observers_.add(model_.selfTestRunning.observe(changed));
    observers_.add(model_.microphoneDiagnosticRunning.observe(changed));
    observers_.add(model_.microphoneDiagnosticResult.observe(changed));
    observers_.add(model_.desktopAccessibilityOn.observe(changed));
    observers_.add(controller.isConnected.observe(changed));
    observers_.add(controller.controllerName.observe(changed));
    observers_.add(controller.controllerFamily.observe(changed));
    observers_.add(controller.transport.observe(changed));
    observers_.add(microphone.isPublished.observe(changed));
    observers_.add(microphone.isCapturing.observe(changed));
    observers_.add(microphone.lastResult.observe(changed));
    observers_.add(model_.automation.accessibilityTrusted.observe(changed));
    observers_.add(model_.profiles.autoSwitchEnabled.observe(changed));
    observers_.add(model_.codexExtension.isInstalled.observe(changed));
    observers_.add(model_.inApplicationMenu.observe(changed));
    observers_.add(model_.tutorial.hasCompleted.observe(changed));
    // The level moves with every decoded frame: only the bar follows it.
    observers_.add(microphone.inputLevel.observe([this](const float& level) {
        // refresh() shows the bar only while the microphone is capturing, and a hidden page makes
        // it invisible too. Skipped levels are no loss, because refresh() also sets the current
        // one.
        if (level_->isVisible()) level_->setValue(levelPercent(level));
    }));
    // Called directly because the page is not visible yet and refreshIfShown() would do nothing.
    // It fills the texts created empty and hides the alternatives that do not apply.
    refresh();
}

SetupPage::~SetupPage() = default;

QWidget* SetupPage::makeProgress() {
    auto* box = new GroupBox("", 10, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    ring_ = new SetupProgressRing(box);
    ring_->setObjectName(QStringLiteral("progressRing"));
    row->addWidget(ring_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(textLabel("Ready in a few minutes", TextStyle::title3, FontWeight::semibold, box));
    texts->addWidget(textLabel("Install, pair, grant access, choose a profile and connect Codex. Completed steps update "
                               "here.",
                               TextStyle::body, box, true, true));
    // The stretch gives the texts all the spare width, which keeps the ring at the left edge and
    // the "Ready" label at the right.
    row->addLayout(texts, 1);
    ready_ = new SymbolTextLabel("checkmark.seal.fill", "Ready", SystemColors::green(),
                                 textStyleFont(TextStyle::headline), box);
    ready_->setObjectName(QStringLiteral("readyLabel"));
    row->addWidget(ready_);
    box->content()->addLayout(row);
    return box;
}

// Puts a number badge, the texts and the given accessory side by side in one block. The returned
// Step keeps pointers to the row and its labels, so the constructor can place the row and
// refresh() can replace the detail. The number is only shown; the caller picks the slot in steps_.
SetupPage::Step SetupPage::makeStep(int number, std::string_view title, std::string_view detail, QWidget* accessory) {
    // The page's block, as every block of every page: no white card among grey boxes.
    auto* block = new GroupBox(QString(), 16, 0, this);
    QWidget* surface = block->surface();
    auto* row = new QHBoxLayout;
    block->content()->addLayout(row);
    row->setSpacing(14);
    row->addWidget(stepNumber(number, surface), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    // The braces fill Step by position, so this order has to follow its declaration: the row, then
    // the title, then the detail.
    Step step{block, textLabel(title, TextStyle::headline, surface), textLabel(detail, TextStyle::body, surface, true, true)};
    texts->addWidget(step.title);
    texts->addWidget(step.detail);
    texts->addStretch(1);  // beside a taller accessory the texts stay at the top
    row->addLayout(texts, 1);
    row->addSpacing(18);
    // The accessory was created under another parent. From here the block's surface owns it and
    // deletes it along with the row.
    accessory->setParent(surface);
    row->addWidget(accessory, 0, Qt::AlignTop);
    return step;
}

// Four of the five steps pair a label for "done" with a button for "to do", and refresh() makes
// exactly one of the two visible from a single condition. A new pair needs its own two
// setVisible() calls there, or both would show.
void SetupPage::makeSteps() {
    const QFont markFont = textStyleFont(TextStyle::body);
    install_ = standardButton("Add to Application Menu", this);
    install_->setObjectName(QStringLiteral("installButton"));
    connect(install_, &QPushButton::clicked, this, [this] {
        model_.installInApplications();
        refresh();
    });
    inMenu_ = metLabel("Added", markFont, this);
    inMenu_->setObjectName(QStringLiteral("inApplicationMenuLabel"));
    // The detail is left empty here; refresh() puts the model's latest installation result into
    // it.
    steps_[0] = makeStep(1, "Add to the application menu", "", accessoryColumn(this, {inMenu_, install_}));

    // Created without text, because refresh() fills in the name the controller service reports and
    // shows the label only while connected.
    controllerName_ = metLabel("", markFont, this);
    controllerName_->setObjectName(QStringLiteral("controllerLabel"));
    bluetooth_ = standardButton("Open Bluetooth Settings", this);
    bluetooth_->setObjectName(QStringLiteral("bluetoothButton"));
    connect(bluetooth_, &QPushButton::clicked, this, [this] {
        model_.openBluetoothSettings();
        refresh();
    });
    steps_[1] = makeStep(2, "Connect the controller",
                         "DualSense: hold Create + PS until the light bar flashes. Other controllers use their pairing "
                         "button. Then select the controller in Bluetooth Settings, or connect by USB.",
                         accessoryColumn(this, {controllerName_, bluetooth_}));

    actionsEnabled_ = metLabel("Enabled", markFont, this);
    actionsEnabled_->setObjectName(QStringLiteral("actionsEnabledLabel"));
    // The title depends on what stands in the way, so refresh() takes it from the readiness the
    // model returns.
    grant_ = prominentButton("", this);
    grant_->setObjectName(QStringLiteral("grantButton"));
    connect(grant_, &QPushButton::clicked, this, [this] {
        model_.requestAccessibility();
        refresh();
    });
    steps_[2] = makeStep(3, "Allow controller actions", "", accessoryColumn(this, {actionsEnabled_, grant_}));

    auto* viewControls = standardButton("View controls", this);
    viewControls->setObjectName(QStringLiteral("viewControlsButton"));
    connect(viewControls, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (openMappings_) openMappings_();
    });
    // This step has one accessory and no "done" label, so refresh() leaves the row alone.
    // Automatic switching shows only in the ring's count.
    steps_[3] = makeStep(4, "Choose a profile",
                         "Automatic switching is on for Codex, browsers, music, Claude and editors. Every button, "
                         "gesture and pointer setting remains editable.",
                         accessoryColumn(this, {viewControls}));

    toolsInstalled_ = metLabel("Installed", markFont, this);
    toolsInstalled_->setObjectName(QStringLiteral("toolsInstalledLabel"));
    installTools_ = prominentButton("Install Codex tools", this);
    installTools_->setObjectName(QStringLiteral("installToolsButton"));
    connect(installTools_, &QPushButton::clicked, this, [this] {
        model_.codexExtension.install();
        refresh();
    });
    steps_[4] = makeStep(5, "Connect Codex customization",
                         "Install the local skill and MCP tools so Codex can inspect and safely change controller "
                         "profiles.",
                         accessoryColumn(this, {toolsInstalled_, installTools_}));
}

// The card is optional: finishing the tutorial changes its label and button text but not the
// progress count.
QWidget* SetupPage::makeTutorialCard() {
    auto* card = new GroupBox("Optional · about 3 minutes", 10, this);
    card->setObjectName(QStringLiteral("tutorialCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    QColor tint = accentColor(this);
    tint.setAlphaF(0.12f);
    // The radius is half of the 68 the badge is fixed to, which makes it a disc.
    auto* badge = new RoundedSurface(tint, 34, card);
    badge->setFixedSize(68, 68);
    auto* badgeLayout = badge->padded<QVBoxLayout>(0);
    badgeLayout->addWidget(new SymbolLabel("gamecontroller.fill", accentColor(this), 31, badge), 0, Qt::AlignCenter);
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(textLabel("Take the quick controller tutorial", TextStyle::headline, card));
    tutorialComplete_ = metLabel("Complete", textStyleFont(TextStyle::caption, FontWeight::semibold), card);
    tutorialComplete_->setObjectName(QStringLiteral("tutorialCompleteLabel"));
    heading->addWidget(tutorialComplete_, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    texts->addLayout(heading);
    texts->addWidget(textLabel("Learn pointer, scrolling, dictation, screen capture and profile switching, then see "
                               "where the optional advanced controls live.",
                               TextStyle::body, card, true, true));
    row->addLayout(texts, 1);
    tutorialButton_ = prominentButton("Start tutorial", card);
    tutorialButton_->setObjectName(QStringLiteral("tutorialButton"));
    row->addWidget(tutorialButton_);
    card->content()->addLayout(row);
    connect(tutorialButton_, &QPushButton::clicked, this, [this] {
        // The step first, so the sheet opens on it; neither is stored.
        model_.tutorial.currentStep = QuickTutorialStep::welcome;
        model_.tutorial.isPresented = true;
        refresh();
    });
    return card;
}

// Holds two alternatives, the microphone block and the button that prepares it. refresh() shows
// one of them or, when the accessory is none, neither, and the holder is then empty.
QWidget* SetupPage::makeMicrophoneAccessory() {
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    microphone_ = new QWidget(holder);
    microphone_->setObjectName(QStringLiteral("microphoneBlock"));
    auto* column = new QVBoxLayout(microphone_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* available = new QHBoxLayout;
    available->setSpacing(8);
    available->addWidget(metLabel("DualSense Microphone available", textStyleFont(TextStyle::body), microphone_));
    level_ = new QProgressBar(microphone_);
    level_->setObjectName(QStringLiteral("microphoneLevel"));
    level_->setRange(0, 100);
    level_->setTextVisible(false);
    level_->setFixedSize(90, 6);
    // The bar shows no text, so this name is what tells a screen reader what the value means.
    level_->setAccessibleName("Microphone level");
    available->addWidget(level_);
    available->addStretch(1);
    column->addLayout(available);
    microphoneResult_ = textLabel("", TextStyle::caption, microphone_, true, true);
    microphoneResult_->setObjectName(QStringLiteral("microphoneResult"));
    column->addWidget(microphoneResult_);

    auto* links = new QHBoxLayout;
    links->setSpacing(12);
    // Plain functions rather than member pointers: called from a Qt slot, a captured
    // member pointer trips GCC 12's AddressSanitizer (a stack-buffer-underflow report).
    const std::array<std::pair<std::string_view, void (*)(AppModel&)>, 4> actions{{
        {"Test wireless mic (3 seconds)", [](AppModel& m) { m.runWirelessMicrophoneDiagnostic(); }},
        {"Audio recording privacy", [](AppModel& m) { m.openAudioCapturePrivacySettings(); }},
        {"Microphone privacy", [](AppModel& m) { m.openMicrophonePrivacySettings(); }},
        {"Open Codex microphone settings", [](AppModel& m) { m.openCodexMicrophoneSettings(); }},
    }};
    // The order of the table matters beyond the layout: refresh() renames and disables
    // microphoneLinks_[0] as the test link, and the object names run from microphoneLink0 to
    // microphoneLink3.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        QPushButton* link = linkButton(actions[i].first, microphone_);
        link->setObjectName(QStringLiteral("microphoneLink%1").arg(i));
        microphoneLinks_[i] = link;
        links->addWidget(link);
        // The function pointer is copied into the lambda because the table is a local that is gone
        // by the time a link is clicked.
        connect(link, &QPushButton::clicked, this, [this, action = actions[i].second] {
            action(model_);
            refresh();
        });
    }
    links->addStretch(1);
    column->addLayout(links);
    column->addWidget(textLabel("Choose DualSense Microphone in Codex Settings → General. JoyHarbor keeps this input "
                                "published while Bluetooth is connected and does not change this desktop’s "
                                "system-default microphone.",
                                TextStyle::caption, microphone_, true, true));
    holderLayout->addWidget(microphone_);

    prepareMicrophone_ = prominentButton("Prepare wireless microphone", holder);
    prepareMicrophone_->setObjectName(QStringLiteral("prepareMicrophoneButton"));
    connect(prepareMicrophone_, &QPushButton::clicked, this, [this] {
        model_.prepareBluetoothMicrophone();
        refresh();
    });
    holderLayout->addWidget(prepareMicrophone_, 0, Qt::AlignRight | Qt::AlignTop);
    return holder;
}

// Built from the constant table and not touched by refresh(), so the cards stay the same whichever
// controller is connected.
QWidget* SetupPage::makeSupportedControllers() {
    auto* box = new GroupBox("Supported controllers", 8, this);
    box->setObjectName(QStringLiteral("supportedControllers"));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(10);
    QColor highlight = accentColor(this);
    highlight.setAlphaF(0.08f);
    for (std::size_t i = 0; i < supportedControllerCards.size(); ++i) {
        const ControllerSupport& card = supportedControllerCards[i];
        auto* surface = new RoundedSurface(card.highlighted ? highlight : SystemColors::controlBackground(), 11, box);
        auto* row = surface->padded<QHBoxLayout>(11);
        row->setSpacing(10);
        auto* icon = new SymbolLabel(card.icon, card.highlighted ? accentColor(this) : SystemColors::secondaryLabel(),
                                     20, surface);
        // A frame of fixed width around each icon makes the texts of all cards start at the same
        // distance from the edge, however wide the symbol is.
        auto* iconFrame = new QWidget(surface);
        iconFrame->setFixedWidth(28);
        auto* iconLayout = new QVBoxLayout(iconFrame);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(icon, 0, Qt::AlignCenter);
        row->addWidget(iconFrame);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(card.title, TextStyle::subheadline, FontWeight::semibold, surface));
        texts->addWidget(textLabel(card.detail, TextStyle::caption2, surface, true));
        row->addLayout(texts, 1);
        const int at = static_cast<int>(i);
        // Index 4 lands in row 1, column 1. The 3 here and the 3 in the stretch loop below have to
        // change together.
        grid->addWidget(surface, at / 3, at % 3);
    }
    // Equal stretch shares the spare width evenly among the columns, so longer texts in one column
    // do not claim all of it.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    box->content()->addLayout(grid);
    return box;
}

QWidget* SetupPage::makeFeatureAvailability() {
    auto* box = new GroupBox("DualSense feature availability", 8, this);
    box->setObjectName(QStringLiteral("featureAvailability"));
    auto* column = box->content();
    for (const std::string_view feature : dualSenseFeatures) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(textLabel(feature, TextStyle::body, box));
        row->addStretch(1);
        // Each feature is a layout of its own, so nothing lines the rows up with one another. The
        // fixed widths of this label and the next do that, forming two straight columns at the
        // right.
        SymbolTextLabel* usb = availabilityLabel("USB", true, box);
        usb->setFixedWidth(100);
        row->addWidget(usb);
        SymbolTextLabel* bluetooth = availabilityLabel("Bluetooth", true, box);
        bluetooth->setFixedWidth(130);
        row->addWidget(bluetooth);
        column->addLayout(row);
    }
    return box;
}

void SetupPage::refreshIfShown() {
    // isVisible() is also false when a parent is hidden, so changes behind another page cost
    // nothing. showEvent() makes up for what is skipped here.
    if (isVisible()) refresh();
}

// Sets each changing widget from the model's present values and keeps no state between calls, so
// it can run at any time and any number of times once the widgets exist.
void SetupPage::refresh() {
    const DualSenseControllerService& controller = model_.controller;
    const BluetoothMicrophoneService& microphone = model_.bluetoothMicrophone;
    const bool connected = controller.isConnected.get();
    // Asked for once, so the count, the explanation, the button's title and its visibility all
    // follow the same answer.
    const ControllerActionsReadiness actions = model_.controllerActions();
    const bool actionsAllowed = actions.ready;
    const bool toolsInstalled = model_.codexExtension.isInstalled.get();
    const bool inMenu = model_.inApplicationMenu.get();
    // The conditions are passed by position and all are bools, so the compiler would not notice
    // two of them swapped.
    const int count = setupCompletionCount({connected, actionsAllowed, model_.profiles.autoSwitchEnabled.get(),
                                            toolsInstalled});
    ring_->setCount(count);
    ready_->setVisible(count == stepCount);

    steps_[0].detail->setText(QString::fromStdString(model_.installationResult.get()));
    inMenu_->setVisible(inMenu);
    install_->setVisible(!inMenu);
    controllerName_->setText(QString::fromStdString(controller.controllerName.get()));
    controllerName_->setVisible(connected);
    bluetooth_->setVisible(!connected);
    // The explanation is always shown. While actions are not allowed, a space and the current
    // problem follow it.
    steps_[2].detail->setText(actionsAllowed ? qtext(kControllerActionsExplanation)
                                             : qtext(kControllerActionsExplanation) + QLatin1Char(' ') +
                                                   qtext(actions.problem));
    actionsEnabled_->setVisible(actionsAllowed);
    grant_->setText(qtext(actions.button));
    grant_->setVisible(!actionsAllowed);
    toolsInstalled_->setVisible(toolsInstalled);
    installTools_->setVisible(!toolsInstalled);

    const bool completed = model_.tutorial.hasCompleted.get();
    tutorialComplete_->setVisible(completed);
    tutorialButton_->setText(completed ? QStringLiteral("Replay tutorial") : QStringLiteral("Start tutorial"));

    const bool selfTesting = model_.selfTestRunning.get();
    const bool microphoneTesting = model_.microphoneDiagnosticRunning.get();
    // The step's detail carries the service's last result, whereas the small line in the
    // microphone block shows the result of the diagnostic the user starts.
    const MicrophoneStep step = microphoneStep(controller.controllerFamily.get(), controller.transport.get(),
                                               controllerMicrophoneStatus(model_), microphone.lastResult.get());
    steps_[5].detail->setText(QString::fromStdString(step.detail));
    microphone_->setVisible(step.accessory == MicrophoneAccessory::microphone);
    prepareMicrophone_->setVisible(step.accessory == MicrophoneAccessory::prepareButton);
    // The bar sits inside the microphone block, so it is seen only when the block is shown and the
    // microphone is capturing.
    level_->setVisible(microphone.isCapturing.get());
    level_->setValue(levelPercent(microphone.inputLevel.get()));
    microphoneResult_->setText(QString::fromStdString(model_.microphoneDiagnosticResult.get()));
    // The idle text repeats the title given in makeMicrophoneAccessory(), so the two have to be
    // changed together.
    microphoneLinks_[0]->setText(microphoneTesting ? QStringLiteral("Testing microphone…")
                                                   : QStringLiteral("Test wireless mic (3 seconds)"));
    // The microphone test and the self-test exclude each other: while either runs, both this link
    // and the self-test button are disabled.
    microphoneLinks_[0]->setEnabled(!microphoneTesting && !selfTesting);

    // With no controller connected the button is hidden rather than disabled.
    selfTest_->setVisible(connected);
    selfTest_->setEnabled(!selfTesting && !microphoneTesting);
}

void SetupPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Calls refresh() itself, as every change that came while the page was hidden was dropped and
    // not queued.
    refresh();
}

}  // namespace jh::ui
