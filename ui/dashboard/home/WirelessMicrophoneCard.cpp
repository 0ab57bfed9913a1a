/*
 * Shows the controller microphone's state, its live level and the buttons that test it, start
 * dictation or open settings. Changes in the model run one refresh(), which reads the current
 * values again and rewrites the labels and the buttons' states; clicks go the other way, straight
 * to the model, and the card changes when the model's values do. The level takes a separate path:
 * the meter observes it itself and repaints, so frequent level changes do not rerun refresh(). A
 * small accessibility class lets a screen reader ask the meter for its value.
 */
#include "ui/dashboard/home/WirelessMicrophoneCard.h"

#include "app/AppModel.h"
#include "ui/common/Percent.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace jh::ui {

namespace {

// Gives the meter the role of an indicator and a spoken value, which a plain widget lacks. The
// static_cast holds because the constructor accepts nothing but a MicrophoneMeter.
class MeterAccessible : public QAccessibleWidget {
public:
    explicit MeterAccessible(MicrophoneMeter* meter) : QAccessibleWidget(meter, QAccessible::Indicator) {}
    QString text(QAccessible::Text kind) const override {
        // Read at the moment of the question, so the answer follows the level without being stored
        // here.
        if (kind == QAccessible::Value) return static_cast<const MicrophoneMeter*>(widget())->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

// Qt calls this with a class name and an object when it needs an accessible interface. Returning
// null leaves other classes to the other factories.
QAccessibleInterface* meterAccessible(const QString& key, QObject* object) {
    // The key is the full class name with its namespaces, as the meta-object reports it. Renaming
    // or moving MicrophoneMeter without changing this string would lose the spoken value.
    if (key == QLatin1String("jh::ui::MicrophoneMeter"))
        if (auto* meter = qobject_cast<MicrophoneMeter*>(object)) return new MeterAccessible(meter);
    return nullptr;
}

}  // namespace

using namespace home;

// Offline leaves the switch and shares the final return, so a value outside the listed states also
// reads as offline.
MicrophoneStatusLine microphoneStatusLine(MicrophoneState state) {
    switch (state) {
        case MicrophoneState::listening: return {QStringLiteral("Codex is listening"), PS5Palette::needsInput()};
        case MicrophoneState::testing: return {QStringLiteral("Speak now"), PS5Palette::needsInput()};
        case MicrophoneState::bluetoothReady: return {QStringLiteral("Bluetooth mic ready"), PS5Palette::complete()};
        case MicrophoneState::usbReady: return {QStringLiteral("USB mic ready"), PS5Palette::complete()};
        case MicrophoneState::offline: break;
    }
    return {QStringLiteral("Microphone offline"), SystemColors::gray()};
}

MicrophoneMeter::MicrophoneMeter(BluetoothMicrophoneService& microphone, QWidget* parent)
    : QWidget(parent), microphone_(microphone) {
    // A function's static is initialised once, so the factory is installed with the first meter
    // and not again for later ones. The comma expression is there to give the call a value to
    // store.
    static const bool installed = (QAccessible::installFactory(&meterAccessible), true);
    (void)installed;
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Controller microphone level"));
    // The new value is ignored: this just asks for a repaint, and painting reads the level again,
    // so several changes before one paint cost one drawing.
    level_ = microphone_.inputLevel.observe([this](const float&) { update(); });
}

double MicrophoneMeter::fillFraction() const {
    const double level = microphone_.inputLevel.get();
    // Checked before the clamp, since NaN would pass through std::clamp and reach the painter as a
    // width. An infinite level also gives an empty meter, not a full one.
    if (!std::isfinite(level)) return 0;
    // A level of 0.1 fills 0.32 of the width, or 64 of 200 pixels; 0.5 would give 1.6 and is held
    // at 1.
    return std::clamp(displayScale * level, 0.0, 1.0);
}

QString MicrophoneMeter::accessibleValue() const {
    // Uses the level without the display scale, so a level of 0.1 is spoken as "10 percent" while
    // the bar is about a third full.
    return QString::number(roundedLevelPercent(microphone_.inputLevel.get())) + QStringLiteral(" percent");
}

void MicrophoneMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(withOpacity(SystemColors::secondaryLabel(), 0.13));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const qreal filled = fillWidth();
    // With nothing to fill, the empty track drawn above is the whole picture.
    if (filled <= 0) return;
    // The gradient ends where the fill ends, so its last colour sits at the tip at any level.
    QLinearGradient gradient(0, 0, filled, 0);
    gradient.setColorAt(0, PS5Palette::complete());
    gradient.setColorAt(1, PS5Palette::acid());
    painter.setBrush(gradient);
    // The horizontal radius shrinks with a short fill: at height 8 the radius is 4, but a fill 4
    // wide gets 2 across and 4 down.
    painter.drawRoundedRect(QRectF(0, 0, filled, height()), std::min(radius, filled / 2), radius);
}

WirelessMicrophoneCard::WirelessMicrophoneCard(AppModel& model, QWidget* parent)
    : CardSurface(parent), model_(model) {
    setMinimumHeight(308);
    auto* stack = column(14, this);
    stack->setContentsMargins(18, 18, 18, 18);
    const QColor ink = SystemColors::label();
    const QColor secondary = SystemColors::secondaryLabel();

    auto* heading = row(6);
    heading->addWidget(new SymbolLabel("mic.fill", ink, 17, this));
    heading->addWidget(plainLabel(QStringLiteral("Controller microphone"), headingFont(), this));
    heading->addStretch(1);
    dot_ = new StatusDot(9, this);
    dot_->setObjectName(QStringLiteral("statusDot"));
    heading->addWidget(dot_);
    stack->addLayout(heading);

    // Created empty, like the detail, the result and the two changing buttons; refresh() supplies
    // their text.
    title_ = plainLabel({}, systemFont(22, FontWeight::semibold), this);
    title_->setObjectName(QStringLiteral("statusTitle"));
    stack->addWidget(title_);
    detail_ = plainLabel({}, textStyleFont(TextStyle::caption), this, &secondary);
    detail_->setObjectName(QStringLiteral("statusDetail"));
    detail_->setWordWrap(true);
    stack->addWidget(detail_);

    auto* meter = new MicrophoneMeter(model.bluetoothMicrophone, this);
    meter->setObjectName(QStringLiteral("meter"));
    stack->addWidget(meter);

    auto* test = column(5);
    QFont testHeading = textStyleFont(TextStyle::caption2, FontWeight::bold);
    testHeading.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    test->addWidget(plainLabel(QStringLiteral("MIC TEST"), testHeading, this, &secondary));
    result_ = plainLabel({}, textStyleFont(TextStyle::caption, FontWeight::medium), this);
    result_->setObjectName(QStringLiteral("testResult"));
    result_->setWordWrap(true);
    test->addWidget(result_);
    stack->addLayout(test);

    // Three buttons with whole titles are wider than the card in this desktop's
    // font, so the settings button takes a second line.
    auto* buttons = column(9);
    auto* first = row(9);
    test_ = standardButton("", this);
    test_->setObjectName(QStringLiteral("testButton"));
    dictation_ = prominentButton("", this);
    dictation_->setObjectName(QStringLiteral("dictationButton"));
    first->addWidget(test_);
    first->addWidget(dictation_);
    first->addStretch(1);
    buttons->addLayout(first);
    auto* second = row(9);
    // Kept as a local because refresh() changes neither its title nor whether it is enabled. The
    // card owns it as its parent.
    auto* settings = standardButton("Codex mic settings", this);
    settings->setObjectName(QStringLiteral("settingsButton"));
    second->addWidget(settings);
    second->addStretch(1);
    buttons->addLayout(second);
    stack->addLayout(buttons);

    auto* note = plainLabel(QStringLiteral("Select DualSense Microphone once in Codex Settings → General. Your desktop’s "
                                      "system-default microphone is never changed."),
                       textStyleFont(TextStyle::caption2), this, &secondary);
    note->setWordWrap(true);
    stack->addWidget(note);
    stack->addStretch(1);

    // Generic because the observed values have different types. It ignores the value passed and
    // lets refresh() read the model, so it does not matter which value changed. The observers come
    // after the widgets are built, as refresh() uses those pointers unchecked.
    const auto refreshOnChange = [this](const auto&) { refresh(); };
    changes_.add(model_.pushToTalkActive.observe(refreshOnChange));
    changes_.add(model_.microphoneDiagnosticRunning.observe(refreshOnChange));
    changes_.add(model_.microphoneDiagnosticResult.observe(refreshOnChange));
    changes_.add(model_.selfTestRunning.observe(refreshOnChange));
    changes_.add(model_.controller.isConnected.observe(refreshOnChange));
    changes_.add(model_.controller.transport.observe(refreshOnChange));
    changes_.add(model_.controller.controllerFamily.observe(refreshOnChange));
    changes_.add(model_.bluetoothMicrophone.isPublished.observe(refreshOnChange));
    changes_.add(model_.bluetoothMicrophone.lastResult.observe(refreshOnChange));
    changes_.add(model_.audio.controllerAudioAvailable.observe(refreshOnChange));
    changes_.add(model_.audio.lastAudioResult.observe(refreshOnChange));
    // Fills the empty widgets from the model's present state, so the card is complete without
    // waiting for a change.
    refresh();

    connect(test_, &QPushButton::clicked, this, [this] { model_.runWirelessMicrophoneDiagnostic(); });
    connect(dictation_, &QPushButton::clicked, this, [this] { model_.toggleVoiceCapture(); });
    connect(settings, &QPushButton::clicked, this, [this] { model_.openCodexMicrophoneSettings(); });
}

void WirelessMicrophoneCard::refresh() {
    const MicrophoneStatusLine status = microphoneStatusLine(controllerMicrophoneStatus(model_).state);
    dot_->setColor(status.colour);
    if (title_->text() != status.title) title_->setText(status.title);

    // The transport picks the source of the detail: Bluetooth shows the microphone service's last
    // result, USB the audio side's, and with neither the card says how to connect.
    const ControllerTransport transport = model_.controller.transport.get();
    QString detail;
    switch (transport) {
        case ControllerTransport::bluetooth: detail = QString::fromStdString(model_.bluetoothMicrophone.lastResult.get()); break;
        case ControllerTransport::usb: detail = QString::fromStdString(model_.audio.lastAudioResult.get()); break;
        case ControllerTransport::unknown: detail = QStringLiteral("Connect a DualSense by USB or Bluetooth."); break;
    }
    if (detail_->text() != detail) detail_->setText(detail);

    const std::string& result = model_.microphoneDiagnosticResult.get();
    const QString resultText = QString::fromStdString(result);
    if (result_->text() != resultText) result_->setText(resultText);
    // Case-sensitive, as the model writes it.
    const QColor resultColour = result.starts_with("Passed") ? PS5Palette::complete() : SystemColors::secondaryLabel();
    // Compared with the colour the label has now, so a refresh that changes nothing leaves its
    // palette alone.
    if (result_->palette().color(QPalette::WindowText) != resultColour) setForeground(result_, resultColour);

    const bool running = model_.microphoneDiagnosticRunning.get();
    const bool listening = model_.pushToTalkActive.get();
    const bool selfTest = model_.selfTestRunning.get();
    setTextIfChanged(test_, running ? QStringLiteral("Testing…") : QStringLiteral("Test 3 seconds"));
    // The test needs Bluetooth and nothing else in progress. A controller on USB with nothing
    // running therefore has this button disabled while dictation stays available.
    test_->setEnabled(transport == ControllerTransport::bluetooth && !running && !listening && !selfTest);
    // Stays enabled while dictation runs, so the same button stops it.
    setTextIfChanged(dictation_, listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate in Codex"));
    dictation_->setEnabled(model_.controller.isConnected.get() && !running && !selfTest);
}

}  // namespace jh::ui
