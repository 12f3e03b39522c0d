// The thermal-history views painting at their real sizes over a full
// seven-day history (1440 minute and 576 quarter-hour buckets), each paint
// including the history query it runs, at device pixel ratios 1 and 2; and
// one hover move on the wave chart (the pointer crossing to another point,
// then the query and the paint). Goal: every paint under 2 ms. Times are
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
#include "theme/KelvTheme.hpp"
#include "ViewBench.hpp"

namespace {

using namespace kelvane;

AppState& fullState() {
    return bench::standardState();
}

void paint(QWidget& widget, qreal ratio, QImage& image) {
    bench::paintInto(widget, ratio, image);
}

// Paints `widget` once per iteration, drawn whole each time: a new sample
// and the accent change between paints (untimed), as new history would
// change what it shows.
void paintWhole(benchmark::State& run, AppState& state, QWidget& widget) {
    QImage image;
    bool arctic = false;
    for (auto _ : run) {
        run.PauseTiming();
        state.historyStore().record({TemperatureReading{"cpu_peak", "CPU", SensorCategory::cpu, arctic ? 61.0 : 62.0, 1}},
                                    {}, state.now());
        state.setTheme((arctic = !arctic) ? KelvTheme::arctic : KelvTheme::rose);
        run.ResumeTiming();
        paint(widget, static_cast<qreal>(run.range(0)), image);
    }
    state.setTheme(KelvTheme::rose);
}

void probeCard(benchmark::State& run) {
    MenuBarThermalProbeCard card(fullState(), true, [] {});
    card.resize(324, card.sizeHint().height());
    QImage image;
    for (auto _ : run) paint(card, static_cast<qreal>(run.range(0)), image);
}
BENCHMARK(probeCard)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The whole history card: its header, its key figures (one query) and the
// chart (another), drawn whole as after new history.
void historyCard(benchmark::State& run) {
    AppState& state = fullState();
    state.setHistoryDisplayMode(run.range(1) ? ThermalHistoryDisplayMode::probe : ThermalHistoryDisplayMode::wave);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    paintWhole(run, state, card);
    run.SetLabel(run.range(1) ? "probe" : "wave");
}
BENCHMARK(historyCard)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The charts alone at the card's size, each with its query. (The wave chart
// keeps what it drew while its query gives the same points.)
void waveChart(benchmark::State& run) {
    AppState& state = fullState();
    state.selectHistoryRange(kAllThermalHistoryRanges[static_cast<std::size_t>(run.range(1))]);
    state.setHistoryDisplayMode(ThermalHistoryDisplayMode::wave);
    ManagerThermalHistoryCard card(state);
    card.resize(648, card.sizeHint().height());
    paintWhole(run, state, *card.waveChart());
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
