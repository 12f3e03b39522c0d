// The popover panel with 2 fans and 16 sensors: from show() to its first
// paint in the popover's host (the window laid out, every section drawn),
// and one full repaint, in the shown window and into an image at device
// pixel ratios 1 and 2. Goal: shown to painted under 30 ms, a repaint under
// 4 ms. Times are wall clock on the offscreen platform.
// firstAndLaterOpens (run first, in a process that has drawn nothing yet):
// the panel built as the application builds it, then its first opening to
// painted, apart from the later ones, whose fonts and layouts are warm.
#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "popover/MenuBarView.hpp"
#include "shell/PopoverHost.hpp"
#include "state/AppState.hpp"
#include "state/WindowRouter.hpp"

namespace {

using namespace kelvane;

std::vector<TemperatureReading> sixteenReadings() {
    std::vector<TemperatureReading> readings = gallery::standardReadings();
    for (int i = 0; readings.size() < 16; ++i)
        readings.push_back({"TC" + std::to_string(i) + "c", "CPU Core " + std::to_string(i + 1), SensorCategory::cpu,
                            52.0 + 3.7 * i, 1});
    return readings;
}

// The glass surface in light, the standard machine's two fans, 16 readings,
// a day of history, the daemon running.
AppState& panelState() {
    static std::unique_ptr<AppState> state = [] {
        auto made = gallery::makeState(gallery::appearances().front(), AppLanguage::en,
                                       gallery::seededHardware(gallery::standardFans(), sixteenReadings()));
        gallery::publishHardware(*made);
        gallery::seedHistory(*made, gallery::HistorySeed::dayWithGaps);
        made->setHelperRunning(true);
        made->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
        return made;
    }();
    return *state;
}

WindowRouter& router() {
    static WindowRouter instance;
    return instance;
}

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    void arm() { painted_ = false; }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

// The panel's host as the application makes it (a window: there is no tray
// offscreen), built once, as the application builds it at start.
struct Shown {
    MenuBarView* view = nullptr;
    std::unique_ptr<PopoverHost> host;
    std::unique_ptr<PaintWatch> watch;

    explicit Shown(MenuBarLayoutStyle layout) {
        panelState().setMenuBarLayoutStyle(layout);
        host = std::make_unique<PopoverHost>(panelState(), [this](QWidget* parent) {
            view = new MenuBarView(panelState(), router(), parent);
            return view;
        }, PopoverHost::Presentation::window);
        watch = std::make_unique<PaintWatch>(*view);
    }
};

// Shows the host and waits for the view's first paint; milliseconds.
double openToPainted(Shown& shown) {
    QElapsedTimer timer;
    timer.start();
    shown.watch->arm();
    shown.host->showAsWindow();
    while (!shown.watch->painted()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    shown.host->hide();
    QCoreApplication::processEvents();
    return elapsed;
}

void firstAndLaterOpens(benchmark::State& run) {
    panelState();
    router();
    for (auto _ : run) {
        QElapsedTimer built;
        built.start();
        Shown shown(MenuBarLayoutStyle::compactWide);
        const double buildMs = static_cast<double>(built.nsecsElapsed()) / 1e6;
        const double first = openToPainted(shown);
        std::vector<double> later;
        for (int i = 0; i < 20; ++i) later.push_back(openToPainted(shown));
        std::sort(later.begin(), later.end());
        run.counters["built_ms"] = buildMs;
        run.counters["first_open_ms"] = first;
        run.counters["later_median_ms"] = later[later.size() / 2];
        run.counters["later_max_ms"] = later.back();
    }
}
BENCHMARK(firstAndLaterOpens)->Iterations(1)->Unit(benchmark::kMillisecond);

void showToFirstPaint(benchmark::State& run) {
    Shown shown(run.range(0) ? MenuBarLayoutStyle::classic : MenuBarLayoutStyle::compactWide);
    for (auto _ : run) {
        shown.watch->arm();
        shown.host->showAsWindow();
        while (!shown.watch->painted()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        run.PauseTiming();
        shown.host->hide();
        QCoreApplication::processEvents();
        run.ResumeTiming();
    }
    run.SetLabel(run.range(0) ? "classic" : "wide");
}
BENCHMARK(showToFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shown panel repainted whole, children included, as after a new theme.
void repaintShown(benchmark::State& run) {
    Shown shown(MenuBarLayoutStyle::compactWide);
    shown.host->showAsWindow();
    QCoreApplication::processEvents();
    for (auto _ : run) shown.view->repaint();
    shown.host->hide();
}
BENCHMARK(repaintShown)->Unit(benchmark::kMillisecond);

// The panel drawn into an image at a device pixel ratio, as a window of that ratio would.
void renderWhole(benchmark::State& run) {
    Shown shown(MenuBarLayoutStyle::compactWide);
    shown.host->showAsWindow();
    QCoreApplication::processEvents();
    const qreal ratio = static_cast<qreal>(run.range(0));
    QImage image(shown.view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : run) {
        image.fill(Qt::transparent);
        shown.view->render(&image);
    }
    shown.host->hide();
    run.SetLabel(ratio > 1 ? "ratio 2" : "ratio 1");
}
BENCHMARK(renderWhole)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
