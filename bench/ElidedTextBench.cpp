// An elided label given texts of 80 clusters (a profile name as long as an import
// takes), 1 Ki, 1 Mi and 4 Mi: setting the text (laid out at the label's width) and
// asking for its size hint. Goal: from a line's worth on, the cost no longer grows
// with the text (only what the label could show is measured): about a millisecond
// at most, whatever the text's length.

#include "testsupport/QtBenchmarkMain.h"
#include "ui/common/ElidedText.h"

#include <benchmark/benchmark.h>

namespace jh::ui {
namespace {

void BM_ElidedLabelSetAndMeasure(benchmark::State& state) {
    const qsizetype length = state.range(0);
    // Two texts that differ, so every set lays out afresh.
    const QString texts[] = {QString(length, QLatin1Char('W')), QString(length, QChar(0x6F22))};
    ElidedLabel label(2);
    label.resize(240, 40);
    int which = 0;
    for (auto _ : state) {
        label.setFullText(texts[which]);
        benchmark::DoNotOptimize(label.sizeHint());
        which ^= 1;
    }
}

BENCHMARK(BM_ElidedLabelSetAndMeasure)->Arg(80)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh::ui

int main(int argc, char** argv) { return jh::testsupport::runQtBenchmarks(argc, argv, "jh-elided-text-bench"); }
