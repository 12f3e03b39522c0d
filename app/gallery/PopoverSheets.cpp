// Gallery sheets of the menu-bar popover: the whole panel in each layout,
// surface and language, in the states worth a look (calm; no daemon, full
// speed asked and an error; the failsafe with the daemon stopped, unable to
// force the fans or to reach them; a daemon that refuses this user; the SMC
// out of reach, with the daemon and without; a Mac without fans, full blast
// chosen; an expanded sensor list with a drag in progress and the probe prompt; the
// probe card with split control while the daemon installs), and its sections at their edges: the cooling-mode picker with
// 1, 2, 5 and 8 presets, the fan section's forms and read-outs, and the bar.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QWidget>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "popover/CoolingModeSection.hpp"
#include "popover/FanBarRow.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/InteractiveFanBar.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/PopoverDraftState.hpp"
#include "state/AppState.hpp"
#include "state/StateMessages.hpp"
#include "state/WindowRouter.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

using namespace kelvane;
using namespace kelvane::gallery;

namespace {

// Gap around and between panels.
constexpr int kMargin = 24;
// Height of the caption band above each panel.
constexpr int kCaption = 26;
// Corner radius shared by the shadow, the clip and the outline.
constexpr qreal kPanelRadius = 10;

// The desktop behind the panels: a quiet wallpaper of the appearance.
void paintWallpaper(QPainter& painter, const QRectF& area, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    QLinearGradient wallpaper(area.topLeft(), area.bottomRight());
    // A diagonal gradient from the top-left to the bottom-right of the area, with a pair of
    // colours for each scheme.
    wallpaper.setColorAt(0, dark ? srgb(0.16, 0.17, 0.21) : srgb(0.80, 0.84, 0.90));
    wallpaper.setColorAt(1, dark ? srgb(0.10, 0.10, 0.13) : srgb(0.90, 0.86, 0.88));
    painter.fillRect(area, wallpaper);
}

// One picture of whole panels side by side, each on its own state.
class PanelSheet {
public:
    PanelSheet(const Appearance& appearance, AppLanguage language, MenuBarLayoutStyle layout)
        : appearance_(appearance), language_(language), layout_(layout) {
        // The system scheme is global and is set for the life of the sheet; `save` sets it back to
        // light.
        setSystemScheme(appearance.systemScheme);
        // The manager scene is registered with a factory that returns no window, so the panels
        // have that route available without a manager window being made.
        router_.addScene(WindowRouter::managerID, [] { return nullptr; });
    }

    // A panel on the standard machine, calm: the daemon running, the gentle
    // preset at its speed. `setUp` changes the state before the panel is
    // built, `then` the panel once shown.
    void panel(const QString& caption, const std::function<void(AppState&)>& setUp,
               const std::function<void(MenuBarView&)>& then = {},
               std::vector<FanSnapshot> fans = standardFans(),
               std::vector<TemperatureReading> readings = standardReadings()) {
        // Each panel gets its own state, kept in `states_` for as long as the sheet lives.
        states_.push_back(makeState(appearance_, language_, seededHardware(std::move(fans), std::move(readings))));
        AppState& state = *states_.back();
        publishHardware(state);
        state.setMenuBarLayoutStyle(layout_);
        state.setHelperRunning(true);
        // These defaults are set first, so `setUp` can override any of them.
        state.setActivePresetID(FanPreset::defaultGentleID());
        state.setQuickConstantRPM(2400);
        state.setHasSeenProbeReadyPrompt(true);
        if (setUp) setUp(state);
        // Parented to `host_`, which owns and deletes it; `views_` holds the pointer without
        // owning it.
        auto* view = new MenuBarView(state, router_, &host_);
        captions_.push_back(caption);
        views_.emplace_back(view, then);
    }

