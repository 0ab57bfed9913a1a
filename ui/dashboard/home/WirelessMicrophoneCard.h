#pragma once
// The home page's controller-microphone card and its level meter.

#include "app/ControllerMicrophoneStatus.h"
#include "profiles/ControllerEvents.h"
#include "support/Signal.h"
#include "ui/dashboard/CardSurface.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace jh {
class AppModel;
class BluetoothMicrophoneService;
}  // namespace jh

namespace jh::ui {

// The microphone card's status line for the model's one microphone state.
struct MicrophoneStatusLine {
    QString title;
    QColor colour;
};
MicrophoneStatusLine microphoneStatusLine(MicrophoneState state);

// The live input level: a capsule filled with the level × 3.2 (full from 1/3.2),
// spoken as the unscaled level in whole percent. It repaints on its own when the
// level changes; nothing else on the page does.
class MicrophoneMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr double displayScale = 3.2;

    explicit MicrophoneMeter(BluetoothMicrophoneService& microphone, QWidget* parent = nullptr);

    // The filled part of the width, 0…1.
    double fillFraction() const;
    double fillWidth() const { return fillFraction() * width(); }
    // "10 percent"
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BluetoothMicrophoneService& microphone_;
    Connection level_;
};

// The controller-microphone card; it observes what it shows.
class WirelessMicrophoneCard : public CardSurface {
public:
    explicit WirelessMicrophoneCard(AppModel& model, QWidget* parent = nullptr);
    void refresh();


private:
    AppModel& model_;
    StatusDot* dot_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* result_;
    QPushButton* test_;
    QPushButton* dictation_;
    ConnectionBag changes_;
};

}  // namespace jh::ui
