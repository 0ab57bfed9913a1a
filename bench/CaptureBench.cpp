// The capture editor's costs: the full-size export with many marks, one canvas
// repaint while a mark is dragged (it must fit well inside a 60 Hz frame), and
// opening the area selection on a 3840 × 2160 screen (private Xvfb).

#include "capture/ScreenCapturePreferences.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtScreenAreaCapture.h"
#include "platform/sim/MemorySettingsStore.h"
#include "testsupport/QtBenchmarkMain.h"
#include "testsupport/x11/XTestFixture.h"
#include "ui/capture/ScreenshotEditorViews.h"
#include "ui/capture/ScreenshotPainter.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace jh {
namespace {

std::shared_ptr<ScreenshotImage> capture(int w, int h) {
    auto image = std::make_shared<ScreenshotImage>();
    image->pixelWidth = w;
    image->pixelHeight = h;
    image->rgba.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < image->rgba.size(); ++i) image->rgba[i] = std::uint8_t(i % 4 == 3 ? 255 : i * 31);
    return image;
}

// 50 marks of every tool, spread over the image.
std::vector<ScreenshotAnnotation> marks() {
    std::vector<ScreenshotAnnotation> out;
    const auto tools = allCases<ScreenshotEditorTool>();
    for (int i = 0; i < 50; ++i) {
        ScreenshotAnnotation m;
        m.tool = tools[std::size_t(i) % tools.size()];
        m.color = allCases<ScreenshotAnnotationColor>()[std::size_t(i) % 6];
        m.width = 0.006;
        const double x = (i % 10) / 10.0, y = (i / 10) / 5.0;
        if (m.tool == ScreenshotEditorTool::highlighter || m.tool == ScreenshotEditorTool::pen) {
            for (int k = 0; k < 40; ++k) m.points.push_back({x + k * 0.002, y + 0.05 + 0.02 * ((k % 5) - 2) / 2});
        } else if (m.tool == ScreenshotEditorTool::text) {
            m.points = {{x, y}};
            m.text = "Look here";
        } else {
            m.points = {{x, y}, {x + 0.08, y + 0.12}};
        }
        out.push_back(std::move(m));
    }
    return out;
}

void BM_RenderExport3024x1964With50Marks(benchmark::State& state) {
    const auto image = capture(3024, 1964);
    const auto list = marks();
    QtScreenshotRenderer renderer;
    for (auto _ : state) {
        auto out = renderer.render(*image, list);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RenderExport3024x1964With50Marks)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaintDuringDrag(benchmark::State& state) {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    auto image = capture(3024, 1964);
    image->devicePixelRatio = 2;
    ScreenshotEditorModel model(image, prefs);
    model.annotations = marks();
    ScreenshotCanvasView canvas(model);
    canvas.resize(1000, 700);  // a 1120 × 760 window's canvas, about
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    model.tool = ScreenshotEditorTool::pen;
    model.begin({0.1, 0.1});
    canvas.render(&target);  // the fitted image is scaled once, on the first paint
    double t = 0;
    for (auto _ : state) {
        t += 0.0005;
        model.update({0.1 + t, 0.1 + t / 2});
        canvas.render(&target);
        if (t > 0.8) {
            model.begin({0.1, 0.1});  // keep the draft's length realistic
            t = 0;
        }
    }
}
BENCHMARK(BM_CanvasRepaintDuringDrag)->Unit(benchmark::kMillisecond);

void BM_AreaSelectionBeginOn3840x2160(benchmark::State& state) {
    QtClipboard clipboard;
    QtScreenAreaCapture capture(clipboard);
    for (auto _ : state) {
        if (!capture.begin()) {
            state.SkipWithError("begin() failed");
            break;
        }
        state.PauseTiming();
        capture.cancel();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AreaSelectionBeginOn3840x2160)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jh

int main(int argc, char** argv) {
    // One private 3840 × 2160 display for the whole run; Qt draws on it.
    jh::testsupport::XSession session({.width = 3840, .height = 2160});
    session.exportToEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    return jh::testsupport::runQtBenchmarks(argc, argv, "bench_Capture");
}
