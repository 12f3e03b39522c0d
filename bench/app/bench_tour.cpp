// One frame of the tour's step change in a 1440 x 900 window: the spring
// moved to its next point, then the overlay painted into one window-sized
// image kept from frame to frame, as the window's backing store paints it
// (the dimmed backdrop, the shadows, the callout, the bubble and the replica
// with its veils and glow):
// - stepChangeFrame: what a frame repaints, the area the pieces and their
//   shadows left and entered (the rest of the backdrop stays);
// - wholeWindow: all of the window, for comparison;
// - stepChangeStart: the first two frames of a step change together (the
//   replica draws itself whole once for each end of the spring, then
//   cross-fades between those pictures on the frames that follow).
// - walkInOrder (run first, so its first pass meets cold caches): the steps
//   walked in order 1 to 4, every frame of each spring (16 ms apart), twice
//   in one tour: the first pass as a person first sees it, then a later one.
//   Before each step change, a person's pause on the step (1.5 s of the
//   event loop): what the tour does while a step is shown and still (the
//   replica's pictures for the next spring) shows as the pass's longest
//   stall, the longest stretch the main thread was busy in the pauses.
// - walkWithPolls: the same walk (run alone, for cold caches) with the
//   app's once-a-second poll bringing new readings (the fans' speeds and
//   the temperatures move a little, as real ones do), the last 100 ms before
//   each step change: what was prepared while the step was still no longer
//   shows the live values, so the step change starts with nothing prepared.
//   Per step change, the slowest and the median frame, as the process's CPU
//   time (Qt's blending threads included) and wall time, and the slowest
//   frame's page faults (fresh memory first touched: on a virtual machine
//   each can cost tens of microseconds); KELVANE_BENCH_FRAMES=1 lists every
//   frame. Per pass, its worst frame and longest stall (run once with
//   KELVANE_BENCH_RATIO=1 and once with 2 for both goals).
// Goal: every frame under 8 ms at ratio 1 and 16 ms at ratio 2, so the spring
// runs at 60 frames a second. The frames of the other benchmarks sample the
// spring's first half, where everything moves. Device pixel ratio:
// KELVANE_BENCH_RATIO (1, or 2 for four times the pixels). Qt blends large
// shapes on a thread pool: on a loaded machine the wall time shows its waits,
// the CPU time the drawing itself.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "state/HardwareReader.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "state/AppState.hpp"
#include "state/WindowRouter.hpp"
#include "theme/BlendAnimator.hpp"
#include "ViewBench.hpp"

namespace {

using namespace kelvane;

struct Transition {
    OnboardingStep from;
    OnboardingStep to;
    const char* label;
};

const Transition kTransitions[] = {
    {OnboardingStep::menuBarLocator, OnboardingStep::helperService, "step 1 to 2"},
    {OnboardingStep::helperService, OnboardingStep::coolingModes, "step 2 to 3"},
    {OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish, "step 3 to 4"},
};

// The standard machine, whose fans' speeds and temperatures move a little
// from one reading to the next.
class DriftingHardware final : public HardwareReader {
public:
    bool hasSMC() const override { return true; }
    std::vector<FanSnapshot> readFans() override {
        std::vector<FanSnapshot> fans = seeded_->readFans();
        ++fanReads_;
        for (FanSnapshot& fan : fans) fan.actualRPM += 7 * (fanReads_ % 5);
        return fans;
    }
    std::vector<TemperatureReading> readAllSensors() override {
        std::vector<TemperatureReading> readings = seeded_->readAllSensors();
        ++sensorReads_;
        for (TemperatureReading& reading : readings) reading.celsius += 0.5 * (sensorReads_ % 3);
        return readings;
    }

private:
    std::shared_ptr<HardwareReader> seeded_ = gallery::seededHardware();
    std::atomic<int> fanReads_{0};
    std::atomic<int> sensorReads_{0};
};

// The tour over the standard machine in a 1440 x 900 window, shown at `step`.
struct Tour {
    explicit Tour(OnboardingStep step, std::shared_ptr<HardwareReader> hardware = gallery::seededHardware())
        : state(gallery::makeState(gallery::appearances().front(), AppLanguage::en, std::move(hardware))) {
        gallery::publishHardware(*state);
        state->setOnboardingStep(step);
        view = std::make_unique<OnboardingWizardView>(*state, router);
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->resize(1440, 900);
        view->show();
        QApplication::processEvents();
        // The window's first paint: its backing store exists from then on.
        repaint(view->rect());
    }
    ~Tour() {
        QVariantAnimation* spring = view->spring()->animation();
        spring->setCurrentTime(spring->duration());
    }

