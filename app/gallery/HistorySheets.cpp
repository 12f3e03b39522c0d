// Gallery sheets of the thermal-history views: the popover's probe card, the
// manager window's history card in both modes, and the two charts at their
// edges, from each seeded history, in both languages, on every surface,
// hovered and not.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "history/HistoryTime.hpp"
#include "history/ManagerThermalHistoryCard.hpp"
#include "history/MenuBarThermalProbeCard.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

using namespace kelvane;
using namespace kelvane::gallery;

namespace {

// The pointer entering a widget and resting at `at`.
void hoverAt(QWidget& widget, QPointF at) {
    // The enter event is sent before the move, and both go synchronously in widget coordinates;
    // the move carries no buttons, as a plain hover would.
    const QPointF global = widget.mapToGlobal(at);
    QEnterEvent enter(at, at, global);
    QCoreApplication::sendEvent(&widget, &enter);
    QMouseEvent move(QEvent::MouseMove, at, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

// The popover's box around the probe card: the strip fill and border of the
// surface, with the card clipped to its rounded shape.
class PopoverBox : public QWidget {
public:
    PopoverBox(AppearanceSurface surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

    void holdCard(QWidget& card) {
        // Must be called after the box's geometry is set, since the card takes rect() and the mask
        // is built from it.
        card.setParent(this);
        card.setGeometry(rect());
        // The mask is an integer polygon, so it cuts the card's corners without antialiasing. The
        // box paints an antialiased fill of the same shape beneath the card, and BoxBorder strokes
        // the edge above it.
        const QPolygon outline = continuousRoundedRect(QRectF(rect()), 10).toFillPolygon().toPolygon();
        card.setMask(QRegion(outline));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = colorSchemeOf(*this);
        // Radius 10 matches the mask in holdCard and BoxBorder's stroke, so fill, clip and border
        // share one outline.
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), surface_.cardFill(scheme));
    }

private:
    AppearanceSurface surface_;
};

// Draws the inside border of the popover's box over its card.
class BoxBorder : public QWidget {
public:
    BoxBorder(AppearanceSurface surface, QWidget* parent) : QWidget(parent), surface_(surface) {
        // Made after its box, so as the later sibling it stacks above the card; letting mouse
        // events through keeps hovers reaching the card beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        strokeInside(painter, QRectF(rect()), 10, surface_.cardBorder(colorSchemeOf(*this)), 0.8);
    }

private:
    AppearanceSurface surface_;
};

// One picture: views placed on a window of the surface, captions drawn over.
class HistorySheet {
public:
    HistorySheet(const Appearance& appearance, QSize size) : appearance_(appearance) {
        // Sets the palette before the window is styled, so its background follows the appearance's
        // scheme from the start.
        setSystemScheme(appearance.systemScheme);
        window_.resize(size);
        kelvSurfaceBackground(window_, appearance.surface);
    }

    QWidget& window() { return window_; }
    const Appearance& appearance() const { return appearance_; }

    // A state on the standard machine with `seed` as its history.
    AppState& state(AppLanguage language, HistorySeed seed, std::vector<TemperatureReading> readings = standardReadings()) {
        // States are owned here for the life of the sheet, because the views built on them take
        // the state by reference.
        states_.push_back(makeState(appearance_, language, seededHardware(standardFans(), std::move(readings))));
        AppState& made = *states_.back();
        // Hardware comes first: publishing records a history sample, and seedHistory then replaces
        // the whole history with the seed.
        publishHardware(made);
        seedHistory(made, seed);
        return made;
    }

    void caption(QPointF at, const QString& text) { captions_.emplace_back(at, text); }
    // Runs after the window shows and its animations end, before the picture.
    void then(std::function<void()> step) { steps_.push_back(std::move(step)); }

    void save(Context& gallery, const QString& name) {
        // The steps run in a fixed order. The window is shown and laid out, the focus given by
        // activation is dropped and animations are settled. The hover steps then run and repaint,
        // the animations they started are settled, and the last steps run before the grab.
        window_.show();
        QApplication::processEvents();
        // Activation focuses the first control: the pictures show none focused.
        if (QWidget* first = window_.focusWidget()) first->clearFocus();
        finishAnimations(window_);
        for (const auto& step : steps_) step();
        QApplication::processEvents();
        // A second pass settles any animations the hover steps started.
        finishAnimations(window_);
        for (const auto& step : afterSteps_) step();
        // Captions are painted onto the grabbed image rather than placed as widgets, so they never
        // change the window's layout or what the hovers land on.
        QImage image = window_.grab().toImage();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The caption colour follows the surface's effective scheme rather than the system one.
        painter.setPen(primaryColor(appearance_.surface.effectiveScheme(appearance_.systemScheme)));
        for (const auto& [at, text] : captions_)
            KelvFont::drawText(painter, QRectF(at, QSizeF(600, 18)), Qt::AlignLeft | Qt::AlignVCenter, text, 11,
                               QFont::DemiBold);
        painter.end();
        gallery.save(image, name);
        // Reset so that whatever runs next starts from the light palette, as main also does after
        // each sheet function.
        setSystemScheme(ColorScheme::light);
    }

    // Runs after the hover steps have been drawn once, just before the picture
    // (to stop an animation part way).
    void last(std::function<void()> step) { afterSteps_.push_back(std::move(step)); }

private:
    Appearance appearance_;
    QWidget window_;
    std::vector<std::unique_ptr<AppState>> states_;
    std::vector<std::pair<QPointF, QString>> captions_;
    // steps_ run after the first settling pass and afterSteps_ after the second, each once per
    // save.
    std::vector<std::function<void()>> steps_;
    std::vector<std::function<void()>> afterSteps_;
};

QString historySheetName(const char* view, AppLanguage language, const Appearance& appearance) {
    // For example, the probe card in English on dark glass is named
    // "history-probe-card-en-glass-dark".
    return QStringLiteral("history-%1-%2-%3").arg(QString::fromLatin1(view), languageName(language), appearance.name());
}

// The slot under the strip's pointer in the hovered pictures: half an hour to an hour ago.
constexpr int kHoveredStripSlot = 46;

// Places a probe card at `at`, in the popover's box when embedded, and hovers slot `slot` when asked.
MenuBarThermalProbeCard& placeProbeCard(HistorySheet& sheet, AppState& state, bool embedded, QPoint at, int width,
                                        std::optional<int> slot) {
    // The empty callback ignores whatever the card reports through it.
    auto* card = new MenuBarThermalProbeCard(state, embedded, [] {});
    // The height comes from the card's own size hint; only the width is chosen per column.
    const QSize size(width, card->sizeHint().height());
    if (embedded) {
        // An embedded card gets a box behind it and a border sibling above it, both at the same
        // rect; a free-standing card sits directly on the window.
        auto* box = new PopoverBox(state.surface(), &sheet.window());
        box->setGeometry(QRect(at, size));
        box->holdCard(*card);
        auto* border = new BoxBorder(state.surface(), &sheet.window());
        border->setGeometry(QRect(at, size));
    } else {
        card->setParent(&sheet.window());
        card->setGeometry(QRect(at, size));
    }
    if (slot) {
        // Deferred to a step because stripRect holds the final layout only after the window has
        // shown.
        sheet.then([card, slot] {
            const QRectF strip = card->stripRect();
            const auto bars = MenuBarThermalProbeCard::stripGeometry(strip.width(), 48, card->embedded());
            // The pointer goes to the middle of the slot's bar, at bar x plus half the bar width
            // offset by the strip's left edge, and halfway down the strip.
            hoverAt(*card, QPointF(strip.left() + bars.barX(*slot) + bars.barWidth / 2, strip.center().y()));
        });
    }
    return *card;
}

void drawProbeCards(Context& gallery, const Appearance& appearance, AppLanguage language) {
    const int rowHeight = 84;
    const auto& seeds = historySeeds();
    // Four seeds plus one edge row: 40 + 84 × 5 = 460 points tall.
    HistorySheet sheet(appearance, QSize(1400, 40 + rowHeight * static_cast<int>(seeds.size() + 1)));
    const int columns[] = {20, 364, 708, 1048};
    const char* titles[] = {"embedded", "embedded, hovered", "free-standing", "free-standing, hovered"};
    for (int c = 0; c < 4; ++c) sheet.caption(QPointF(columns[c], 6), QString::fromLatin1(titles[c]));
    int y = 40;
    for (HistorySeed seed : seeds) {
        sheet.caption(QPointF(20, y - 4), historySeedName(seed));
        // Columns 0 and 1 are embedded (324 wide) and 2 and 3 free-standing (320), and odd columns
        // get the hover. Each seed thus shows all four combinations, each on its own state.
        for (int c = 0; c < 4; ++c) {
            AppState& state = sheet.state(language, seed);
            const bool embedded = c < 2;
            placeProbeCard(sheet, state, embedded, QPoint(columns[c], y + 16), embedded ? 324 : 320,
                           c % 2 ? std::optional<int>(kHoveredStripSlot) : std::nullopt);
        }
        y += rowHeight;
    }
    // Edges: bars that no longer fit, a hovered slot without data, a reading that is not a number.
    sheet.caption(QPointF(20, y - 4), QStringLiteral("180 pt wide (7d) · empty slot hovered (day-gaps) · NaN reading, no history"));
    placeProbeCard(sheet, sheet.state(language, HistorySeed::sevenDays), true, QPoint(20, y + 16), 180, std::nullopt);
    placeProbeCard(sheet, sheet.state(language, HistorySeed::dayWithGaps), true, QPoint(364, y + 16), 324, 28);
    std::vector<TemperatureReading> broken = standardReadings();
    // The first standard reading, cpu_peak, becomes NaN, on a state with the empty seed.
    broken.front().celsius = std::numeric_limits<double>::quiet_NaN();
    placeProbeCard(sheet, sheet.state(language, HistorySeed::empty, broken), false, QPoint(708, y + 16), 320, 10);
    sheet.save(gallery, historySheetName("probe-card", language, appearance));
}

// Hovers the chart of a history card at `fraction` of its width.
void hoverChart(HistorySheet& sheet, ManagerThermalHistoryCard& card, qreal fraction) {
    // Captures the card by reference; the card is a child of the sheet's window and lives until
    // the sheet saves.
    sheet.then([&card, fraction] {
        // The choice waits until the step runs after the show, so it follows whichever chart the
        // card's mode left visible; the cast gives both branches one type.
        QWidget* chart = card.waveChart()->isVisible() ? static_cast<QWidget*>(card.waveChart()) : card.probeMatrix();
        // The pointer rests at `fraction` of the chart's width and halfway down: 0.7 on a 600-wide
        // chart is x = 420.
        hoverAt(*chart, QPointF(chart->width() * fraction, chart->height() / 2.0));
    });
}

ManagerThermalHistoryCard& placeHistoryCard(HistorySheet& sheet, AppState& state, QPoint at) {
    auto* card = new ManagerThermalHistoryCard(state, &sheet.window());
    // A width of 648 with columns 678 apart leaves 30 points between the two cards of a row.
    card->setGeometry(QRect(at, QSize(648, card->sizeHint().height())));
    return *card;
}

void drawHistoryCards(Context& gallery, const Appearance& appearance, AppLanguage language,
                      ThermalHistoryDisplayMode mode) {
    const int rowHeight = 280;
    const auto& seeds = historySeeds();
    // Four seeds at 280 points each plus a 20-point top margin: 1140 points.
    HistorySheet sheet(appearance, QSize(1356, 20 + rowHeight * static_cast<int>(seeds.size())));
    int y = 20;
    for (HistorySeed seed : seeds) {
        for (int c = 0; c < 2; ++c) {
            AppState& state = sheet.state(language, seed);
            // The mode is set on the state before the card exists.
            state.setHistoryDisplayMode(mode);
            sheet.caption(QPointF(20 + c * 678, y - 14), historySeedName(seed) + (c ? QStringLiteral(", hovered") : QString()));
            ManagerThermalHistoryCard& card = placeHistoryCard(sheet, state, QPoint(20 + c * 678, y + 8));
            if (c) hoverChart(sheet, card, 0.7);
        }
        y += rowHeight;
    }
    sheet.save(gallery, historySheetName(mode == ThermalHistoryDisplayMode::wave ? "card-wave" : "card-probe", language,
                                         appearance));
}

void drawHistoryCardVariants(Context& gallery, const Appearance& appearance, AppLanguage language) {
    // `set` adjusts a fresh state before its card is built, and `hover` is the fraction of the
    // chart's width the hovered copy points at.
    struct Variant {
        QString caption;
        std::function<void(AppState&)> set;
        qreal hover;
    };
    // Fractions near 0 and 1 put the pointer at the chart's edges. The last sensor ID is not among
    // the seven keys the seeded buckets hold.
    const std::vector<Variant> variants = {
        {QStringLiteral("1h, wave"), [](AppState& s) { s.selectHistoryRange(ThermalHistoryRange::oneHour); }, 0.5},
        {QStringLiteral("6h, wave"), [](AppState& s) { s.selectHistoryRange(ThermalHistoryRange::sixHours); }, 0.02},
        {QStringLiteral("7d, wave"), [](AppState& s) { s.selectHistoryRange(ThermalHistoryRange::sevenDays); }, 0.98},
        {QStringLiteral("7d, probe"),
         [](AppState& s) {
             s.selectHistoryRange(ThermalHistoryRange::sevenDays);
             s.setHistoryDisplayMode(ThermalHistoryDisplayMode::probe);
         },
         0.995},
        {QStringLiteral("GPU sensor, RPM overlay off"),
         [](AppState& s) {
             s.setSelectedHistorySensorID("gpu_avg");
             s.setShowHistoryRPMOverlay(false);
         },
         0.4},
        {QStringLiteral("a sensor the history does not keep"),
         [](AppState& s) { s.setSelectedHistorySensorID("Tx9z"); }, 0.4},
    };
    const int rowHeight = 280;
    // Six variants plus the mode-switch row: 20 + 280 × 7 = 1980 points.
    HistorySheet sheet(appearance, QSize(1356, 20 + rowHeight * static_cast<int>(variants.size() + 1)));
    int y = 20;
    for (const Variant& variant : variants) {
        for (int c = 0; c < 2; ++c) {
            // Every variant starts from the full seven-day history on its own state.
            AppState& state = sheet.state(language, HistorySeed::sevenDays);
            variant.set(state);
            sheet.caption(QPointF(20 + c * 678, y - 14), variant.caption + (c ? QStringLiteral(", hovered") : QString()));
            ManagerThermalHistoryCard& card = placeHistoryCard(sheet, state, QPoint(20 + c * 678, y + 8));
            if (c) hoverChart(sheet, card, variant.hover);
        }
        y += rowHeight;
    }
    // The mode switch caught half way: the lit pill, the toggle and the bodies cross-fade.
    for (int c = 0; c < 2; ++c) {
        AppState& state = sheet.state(language, HistorySeed::dayWithGaps);
        // One fraction of the switch per column, 35% and 75%.
        const qreal at = c ? 0.75 : 0.35;
        sheet.caption(QPointF(20 + c * 678, y - 14), QStringLiteral("wave → probe at %1 of the switch").arg(at));
        ManagerThermalHistoryCard& card = placeHistoryCard(sheet, state, QPoint(20 + c * 678, y + 8));
        sheet.then([&card] {
            // The click goes where the window would send it: to the control strip.
            const QPointF onCard = card.modePillRect(ThermalHistoryDisplayMode::probe).center();
            // childAt gives the deepest child under the pill's centre, and the point is then
            // mapped into that child's coordinates.
            QWidget& strip = *card.childAt(onCard.toPoint());
            const QPointF pill = strip.mapFrom(&card, onCard);
            QMouseEvent press(QEvent::MouseButtonPress, pill, pill, strip.mapToGlobal(pill), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // A press then a release at one point makes one click; the release carries no held
            // button.
            QCoreApplication::sendEvent(&strip, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, pill, pill, strip.mapToGlobal(pill), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&strip, &release);
        });
        sheet.last([&card, at] {
            // The switch ran to its end with the window's other animations; run it again and hold it.
            card.modeAnimation()->start();
            // Pausing right after the start lets setCurrentTime place the switch at a fraction of
            // its length: at 0.35 it sits at 35% of kModeAnimationMs.
            card.modeAnimation()->pause();
            card.modeAnimation()->setCurrentTime(static_cast<int>(ManagerThermalHistoryCard::kModeAnimationMs * at));
            // Lets the card repaint at the held frame before the grab.
            QApplication::processEvents();
        });
    }
    sheet.save(gallery, historySheetName("card-variants", language, appearance));
}

// A series of points for the bare wave chart, every `step` seconds back from
// the window's end, with the given gap flags.
std::vector<ThermalChartPoint> wavePoints(std::chrono::system_clock::time_point now, int count, double step,
                                          const std::vector<int>& breaks = {}) {
    // Points are laid back from the window's end: with count 48 and step 1800, the first sits
    // 86400 s before the end and the last 1800 s before it.
    const double end = history_time::windowEnd(now);
    std::vector<ThermalChartPoint> points;
    for (int i = 0; i < count; ++i) {
        ThermalChartPoint point;
        point.id = i;
        point.timestamp = end - step * (count - i);
        // Each point spans 60 s whatever the step.
        point.endTimestamp = point.timestamp + 60;
        // sin(i/3) keeps the means between 38 and 66 °C, with peaks 3 above and troughs 2 below.
        point.avgTemp = 52 + 14 * std::sin(i / 3.0);
        point.maxTemp = point.avgTemp + 3;
        point.minTemp = point.avgTemp - 2;
        // Speed follows the mean: 52 °C gives 2000 + 60 × 12 = 2720.
        point.avgRPM = 2000 + 60 * (point.avgTemp - 40);
        // A listed index starts a new run: breaks {16, 32} split 48 points into three runs.
        point.breaksFromPrevious = std::find(breaks.begin(), breaks.end(), i) != breaks.end();
        points.push_back(point);
    }
    return points;
}

void drawCanvases(Context& gallery, const Appearance& appearance, AppLanguage language) {
    HistorySheet sheet(appearance, QSize(1100, 760));
    const auto now = galleryNow();
    const QColor accent = KelvTheme(KelvTheme::rose).accent();
    // The outer lambda borrows the function's locals, and the inner one copies what it needs by
    // value, so each Source depends on nothing on this stack once it is built.
    const auto waveSource = [&](std::vector<ThermalChartPoint> points, ThermalHistoryRange range) {
        return [=] {
            ThermalWaveChartCanvas::Input in;
            in.points = points;
            in.range = range;
            in.showRPMOverlay = true;
            in.accent = accent;
            in.surface = appearance.surface;
            in.language = language;
            in.now = now;
            return in;
        };
    };
    const auto placeWave = [&](QRect frame, const QString& caption, ThermalWaveChartCanvas::Source source,
                               std::optional<qreal> hoverX) {
        sheet.caption(QPointF(frame.left(), frame.top() - 20), caption);
        auto* wave = new ThermalWaveChartCanvas(std::move(source), &sheet.window());
        wave->setGeometry(frame);
        // Hovers sit 60 points down from the chart's top, with x in chart coordinates.
        if (hoverX) sheet.then([wave, hoverX] { hoverAt(*wave, QPointF(*hoverX, 60)); });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single point half an hour before the window's end.
    auto lone = wavePoints(now, 1, 1800);
    placeWave(QRect(20, 30, 400, 158), QStringLiteral("one point"), waveSource(lone, ThermalHistoryRange::twentyFourHours),
              std::nullopt);
    // 392 on a 400-wide chart puts the pointer 8 points from its right edge.
    placeWave(QRect(20, 230, 400, 158), QStringLiteral("one point, hovered"),
              waveSource(lone, ThermalHistoryRange::twentyFourHours), 392);
    placeWave(QRect(20, 430, 400, 158), QStringLiteral("no points"), waveSource({}, ThermalHistoryRange::sevenDays),
              std::nullopt);
    auto runs = wavePoints(now, 48, 1800, {16, 32});
    // padL + 2 puts the pointer just inside the plot's left edge.
    placeWave(QRect(460, 30, 620, 158), QStringLiteral("three runs (two gap flags), hovered at the left edge"),
              waveSource(runs, ThermalHistoryRange::twentyFourHours), ThermalWaveChartCanvas::padL + 2);
    auto broken = wavePoints(now, 36, 1800);
    // The damage is applied after the points are made, so the neighbouring points keep their
    // regular values.
    broken[8].avgTemp = nan;
    broken[20].avgRPM = std::numeric_limits<double>::infinity();
    broken[21].maxTemp = nan;
    placeWave(QRect(460, 230, 620, 158), QStringLiteral("NaN mean at 8, infinite speed at 20, NaN peak at 21 (hovered)"),
              waveSource(broken, ThermalHistoryRange::twentyFourHours), std::nullopt);
    sheet.then([&sheet] {
        // Hover point 21 of the last wave chart.
        auto charts = sheet.window().findChildren<ThermalWaveChartCanvas*>();
        // Relies on the damaged chart being the last ThermalWaveChartCanvas made under the window.
        ThermalWaveChartCanvas* chart = charts.back();
        const qreal plotWidth = ThermalWaveChartCanvas::plotFor(chart->size()).width;
        // Point 21 of 36 sits (36 − 21) × 1800 = 27000 s before the window's end, 0.3125 of the
        // 24-hour range, so x = padL + 0.6875 × plot width.
        hoverAt(*chart, QPointF(ThermalWaveChartCanvas::padL + plotWidth * (1 - (36 - 21) * 1800.0 / 86400), 60));
    });

    const auto matrixSource = [&](std::vector<ThermalProbeSlot> list, ThermalHistoryRange range) {
        return [=] {
            ThermalProbeMatrixCanvas::Input in;
            in.probeSlots = list;
            in.range = range;
            in.surface = appearance.surface;
            in.language = language;
            in.now = now;
            return in;
        };
    };
    const auto slotsOf = [&](int count, ThermalHistoryRange range) {
        std::vector<ThermalProbeSlot> list;
        // The slots split the range evenly and end at the window's end: 44 slots over 86400 s are
        // about 1963.6 s each.
        const double start = history_time::windowEnd(now) - durationSeconds(range);
        const double width = durationSeconds(range) / count;
        for (int i = 0; i < count; ++i) {
            ThermalProbeSlot slot;
            slot.id = i;
            slot.startTimestamp = start + width * i;
            slot.endTimestamp = slot.startTimestamp + width;
            // Every ninth slot from index 4 (4, 13, 22, …) keeps no values, which makes the empty
            // slots.
            if (i % 9 != 4) {
                // Means climb from 30 °C at slot 0 to just under 95 at the last.
                slot.avgTemp = 30 + 65.0 * i / count;
                slot.maxTemp = *slot.avgTemp + 4;
                slot.minTemp = *slot.avgTemp - 3;
                slot.avgRPM = 1800 + 40.0 * i;
                slot.sampleMinutes = 15;
            }
            list.push_back(slot);
        }
        return list;
    };
    const auto placeMatrix = [&](QRect frame, const QString& caption, ThermalProbeMatrixCanvas::Source source,
                                 std::optional<qreal> hoverX) {
        sheet.caption(QPointF(frame.left(), frame.top() - 20), caption);
        auto* matrix = new ThermalProbeMatrixCanvas(std::move(source), &sheet.window());
        matrix->setGeometry(frame);
        if (hoverX) sheet.then([matrix, hoverX] { hoverAt(*matrix, QPointF(*hoverX, 60)); });
    };
    // 156 is 6 + 150, the right end of a 150-point plot, using the same 6-point inset as the last
    // matrix.
    placeMatrix(QRect(460, 430, 162, 136), QStringLiteral("56 slots, plot 150"),
                matrixSource(slotsOf(56, ThermalHistoryRange::sevenDays), ThermalHistoryRange::sevenDays), 156);
    placeMatrix(QRect(660, 430, 420, 136), QStringLiteral("no slots, hovered"),
                matrixSource({}, ThermalHistoryRange::oneHour), 200);
    placeMatrix(QRect(20, 620, 512, 136), QStringLiteral("44 slots, plot 500 (gap 3.2)"),
                matrixSource(slotsOf(44, ThermalHistoryRange::twentyFourHours), ThermalHistoryRange::twentyFourHours),
                std::nullopt);
    // 6 + 500 × 13.5 / 45 = 156 is the middle of slot 13, one of the slots slotsOf leaves empty.
    placeMatrix(QRect(560, 620, 512, 136), QStringLiteral("45 slots, plot 500 (gap 2.4), empty slot hovered"),
                matrixSource(slotsOf(45, ThermalHistoryRange::twentyFourHours), ThermalHistoryRange::twentyFourHours),
                6 + 500.0 * 13.5 / 45);
    sheet.save(gallery, historySheetName("canvases", language, appearance));
}

}  // namespace

KELVANE_GALLERY_SHEET("history-probe-card") {
    // One picture per language and appearance: 2 × 4 = 8 probe-card pictures.
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances()) drawProbeCards(gallery, appearance, language);
}

KELVANE_GALLERY_SHEET("history-card") {
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances()) {
            // Three pictures per pair (wave cards, probe cards and variants), 24 in all.
            drawHistoryCards(gallery, appearance, language, ThermalHistoryDisplayMode::wave);
            drawHistoryCards(gallery, appearance, language, ThermalHistoryDisplayMode::probe);
            drawHistoryCardVariants(gallery, appearance, language);
        }
}

KELVANE_GALLERY_SHEET("history-canvases") {
    // Eight pictures, one per language and appearance.
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances()) drawCanvases(gallery, appearance, language);
}
