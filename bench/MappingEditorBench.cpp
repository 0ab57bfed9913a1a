// The mapping editor offscreen at 1241 × 900 with the real picture: a full canvas
// paint, a mouse move from one control to another (hit test and help text), and a
// full inspector refresh (refresh and repaint) after a binding change and after a
// search keystroke. A frame at 60 Hz is 16.7 ms; the goals are 4 ms for the paint,
// 2 ms for a refresh and 10 µs for a mouse move.

#include "testsupport/QtBenchmarkMain.h"
#include "ui/features/ControllerLayoutPreview.h"
#include "ui/features/ControllerMappingView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace jh::ui {
namespace {

// The editor with bindings held in a map, as the host's functions would answer them.
struct Editor {
    Editor() {
        actions[ControllerInput::cross] = MappedAction::codexSend;
        actions[ControllerInput::dpadUp] = MappedAction::arrowUp;
        view = std::make_unique<ControllerMappingView>(
            selected, ProfileKind::codex,
            [this](ControllerInput input) {
                const auto found = actions.find(input);
                return found == actions.end() ? MappedAction::none : found->second;
            },
            [this](MappedAction action, ControllerInput input) { actions[input] = action; }, [] {});
        view->resize(1241, 900);
        view->show();
        QApplication::processEvents();
    }
    void render(QWidget* widget) {
        if (image.size() != widget->size()) image = QImage(widget->size(), QImage::Format_RGB32);
        widget->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    Published<ControllerInput> selected{ControllerInput::cross};
    std::map<ControllerInput, MappedAction> actions;
    std::unique_ptr<ControllerMappingView> view;
    QImage image;
};

void BM_CanvasPaint(benchmark::State& state) {
    Editor editor;
    MappingCanvas* canvas = editor.view->canvas();
    editor.render(canvas);  // the shadows and glows of this size, made once
    for (auto _ : state) editor.render(canvas);
    state.counters["canvas_w"] = canvas->width();
    state.counters["canvas_h"] = canvas->height();
}
BENCHMARK(BM_CanvasPaint)->Unit(benchmark::kMillisecond);

void BM_MouseMoveBetweenControls(benchmark::State& state) {
    Editor editor;
    MappingCanvas* canvas = editor.view->canvas();
    const QPointF a = canvas->hitShape(ControllerInput::cross).rect.center();
    const QPointF b = canvas->hitShape(ControllerInput::dpadUp).rect.center();
    bool flip = false;
    for (auto _ : state) {
        const QPointF at = (flip = !flip) ? a : b;
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    benchmark::DoNotOptimize(canvas->toolTip().size());
}
BENCHMARK(BM_MouseMoveBetweenControls)->Unit(benchmark::kMicrosecond);

void BM_InspectorRefreshAfterBinding(benchmark::State& state) {
    Editor editor;
    bool flip = false;
    for (auto _ : state) {
        editor.actions[ControllerInput::cross] = (flip = !flip) ? MappedAction::mouseLeftClick : MappedAction::codexSend;
        editor.view->refresh();
        editor.render(editor.view->inspector());
    }
}
BENCHMARK(BM_InspectorRefreshAfterBinding)->Unit(benchmark::kMillisecond);


void BM_SearchKeystroke(benchmark::State& state) {
    Editor editor;
    QLineEdit* search = editor.view->searchField();
    bool flip = false;
    for (auto _ : state) {
        // One keystroke each way: "ta" to "tab" and back.
        search->setText((flip = !flip) ? QStringLiteral("tab") : QStringLiteral("ta"));
        editor.render(editor.view->inspector());
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_PreviewPaint(benchmark::State& state) {
    ControllerLayoutPreview preview([](ControllerInput) { return MappedAction::codexSend; }, [] {});
    preview.resize(640, 340);
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    preview.render(&image);
    for (auto _ : state) {
        preview.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PreviewPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jh::ui

JH_QT_BENCHMARK_MAIN("bench_MappingEditor")