    QVariantAnimation* spring() const { return view->spring()->animation(); }

    // Repaints `area` of the window into its backing store.
    void repaint(const QRect& area) {
        bench::repaintArea(*view, view->devicePixelRatioF(), store, area);
        benchmark::DoNotOptimize(store.constBits());
    }

    std::unique_ptr<AppState> state;
    WindowRouter router;
    std::unique_ptr<OnboardingWizardView> view;
    QImage store;
};

void frames(benchmark::State& run, bool wholeWindow) {
    const Transition& transition = kTransitions[run.range(0)];
    Tour tour(transition.from);
    OnboardingWizardView& view = *tour.view;
    tour.state->setOnboardingStep(transition.to);
    QVariantAnimation* spring = tour.spring();
    spring->pause();
    const int half = spring->duration() / 2;
    // The glow and shadow images and the spring's pictures are made once, before the frames.
    spring->setCurrentTime(half / 2);
    tour.repaint(view.rect());

    int time = 0;
    qint64 pixels = 0;
    for (auto _ : run) {
        time = (time + 16) % half;
        QRegion dirty = view.shadowedRegion();
        spring->setCurrentTime(time);
        dirty |= view.shadowedRegion();
        const QRect area = wholeWindow ? view.rect() : dirty.boundingRect();
        pixels += qint64(area.width()) * area.height();
        tour.repaint(area);
    }
    run.SetLabel(QStringLiteral("%1, %2 px").arg(QString::fromLatin1(transition.label)).arg(pixels / run.iterations()).toStdString());
}

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wallMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct FrameTimes {
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<long> faults;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// One step change as the window shows it: each frame of the spring, 16 ms
// apart, paints the area the pieces left and entered.
FrameTimes stepChange(Tour& tour, OnboardingStep to) {
    FrameTimes times;
    QRegion dirty = tour.view->shadowedRegion();
    const double cpu = cpuMilliseconds(), wall = wallMilliseconds();
    const long faults = pageFaults();
    tour.state->setOnboardingStep(to);
    QVariantAnimation* spring = tour.spring();
    spring->pause();
    const int duration = spring->duration();
    for (int time = 0;; time = std::min(time + 16, duration)) {
        const double frameCPU = times.cpu.empty() ? cpu : cpuMilliseconds();
        const double frameWall = times.wall.empty() ? wall : wallMilliseconds();
        const long frameFaults = times.faults.empty() ? faults : pageFaults();
        spring->setCurrentTime(time);
        dirty |= tour.view->shadowedRegion();
        tour.repaint(dirty.boundingRect());
        times.cpu.push_back(cpuMilliseconds() - frameCPU);
        times.wall.push_back(wallMilliseconds() - frameWall);
        times.faults.push_back(pageFaults() - frameFaults);
        dirty = tour.view->shadowedRegion();
        if (time == duration) break;
    }
    return times;
}

// A person reading a step before the next; KELVANE_BENCH_PAUSE_MS sets a
// longer one under valgrind, where everything runs some fifty times slower.
int pauseMs() {
    bool set = false;
    const int ms = qEnvironmentVariableIntValue("KELVANE_BENCH_PAUSE_MS", &set);
    return set && ms > 0 ? ms : 1500;
}

struct Stall {
    double cpu = 0;
    double wall = 0;
};

// The event loop runs through a person's pause; its longest busy stretch
// (one pass over the events due, every half millisecond). With `poll`, the
// state reads the hardware anew 100 ms before the pause ends.
Stall pause(AppState* poll = nullptr) {
    Stall longest;
    const double start = wallMilliseconds();
    bool polled = false;
    while (wallMilliseconds() - start < pauseMs()) {
        if (poll && !polled && wallMilliseconds() - start >= pauseMs() - 100) {
            poll->refreshHardwareOnce();
            polled = true;
        }
        const double cpu = cpuMilliseconds(), wall = wallMilliseconds();
        QCoreApplication::processEvents();
        longest.cpu = std::max(longest.cpu, cpuMilliseconds() - cpu);
        longest.wall = std::max(longest.wall, wallMilliseconds() - wall);
        const timespec halfMillisecond{0, 500'000};
        nanosleep(&halfMillisecond, nullptr);
    }
    return longest;
}

// The walk through the steps in order, twice; figures printed per step change.
void walk(benchmark::State& run, bool polls) {
    for (auto _ : run) {
        Tour tour(OnboardingStep::menuBarLocator, polls ? std::make_shared<DriftingHardware>() : gallery::seededHardware());
        std::printf("tour walk%s, %s (every frame of each spring; CPU is the process's, ms):\n",
                    polls ? " with polls" : "",
                    qEnvironmentVariableIsSet("KELVANE_BENCH_RATIO")
                        ? qPrintable(QStringLiteral("ratio ") + qEnvironmentVariable("KELVANE_BENCH_RATIO"))
                        : "Qt's ratio");
        for (const char* pass : {"first pass", "later pass"}) {
            // The pass's slowest frame: its CPU time, wall time, step change and frame.
            double worstCPU = 0, worstWall = 0;
            const char* worstChange = "";
            std::ptrdiff_t worstFrame = 0;
            Stall stall;
            for (const Transition& transition : kTransitions) {
                const Stall still = pause(polls ? tour.state.get() : nullptr);
                stall = {std::max(stall.cpu, still.cpu), std::max(stall.wall, still.wall)};
                const FrameTimes times = stepChange(tour, transition.to);
                // Qt's own repaint of what the frames drew, owed to the
                // offscreen window: a window on screen painted it frame by
                // frame, so the pause must not count it.
                QApplication::processEvents();
                const auto slowest = std::max_element(times.cpu.begin(), times.cpu.end()) - times.cpu.begin();
                std::printf("  %-10s %-11s %2zu frames: slowest %6.2f CPU %6.2f wall (frame %td, %ld page faults), "
                            "median %5.2f CPU %5.2f wall\n",
                            pass, transition.label, times.cpu.size(), largest(times.cpu), largest(times.wall), slowest,
                            times.faults[static_cast<std::size_t>(slowest)], median(times.cpu), median(times.wall));
                if (qEnvironmentVariableIsSet("KELVANE_BENCH_FRAMES")) {
                    std::printf("    every frame, ms wall / page faults:");
                    for (std::size_t i = 0; i < times.wall.size(); ++i)
                        std::printf(" %.1f/%ld", times.wall[i], times.faults[i]);
                    std::printf("\n");
                }
                if (largest(times.cpu) > worstCPU) {
                    worstCPU = largest(times.cpu);
                    worstChange = transition.label;
                    worstFrame = slowest;
                }
                worstWall = std::max(worstWall, largest(times.wall));
            }
            std::printf("  %-10s worst frame: %6.2f ms CPU (%s, frame %td), %6.2f ms wall\n", pass, worstCPU, worstChange,
                        worstFrame, worstWall);
            std::printf("  %-10s longest stall while a step is shown: %6.2f ms CPU, %6.2f ms wall\n", pass, stall.cpu,
                        stall.wall);
            // Back to the first step for the next pass.
            tour.state->setOnboardingStep(OnboardingStep::menuBarLocator);
            tour.spring()->setCurrentTime(tour.spring()->duration());
            QApplication::processEvents();
        }
    }
}
void walkInOrder(benchmark::State& run) {
    walk(run, false);
}
BENCHMARK(walkInOrder)->Iterations(1)->Unit(benchmark::kMillisecond);

void walkWithPolls(benchmark::State& run) {
    walk(run, true);
}
BENCHMARK(walkWithPolls)->Iterations(1)->Unit(benchmark::kMillisecond);

// The step changes back and forth; each iteration paints its first two frames.
void stepChangeStart(benchmark::State& run) {
    const Transition& transition = kTransitions[run.range(0)];
    Tour tour(transition.from);
    OnboardingWizardView& view = *tour.view;
    bool forward = true;
    for (auto _ : run) {
        QRegion dirty = view.shadowedRegion();
        tour.state->setOnboardingStep(forward ? transition.to : transition.from);
        forward = !forward;
        tour.spring()->pause();
        tour.repaint(dirty.boundingRect());
        tour.spring()->setCurrentTime(16);
        dirty |= view.shadowedRegion();
        tour.repaint(dirty.boundingRect());
    }
    run.SetLabel(transition.label);
}
BENCHMARK(stepChangeStart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void stepChangeFrame(benchmark::State& run) {
    frames(run, false);
}
BENCHMARK(stepChangeFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void wholeWindow(benchmark::State& run) {
    frames(run, true);
}
BENCHMARK(wholeWindow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
