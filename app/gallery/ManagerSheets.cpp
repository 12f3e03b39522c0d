// Gallery sheets of the manager window: the whole window on its curves and
// sensors tabs (both also with the SMC out of reach), the detail
// pane of each kind of preset, and the curve chart in its states (a point
// being dragged, the operating point on the failsafe line, no points, one
// point, a reading that is no number), on every surface and in both
// languages.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "manager/AllSensorsTabView.hpp"
#include "manager/CurveChartCanvas.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/ManagerWindowView.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/SensorCurveEditor.hpp"
#include "manager/SensorTile.hpp"
#include "state/AppState.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

using namespace kelvane;
using namespace kelvane::gallery;

namespace {

// Height of the caption band drawn above each pane or chart; the sheet layouts below add it to
// every row.
constexpr qreal kCaptionHeight = 22;

// A state on the standard machine with a day of history.
std::unique_ptr<AppState> machineState(const Appearance& appearance, AppLanguage language,
                                       std::vector<TemperatureReading> readings = standardReadings()) {
    // The readings go straight to the seeded hardware, so passing an empty list gives a machine
    // with its standard fans and no readings at all, as the curve editor sheet does.
    auto state = makeState(appearance, language, seededHardware(standardFans(), std::move(readings)));
    // Published before the history is seeded, so the state already holds the hardware the history
    // belongs to.
    publishHardware(*state);
    seedHistory(*state, HistorySeed::dayWithGaps);
    return state;
}

QString managerSheetName(const char* view, AppLanguage language, const Appearance& appearance) {
    // Builds `manager-<view>-<language>-<appearance>`, with the view string taken as Latin-1 and
    // the other two parts from their own name functions.
    return QStringLiteral("manager-%1-%2-%3").arg(QString::fromLatin1(view), languageName(language), appearance.name());
}

// Runs `draw` on every surface in both languages, with the system
// appearance of the surface set.
void eachVariant(const std::function<void(const Appearance&, AppLanguage)>& draw) {
    // The loops give one draw per surface and language, appearances outermost, so each surface
    // runs through every language before the next.
    for (const Appearance& appearance : appearances()) {
        for (AppLanguage language : languages()) {
            // The system scheme is global, so it is set before each draw and reset to light after
            // it; the next variant therefore never inherits the last one's scheme.
            setSystemScheme(appearance.systemScheme);
            draw(appearance, language);
            setSystemScheme(ColorScheme::light);
        }
    }
}

// Draws the view once it shows, with its animations ended.
void settle(QWidget& window) {
    // Showing before processing events lets layout and the first paint happen before animations
    // are cut short.
    window.show();
    QApplication::processEvents();
    finishAnimations(window);
    // A second round of events and finishing picks up anything the first round queued or started,
    // so the grab shows final values.
    QApplication::processEvents();
    finishAnimations(window);
}

// Saves a picture of `window` with captions in the surface's primary colour.
void saveWithCaptions(Context& gallery, QWidget& window, const Appearance& appearance,
                      const std::vector<std::pair<QPointF, QString>>& captions, const QString& name) {
    // Settled here, so callers only lay widgets out and never show the window themselves.
    settle(window);
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The caption colour comes from the scheme the surface actually shows under the current system
    // scheme, so a surface with its own scheme gets matching text.
    painter.setPen(primaryColor(appearance.surface.effectiveScheme(appearance.systemScheme)));
    for (const auto& [at, text] : captions)
        KelvFont::drawText(painter, QRectF(at, QSizeF(700, kCaptionHeight)), Qt::AlignLeft | Qt::AlignVCenter, text,
                           11, QFont::DemiBold);
    // The painter must end before the image is handed on for saving.
    painter.end();
    gallery.save(image, name);
}

// The whole window on a tab.
void drawWindow(Context& gallery, AppState::SettingsTab tab, const char* name, bool scrolled) {
    eachVariant([&](const Appearance& appearance, AppLanguage language) {
        auto state = machineState(appearance, language);
        // Tab and preset are set on the state before the view exists, so the view is built
        // directly in that state rather than switching to it.
        state->setSelectedWindowTab(tab);
        // The tab comes up on the active preset: the curve editor's.
        state->setActivePresetID(FanPreset::defaultCoolCurveID());
        ManagerWindowView view(*state);
        settle(view);
        // Scrolling applies only when the tab view is the sensors tab; on any other tab the cast
        // gives null and the view is saved as it stands.
        if (scrolled)
            if (auto* sensors = qobject_cast<AllSensorsTabView*>(view.tabView()))
                sensors->ensureWidgetVisible(sensors->tiles().back(), 0, 16);
        // Settled again so the scroll and anything it starts finish before the grab.
        settle(view);
        gallery.save(view.grab().toImage(), managerSheetName(name, language, appearance));
    });
}

KELVANE_GALLERY_SHEET("manager-window-sensors") {
    // Sensors tab unscrolled.
    drawWindow(gallery, AppState::SettingsTab::sensors, "sensors", false);
}

KELVANE_GALLERY_SHEET("manager-window-sensors-scrolled") {
    // Same tab scrolled to its last tile, with 16 pixels of margin below it.
    drawWindow(gallery, AppState::SettingsTab::sensors, "sensors-scrolled", true);
}

KELVANE_GALLERY_SHEET("manager-window-curves") {
    // Curves tab on the cool curve preset, set by drawWindow.
    drawWindow(gallery, AppState::SettingsTab::curves, "curves", false);
}

// The SMC out of reach: no fans or readings to be had, the history of
// before; the sensors tab, and the curves tab on a curve, a constant speed
// and full blast.
KELVANE_GALLERY_SHEET("manager-window-smc-out-of-reach") {
    // One entry per picture: the file name part, the tab to open and the preset to make active.
    struct View {
        const char* name;
        AppState::SettingsTab tab;
        Uuid preset;
    };
    const View views[] = {
        {"smc-out-of-reach", AppState::SettingsTab::sensors, FanPreset::defaultCoolCurveID()},
        {"smc-out-of-reach-curve", AppState::SettingsTab::curves, FanPreset::defaultCoolCurveID()},
        {"smc-out-of-reach-constant", AppState::SettingsTab::curves, FanPreset::defaultGentleID()},
        {"smc-out-of-reach-full-blast", AppState::SettingsTab::curves, FanPreset::defaultFullBlastID()},
    };
    // Outer loop over the four views, so each view is drawn on every surface and language before
    // the next view.
    for (const View& shown : views)
        eachVariant([&](const Appearance& appearance, AppLanguage language) {
            // No fans and no readings, but history is still seeded, so the charts show the past
            // while the live values are missing.
            auto state = makeState(appearance, language, seededHardware({}, {}));
            publishHardware(*state);
            seedHistory(*state, HistorySeed::dayWithGaps);
            // Marked out of reach after publishing, so this flag and not the empty hardware is
            // what the views report.
            state->setSmcOutOfReach(true);
            state->setSelectedWindowTab(shown.tab);
            state->setActivePresetID(shown.preset);
            ManagerWindowView view(*state);
            settle(view);
            gallery.save(view.grab().toImage(), managerSheetName(shown.name, language, appearance));
        });
}

// A Mac without fans: full blast quotes no speed and says there are none.
KELVANE_GALLERY_SHEET("manager-window-fanless") {
    eachVariant([&](const Appearance& appearance, AppLanguage language) {
        // No fans but the standard readings, and no seeded history, unlike the standard machine.
        auto state = makeState(appearance, language, seededHardware({}, standardReadings()));
        publishHardware(*state);
        state->setSelectedWindowTab(AppState::SettingsTab::curves);
        state->setActivePresetID(FanPreset::defaultFullBlastID());
        ManagerWindowView view(*state);
        settle(view);
        gallery.save(view.grab().toImage(), managerSheetName("fanless-full-blast", language, appearance));
    });
}

// The detail pane of each kind of preset, as the curves tab shows it.
KELVANE_GALLERY_SHEET("manager-presets") {
    // Pane size used both for each pane's geometry and for the grid step.
    constexpr int kPaneWidth = 487;
    constexpr int kPaneHeight = 250;
    eachVariant([&](const Appearance& appearance, AppLanguage language) {
        auto state = machineState(appearance, language);
        // Marked as running before presets are created, so the panes draw with the daemon present.
        state->setHelperRunning(true);
        // `custom` is a copy taken when created; only its id is used below, and the pane reads the
        // preset back from the state.
        const FanPreset custom = *state->createCustomPreset();
        FanPreset longName = *state->createCustomPreset();
        longName.name = "Quiet nights with the lid closed and the fans kept low";
        // The rename only takes effect in the state once saved; the case list then finds the long
        // name through `state->presets()`.
        state->saveEditedPreset(longName);
        state->setActivePresetID(longName.id);
        QWidget window;
        // Two columns and three rows for five cases: 2 × 487 + 30 = 1004 wide, 3 × (250 + 22) + 20
        // = 836 high.
        window.resize(2 * kPaneWidth + 30, 3 * (kPaneHeight + static_cast<int>(kCaptionHeight)) + 20);
        kelvSurfaceBackground(window, appearance.surface);
        struct Case {
            Uuid id;
            const char* caption;
        };
        const std::vector<Case> cases = {
            {FanPreset::defaultGentleID(), "constant speed"},
            {custom.id, "custom curve (name field)"},
            {FanPreset::defaultAutoID(), "automatic"},
            {FanPreset::defaultFullBlastID(), "full blast"},
            {longName.id, "custom curve, active, long name (shown from its start)"},
        };
        std::vector<std::pair<QPointF, QString>> captions;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Cases fill left to right, two per row: case 4 (the long name) lands in column 0, row
            // 2.
            const int column = static_cast<int>(i % 2);
            const int row = static_cast<int>(i / 2);
            // Each pane starts one caption band below its row: case 4 is at (10, 10 + 2 × 272 +
            // 22) = (10, 576), and its caption at (14, 554).
            const QPoint at(
                10 + column * (kPaneWidth + 10),
                10 + row * (kPaneHeight + static_cast<int>(kCaptionHeight)) + static_cast<int>(kCaptionHeight));
            // A pane is made only for a preset whose id matches the case; if none matches, only
            // the caption is drawn in that slot.
            for (const FanPreset& preset : state->presets()) {
                if (preset.id != cases[i].id) continue;
                // Owned by `window` through its Qt parent, so it is deleted with the window at the
                // end of this variant.
                auto* pane = new PresetDetailPane(*state, preset, &window);
                pane->setGeometry(QRect(at, QSize(kPaneWidth, kPaneHeight)));
            }
            captions.emplace_back(QPointF(at.x() + 4, at.y() - kCaptionHeight), QString::fromLatin1(cases[i].caption));
        }
        saveWithCaptions(gallery, window, appearance, captions, managerSheetName("presets", language, appearance));
    });
}

