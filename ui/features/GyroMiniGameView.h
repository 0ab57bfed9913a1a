#pragma once
// The Tilt Run panel on the Gyro page: a header with the title, the last finishing
// time and the run controls, the game page, and a one-line hint. It decides the run
// state, the course seed and the best time (the one value it stores), kept in its
// bridge, which tells the page; it turns what the page reports into controller
// haptics and the coordinator's last-action line. While a run is on the
// coordinator's motion gestures are paused.
//
// The page lives only while the panel is shown: leaving the page or closing the
// window ends a run and drops it; minimising keeps both, the page hidden (no frames,
// so a run waits), for `unshownPageSeconds`, after which they go too. Shown again,
// the panel starts afresh but for the best time.

#include "app/AppModel.h"
#include "app/TiltRunBridge.h"
#include "support/Generation.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace jh::ui {

class GyroMiniGameView : public QWidget {
public:
    static constexpr std::string_view bestKey = "gyroGameBestMilliseconds";
    static constexpr int initialSeed = 8127;
    // How long a minimised window keeps the page (and WebEngine's renderer, some
    // 90 MB) before letting it go: a glance at another window keeps the run, a
    // window left minimised gives the memory back.
    static constexpr double unshownPageSeconds = 60;
    // The corner radius of the page's own window: the frame's 18 less its 1 px outline.
    static constexpr int pageCornerRadius = 17;

    // `random` is the source of new course seeds (any 64-bit values); by default the
    // system's random source.
    GyroMiniGameView(AppModel& model, const ViewServices& services, QWidget* parent = nullptr,
                     std::function<std::uint64_t()> random = {});
    ~GyroMiniGameView() override;

    // "%02d:%02d.%02d" of whole hundredths, cut towards zero (83,456 ms is 01:23.45).
    // Needs a usable run time (`isUsableRunTime`); anything else shows "--:--.--".
    static QString formattedTime(double milliseconds);
    // A course seed from 1000 to 9999 out of any 64-bit random value.
    static int seedFrom(std::uint64_t random);

    void newCourse();
    void start();
    void stop();
    void reset();  // tells the page to restart the run; nothing else changes
    void finish(double milliseconds);
    void fall();
    void token();

    // --- state, for the page and tests (the bridge holds what the page is told) -----
    double bestMilliseconds() const { return bridge_.bestMilliseconds(); }
    int seed() const { return bridge_.seed(); }
    bool playing() const { return bridge_.playing(); }
    std::optional<double> completedTime() const { return completedTime_; }
    const GyroGameCommand& command() const { return bridge_.command(); }
    bool hasPage() const { return page_ != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void issue(GyroGameCommandKind kind);
    void makePage();
    // The page cannot be shown after all: the panel says why and lets it go.
    void pageRefused(const std::string& shown, const std::string& reason);
    void dropPage();
    // Ends a run and drops the page, the panel ready to start afresh.
    void letPageGo();
    void startAfresh();
    void refresh();

    AppModel& model_;
    std::shared_ptr<LogSink> log_;
    Logger logger_;
    SettingsStore* settings_;
    GamePageMaker makeGamePage_;
    MainQueue* mainQueue_;
    std::function<std::uint64_t()> random_;

    std::optional<double> completedTime_;

    TiltRunBridge bridge_;
    std::unique_ptr<GamePage> page_;
    QPointer<QWidget> pageView_;
    bool refusalLogged_ = false;
    Generation unshown_;  // bumped at every show and hide: the latest hide's timer alone drops the page
    TimerHandle unshownTimer_;
    Lifetime lifetime_;

    QWidget* trophy_ = nullptr;  // the symbol and the time
    QLabel* trophyTime_ = nullptr;
    QPushButton* newCourseButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QWidget* gameFrame_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QLabel* hint_ = nullptr;
    ConnectionBag observers_;
};

}  // namespace jh::ui
