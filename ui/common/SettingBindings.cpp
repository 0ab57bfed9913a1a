/*
 * Ties controls to values in both directions, with one holder object per binding. The holder is a
 * child of its control; it subscribes to the source and reads the value into the control at once,
 * on each announced change and after each user action. User signals write through the source and
 * then refresh, so the control ends up with what was read back, not with what was clicked. For
 * sliders and combo boxes an event filter hands the wheel to the ancestors while the control has
 * no focus.
 */
#include "ui/common/SettingBindings.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace jh::ui {

namespace {

// Holds one binding's subscription for as long as its control lives.
class BindingHolder : public QObject {
public:
    BindingHolder(QWidget* control, std::function<void()> refresh, const WatchFunction& watch)
        : QObject(control), refresh_(std::move(refresh)) {
        // Without a watch function the control still refreshes after its own user changes.
        // Subscribing before the first read leaves no gap in which a change could be missed.
        if (watch) connection_ = watch([this] { refresh_(); });
        refresh_();
    }
    void refresh() { refresh_(); }

private:
    // Declared before the connection and so destroyed after it: the callback's function outlives
    // the subscription.
    std::function<void()> refresh_;
    Connection connection_;
};

class WheelPassFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus()) return false;
        // Offered to the ancestors in turn, as Qt would offer an event the control
        // ignored (Qt does that only for events from the window system; this way
        // every wheel event behaves alike), and then taken as handled.
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        for (QWidget* ancestor = control->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            // Each ancestor gets its own event, with the position mapped into its coordinates.
            QWheelEvent forwarded(control->mapTo(ancestor, wheel.position()), wheel.globalPosition(),
                                  wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                                  wheel.phase(), wheel.inverted(), wheel.source());
            // Events start out accepted; cleared here, the flag tells whether the ancestor took
            // it.
            forwarded.ignore();
            QCoreApplication::sendEvent(ancestor, &forwarded);
            if (forwarded.isAccepted() || ancestor->isWindow()) break;
        }
        event->accept();
        // True keeps the event from the control even when no ancestor wanted it.
        return true;
    }
};

}  // namespace

void passWheelUnlessFocused(QWidget* control) {
    // Without this the wheel would also give the control focus as it passes by.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelPassFilter(control));
}

void bindLabelText(QLabel* label, std::function<QString()> text, const WatchFunction& watch) {
    // The holder makes itself a child of the label, which deletes it.
    new BindingHolder(label, [label, text = std::move(text)] { label->setText(text()); }, watch);
}

void bindCheckBox(QCheckBox* box, SettingSource<bool> source) {
    auto read = source.read;
    auto* holder = new BindingHolder(
        box,
        [box, read] {
            const QSignalBlocker blocker(box);
            box->setChecked(read());
        },
        source.watch);
    // The box has already toggled when this runs, so after a refused write the refresh sets it
    // back.
    QObject::connect(box, &QCheckBox::clicked, holder, [holder, write = std::move(source.write)](bool checked) {
        write(checked);
        holder->refresh();
    });
}

void bindSlider(QSlider* slider, SettingSource<double> source, double minimum, double maximum, int positions) {
    // toValue divides by this count, so it must not be zero.
    positions = std::max(positions, 1);
    const double span = maximum - minimum;
    // With 0 to 2000 on 200 positions, 904 gives 90.4 and shows at 90, while 5000 is clamped to
    // position 200. A value that is not finite, or an empty range, shows at 0.
    auto toPosition = [=](double value) {
        if (!std::isfinite(value) || span <= 0) return 0;
        const double fraction = std::clamp((value - minimum) / span, 0.0, 1.0);
        return static_cast<int>(std::lround(fraction * positions));
    };
    auto toValue = [=](int position) { return minimum + span * static_cast<double>(position) / positions; };

    {
        // The range must be set before the first refresh, which would otherwise be clamped to the
        // slider's old range.
        const QSignalBlocker blocker(slider);
        slider->setRange(0, positions);
        slider->setSingleStep(std::max(1, positions / 100));
        slider->setPageStep(std::max(1, positions / 10));
    }
    passWheelUnlessFocused(slider);
    auto read = source.read;
    auto* holder = new BindingHolder(
        slider,
        [slider, read, toPosition] {
            const QSignalBlocker blocker(slider);
            slider->setValue(toPosition(read()));
        },
        source.watch);
    // Every user action (drag, click on the groove, key, focused wheel) comes
    // through here with the slider's new position; programmatic changes do not.
    QObject::connect(slider, &QAbstractSlider::actionTriggered, holder,
                     [slider, holder, toValue, write = std::move(source.write)](int) {
                         // During this signal value() is still the old one; sliderPosition()
                         // already holds the new.
                         write(toValue(slider->sliderPosition()));
                         holder->refresh();
                     });
}

void bindComboBoxIndex(QComboBox* box, SettingSource<std::size_t> source, const std::vector<QString>& labels) {
    {
        const QSignalBlocker blocker(box);
        box->clear();
        for (const QString& label : labels) box->addItem(label);
    }
    passWheelUnlessFocused(box);
    auto read = source.read;
    // The lambdas keep the count because the labels belong to the caller and may be gone by then.
    const auto count = labels.size();
    auto* holder = new BindingHolder(
        box,
        [box, read, count] {
            const QSignalBlocker blocker(box);
            const std::size_t index = read();
            // An index beyond the labels leaves the box with no current item.
            box->setCurrentIndex(index < count ? static_cast<int>(index) : -1);
        },
        source.watch);
    QObject::connect(box, &QComboBox::activated, holder,
                     [holder, count, write = std::move(source.write)](int index) {
                         // bindComboBox uses the index to pick from its cases, so one outside the
                         // list must not reach the write.
                         if (index >= 0 && static_cast<std::size_t>(index) < count)
                             write(static_cast<std::size_t>(index));
                         holder->refresh();
                     });
}

}  // namespace jh::ui