// The curve chart as the editor shows it, in its states.
KELVANE_GALLERY_SHEET("manager-chart") {
    // `kWidth` is the chart width and the column step; `kBlock` is the row step, caption included.
    constexpr int kWidth = 455;
    constexpr int kBlock = 205;
    eachVariant([&](const Appearance& appearance, AppLanguage language) {
        auto state = machineState(appearance, language);
        QWidget window;
        // Eight charts in two columns make four rows: 2 × 455 + 30 = 940 wide, 4 × 205 + 10 = 830
        // high.
        window.resize(2 * kWidth + 30, 4 * kBlock + 10);
        kelvSurfaceBackground(window, appearance.surface);
        // Takes the cool curve preset if the state has it, else the first preset in the list.
        const FanPreset coolCurve = [&] {
            for (const FanPreset& preset : state->presets())
                if (preset.id == FanPreset::defaultCoolCurveID()) return preset;
            return state->presets().front();
        }();
        const auto* curve = coolCurve.mode.as<PresetMode::SensorCurve>();
        // A preset that is not a sensor curve gives an empty point list.
        const std::vector<CurvePoint> points = curve ? curve->points : std::vector<CurvePoint>();

        std::vector<std::pair<QPointF, QString>> captions;
        std::vector<std::function<void()>> after;
        int slot = 0;
        const auto place = [&](const QString& caption, CurveChartCanvas::Input input) {
            // Slot 3, for example, lands at (10 + 465, 10 + 205 + 22) = (475, 237).
            const QPoint at(10 + (slot % 2) * (kWidth + 10), 10 + (slot / 2) * kBlock + static_cast<int>(kCaptionHeight));
            ++slot;
            // The change callback does nothing, so the chart never alters itself; what it shows
            // changes only through `setInput`.
            auto* chart = new CurveChartCanvas([](const std::vector<CurvePoint>&, bool) {}, &window);
            // Accent, language, surface and RPM bounds always come from the state and the variant,
            // overwriting whatever the case's input held.
            input.accent = state->accentColor();
            input.language = language;
            input.surface = appearance.surface;
            input.minRPM = state->safeMinAllowedRPM();
            input.maxRPM = state->safeMaxAllowedRPM();
            chart->setInput(input);
            chart->setGeometry(QRect(at, QSize(kWidth, CurveChartCanvas::kHeight)));
            captions.emplace_back(QPointF(at.x() + 4, at.y() - kCaptionHeight), caption);
            return chart;
        };

        CurveChartCanvas::Input input;
        input.points = points;
        // A reading between the curve's points, with the failsafe line at 92 °C.
        input.currentTemp = 64.2;
        input.failsafeTempC = 92;
        place(QStringLiteral("curve at 64 °C"), input);

        // A point picked up and moved: the chart reports, the test owner feeds it back.
        CurveChartCanvas::Input dragged = input;
        // Placed identical to the first chart; the drag is applied later, once the window is laid
        // out.
        auto* dragChart = place(QStringLiteral("second point dragged to 70 °C, 62 %"), dragged);
        // Runs after `settle`, since the chart's geometry maps temperatures and speeds to pixels
        // only once the chart has its real size.
        after.push_back([dragChart, points] {
            const CurveChartCanvas::Geometry g = dragChart->chartGeometry();
            CurveChartCanvas::Input fed = dragChart->input();
            const QPointF from = g.at(points.at(1));
            // Only a press is sent, with no release, so the chart is pictured in the middle of the
            // drag.
            mouse(*dragChart, QEvent::MouseButtonPress, from);
            // The target 70 °C, 62 % is turned into pixels, then back through the drag mapping, so
            // the stored point is what a drag to that spot would give.
            const QPointF to(g.x(70), g.y(0.62));
            // The owner's part: the moved point comes back as input.
            for (CurvePoint& point : fed.points)
                if (point.id == points.at(1).id) {
                    point.temperature = g.dragTemperature(to.x());
                    point.speedPercent = g.dragFraction(to.y());
                }
            // Fed back with the same call an owner would make on hearing the chart's report.
            dragChart->setInput(fed);
        });

        CurveChartCanvas::Input atLimit = input;
        // The reading equals the failsafe temperature exactly.
        atLimit.currentTemp = 92;
        place(QStringLiteral("operating point on the failsafe line (92 °C)"), atLimit);

        CurveChartCanvas::Input limitRight = input;
        limitRight.failsafeTempC = 100;
        // The reading lies beyond the failsafe line.
        limitRight.currentTemp = 105;
        place(QStringLiteral("failsafe 100 °C, reading 105 °C (pinned to the edge)"), limitRight);

        CurveChartCanvas::Input single = input;
        single.points = {points.at(1)};
        // NaN as the reading, with only the curve's second point kept.
        single.currentTemp = std::numeric_limits<double>::quiet_NaN();
        place(QStringLiteral("one point, reading no number (no operating point)"), single);

        CurveChartCanvas::Input empty = input;
        empty.points.clear();
        // Every point removed and the failsafe set to 29.9 °C.
        empty.failsafeTempC = 29.9;
        place(QStringLiteral("no points, failsafe 29.9 °C (no line)"), empty);

        // The label keeps clear of handles: it leaves its place for the next free one.
        CurveChartCanvas::Input plateau = input;
        // Keeps the first point and adds one at 88 °C and full speed (1 is full on the 0 to 1
        // scale that `g.y(0.62)` uses).
        plateau.points = {points.front(), CurvePoint(Uuid::random(), 88, 1)};
        place(QStringLiteral("a handle where the label stands (88 °C, 100 %)"), plateau);

        CurveChartCanvas::Input both = input;
        // Two added handles share 88 °C, one at 0 and one at full speed, with the reading at 95 °C
        // past both.
        both.points = {points.front(), CurvePoint(Uuid::random(), 88, 0), CurvePoint(Uuid::random(), 88, 1)};
        both.currentTemp = 95;
        place(QStringLiteral("handles at 88 °C top and bottom, reading 95 °C"), both);

        settle(window);
        // The drag steps run only after the whole window has settled, then `saveWithCaptions`
        // settles again before grabbing.
        for (const auto& step : after) step();
        saveWithCaptions(gallery, window, appearance, captions, managerSheetName("chart", language, appearance));
    });
}

