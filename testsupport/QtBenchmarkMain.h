#pragma once
// The main of a benchmark that draws with Qt: one QApplication for the whole run, then
// Google Benchmark. The application lives in main's frame, so it goes before the statics
// Qt's own teardown still uses (a function-local one is destroyed during exit(), after them).

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

namespace jh::testsupport {

// Runs the benchmarks named on the command line.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Makes the application `name`, offscreen unless QT_QPA_PLATFORM names a platform, and calls
// `run` (by default the benchmarks) while it lives.
inline int runQtBenchmarks(int argc, char** argv, const char* name,
                           int (*run)(int, char**) = runBenchmarks) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray appName(name);
    int qtArgc = 1;
    char* qtArgv[] = {appName.data(), nullptr};
    QApplication app(qtArgc, qtArgv);
    return run(argc, argv);
}

}  // namespace jh::testsupport

// A benchmark's whole main, for the application `name`.
#define JH_QT_BENCHMARK_MAIN(name)                                    \
    int main(int argc, char** argv) { return ::jh::testsupport::runQtBenchmarks(argc, argv, name); }
