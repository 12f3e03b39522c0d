// The thermal-history views painting at their real sizes over a full
// seven-day history (1440 minute and 576 quarter-hour buckets), each paint
// including the history query it runs, at device pixel ratios 1 and 2: the
// manager's history card drawn whole after a new sample and at its first
// paint; and one hover move on the wave chart (the pointer crossing to
// another point, then the query and the paint). Goal: the history card
// under 2 ms at ratio 1 and 3 ms at ratio 2, every other paint under 2 ms. Times are
// wall and main-thread CPU: Qt blends the rows of large translucent shapes on
// a thread pool, so a loaded machine shows more wall time than CPU time.
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "history/ManagerThermalHistoryCard.hpp"
#include "history/MenuBarThermalProbeCard.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/AppState.hpp"
#include "ViewBench.hpp"

namespace {

using namespace kelvane;

AppState& fullState() {
    return bench::standardState();
}

void paint(QWidget& widget, qreal ratio, QImage& image) {
    bench::paintInto(widget, ratio, image);
}

// Paints `widget` once per iteration, drawn whole each time after a new
// sample (recorded untimed) changed the last minute of the history: the
// query runs again and the chart's points differ from the last paint's.
void paintAfterSample(benchmark::State& run, AppState& state, QWidget& widget) {
    QImage image;
    bool warmer = false;
    for (auto _ : run) {
        run.PauseTiming();
        state.historyStore().record(
            {TemperatureReading{"cpu_peak", "CPU", SensorCategory::cpu, (warmer = !warmer) ? 62.0 : 61.0, 1}}, {},
            state.now());
        run.ResumeTiming();
        paint(widget, static_cast<qreal>(run.range(0)), image);
    }
}

void probeCard(benchmark::State& run) {
    MenuBarThermalProbeCard card(fullState(), true, [] {});
    card.resize(324, card.sizeHint().height());
    QImage image;
    for (auto _ : run) paint(card, static_cast<qreal>(run.range(0)), image);
}
BENCHMARK(probeCard)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The whole history card: its header, its key figures and the chart (one
// query for both), drawn whole after a new sample, as when the window shows
// it again; the card has painted before.
void historyCard(benchmark::State& run) {
    AppState& state = fullState();
    state.setHistoryDisplayMode(run.range(1) ? ThermalHistoryDisplayMode::probe : ThermalHistoryDisplayMode::wave);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    paintAfterSample(run, state, card);
    run.SetLabel(run.range(1) ? "probe, after a new sample" : "wave, after a new sample");
}
BENCHMARK(historyCard)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The first paint of a history card made afresh (untimed): nothing it keeps
// between paints is there yet (the process's fonts are loaded).
void historyCardFirstPaint(benchmark::State& run) {
    AppState& state = fullState();
    state.setHistoryDisplayMode(run.range(1) ? ThermalHistoryDisplayMode::probe : ThermalHistoryDisplayMode::wave);
    QImage image;
    for (auto _ : run) {
        run.PauseTiming();
        auto card = std::make_unique<ManagerThermalHistoryCard>(state);
        card->resize(648, card->sizeHint().height());
        run.ResumeTiming();
        paint(*card, static_cast<qreal>(run.range(0)), image);
        run.PauseTiming();
        card.reset();
        run.ResumeTiming();
    }
    run.SetLabel(run.range(1) ? "probe, first paint" : "wave, first paint");
}
BENCHMARK(historyCardFirstPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The charts alone at the card's size, each with its query. (The wave chart
// keeps what it drew while its query gives the same points.)
void waveChart(benchmark::State& run) {
    AppState& state = fullState();
    state.selectHistoryRange(kAllThermalHistoryRanges[static_cast<std::size_t>(run.range(1))]);
    state.setHistoryDisplayMode(ThermalHistoryDisplayMode::wave);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    paintAfterSample(run, state, *card.waveChart());
    run.SetLabel(rawValue(state.selectedHistoryRange()).data());
    state.selectHistoryRange(ThermalHistoryRange::twentyFourHours);
}
BENCHMARK(waveChart)->ArgsProduct({{1, 2}, {0, 3}})->Unit(benchmark::kMicrosecond);

void probeMatrix(benchmark::State& run) {
    AppState& state = fullState();
    state.selectHistoryRange(kAllThermalHistoryRanges[static_cast<std::size_t>(run.range(1))]);
    state.setHistoryDisplayMode(ThermalHistoryDisplayMode::probe);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    QWidget& chart = *card.probeMatrix();
    QImage image;
    for (auto _ : run) paint(chart, static_cast<qreal>(run.range(0)), image);
    run.SetLabel(rawValue(state.selectedHistoryRange()).data());
    state.selectHistoryRange(ThermalHistoryRange::twentyFourHours);
}
BENCHMARK(probeMatrix)->ArgsProduct({{1, 2}, {0, 3}})->Unit(benchmark::kMicrosecond);

// The pointer moves to the next point (found among the drawn ones), then the
// chart repaints as the window would: the card below it in the chart's area,
// and the chart with its query.
void waveHoverMove(benchmark::State& run) {
    AppState& state = fullState();
    state.setHistoryDisplayMode(ThermalHistoryDisplayMode::wave);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    ThermalWaveChartCanvas& chart = *card.waveChart();
    const qreal ratio = static_cast<qreal>(run.range(0));
    QImage image(card.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    card.render(&image);
    const QRegion area(chart.geometry());
    const qreal left = chart.width() * 0.4, right = chart.width() * 0.6;
    bool toRight = false;
    for (auto _ : run) {
        const QPointF at(toRight ? right : left, 60);
        toRight = !toRight;
        QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &move);
        card.render(&image, chart.pos(), area, QWidget::DrawChildren);
    }
    if (!chart.hoverPointIndex()) run.SkipWithError("the pointer found no point");
}
BENCHMARK(waveHoverMove)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// For reference: the two queries alone on the same store.
void queries(benchmark::State& run) {
    AppState& state = fullState();
    const auto now = state.now();
    const ThermalHistoryStore& store = state.historyStore();
    constexpr auto range = ThermalHistoryRange::twentyFourHours;
    for (auto _ : run) {
        if (run.range(0)) benchmark::DoNotOptimize(store.probeSlots(range, "cpu_peak", std::nullopt, now));
        else benchmark::DoNotOptimize(store.chartSeries(range, "cpu_peak", std::nullopt, now));
    }
    run.SetLabel(run.range(0) ? "probeSlots 24h" : "chartSeries 24h");
}
BENCHMARK(queries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