    // Shows every panel, then draws them as the platform shows its panel
    // window: rounded, with a hairline outline and a shadow, over the desktop.
    void save(Context& gallery, const QString& name) {
        // The host is sized and shown first, so the panels placed on it are laid out and painted.
        host_.resize(1600, 1000);
        host_.show();
        int place = 0;
        for (auto& [view, then] : views_) {
            // Panels sit side by side in the host at their own widths, so none overlaps another.
            view->move(place, 0);
            place += view->width();
            view->show();
        }
        QApplication::processEvents();
        for (auto& [view, then] : views_) {
            // The `then` hooks run only after the first event pass, when each panel has been shown
            // and laid out.
            if (then) then(*view);
        }
        QApplication::processEvents();
        finishAnimations(host_);
        QApplication::processEvents();
        int width = kMargin;
        int height = 0;
        for (auto& [view, then] : views_) {
            // Width is a margin plus each panel and a margin after it: two panels 320 wide give 24
            // + 344 + 344 = 712.
            width += view->width() + kMargin;
            height = std::max(height, view->height());
        }
        // Room above the panels for the top margin and the caption band, plus a margin below the
        // tallest panel.
        QImage image = gallery.canvas(width, kMargin + kCaption + height + kMargin);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = appearance_.systemScheme;
        // The height comes from the image divided by the gallery's ratio, the scale the width is
        // already given in.
        paintWallpaper(painter, QRectF(0, 0, width, image.height() / gallery.ratio()), scheme);
        // A dark system scheme or the pure black surface switches to the heavier shadow and a
        // light outline.
        const bool darkEdge = scheme == ColorScheme::dark || appearance_.surface == AppearanceSurface::pureBlack;
        qreal x = kMargin;
        for (std::size_t i = 0; i < views_.size(); ++i) {
            MenuBarView& view = *views_[i].first;
            const QRectF frame(x, kMargin + kCaption, view.width(), view.height());
            // The shadow goes down first, so the panel drawn after covers all of it but the blur
            // around the edges.
            SoftShadow::paint(painter, frame, kPanelRadius, 14, atOpacity(Qt::black, darkEdge ? 0.5 : 0.22),
                              QPointF(0, 6));
            const QPainterPath shape = continuousRoundedRect(frame, kPanelRadius);
            painter.save();
            // Clipping to the rounded shape cuts the grabbed panel's square corners off.
            painter.setClipPath(shape);
            painter.drawPixmap(frame.topLeft(), view.grab());
            painter.restore();
            painter.setPen(QPen(atOpacity(darkEdge ? Qt::white : Qt::black, 0.16), 1));
            painter.setBrush(Qt::NoBrush);
            // Inset half a pixel with the radius reduced by the same amount, so the 1-pixel line
            // falls inside the panel edge and follows its curve.
            painter.drawPath(continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius - 0.5));
            painter.setPen(primaryColor(scheme));
            // The caption box is 18 high and aligned to its bottom, leaving 8 pixels between the
            // text and the panel.
            KelvFont::drawText(painter, QRectF(frame.left(), kMargin, frame.width(), kCaption - 8),
                               Qt::AlignLeft | Qt::AlignBottom, captions_[i], 11, QFont::DemiBold);
            x += view.width() + kMargin;
        }
        painter.end();
        gallery.save(image, name);
        // Restores the default set aside by the constructor, so the next sheet starts from light.
        setSystemScheme(ColorScheme::light);
    }

private:
    Appearance appearance_;
    AppLanguage language_;
    MenuBarLayoutStyle layout_;
    // Destroyed after the panels that read them.
    std::vector<std::unique_ptr<AppState>> states_;
    // Declared before `host_` as well, so it also outlives the panels that were given it.
    WindowRouter router_;
    // Holds the panels while they are shown offscreen.
    QWidget host_;
    std::vector<QString> captions_;
    std::vector<std::pair<MenuBarView*, std::function<void(MenuBarView&)>>> views_;
};

QString layoutName(MenuBarLayoutStyle layout) {
    // Any layout other than classic is named "wide".
    return layout == MenuBarLayoutStyle::classic ? QStringLiteral("classic") : QStringLiteral("wide");
}

std::vector<TemperatureReading> sixteenReadings() {
    std::vector<TemperatureReading> readings = standardReadings();
    // Pads the standard readings to sixteen with CPU cores, each 3.7 °C above the last: core 1 at
    // 52, core 6 at 70.5; nothing is added if there are already sixteen.
    for (int i = 0; readings.size() < 16; ++i)
        readings.push_back({"TC" + std::to_string(i) + "c", "CPU Core " + std::to_string(i + 1), SensorCategory::cpu,
                            52.0 + 3.7 * i, 1});
    return readings;
}