// The curve editor with a sensor this machine lacks, with no readings at
// all, and on fans of different ranges (the badge gives each fan's speed).
KELVANE_GALLERY_SHEET("manager-curve-editor") {
    constexpr int kWidth = 487;
    constexpr int kHeight = 430;
    eachVariant([&](const Appearance& appearance, AppLanguage language) {
        auto known = machineState(appearance, language);
        // The same standard machine, but seeded with an empty readings list.
        auto bare = machineState(appearance, language, {});
        std::vector<FanSnapshot> unequal = standardFans();
        // Only the first fan gets its own range, 1200 to 5600 RPM; the others keep the standard
        // one.
        unequal[0].minRPM = 1200;
        unequal[0].maxRPM = 5600;
        auto ranges = makeState(appearance, language, seededHardware(unequal, standardReadings()));
        publishHardware(*ranges);
        QWidget window;
        // Three panes in a row: 3 × 487 + 40 = 1501 wide, 430 + 22 + 20 = 472 high.
        window.resize(3 * kWidth + 40, kHeight + static_cast<int>(kCaptionHeight) + 20);
        kelvSurfaceBackground(window, appearance.surface);
        std::vector<std::pair<QPointF, QString>> captions;
        const QString names[] = {QStringLiteral("sensor not on this machine (extra first item)"),
                                 QStringLiteral("no readings yet (50 °C)"),
                                 QStringLiteral("fans of different ranges (each fan's speed)")};
        int slot = 0;
        // One pane per state, in the same order as the caption names, with `slot` indexing both.
        for (AppState* state : {known.get(), bare.get(), ranges.get()}) {
            FanPreset preset = *state->createCustomPreset();
            auto* curve = std::get_if<PresetMode::SensorCurve>(&preset.mode.value);
            // Only the first pane points its curve at a sensor id the machine does not report.
            if (slot == 0) curve->sensorID = "tc0x_missing";
            // Saved before the pane is built, so the state holds the preset the pane shows.
            state->saveEditedPreset(preset);
            const QPoint at(10 + slot * (kWidth + 10), 10 + static_cast<int>(kCaptionHeight));
            auto* pane = new PresetDetailPane(*state, preset, &window);
            pane->setGeometry(QRect(at, QSize(kWidth, kHeight)));
            // Captions sit at the top margin, y = 10, above panes that start at y = 32.
            captions.emplace_back(QPointF(at.x() + 4, 10), names[slot]);
            ++slot;
        }
        saveWithCaptions(gallery, window, appearance, captions, managerSheetName("curve-editor", language, appearance));
    });
}

}  // namespace
