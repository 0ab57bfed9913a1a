// The Touchpad, Pointer and Gyro pages, offscreen on the coordinator: switching to
// a page (shown, refreshed from the store, laid out and painted), one slider step
// (the whole list encoded and stored, the page refreshed), and the motion meters'
// repaint for one new sample. Goal for each: well under a 60 Hz frame (16.7 ms).

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/dashboard/GyroPage.h"
#include "ui/dashboard/PointerPage.h"
#include "ui/dashboard/SettingControls.h"
#include "ui/dashboard/TouchpadPage.h"
#include "ui/features/GyroTelemetryMeters.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace jh::ui {
namespace {

// The model and the three pages in a stack, with an empty page to switch away to.
struct Pages {
    test::Coordinator c;
    std::unique_ptr<ProfileIconResolver> icons;
    std::unique_ptr<ViewServices> services;
    DashboardState state;
    QStackedWidget stack;
    QWidget* blank;
    TouchpadPage* touchpad;
    PointerPage* pointer;
    GyroPage* gyro;

    Pages() {
        c.build();
        c.connect();
        icons = std::make_unique<ProfileIconResolver>(c.workspace);
        services = std::make_unique<ViewServices>(ViewServices{c.clock, *icons, c.log});
        blank = new QWidget;
        touchpad = new TouchpadPage(c.m(), state, *services);
        pointer = new PointerPage(c.m(), state, *services);
        gyro = new GyroPage(c.m(), state, *services);
        stack.addWidget(blank);
        for (QWidget* page : {static_cast<QWidget*>(touchpad), static_cast<QWidget*>(pointer), static_cast<QWidget*>(gyro)}) {
            auto* area = new QScrollArea;
            area->setWidgetResizable(true);
            area->setWidget(page);
            stack.addWidget(area);
        }
        stack.resize(1241, 900);
        stack.show();
        QCoreApplication::processEvents();
    }
    QWidget* areaOf(QWidget* page) { return page->parentWidget()->parentWidget(); }  // viewport, then the area
};

Pages* shared = nullptr;  // made in main, after the application and before the benchmarks
Pages& pages() { return *shared; }

void switchTo(benchmark::State& state, QWidget* (*pick)(Pages&), bool paint) {
    Pages& p = pages();
    QWidget* area = p.areaOf(pick(p));
    for (auto _ : state) {
        state.PauseTiming();
        p.stack.setCurrentWidget(p.blank);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        p.stack.setCurrentWidget(area);  // shows the page: its first refresh
        if (paint) pick(p)->repaint();
    }
}

QWidget* touchpadOf(Pages& p) { return p.touchpad; }
QWidget* pointerOf(Pages& p) { return p.pointer; }
QWidget* gyroOf(Pages& p) { return p.gyro; }

void BM_SwitchToTouchpad(benchmark::State& state) { switchTo(state, touchpadOf, false); }
void BM_SwitchToPointer(benchmark::State& state) { switchTo(state, pointerOf, false); }
void BM_SwitchToGyro(benchmark::State& state) { switchTo(state, gyroOf, false); }
void BM_SwitchToTouchpadAndPaint(benchmark::State& state) { switchTo(state, touchpadOf, true); }
void BM_SwitchToPointerAndPaint(benchmark::State& state) { switchTo(state, pointerOf, true); }
void BM_SwitchToGyroAndPaint(benchmark::State& state) { switchTo(state, gyroOf, true); }
BENCHMARK(BM_SwitchToTouchpad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToPointer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToGyro)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToTouchpadAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToPointerAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToGyroAndPaint)->Unit(benchmark::kMicrosecond);

// One user step of a slider, back and forth: the store encodes and stores the whole
// list, publishes it, and the visible page refreshes.
void sliderStep(benchmark::State& state, QWidget* page, QSlider* slider) {
    Pages& p = pages();
    p.stack.setCurrentWidget(p.areaOf(page));
    QCoreApplication::processEvents();
    bool up = true;
    for (auto _ : state) {
        slider->triggerAction(up ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        up = !up;
    }
}

void BM_TouchpadSliderStep(benchmark::State& state) {
    Pages& p = pages();
    sliderStep(state, p.touchpad, p.touchpad->scrollSensitivity()->slider());
}
void BM_GyroSliderStep(benchmark::State& state) {
    Pages& p = pages();
    sliderStep(state, p.gyro, p.gyro->shakeForce()->slider());
}
BENCHMARK(BM_TouchpadSliderStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GyroSliderStep)->Unit(benchmark::kMicrosecond);

// A new motion sample: the meters repaint (and nothing else does).
void BM_MetersRepaintPerSample(benchmark::State& state) {
    Pages& p = pages();
    p.stack.setCurrentWidget(p.areaOf(p.gyro));
    QCoreApplication::processEvents();
    ControllerMotionSample sample = ControllerMotionSample::resting();
    double tilt = 0;
    for (auto _ : state) {
        tilt = tilt > 0.9 ? -0.9 : tilt + 0.01;
        sample.gravityX = tilt;
        sample.accelerationX = 2 * tilt;
        p.c.m().gyroTelemetry.sample = sample;
        p.gyro->meters()->repaint();
    }
}
BENCHMARK(BM_MetersRepaintPerSample)->Unit(benchmark::kMicrosecond);

}  // namespace

int runBenchmarks(int argc, char** argv) {
    Pages made;
    shared = &made;
    const int result = testsupport::runBenchmarks(argc, argv);
    shared = nullptr;
    return result;
}

}  // namespace jh::ui

// The pages go before the application.
int main(int argc, char** argv) {
    return jh::testsupport::runQtBenchmarks(argc, argv, "bench_Pages", jh::ui::runBenchmarks);
}