KELVANE_GALLERY_SHEET("popover-panels") {
    // One sheet per layout, language and appearance, each holding the same eleven panels.
    for (MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
        for (AppLanguage language : languages()) {
            for (const Appearance& appearance : appearances()) {
                PanelSheet sheet(appearance, language, layout);
                sheet.panel(QStringLiteral("Calm: daemon running, gentle preset"), {});
                sheet.panel(QStringLiteral("No daemon, full speed asked: an error"), [](AppState& state) {
                    state.setHelperRunning(false);
                    state.setActivePresetID(FanPreset::defaultFullBlastID());
                    state.setLastError(BilingualText::of(AppState::speedNeedsHelperText));
                });
                sheet.panel(QStringLiteral("Failsafe, the daemon stopped: as last heard"), [](AppState& state) {
                    state.setHelperSilence(AppState::HelperSilence::busy);
                    state.setHelperRunning(false);
                    state.setEmergency(true, {true, std::nullopt, false});
                    state.setLastError(BilingualText::of(StateMessages::daemonBusy));
                });
                sheet.panel(QStringLiteral("An error whose system words hold control characters"),
                            [](AppState& state) {
                                state.setHelperRunning(false);
                                state.setLastError(controlLadenInstallFailure());
                            });
                sheet.panel(QStringLiteral("A user the daemon refuses"), [](AppState& state) {
                    state.setHelperSilence(AppState::HelperSilence::refused);
                    state.setHelperRunning(false);
                    state.setLastError(BilingualText::of(StateMessages::daemonRefused));
                });
                sheet.panel(QStringLiteral("Failsafe that cannot force the fans"), [](AppState& state) {
                    state.setEmergency(true, {false, "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).", false});
                });
                sheet.panel(QStringLiteral("Failsafe, the daemon's SMC out of reach"), [](AppState& state) {
                    state.setEmergency(true, {false, "Unable to open AppleSMC IOKit service.", true});
                });
                sheet.panel(
                    QStringLiteral("SMC out of reach: the daemon runs, says why"),
                    [](AppState& state) {
                        state.setSmcOutOfReach(true);
                        state.setLastError(
                            StateMessages::daemonReported(QStringLiteral("Unable to open AppleSMC IOKit service.")));
                    },
                    {}, {}, {});
                sheet.panel(
                    QStringLiteral("SMC out of reach, no daemon"),
                    [](AppState& state) {
                        state.setHelperRunning(false);
                        state.setSmcOutOfReach(true);
                        state.setLastError(BilingualText::of(StateMessages::smcUnavailable));
                    },
                    {}, {}, {});
                sheet.panel(
                    QStringLiteral("A Mac without fans, full blast chosen"),
                    [](AppState& state) { state.setActivePresetID(FanPreset::defaultFullBlastID()); }, {}, {});
                sheet.panel(
                    QStringLiteral("Sensors expanded, a drag, the probe prompt"),
                    [](AppState& state) {
                        state.setHasSeenProbeReadyPrompt(false);
                        seedHistory(state, HistorySeed::oneHour);
                    },
                    [](MenuBarView& view) {
                        // The expansion and the drag go through the panel's drafts, so the state's
                        // own values stay unchanged.
                        view.drafts().setShowAllSensors(true);
                        view.drafts().dragChanged(0, false, 4200);
                        // Settled here so the expanded list is laid out before `save` runs its own
                        // passes.
                        QApplication::processEvents();
                        finishAnimations(view);
                    },
                    standardFans(), sixteenReadings());
                sheet.panel(
                    QStringLiteral("Probe card, split control, installing"),
                    [](AppState& state) {
                        seedHistory(state, HistorySeed::dayWithGaps);
                        state.setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
                        state.setHelperRunning(false);
                        state.setIsInstallingHelper(true);
                        // Split control shown while the daemon is installing and not running, with
                        // the cancelled install as the message.
                        state.setIndependentFanControlValue(true);
                        state.setLastError(QStringLiteral(
                            "The administrator authorisation was cancelled, so the fan control service was not "
                            "installed. Nothing on this Mac was changed; try again when ready."));
                    });
                sheet.save(gallery, QStringLiteral("popover-%1-%2-%3")
                                        .arg(layoutName(layout), languageName(language), appearance.name()));
            }
        }
    }
}

