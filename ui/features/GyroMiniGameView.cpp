/*
 * Turns button clicks, page messages and window visibility into one run state and shows it. The
 * buttons and the bridge's callbacks lead to the same methods, which change the state held in the
 * bridge and the model's game-active flag, then mostly end in refresh(), where the buttons, trophy
 * and hint are derived from that state. Commands to the page go through issue(), which numbers
 * them. Showing the panel makes a page and leaving it drops that page; the order there is to stop
 * the run while the page can still hear it, detach the bridge, destroy the page, then set the
 * starting state.
 */
#include "ui/features/GyroMiniGameView.h"

#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace jh::ui {

namespace {

constexpr const char* kIdleHint = "Start the timer here or with the button inside the course.";
constexpr const char* kPlayingHint =
    "Gyro shortcuts are paused during the run. Falling returns you to the latest checkpoint with a two-second penalty.";

// The page's place: clipped to a rounded rectangle and outlined in the primary colour at 12 %.
class GameFrame : public QWidget {
public:
    // One more than the page's own radius because the layout insets the page by 1 px on every
    // side: 18 outside and 17 inside share a centre, so the outline keeps an even width round the
    // corners.
    static constexpr qreal radius = GyroMiniGameView::pageCornerRadius + 1;

    explicit GameFrame(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(360);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {480, 420}; }

protected:
    // A mask is a fixed region that does not follow the widget, so it is built again for every new
    // size. It cuts off child widgets too, which keeps the page inside the rounded corners.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor outline = SystemColors::label();
        outline.setAlphaF(0.12);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half-pixel inset puts the line on whole
        // pixels: at a width of 480 it runs from 0.5 to 479.5 and fills the outermost columns
        // without being cut.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// The engine is seeded once, here, and lives inside the returned function; the lambda is mutable
// because each draw advances it.
std::function<std::uint64_t()> systemRandom() {
    return [engine = std::mt19937_64(std::random_device{}())]() mutable { return engine(); };
}

}  // namespace

QString GyroMiniGameView::formattedTime(double milliseconds) {
    if (!isUsableRunTime(milliseconds)) return QStringLiteral("--:--.--");
    // Reached only with a usable time, since casting NaN or infinity to an integer is undefined.
    // 83456 ms becomes 8345 hundredths: 1 minute, 83 - 60 = 23 seconds and 45 left over.
    const auto hundredths = static_cast<std::int64_t>(milliseconds / 10);
    const std::int64_t minutes = hundredths / 6000;
    const std::int64_t seconds = hundredths / 100 - 60 * minutes;
    const QChar zero(u'0');
    // Two is a minimum width, so a full day shows 1440 minutes rather than being cut. The plain %1
    // form ignores the locale.
    return QStringLiteral("%1:%2.%3")
        .arg(minutes, 2, 10, zero)
        .arg(seconds, 2, 10, zero)
        .arg(hundredths % 100, 2, 10, zero);
}

// The remainder is taken in 64 bits before narrowing, so the int holds 0 to 8999 whatever comes
// in: 8999 gives 9999 and 9000 wraps to 1000.
int GyroMiniGameView::seedFrom(std::uint64_t random) { return 1000 + static_cast<int>(random % 9000); }

GyroMiniGameView::GyroMiniGameView(AppModel& model, const ViewServices& services, QWidget* parent,
                                   std::function<std::uint64_t()> random)
    : QWidget(parent),
      model_(model),
      log_(services.logSink),
      logger_(services.logSink, std::string(kLogSubsystem), "gyro-game"),
      settings_(services.settings),
      makeGamePage_(services.makeGamePage),
      mainQueue_(services.mainQueue),
      random_(random ? std::move(random) : systemRandom()),
      bridge_(model.gyroTelemetry,
              {.startRequested = [this] { start(); },
               .finished = [this](double milliseconds) { finish(milliseconds); },
               .fall = [this] { fall(); },
               .token = [this] { token(); }},
              services.logSink, &services.clock) {
    // A stored best that is no run time (hand-edited, or from a broken page) counts as none.
    if (settings_) {
        if (const auto stored = settings_->getDouble(bestKey); stored && isUsableRunTime(*stored))
            bridge_.setBestMilliseconds(*stored);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(textLabel(QStringLiteral("Tilt Run"), TextLook::primary(TextStyle::headline).oneLine(), this));
    titles->addWidget(textLabel(QStringLiteral("A new floating course is generated from every seed."),
                                TextLook::dimmed(TextStyle::caption).oneLine(), this));
    header->addLayout(titles);
    header->addStretch(1);

    trophy_ = new QWidget(this);
    // The object names set here and on the labels below are what findChild() looks widgets up by.
    trophy_->setObjectName(QStringLiteral("trophy"));
    auto* trophyRow = new QHBoxLayout(trophy_);
    trophyRow->setContentsMargins(0, 0, 0, 0);
    trophyRow->setSpacing(4);
    trophyRow->addWidget(new SymbolLabel("trophy.fill", SystemColors::green(), 14, trophy_));
    trophyTime_ = textLabel(QString(), TextLook::primary(TextStyle::callout).oneLine(), trophy_);
    trophyTime_->setObjectName(QStringLiteral("trophyTime"));
    trophyTime_->setFont(textStyleFont(TextStyle::callout, FontWeight::semibold));
    setForeground(trophyTime_, SystemColors::green());
    trophyRow->addWidget(trophyTime_);
    header->addWidget(trophy_);

    newCourseButton_ = standardButton("New course", this);
    newCourseButton_->setIcon(SymbolIcons::icon("shuffle", SystemColors::label()));
    resetButton_ = standardButton("Reset", this);
    stopButton_ = standardButton("Stop", this);
    startButton_ = prominentButton("Start run", this);
    for (QPushButton* button : {newCourseButton_, resetButton_, stopButton_, startButton_}) header->addWidget(button);
    column->addLayout(header);

    gameFrame_ = new GameFrame(this);
    auto* frameLayout = new QVBoxLayout(gameFrame_);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    // Shares the frame's layout with the page's view, so whichever of the two is visible fills the
    // frame.
    unavailable_ = textLabel(QString(), TextLook::dimmed(TextStyle::body).oneLine(), gameFrame_);
    unavailable_->setObjectName(QStringLiteral("unavailable"));
    unavailable_->setAlignment(Qt::AlignCenter);
    unavailable_->setWordWrap(true);
    unavailable_->hide();
    frameLayout->addWidget(unavailable_);
    column->addWidget(gameFrame_, 1);

    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    hintRow->addWidget(new SymbolLabel("gyroscope", SystemColors::secondaryLabel(), 12, this));
    hint_ = textLabel(QString(), TextLook::dimmed(TextStyle::caption).oneLine(), this);
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setWordWrap(true);
    hintRow->addWidget(hint_, 1);
    column->addLayout(hintRow);

    QObject::connect(newCourseButton_, &QPushButton::clicked, this, [this] { newCourse(); });
    QObject::connect(resetButton_, &QPushButton::clicked, this, [this] { reset(); });
    QObject::connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    QObject::connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    observers_.add(model_.controller.motionAvailable.observe([this](bool) { refresh(); }));
    // Comes last because refresh() uses the buttons and labels without checking that they exist.
    refresh();
}

// The run is stopped while the model and the page can still be told. stop() also refreshes the
// child widgets, which live until the QWidget base is destroyed after this body.
GyroMiniGameView::~GyroMiniGameView() {
    unshownTimer_.cancel();
    stop();
    dropPage();
}

// The rising number makes two equal requests differ, so a second reset straight after a first is a
// new command and not the same value set again.
void GyroMiniGameView::issue(GyroGameCommandKind kind) {
    bridge_.setCommand({bridge_.command().identifier + 1, kind});
}

// Without a page it returns before drawing a random value. The seed is set ahead of the command so
// that the course sent is the new one.
void GyroMiniGameView::newCourse() {
    if (!page_) return;
    const int seed = seedFrom(random_());
    completedTime_.reset();
    bridge_.setSeed(seed);
    issue(GyroGameCommandKind::course);
    refresh();
}

// Guards itself instead of relying on the disabled button, because the page can ask for a run as
// well.
void GyroMiniGameView::start() {
    if (!model_.controller.motionAvailable.get() || !page_) return;
    completedTime_.reset();
    bridge_.setPlaying(true);
    model_.setGyroGameActive(true);
    issue(GyroGameCommandKind::start);
    refresh();
}

// Does nothing when both flags are already off, so the destructor and letPageGo() can call it
// without sending a needless command. No completed time is set: a stopped run has no result.
void GyroMiniGameView::stop() {
    if (!playing() && !model_.gyroGameActive.get()) return;
    bridge_.setPlaying(false);
    model_.setGyroGameActive(false);
    issue(GyroGameCommandKind::stop);
    refresh();
}

void GyroMiniGameView::reset() { issue(GyroGameCommandKind::reset); }

void GyroMiniGameView::finish(double milliseconds) {
    if (!isUsableRunTime(milliseconds)) return;  // the bridge refuses these; formattedTime needs a time
    completedTime_ = milliseconds;
    // A best of 0 means none yet, so the first finish is taken whatever its length. After 83456, a
    // run of 90000 changes nothing and one of 80000 replaces it; an equal time is not written
    // again.
    if (const double best = bestMilliseconds(); best == 0 || best > milliseconds) {
        if (settings_) settings_->setDouble(bestKey, milliseconds);
        bridge_.setBestMilliseconds(milliseconds);
    }
    bridge_.setPlaying(false);
    model_.setGyroGameActive(false);
    model_.controller.playHaptic(HapticCue::complete);
    model_.lastAction = std::string("Gyro course complete");
    refresh();
}

// Changes nothing that refresh() shows. The penalty is not added here either; the panel takes the
// final time as finish() receives it.
void GyroMiniGameView::fall() {
    model_.controller.playHaptic(HapticCue::attention);
    model_.lastAction = std::string("Gyro ball recovered · two-second penalty");
}

void GyroMiniGameView::token() {
    model_.controller.playHaptic(HapticCue::success);
    model_.lastAction = std::string("Gyro time token · one second recovered");
}

// The bump makes the token of an earlier hide stale. A page that survived is resumed; otherwise
// one is made, so a panel whose page was refused tries again at each show.
void GyroMiniGameView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    unshown_.bump();
    unshownTimer_.cancel();
    if (!page_) {
        makePage();
    } else {
        page_->setShown(true);
    }
    refresh();
}

void GyroMiniGameView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimised (the window system's hide is spontaneous): the run and the page are
    // kept for a while, the page drawing nothing, unless shown again before.
    const Generation::Token hidden = unshown_.bump();
    unshownTimer_.cancel();
    if (event->spontaneous() || window()->isMinimized()) {
        if (!page_) return;
        page_->setShown(false);
        // With no queue there is no timer, and the hidden page stays until the next show or an
        // ordinary hide.
        if (mainQueue_)
            unshownTimer_ = mainQueue_->after(unshownPageSeconds, lifetime_.guard([this, hidden] {
                // A second check besides the cancel: a callback belonging to an earlier hide finds
                // its token out of date and leaves the page alone.
                if (unshown_.isCurrent(hidden)) letPageGo();
            }));
        return;
    }
    letPageGo();
}

// stop() must come first, while the page can still receive the command. The state is reset last,
// when the bridge has no page to pass it to.
void GyroMiniGameView::letPageGo() {
    stop();
    dropPage();
    startAfresh();
}

void GyroMiniGameView::makePage() {
    if (!makeGamePage_) return;
    MadeGamePage made = makeGamePage_(gameFrame_);
    if (!made.page) {
        pageRefused(made.refusal, made.refusalReason);
        return;
    }
    unavailable_->hide();
    if (made.whenRefused)
        made.whenRefused(lifetime_.guard([this](std::string shown, std::string reason) {
            pageRefused(shown, reason);
            if (pageView_) pageView_->hide();
            // Let go once the page's own call has returned.
            QTimer::singleShot(0, this, [this] {
                // The panel may have been hidden in the meantime, with the page already gone.
                if (page_) letPageGo();
            });
        }));
    page_ = std::move(made.page);
    pageView_ = made.view;
    if (pageView_) {
        gameFrame_->layout()->addWidget(pageView_);
        // Qt does not show a child added to a parent that is already visible, so this has to be
        // explicit.
        pageView_->show();
    }
    bridge_.make(*page_);
}

void GyroMiniGameView::pageRefused(const std::string& shown, const std::string& reason) {
    unavailable_->setText(QString::fromStdString(shown));
    unavailable_->show();
    // The flag is set only when there is a reason to log, so an empty one does not use up the
    // single line that a panel writes however often it is shown.
    if (!reason.empty() && !std::exchange(refusalLogged_, true)) logger_.error("Tilt Run has no page: %{public}s", reason);
}

void GyroMiniGameView::dropPage() {
    bridge_.dismantle();
    // The page first (a web page takes its view, itself and then its profile down, in
    // that order); then a view it left behind.
    page_.reset();
    // The pointer is a QPointer, null if the page has already deleted its view, and deleting null
    // does nothing.
    delete pageView_.data();
}

void GyroMiniGameView::startAfresh() {
    completedTime_.reset();
    bridge_.setSeed(initialSeed);
    bridge_.setPlaying(false);
    bridge_.setCommand({});
    refresh();
}

void GyroMiniGameView::refresh() {
    const QSignalBlocker blockStart(startButton_);
    trophy_->setVisible(completedTime_.has_value());
    if (completedTime_) trophyTime_->setText(formattedTime(*completedTime_));
    // Without a page (unavailable) there is no course to change nor run to start.
    const bool motion = model_.controller.motionAvailable.get();
    const bool playing = this->playing();
    newCourseButton_->setEnabled(!playing && page_);
    resetButton_->setVisible(playing);
    stopButton_->setVisible(playing);
    startButton_->setVisible(!playing);
    startButton_->setEnabled(motion && page_);
    // The page's own start button depends on motion alone; the panel's also needs a page.
    bridge_.setStartEnabled(motion);
    hint_->setText(QString::fromUtf8(playing ? kPlayingHint : kIdleHint));
}

}  // namespace jh::ui
