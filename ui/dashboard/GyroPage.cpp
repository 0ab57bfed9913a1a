/*
 * Builds the page on which a profile's motion gestures are set up: a status line, a switch, three
 * thresholds with live meters, and an action picker for each gesture. The controls read from
 * shown_, the page's own copy of the edited profile's gyro settings, and write straight to the
 * profile store. showProfile() replaces that copy, so a stored change comes back to the controls
 * by way of the store. The status line has a second source, the controller's motionAvailable,
 * which the page observes separately.
 */
#include "ui/dashboard/GyroPage.h"

#include "app/AppModel.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileStore.h"
#include "ui/common/QtText.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/SettingControls.h"
#include "ui/features/GyroTelemetryMeters.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace jh::ui {

namespace {

// The indigo disc behind the gyroscope symbol.
class MotionBadge : public QWidget {
public:
    explicit MotionBadge(QWidget* parent) : QWidget(parent) { setFixedSize(92, 92); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor disc = SystemColors::indigo();
        disc.setAlphaF(0.13f);
        // Without this the ellipse would get an outline in the painter's default pen.
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect());
        // Drawn for the screen it is on, once per pixel ratio.
        if (symbol_.isNull() || symbol_.devicePixelRatio() != devicePixelRatioF())
            symbol_ = SymbolIcons::pixmap("gyroscope", SystemColors::indigo(), 44, devicePixelRatioF());
        // The symbol is 44 logical pixels in a 92 pixel badge, so it starts (92 - 44) / 2 = 24
        // pixels in from the left and the top.
        painter.drawPixmap(QPointF((width() - 44) / 2.0, (height() - 44) / 2.0), symbol_);
    }

private:
    // Null until the first paint, then kept until the badge is painted at another pixel ratio.
    QPixmap symbol_;
};

}  // namespace

const std::array<MotionGestureRow, 7>& motionGestureRows() {
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the life of the program. The order here is the order on the page, read left to right and
    // then down.
    static const std::array<MotionGestureRow, 7> rows{{
        {GyroGesture::shake, "waveform.path", MappedAction::deleteTextWithConfirmation},
        {GyroGesture::tiltLeft, "arrow.left", MappedAction::back},
        {GyroGesture::tiltRight, "arrow.right", MappedAction::forward},
        {GyroGesture::tiltUp, "arrow.up", MappedAction::missionControl},
        {GyroGesture::tiltDown, "arrow.down", MappedAction::showDesktop},
        {GyroGesture::twistCounterclockwise, "rotate.left", MappedAction::browserPreviousTab},
        {GyroGesture::twistClockwise, "rotate.right", MappedAction::browserNextTab},
    }};
    return rows;
}