// A preset list of `count`: the five built-in presets, then user curves.
std::vector<FanPreset> presets(std::size_t count) {
    // With five built-ins, 8 adds i = 1, 2, 3: "Custom Curve 1", the long name, then "Custom Curve
    // 3".
    std::vector<FanPreset> list = FanPreset::builtInPresets();
    for (int i = 1; list.size() < count; ++i) {
        FanPreset preset;
        preset.id = Uuid::random();
        preset.name = i == 2 ? "A very long name for a user curve" : "Custom Curve " + std::to_string(i);
        preset.symbol = "slider.horizontal.3";
        // Each added preset is a sensor curve with no points.
        preset.mode = PresetMode::sensorCurve("gpu_avg", {});
        list.push_back(preset);
    }
    // Also trims: a count below the number of built-ins keeps only the first ones, so 1 gives only
    // the first built-in.
    list.resize(count);
    return list;
}

KELVANE_GALLERY_SHEET("popover-presets") {
    // Only the first and fourth appearances and only English, across both layouts.
    for (const Appearance& appearance : {appearances()[0], appearances()[3]}) {
        for (MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
            PanelSheet sheet(appearance, AppLanguage::en, layout);
            for (std::size_t count : {1u, 2u, 5u, 8u})
                sheet.panel(QStringLiteral("%1 preset%2").arg(count).arg(count == 1 ? "" : "s"),
                            [count](AppState& state) {
                                state.setPresets(presets(count));
                                // The last preset is made active, so the active mark sits at the
                                // end of the list of each length.
                                state.setActivePresetID(state.presets().back().id);
                            });
            sheet.save(gallery, QStringLiteral("popover-presets-%1-%2").arg(layoutName(layout), appearance.name()));
        }
    }
}

// Default range is 1200 to 5779 RPM unless a fan gives its own.
FanSnapshot fanOf(int id, FanMode mode, double actual, double target, double min = 1200, double max = 5779) {
    FanSnapshot fan;
    fan.id = id;
    fan.actualRPM = actual;
    fan.targetRPM = target;
    fan.minRPM = min;
    fan.maxRPM = max;
    fan.mode = mode;
    return fan;
}

KELVANE_GALLERY_SHEET("popover-fans") {
    // NaN stands for a value that could not be read, as in the "unread" fan and the SoC reading
    // below.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (AppLanguage language : languages()) {
        for (MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
            // English sheets use the first appearance; any other language uses the second.
            const Appearance& appearance = appearances()[language == AppLanguage::en ? 0 : 1];
            PanelSheet sheet(appearance, language, layout);
            sheet.panel(QStringLiteral("No fans, no readings"), {}, {}, {}, {});
            sheet.panel(QStringLiteral("One manual fan, target ahead"), {},
                        {}, {fanOf(0, FanMode::manual, 2900, 3000)});
            sheet.panel(QStringLiteral("Two: one stopped, one unread"), {}, {},
                        {fanOf(0, FanMode::auto_, 0, 0), fanOf(1, FanMode::auto_, nan, 0)},
                        {{"soc_die", "SoC", SensorCategory::soc, nan, 1}, {"wifi_temp", "Wi-Fi", SensorCategory::wireless, 44.5, 1}});
            sheet.panel(QStringLiteral("Three fans, split, dragging fan 2"),
                        [](AppState& state) { state.setIndependentFanControlValue(true); },
                        [](MenuBarView& view) { view.drafts().dragChanged(1, true, 5100); },
                        {fanOf(0, FanMode::manual, 2410, 2400), fanOf(1, FanMode::manual, 3150, 3200),
                         fanOf(2, FanMode::auto_, 1800, 1800)});
            sheet.save(gallery, QStringLiteral("popover-fans-%1-%2").arg(layoutName(layout), languageName(language)));
        }
    }
}

}  // namespace
