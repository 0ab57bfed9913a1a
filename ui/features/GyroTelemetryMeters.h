#pragma once
// The live motion meters of the Gyro page: tilt along X and Y, and the shake
// force in the controller's X-Y plane, read from the model's motion telemetry.
// Each new sample repaints these meters and nothing else on the page.

#include "profiles/GyroModels.h"
#include "support/Signal.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

namespace jh::ui {

// One meter as a sample shows it.
struct MeterReading {
    QString label;
    double value;  // the shown number; the bar shows at most 1 of its magnitude
    QColor colour;
    bool signedValue;  // signed bars grow from the track's centre, the other from its leading edge
};

class GyroTelemetryMeters : public QWidget {
public:
    explicit GyroTelemetryMeters(GyroTelemetry& telemetry, QWidget* parent = nullptr);
    ~GyroTelemetryMeters() override;

    static constexpr double shakeFullScale = 3.6;  // g of user acceleration that fills the Shake bar
    static constexpr int spacing = 18;
    static constexpr int barHeight = 7;

    // "Tilt X", "Tilt Y" and "Shake", left to right.
    static std::array<MeterReading, 3> readings(const ControllerMotionSample& sample);
    // Where a meter's bar lies on its track.
    static QRectF barRect(const QRectF& track, double value, bool signedValue);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GyroTelemetry& telemetry_;
    Connection sampleChanged_;
};

}  // namespace jh::ui
