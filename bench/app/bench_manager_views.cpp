// The manager window's views on the standard machine with seven days of
// history, at device pixel ratios 1 and 2:
// - a step of a curve-chart drag: the pointer moves, the chart moves the
//   point, the draft and the editor follow, and the parts that changed are
//   drawn (the chart, the point's row, the live badge);
// - the pick that starts a drag: the press's hit test, the same update and
//   repaint (the release that saves is not timed);
// - a full repaint of each tab and of the whole window, drawn whole as after
//   a change of the accent colour.
// Goals: a drag step under 2 ms, a tab repaint under 8 ms.
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include "manager/AllSensorsTabView.hpp"
#include "manager/CurveChartCanvas.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/CurvePointRow.hpp"
#include "manager/ManagerWindowView.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/SensorCurveEditor.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvTheme.hpp"
#include "ViewBench.hpp"

namespace {

using namespace kelvane;

// The views' standard state; the curves tab comes up on the cool curve.
AppState& fullState() {
    AppState& state = bench::standardState();
    state.setActivePresetID(FanPreset::defaultCoolCurveID());
    return state;
}

// The window on a tab, shown offscreen, its paints done.
struct Window {
    explicit Window(AppState::SettingsTab tab) {
        fullState().setSelectedWindowTab(tab);
        view = std::make_unique<ManagerWindowView>(fullState());
        view->show();
        QApplication::processEvents();
    }

    SensorCurveEditor& editor() const {
        auto* curves = qobject_cast<CurveEditorView*>(view->tabView());
        return *qobject_cast<SensorCurveEditor*>(curves->detailPane()->modeEditor());
    }

    std::unique_ptr<ManagerWindowView> view;
};

void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void paint(QWidget& widget, qreal ratio, QImage& image) {
    bench::paintInto(widget, ratio, image);
}

// What a move of the dragged point repaints: the chart, the point's row and
// the live badge, drawn at `ratio`.
struct DragRepaint {
    DragRepaint(SensorCurveEditor& editor, std::size_t row) : editor(editor), row(row) {}

    void paint(qreal ratio) {
        ::paint(*editor.chart(), ratio, chart);
        ::paint(*editor.rows().at(row), ratio, rowImage);
        ::paint(*editor.liveBadge(), ratio, badge);
    }

    SensorCurveEditor& editor;
    std::size_t row;
    QImage chart, rowImage, badge;
};

// One step of a drag under way: the point moves by a degree and a step, and
// what changed repaints.
void chartDragStep(benchmark::State& run) {
    const qreal ratio = static_cast<qreal>(run.range(0));
    Window window(AppState::SettingsTab::curves);
    SensorCurveEditor& editor = window.editor();
    CurveChartCanvas& chart = *editor.chart();
    const CurveChartCanvas::Geometry g = chart.chartGeometry();
    const CurvePoint second = chart.input().points.at(1);
    DragRepaint repaint(editor, 1);
    mouse(chart, QEvent::MouseButtonPress, g.at(second));
    QApplication::processEvents();
    bool up = false;
    for (auto _ : run) {
        up = !up;
        mouse(chart, QEvent::MouseMove, QPointF(g.x(up ? 63 : 62), g.y(up ? 0.5 : 0.48)));
        repaint.paint(ratio);
    }
    if (!chart.draggingPointID()) run.SkipWithError("no point was picked up");
    mouse(chart, QEvent::MouseButtonRelease, g.at(second));
    QApplication::processEvents();
}
BENCHMARK(chartDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The press that starts a drag: the hit test among the points, the first
// move and its repaint. The release (which saves) is not timed.
void chartPick(benchmark::State& run) {
    const qreal ratio = static_cast<qreal>(run.range(0));
    Window window(AppState::SettingsTab::curves);
    SensorCurveEditor& editor = window.editor();
    CurveChartCanvas& chart = *editor.chart();
    const CurveChartCanvas::Geometry g = chart.chartGeometry();
    const QPointF at = g.at(chart.input().points.at(1));
    DragRepaint repaint(editor, 1);
    for (auto _ : run) {
        mouse(chart, QEvent::MouseButtonPress, at);
        repaint.paint(ratio);
        run.PauseTiming();
        if (!chart.draggingPointID()) run.SkipWithError("no point was picked up");
        mouse(chart, QEvent::MouseButtonRelease, at);
        QApplication::processEvents();
        run.ResumeTiming();
    }
}
BENCHMARK(chartPick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Draws `widget` whole once per iteration; the accent changes between
// paints (untimed), so nothing drawn before can be reused.
void paintWhole(benchmark::State& run, QWidget& widget) {
    QImage image;
    bool arctic = false;
    for (auto _ : run) {
        run.PauseTiming();
        fullState().setTheme((arctic = !arctic) ? KelvTheme::arctic : KelvTheme::rose);
        run.ResumeTiming();
        paint(widget, static_cast<qreal>(run.range(0)), image);
    }
    fullState().setTheme(KelvTheme::rose);
}

void curvesTab(benchmark::State& run) {
    Window window(AppState::SettingsTab::curves);
    paintWhole(run, *window.view->tabView());
}
BENCHMARK(curvesTab)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void sensorsTab(benchmark::State& run) {
    Window window(AppState::SettingsTab::sensors);
    paintWhole(run, *window.view->tabView());
}
BENCHMARK(sensorsTab)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void wholeWindow(benchmark::State& run) {
    Window window(run.range(1) ? AppState::SettingsTab::sensors : AppState::SettingsTab::curves);
    paintWhole(run, *window.view);
    run.SetLabel(run.range(1) ? "sensors" : "curves");
}
BENCHMARK(wholeWindow)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
