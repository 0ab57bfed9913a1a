// The main window from nothing to its first frame, offscreen: the shell, its
// sidebar, toolbar and the home page's frame, laid out at the ideal size and
// painted once.

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardView.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace jh {
namespace {

void BM_DashboardToFirstPaint(benchmark::State& state) {
    test::Coordinator c;
    c.build();
    c.connect();
    ProfileIconResolver icons{c.workspace};
    const ViewServices services{c.clock, icons, c.log};
    QImage frame(ui::DashboardView::idealSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ui::DashboardView view(c.m(), services);
        view.resize(ui::DashboardView::idealSize);
        view.show();
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DashboardToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jh

// The application lives in main, so it goes before the statics Qt's own teardown still
// uses (a function-local one is destroyed during exit(), after them).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "bench_Dashboard";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