// shown_ is filled from the store in the initializer list because the fields bound below read it.
// The controls are built next, and the closing refresh() comes once they all exist.
GyroPage::GyroPage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : EditingProfilePage(model.profiles, parent),
      controller_(model.controller),
      shown_(model.profiles.profileRef(model.profiles.editingKind.get()).gyro) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(pageBlockSpacing);

    auto* strip = new ProfileStrip(profiles_, this);
    strip->setObjectName(QStringLiteral("strip"));
    page->addWidget(strip);

    // Header: the badge, what motion does, whether the controller reports it.
    auto* header = new GroupBox(QString(), 10, 0, this);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(22);
    headerRow->addWidget(new MotionBadge(header), 0, Qt::AlignVCenter);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(7);
    auto* title = plainLabel("Motion controls", header);
    title->setFont(textStyleFont(TextStyle::title3, FontWeight::semibold));
    headerText->addWidget(title);
    auto* summary = plainLabel(
        "A deliberate hard shake asks before clearing the focused text field. Every other motion gesture is available "
        "but unassigned by default.",
        header);
    summary->setWordWrap(true);
    useSecondaryText(summary);
    headerText->addWidget(summary);
    // The warning symbol and the empty text only last until showStatus() sets symbol, text and
    // colour together.
    status_ = new SymbolTextLabel("exclamationmark.triangle", QString(), SystemColors::label(), textStyleFont(TextStyle::caption, FontWeight::semibold),
                             header);
    status_->setObjectName(QStringLiteral("status"));
    headerText->addWidget(status_, 0, Qt::AlignLeft);
    headerRow->addLayout(headerText, 1);
    header->content()->addLayout(headerRow);
    page->addWidget(header);

    // Detection.
    auto* detection = new GroupBox("Detection", 8, 14, this);
    auto* enabled = new QCheckBox("Enable gyro gestures for this profile", detection);
    nameAfterField(enabled, &GyroSettings::enabled);
    bindCheckBox(enabled, field<bool>([this] { return shown_.enabled; },
                                      [this](bool on) { return profiles_.update(&GyroSettings::enabled, on); }));
    detection->content()->addWidget(enabled);
    // The inner lambdas hold the store and the page's copy, not `this`: a `this`
    // captured twice over trips GCC's vptr sanitizer.
    ProfileStore* store = &profiles_;
    // Pointing at the member is enough: showProfile() assigns into shown_ and never moves it, so
    // the sliders' getters see the new values through the same address.
    const GyroSettings* shown = &shown_;
    // Makes a slider's field from a pointer to member, so the three thresholds share one getter
    // and one setter. Reads come from the page's copy and writes go to the store under the same
    // member.
    auto threshold = [this, store, shown](double GyroSettings::*member) {
        return field<double>([shown, member] { return shown->*member; },
                             [store, member](double value) { return store->update(member, value); });
    };
    using S = GyroSettings;
    shakeForce_ = new LabeledSlider("Shake force", threshold(&S::shakeThreshold), profileFieldRange(&S::shakeThreshold),
                                    &shakeForceText, detection);
    nameAfterField(shakeForce_, &S::shakeThreshold);
    detection->content()->addWidget(shakeForce_);
    auto* tiltAngle = new LabeledSlider("Tilt angle", threshold(&S::tiltThreshold),
                                        profileFieldRange(&S::tiltThreshold), &tiltAngleText, detection);
    nameAfterField(tiltAngle, &S::tiltThreshold);
    detection->content()->addWidget(tiltAngle);
    auto* twistSpeed = new LabeledSlider("Twist speed", threshold(&S::rotationThreshold),
                                        profileFieldRange(&S::rotationThreshold), &twistSpeedText, detection);
    nameAfterField(twistSpeed, &S::rotationThreshold);
    detection->content()->addWidget(twistSpeed);
    meters_ = new GyroTelemetryMeters(model.gyroTelemetry, detection);
    detection->content()->addWidget(meters_);
    page->addWidget(detection);

    // Gesture actions.
    auto* actions = new GroupBox("Gesture actions", 8, 12, this);
    auto* buttons = new QHBoxLayout;
    auto* note = plainLabel("Suggested mappings are optional. Reset restores the single shake-to-delete default.", actions);
    note->setFont(textStyleFont(TextStyle::caption));
    note->setWordWrap(true);
    useSecondaryText(note);
    // The stretch of 1 gives the note the width the two buttons leave, and the note wraps inside
    // it.
    buttons->addWidget(note, 1);
    auto* applySuggested = standardButton("Apply suggested set", actions);
    applySuggested->setObjectName(QStringLiteral("applySuggested"));
    auto* resetToShakeOnly = standardButton("Reset to shake only", actions);
    resetToShakeOnly->setObjectName(QStringLiteral("resetToShakeOnly"));
    buttons->addWidget(applySuggested);
    buttons->addWidget(resetToShakeOnly);
    actions->content()->addLayout(buttons);
    // A write that changed nothing publishes nothing: show the store again anyway.
    connect(applySuggested, &QPushButton::clicked, this, [this] {
        profiles_.applySuggestedGyroMappings();
        refresh();
    });
    connect(resetToShakeOnly, &QPushButton::clicked, this, [this] {
        profiles_.resetGyroToShakeOnly();
        refresh();
    });

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(16);
    // Equal stretch shares spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QFont smallest = textStyleFont(TextStyle::caption2);
    // Gestures fill the grid two to a row. The seventh, i = 6, lands in row 3, column 0 and leaves
    // the cell beside it empty.
    for (std::size_t i = 0; i < motionGestureRows().size(); ++i) {
        const MotionGestureRow& row = motionGestureRows()[i];
        // A copy of the enum value, so the picker's lambdas below can capture it by value and each
        // keeps its own gesture after the loop moves on.
        const GyroGesture gesture = row.gesture;
        auto* cell = new QHBoxLayout;
        cell->setSpacing(10);
        cell->setContentsMargins(0, 3, 0, 3);
        auto* icon = new SymbolLabel(row.symbol, SystemColors::indigo(), 20, actions);
        icon->setFixedWidth(24);
        icon->setAlignment(Qt::AlignCenter);
        cell->addWidget(icon);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* name = plainLabel(qtext(label(gesture)), actions);
        auto* suggestion = plainLabel(suggestionLine(row.suggested), actions);
        suggestion->setFont(smallest);
        useSecondaryText(suggestion);
        names->addWidget(name);
        names->addWidget(suggestion);
        cell->addLayout(names);
        cell->addStretch(1);
        auto* picker = new ActionPicker(
            field<MappedAction>([this, gesture] { return shown_.action(gesture); },
                                [this, gesture](MappedAction action) { profiles_.setGyroAction(action, gesture); }),
            actions);
        picker->setFixedWidth(205);
        // The visible name is a separate label, so the picker needs the text itself for assistive
        // tools to tell the seven apart.
        picker->setAccessibleName(qtext(label(gesture)));
        cell->addWidget(picker);
        grid->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
        // The three parts of a cell share the gesture's case name and differ in the suffix. The
        // tests find them by these names, so a renamed suffix has to change there too.
        name->setObjectName(qtext(caseName(gesture)) + QStringLiteral("Label"));
        suggestion->setObjectName(qtext(caseName(gesture)) + QStringLiteral("Suggestion"));
        picker->setObjectName(qtext(caseName(gesture)) + QStringLiteral("Picker"));
    }
    actions->content()->addLayout(grid);
    page->addWidget(actions);

    playgroundBox_ = new GroupBox("Motion playground", 8, 0, this);
    playgroundBox_->setObjectName(QStringLiteral("playgroundBox"));
    playgroundBox_->hide();
    page->addWidget(playgroundBox_);
    page->addStretch(1);

    // A hidden page skips the update. Nothing is lost, since showProfile() also ends in
    // showStatus() and reads the current value again.
    motionChanged_ = controller_.motionAvailable.observe([this](bool) {
        if (isVisible()) showStatus();
    });
    // Has to come last: it leads to showProfile(), which uses status_.
    refresh();
}

GyroPage::~GyroPage() = default;

void GyroPage::setMotionPlayground(QWidget* panel) {
    // Handing in the current panel again must stop here, or the delete below would destroy the
    // widget about to be added. Null with no panel set also ends here.
    if (panel == playground_.data()) return;
    // Deleting null does nothing, which covers the first call. QPointer clears itself when its
    // widget is destroyed elsewhere, so a panel that is already gone isn't deleted twice.
    delete playground_.data();
    playground_ = panel;
    // Adding the panel to the layout gives it a parent inside the box, which then owns it.
    if (panel) playgroundBox_->content()->addWidget(panel);
    playgroundBox_->setVisible(panel != nullptr);
}

// The copy is taken whole, so switch, thresholds and gesture bindings come from the same state of
// the profile.
void GyroPage::showProfile(const ControllerProfile& editing) {
    shown_ = editing.gyro;
    showStatus();
}

void GyroPage::showStatus() {
    if (controller_.motionAvailable.get())
        status_->set("checkmark.circle.fill", "Motion sensors connected", SystemColors::green());
    else
        status_->set("exclamationmark.triangle", "This controller is not reporting motion", SystemColors::orange());
}

}  // namespace jh::ui
