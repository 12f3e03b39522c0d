// The entry point of the view benchmarks: Google Benchmark inside an
// offscreen QApplication. KELVANE_BENCH_RATIO sets the device pixel ratio of
// every window (1, or 2 for four times the pixels); unset, Qt's own.
#include <cstdlib>

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char* ratio = std::getenv("KELVANE_BENCH_RATIO")) qputenv("QT_SCALE_FACTOR", ratio);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
