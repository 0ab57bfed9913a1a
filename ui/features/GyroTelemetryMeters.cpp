/*
 * Paints three small motion meters from the latest controller sample. The constructor subscribes
 * to the telemetry, and a new sample only schedules a repaint; paintEvent then fetches the current
 * sample itself, so samples that arrive between two paints share one. readings turns a sample into
 * labelled values and barRect turns a value into geometry; both are static and work without a
 * widget. The telemetry is held by reference and must outlive the meters.
 */
#include "ui/features/GyroTelemetryMeters.h"

#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/SettingsPageSupport.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jh::ui {

GyroTelemetryMeters::GyroTelemetryMeters(GyroTelemetry& telemetry, QWidget* parent)
    : QWidget(parent), telemetry_(telemetry) {
    // Opaque (it fills its surface's colour itself): a new sample repaints the
    // meters alone, not the page behind them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName("Motion meters");
    sampleChanged_ = telemetry_.sample.observe([this](const ControllerMotionSample&) { update(); });
}

GyroTelemetryMeters::~GyroTelemetryMeters() = default;

std::array<MeterReading, 3> GyroTelemetryMeters::readings(const ControllerMotionSample& sample) {
    // The length of the X-Y acceleration as a share of full scale: 1.08 and 1.44 give 1.8, which
    // is 0.5 of 3.6. The number drawn beside the label is this share too, not g.
    const double shake = std::min(std::hypot(sample.accelerationX, sample.accelerationY) / shakeFullScale, 1.0);
    return {{
        {QStringLiteral("Tilt X"), sample.gravityX, SystemColors::blue(), true},
        {QStringLiteral("Tilt Y"), sample.gravityY, SystemColors::purple(), true},
        {QStringLiteral("Shake"), shake, SystemColors::orange(), false},
    }};
}

QRectF GyroTelemetryMeters::barRect(const QRectF& track, double value, bool signedValue) {
    // NaN or infinity gives an empty bar, and a magnitude above 1 fills the track without leaving
    // it.
    const double magnitude = std::isfinite(value) ? std::min(std::abs(value), 1.0) : 0.0;
    const double width = track.width() * magnitude;
    // On a track from 0 to 100 an unsigned 0.5 covers 0 to 50, while a signed 0.5 or -0.5 covers
    // 25 to 75; only the number tells the sign.
    const double left = signedValue ? track.center().x() - width / 2 : track.left();
    return {left, track.top(), width, track.height()};
}

QSize GyroTelemetryMeters::sizeHint() const {
    // The 5 is the gap between text and bar; paintEvent uses the same number, so change both
    // together.
    return {480, QFontMetrics(textStyleFont(TextStyle::caption)).height() + 5 + barHeight};
}

QSize GyroTelemetryMeters::minimumSizeHint() const { return {3 * 60 + 2 * spacing, sizeHint().height()}; }

void GyroTelemetryMeters::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt clears nothing for an opaque widget, so without this fill old digits and bars would stay
    // visible.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont caption = textStyleFont(TextStyle::caption);
    const QFont digits = withMonospacedDigits(caption);
    const int lineHeight = QFontMetrics(caption).height();
    // At a width of 480 a column is (480 - 36) / 3 = 148 wide, and the columns start at 0, 166 and
    // 332.
    const double columnWidth = (width() - 2.0 * spacing) / 3.0;
    QColor track = SystemColors::secondaryLabel();
    track.setAlphaF(track.alphaF() * 0.13f);

    const auto meters = readings(telemetry_.sample.get());
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterReading& meter = meters[i];
        const double left = static_cast<double>(i) * (columnWidth + spacing);
        const QRectF textRow(left, 0, columnWidth, lineHeight);
        painter.setFont(caption);
        painter.setPen(SystemColors::label());
        painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, meter.label);
        painter.setFont(digits);
        painter.setPen(SystemColors::secondaryLabel());
        painter.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, signedValueText(meter.value));

        const QRectF trackRect(left, lineHeight + 5, columnWidth, barHeight);
        const double radius = barHeight / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(trackRect, radius, radius);
        const QRectF bar = barRect(trackRect, meter.value, meter.signedValue);
        if (bar.width() > 0) {
            painter.setBrush(meter.colour);
            // A bar narrower than its height gets a smaller horizontal radius: 4 wide means 2, not
            // 3.5.
            painter.drawRoundedRect(bar, std::min(radius, bar.width() / 2), radius);
        }
    }
}

}  // namespace jh::ui
