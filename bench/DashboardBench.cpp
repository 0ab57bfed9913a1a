// The main window from nothing to its first frame, offscreen: the shell, its
// sidebar, toolbar and the home page's frame, laid out at the ideal size and
// painted once.

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardView.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace jh {
namespace {

void BM_DashboardToFirstPaint(benchmark::State& state) {
    test::Coordinator c;
    c.build();
    c.connect();
    c.m().tutorial.complete();  // the window itself, not the first start's sheet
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

JH_QT_BENCHMARK_MAIN("bench_Dashboard")
