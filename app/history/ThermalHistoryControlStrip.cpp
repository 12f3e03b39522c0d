/*
 * Lays out, draws and runs the header row of the thermal history card: symbol, title, sensor chip
 * with reset, range pills, wave/probe pills and, in wave mode, the RPM overlay toggle.
 * `makeLayout` builds one frame set per display mode, and `layout` caches it until the width,
 * language, range, sensor ID or sensor name changes. While the card animates a mode switch it
 * passes both modes and a blend through `setModeSwitch`. `currentLayout` and `modeOpacity` then
 * mix the two layouts for drawing and for the focus ring. Clicks and keys resolve to a `Control`
 * and go through `activate`. Most controls write the state directly; the mode pills only emit
 * `modeChosen`.
 */
#include "history/ThermalHistoryControlStrip.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include "history/HistoryDrawing.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

// This sensor is the one the reset control returns to, and while it is selected neither the reset
// button nor its Tab stop exists.
constexpr const char* kDefaultSensorID = "cpu_peak";

constexpr qreal kGroupGap = 8;
constexpr qreal kTitleGap = 6;
constexpr qreal kSymbolPoints = 12;
constexpr qreal kChipSpacing = 4;
constexpr qreal kChipMarginH = 7;
constexpr qreal kChipMarginV = 2.5;
constexpr qreal kResetPoints = 9.5;
constexpr qreal kGroupPadding = 2.5;
constexpr qreal kGroupSpacing = 2.5;
constexpr qreal kRangeMarginH = 7;
constexpr qreal kModeMarginH = 8;
constexpr qreal kPillMarginV = 3.5;
constexpr qreal kToggleMarginH = 7;
const TextStyle kTitleStyle{12.5, QFont::DemiBold};
const TextStyle kChipStyle{10.5, QFont::DemiBold};
const TextStyle kToggleStyle{9.5, QFont::DemiBold, KelvFont::Design::monospaced};

// The selected pill is drawn in a heavier weight than the others, so pill widths, and with them
// the layout, depend on which one is selected.
TextStyle rangeStyle(bool selected) {
    return {10, selected ? QFont::DemiBold : QFont::Medium, KelvFont::Design::monospaced};
}
TextStyle modeStyle(bool selected) {
    return {10, selected ? QFont::DemiBold : QFont::Medium, KelvFont::Design::standard};
}

QString titleText(const L10n& l10n) {
    return l10n.t(QStringLiteral("温度历史探针"), QStringLiteral("Thermal History Probe"));
}

QString modeTitle(ThermalHistoryDisplayMode mode, const L10n& l10n) {
    return mode == ThermalHistoryDisplayMode::wave ? l10n.t(QStringLiteral("波动"), QStringLiteral("Wave"))
                                                   : l10n.t(QStringLiteral("探针"), QStringLiteral("Probe"));
}

// Each edge moves on its own. For example, t = 0.25 from left 100 to left 140 gives left 110.
QRectF lerp(const QRectF& from, const QRectF& to, qreal t) {
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
                  QPointF(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())));
}

// A row of pills on a track: returns the pills' frames, right-aligned at `right`.
template <std::size_t N>
QRectF layoutPillGroup(const std::array<qreal, N>& widths, qreal pillHeight, qreal right, qreal centreY,
                       std::array<QRectF, N>& pills) {
    // Example: two pills 40 and 50 wide give a total of 2·2.5 + 2.5 + 90 = 97.5. The group spans
    // [right − 97.5, right], and the first pill starts 2.5 inside it.
    qreal total = 2 * kGroupPadding + kGroupSpacing * (N - 1);
    for (qreal w : widths) total += w;
    const QRectF group(right - total, centreY - pillHeight / 2 - kGroupPadding, total, pillHeight + 2 * kGroupPadding);
    qreal x = group.left() + kGroupPadding;
    for (std::size_t i = 0; i < N; ++i) {
        pills[i] = QRectF(x, centreY - pillHeight / 2, widths[i], pillHeight);
        x += widths[i] + kGroupSpacing;
    }
    return group;
}

// A range missing from `kAllThermalHistoryRanges` maps to the first pill.
int rangeIndex(ThermalHistoryRange range) {
    for (std::size_t i = 0; i < kAllThermalHistoryRanges.size(); ++i)
        if (kAllThermalHistoryRanges[i] == range) return static_cast<int>(i);
    return 0;
}

int modeIndex(ThermalHistoryDisplayMode mode) {
    return mode == ThermalHistoryDisplayMode::wave ? 0 : 1;
}

// A capsule filled from the kit's kept pictures, placed at its fraction of a
// point: filled here, a capsule's rows at ratio 2 are enough for the
// rasteriser to hand them to its thread pool on every paint. A colour that
// is only passing (a fade) is filled here, not kept.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color, bool keep = true) {
    CardPlacement placement;
    placement.subPixel = true;
    placement.direct = !keep;
    paintCachedRoundedRect(painter, rect, std::min(rect.width(), rect.height()) / 2, color, QColor(), 0, placement);
}

}  // namespace

// Frames are in the strip's own coordinates. Empty rectangles mark controls the mode or the sensor
// leaves out.
struct ThermalHistoryControlStrip::Layout {
    QPointF symbolCentre;
    QRectF title;
    QString titleText;
    QRectF chip;
    QRectF chipName;
    QString chipText;
    QRectF reset;  // empty while the default sensor is shown
    QRectF rangeGroup;
    std::array<QRectF, 4> rangePills;
    QRectF modeGroup;
    std::array<QRectF, 2> modePills;
    QRectF toggle;  // empty in probe mode
};

// The layouts of both modes and what each was made for.
struct ThermalHistoryControlStrip::LayoutCache {
    // Every input `makeLayout` reads besides the mode. The mode picks the slot in `layouts`
    // instead.
    struct Key {
        int width = -1;
        AppLanguage language = AppLanguage::en;
        ThermalHistoryRange range = ThermalHistoryRange::twentyFourHours;
        std::string sensorID;
        // The name is part of the key because the same ID can change its shown name when readings
        // arrive or the language changes, and that moves the chip.
        QString sensorName;
        bool operator==(const Key&) const = default;
    };
    // Slot 0 holds the wave layout and slot 1 the probe layout, following `modeIndex`.
    std::array<std::optional<std::pair<Key, Layout>>, 2> layouts;
};

ThermalHistoryControlStrip::ThermalHistoryControlStrip(AppState& state, qreal inset, QWidget* parent)
    : QWidget(parent),
      state_(state),
      inset_(inset),
      shownMode_(state.historyDisplayMode()),
      previousMode_(state.historyDisplayMode()),
      layoutCache_(std::make_unique<LayoutCache>()) {
    // Tab focus only: a click on a pill does not take keyboard focus.
    setFocusPolicy(Qt::TabFocus);
}

ThermalHistoryControlStrip::~ThermalHistoryControlStrip() = default;

QString ThermalHistoryControlStrip::rangeLabel(ThermalHistoryRange range, AppLanguage language) {
    // Only the seven-day range has its own Chinese label. Every other label is the range's raw
    // value read as Latin-1.
    if (range == ThermalHistoryRange::sevenDays && language == AppLanguage::zhHans) return QStringLiteral("7天");
    const std::string_view raw = rawValue(range);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

ThermalHistoryControlStrip::Control ThermalHistoryControlStrip::rangeControl(ThermalHistoryRange range) {
    // This relies on `range0` to `range3` being consecutive in `Control`, in the order of
    // `kAllThermalHistoryRanges`.
    return static_cast<Control>(int(Control::range0) + rangeIndex(range));
}

ThermalHistoryControlStrip::Control ThermalHistoryControlStrip::modeControl(ThermalHistoryDisplayMode mode) {
    return mode == ThermalHistoryDisplayMode::wave ? Control::wave : Control::probe;
}

QString ThermalHistoryControlStrip::sensorName() const {
    const std::string& id = state_.selectedHistorySensorID();
    // Used when the selected ID has no current reading. A matching reading's own name replaces it
    // before localisation.
    QString fallback = QStringLiteral("CPU Peak");
    for (const auto& reading : state_.sensors()) {
        if (reading.id == id) {
            fallback = QString::fromStdString(reading.name);
            break;
        }
    }
    return state_.l10n().sensorName(id, fallback);
}

void ThermalHistoryControlStrip::setModeSwitch(ThermalHistoryDisplayMode previous, ThermalHistoryDisplayMode shown,
                                               qreal blend) {
    // Computed before the modes are overwritten. If the ring sat on the overlay toggle and the new
    // mode has no toggle, the ring moves to the mode pills. The method does not repaint; the
    // caller has to.
    const bool toggleGone = shown != ThermalHistoryDisplayMode::wave && focusStop_ == Stop::overlay;
    previousMode_ = previous;
    shownMode_ = shown;
    blend_ = blend;
    if (toggleGone) focusStop_ = Stop::modes;
}

// MARK: Geometry

qreal ThermalHistoryControlStrip::rowHeight() {
    // Computed once, since it depends only on fixed styles and constants. It is the tallest of the
    // symbol, title, chip, pill group and toggle.
    static const qreal height = [] {
        const qreal pill = std::max(rangeStyle(true).lineHeight(), modeStyle(true).lineHeight()) + 2 * kPillMarginV;
        return std::max({kSymbolPoints, kTitleStyle.lineHeight(),
                         std::max(kChipStyle.lineHeight(), kResetPoints) + 2 * kChipMarginV, pill + 2 * kGroupPadding,
                         kToggleStyle.lineHeight() + 2 * kPillMarginV});
    }();
    return height;
}

QRectF ThermalHistoryControlStrip::rowFrame() const {
    // The row is inset on all sides, and its width never goes below zero.
    return QRectF(inset_, inset_, std::max<qreal>(width() - 2 * inset_, 0), rowHeight());
}

QSize ThermalHistoryControlStrip::sizeHint() const {
    // Room below the row for the focus ring.
    return QSize(648, static_cast<int>(std::ceil(inset_ + rowHeight() + KelvControlLook::kFocusRingWidth)));
}

const ThermalHistoryControlStrip::Layout& ThermalHistoryControlStrip::layout(ThermalHistoryDisplayMode mode) const {
    // The key, including the name lookup over all sensors, is rebuilt on every call; only the
    // layout itself is reused.
    const LayoutCache::Key key{width(), state_.language(), state_.selectedHistoryRange(),
                               state_.selectedHistorySensorID(), sensorName()};
    auto& cached = layoutCache_->layouts[static_cast<std::size_t>(modeIndex(mode))];
    // A key mismatch rebuilds just this mode's slot, so the other mode's layout can stay stale
    // until it is asked for.
    if (!cached || cached->first != key) cached.emplace(key, makeLayout(mode));
    return cached->second;
}

ThermalHistoryControlStrip::Layout ThermalHistoryControlStrip::makeLayout(ThermalHistoryDisplayMode mode) const {
    const L10n l10n = state_.l10n();
    const QRectF header = rowFrame();
    const qreal centreY = header.center().y();
    Layout layout;
    qreal right = header.right();

    if (mode == ThermalHistoryDisplayMode::wave) {
        // Wave mode only: the toggle is placed first at the right edge, and the groups are pushed
        // left of it.
        const qreal w = kToggleStyle.width(QStringLiteral("RPM")) + 2 * kToggleMarginH;
        const qreal h = kToggleStyle.lineHeight() + 2 * kPillMarginV;
        layout.toggle = QRectF(right - w, centreY - h / 2, w, h);
        right = layout.toggle.left() - kGroupGap;
    }

    // One height for both groups, so range and mode pills line up even though their fonts differ.
    const qreal pillHeight = std::max(rangeStyle(true).lineHeight(), modeStyle(true).lineHeight()) + 2 * kPillMarginV;
    std::array<qreal, 2> modeWidths{};
    for (std::size_t i = 0; i < 2; ++i) {
        const ThermalHistoryDisplayMode each = kAllThermalHistoryDisplayModes[i];
        // Each mode layout measures its own mode's pill in the selected weight. The two layouts
        // therefore differ in width, which is what the switch interpolates.
        modeWidths[i] = modeStyle(each == mode).width(modeTitle(each, l10n)) + 2 * kModeMarginH;
    }
    layout.modeGroup = layoutPillGroup(modeWidths, pillHeight, right, centreY, layout.modePills);
    right = layout.modeGroup.left() - kGroupGap;

    const ThermalHistoryRange selected = state_.selectedHistoryRange();
    std::array<qreal, 4> rangeWidths{};
    for (std::size_t i = 0; i < 4; ++i) {
        const ThermalHistoryRange each = kAllThermalHistoryRanges[i];
        rangeWidths[i] = rangeStyle(each == selected).width(rangeLabel(each, state_.language())) + 2 * kRangeMarginH;
    }
    layout.rangeGroup = layoutPillGroup(rangeWidths, pillHeight, right, centreY, layout.rangePills);
    // Everything left of this limit belongs to the title group.
    const qreal leftLimit = layout.rangeGroup.left() - kGroupGap;

    // The title group takes what is left; the title gives way first, then the sensor's name.
    const bool resettable = state_.selectedHistorySensorID() != kDefaultSensorID;
    const qreal left = header.left();
    layout.symbolCentre = QPointF(left + kSymbolPoints / 2, centreY);
    const qreal titleLeft = left + kSymbolPoints + kTitleGap;
    const QString name = sensorName();
    // The reset icon and its spacing are counted into the chip only when a non-default sensor is
    // selected.
    const qreal resetWidth = resettable ? kChipSpacing + kResetPoints : 0;
    const qreal chipExtras = 2 * kChipMarginH + resetWidth;
    const qreal room = std::max<qreal>(leftLimit - titleLeft, 0);
    // The name is sized first and keeps its full width unless even the bare chip overflows the
    // room.
    const qreal nameWidth = std::min(kChipStyle.width(name), std::max<qreal>(room - chipExtras, 0));
    // The title takes what the chip leaves. Example: room 200, chip extras 14, name 80 gives a
    // title width of min(title, 200 − 6 − 14 − 80) = 100.
    const qreal titleWidth =
        std::min(kTitleStyle.width(titleText(l10n)), std::max<qreal>(room - kTitleGap - chipExtras - nameWidth, 0));
    layout.titleText = KelvFont::elided(titleText(l10n), titleWidth, kTitleStyle.points, kTitleStyle.weight);
    layout.title = history::anchoredFrame(kTitleStyle, layout.titleText, QPointF(titleLeft, centreY),
                                          history::Anchor::leading);
    // The frame is forced to the budgeted width so the chip always starts one gap after it,
    // whatever width the elided text measures.
    layout.title.setWidth(titleWidth);
    layout.chipText = KelvFont::elided(name, nameWidth, kChipStyle.points, kChipStyle.weight);
    const qreal chipHeight = std::max(kChipStyle.lineHeight(), kResetPoints) + 2 * kChipMarginV;
    layout.chip =
        QRectF(titleLeft + titleWidth + kTitleGap, centreY - chipHeight / 2, nameWidth + chipExtras, chipHeight);
    layout.chipName = QRectF(layout.chip.left() + kChipMarginH, centreY - kChipStyle.lineHeight() / 2, nameWidth,
                             kChipStyle.lineHeight());
    // `reset` stays empty otherwise, which `controlAt`, `paintEvent` and the reset stop test for.
    if (resettable)
        layout.reset = QRectF(layout.chipName.right() + kChipSpacing, centreY - kResetPoints / 2, kResetPoints,
                              kResetPoints);
    return layout;
}

bool ThermalHistoryControlStrip::switching() const {
    // A blend of 1 or two equal modes means no switch is in progress, and the shown mode is drawn
    // alone.
    return blend_ < 1 && previousMode_ != shownMode_;
}

qreal ThermalHistoryControlStrip::modeOpacity(ThermalHistoryDisplayMode mode) const {
    // During a switch the two modes share the blend. For example, at blend 0.3 the new pill is lit
    // at 0.3 and the old one at 0.7.
    if (mode == shownMode_) return switching() ? blend_ : 1;
    return switching() && mode == previousMode_ ? 1 - blend_ : 0;
}

ThermalHistoryControlStrip::Layout ThermalHistoryControlStrip::currentLayout() const {
    // This is a copy, so blending in the previous mode's frames leaves the cached layout
    // untouched.
    Layout now = layout(shownMode_);
    if (!switching()) return now;
    const qreal t = blend_;
    const Layout& from = layout(previousMode_);
    // Only the range and mode groups slide. The title group, chip and reset keep the shown mode's
    // frames.
    now.rangeGroup = lerp(from.rangeGroup, now.rangeGroup, t);
    for (std::size_t i = 0; i < 4; ++i) now.rangePills[i] = lerp(from.rangePills[i], now.rangePills[i], t);
    now.modeGroup = lerp(from.modeGroup, now.modeGroup, t);
    for (std::size_t i = 0; i < 2; ++i) now.modePills[i] = lerp(from.modePills[i], now.modePills[i], t);
    // The toggle fades where it stands in wave mode.
    if (now.toggle.isEmpty()) now.toggle = from.toggle;
    return now;
}

QRectF ThermalHistoryControlStrip::controlRect(Control control) const {
    switch (control) {
        case Control::none:
            return {};
        case Control::reset:
            // Reset and the toggle are taken from the shown mode's settled layout, not the blended
            // one.
            return layout(shownMode_).reset;
        case Control::range0:
        case Control::range1:
        case Control::range2:
        case Control::range3:
            // The pills use the blended frames, so a focus ring drawn mid-switch follows the pills
            // as they slide.
            return currentLayout().rangePills[static_cast<std::size_t>(int(control) - int(Control::range0))];
        case Control::wave:
        case Control::probe:
            return currentLayout().modePills[control == Control::wave ? 0 : 1];
        case Control::overlay:
            return layout(shownMode_).toggle;
    }
    return {};
}

// MARK: Pointer

ThermalHistoryControlStrip::Control ThermalHistoryControlStrip::controlAt(QPointF point) const {
    // Hit-testing uses the settled layout of the shown mode, so during a switch a click lands
    // where the pills are heading.
    const Layout& at = layout(shownMode_);
    if (!at.reset.isEmpty() && at.reset.contains(point)) return Control::reset;
    // Pills are tested as capsules, so a point in a rectangle's corner outside the rounded end
    // hits nothing.
    for (std::size_t i = 0; i < 4; ++i)
        if (capsule(at.rangePills[i]).contains(point)) return static_cast<Control>(int(Control::range0) + int(i));
    if (capsule(at.modePills[0]).contains(point)) return Control::wave;
    if (capsule(at.modePills[1]).contains(point)) return Control::probe;
    if (!at.toggle.isEmpty() && capsule(at.toggle).contains(point)) return Control::overlay;
    return Control::none;
}

void ThermalHistoryControlStrip::activate(Control control) {
    switch (control) {
        case Control::none:
            return;
        case Control::reset:
            state_.setSelectedHistorySensorID(kDefaultSensorID);
            // The button is gone: the ring moves on to the ranges.
            if (focusStop_ == Stop::reset) focusStop(Stop::ranges);
            return;
        case Control::range0:
        case Control::range1:
        case Control::range2:
        case Control::range3:
            state_.selectHistoryRange(kAllThermalHistoryRanges[static_cast<std::size_t>(int(control) - int(Control::range0))]);
            return;
        case Control::wave:
        case Control::probe:
            // The mode is not written here. The strip only reports the choice and leaves the
            // switch to whoever listens.
            emit modeChosen(control == Control::wave ? ThermalHistoryDisplayMode::wave : ThermalHistoryDisplayMode::probe);
            return;
        case Control::overlay:
            // The overlay flag is flipped in the state. Its setter stores the value, and the
            // toggle's look follows on the next paint.
            state_.setShowHistoryRPMOverlay(!state_.showHistoryRPMOverlay());
            return;
    }
}

void ThermalHistoryControlStrip::mousePressEvent(QMouseEvent* event) {
    // Only the left button arms a control. Any other press, or a press on empty space, is ignored
    // and passes to the parent.
    pressed_ = event->button() == Qt::LeftButton ? controlAt(event->position()) : Control::none;
    if (pressed_ == Control::none) event->ignore();
    else event->accept();
}

void ThermalHistoryControlStrip::mouseReleaseEvent(QMouseEvent* event) {
    const Control pressed = pressed_;
    // Cleared before the checks, so a failed release also disarms the control.
    pressed_ = Control::none;
    // The release must land on the same control that was pressed. Dragging from one pill to
    // another cancels.
    if (pressed == Control::none || event->button() != Qt::LeftButton || controlAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    event->accept();
    activate(pressed);
}

bool ThermalHistoryControlStrip::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const L10n l10n = state_.l10n();
    QString text;
    // Only the reset icon and the RPM toggle have tips. The pills' labels speak for themselves.
    switch (controlAt(help->pos())) {
        case Control::reset:
            text = l10n.t(QStringLiteral("切回 CPU 峰值主探针"), QStringLiteral("Reset to CPU Peak"));
            break;
        case Control::overlay:
            text = l10n.t(QStringLiteral("叠加风扇转速 RPM 虚线"), QStringLiteral("Toggle Fan RPM Dashed Overlay"));
            break;
        default:
            break;
    }
    // Elsewhere any open tip is hidden and the event is ignored. The function still returns true,
    // so the base class does not handle the tooltip.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// MARK: Keyboard

bool ThermalHistoryControlStrip::hasStop(Stop stop) const {
    switch (stop) {
        case Stop::reset:
            // The reset stop exists exactly when the reset button is drawn.
            return state_.selectedHistorySensorID() != kDefaultSensorID;
        case Stop::ranges:
        case Stop::modes:
            return true;
        case Stop::overlay:
            // The overlay stop follows the shown mode, so it disappears as soon as a switch to
            // probe starts.
            return shownMode_ == ThermalHistoryDisplayMode::wave;
    }
    return false;
}

std::optional<ThermalHistoryControlStrip::Stop> ThermalHistoryControlStrip::neighbourStop(Stop from, bool next) const {
    // Stops are walked in enum order from reset to overlay, skipping absent ones. For example, Tab
    // from the modes in probe mode finds no overlay and returns none.
    for (int i = int(from) + (next ? 1 : -1); i >= int(Stop::reset) && i <= int(Stop::overlay); i += next ? 1 : -1)
        if (hasStop(static_cast<Stop>(i))) return static_cast<Stop>(i);
    return std::nullopt;
}

void ThermalHistoryControlStrip::focusStop(Stop stop) {
    focusStop_ = stop;
    // A group is entered at its selected pill.
    if (stop == Stop::ranges) focusedRange_ = rangeIndex(state_.selectedHistoryRange());
    // Arrow keys move only this focused pill. The selected mode or range changes only when Space
    // or Return activates it.
    if (stop == Stop::modes) focusedMode_ = modeIndex(shownMode_);
    update();
}

ThermalHistoryControlStrip::Control ThermalHistoryControlStrip::focusedControl() const {
    // The ring is also hidden when the stored stop has disappeared, for example the reset stop
    // after the default sensor was chosen elsewhere.
    if (!hasFocus() || !hasStop(focusStop_)) return Control::none;
    switch (focusStop_) {
        case Stop::reset:
            return Control::reset;
        case Stop::ranges:
            return static_cast<Control>(int(Control::range0) + focusedRange_);
        case Stop::modes:
            return focusedMode_ == 0 ? Control::wave : Control::probe;
        case Stop::overlay:
            return Control::overlay;
    }
    return Control::none;
}

void ThermalHistoryControlStrip::focusInEvent(QFocusEvent* event) {
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    if (event->reason() == Qt::TabFocusReason || backwards) {
        // Tab enters at the first stop and Shift-Tab at the last.
        Stop first = backwards ? Stop::overlay : Stop::reset;
        // The dereference always succeeds because the ranges and modes stops are always present,
        // so a neighbour is found in either direction.
        if (!hasStop(first)) first = *neighbourStop(first, !backwards);
        focusStop(first);
    } else {
        // Focus that does not come from Tab, such as a window activation, returns to the last stop
        // if it still exists, else to the ranges.
        focusStop(hasStop(focusStop_) ? focusStop_ : Stop::ranges);
    }
    QWidget::focusInEvent(event);
    update();
}

void ThermalHistoryControlStrip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool ThermalHistoryControlStrip::focusNextPrevChild(bool next) {
    // Tab walks the strip's stops before it leaves the strip.
    if (hasFocus()) {
        if (const std::optional<Stop> neighbour = neighbourStop(focusStop_, next)) {
            focusStop(*neighbour);
            return true;
        }
    }
    // At the first or last stop, Tab and Shift-Tab fall through to Qt and leave the strip.
    return QWidget::focusNextPrevChild(next);
}

void ThermalHistoryControlStrip::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Left and Right are swapped under a right-to-left layout, so the arrow follows the visual
    // direction. Other keys give a step of 0.
    const int step = key == Qt::Key_Left ? (rtl ? 1 : -1) : key == Qt::Key_Right ? (rtl ? -1 : 1) : 0;
    if (step != 0 && (focusStop_ == Stop::ranges || focusStop_ == Stop::modes)) {
        int& pill = focusStop_ == Stop::ranges ? focusedRange_ : focusedMode_;
        const int count = focusStop_ == Stop::ranges ? 4 : 2;
        // Movement stops at the ends without wrapping. For example, Right on the fourth range pill
        // stays at index 3.
        pill = std::clamp(pill + step, 0, count - 1);
        update();
        return;
    }
    // Activation keys do nothing when no control is focused and then go to the base class.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        const Control control = focusedControl();
        if (control != Control::none) {
            activate(control);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// MARK: Drawing

void ThermalHistoryControlStrip::paintEvent(QPaintEvent*) {
    const ColorScheme systemScheme = colorSchemeOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const L10n l10n = state_.l10n();
    const AppearanceSurface surface = state_.surface();
    const ColorScheme scheme = surface.effectiveScheme(systemScheme);
    const QColor primary = primaryColor(scheme);
    const QColor secondary = secondaryColor(scheme);
    const ResolvedPalette palette = state_.palette();
    const Layout layout = currentLayout();
    // Remembers the name this paint showed.
    drawnSensorName_ = sensorName();

    // Title group.
    Symbols::draw(painter, "waveform.path.ecg", layout.symbolCentre, kSymbolPoints, palette.accent, QFont::DemiBold);
    painter.setPen(primary);
    kTitleStyle.draw(painter, layout.title, layout.titleText);
    // The chip's fill is the accent's soft tint, and its text uses the matching readable colour.
    fillCapsule(painter, layout.chip, palette.accentSoft());
    painter.setPen(palette.accentTextOnSoft(systemScheme));
    kChipStyle.draw(painter, layout.chipName, layout.chipText);
    if (!layout.reset.isEmpty())
        Symbols::draw(painter, "xmark.circle.fill", layout.reset.center(), kResetPoints,
                      atOpacity(palette.accent, 0.8));

    // Range pills.
    const ThermalHistoryRange selectedRange = state_.selectedHistoryRange();
    fillCapsule(painter, layout.rangeGroup, surface.trackFill(systemScheme));
    for (std::size_t i = 0; i < 4; ++i) {
        const bool selected = kAllThermalHistoryRanges[i] == selectedRange;
        // The selected range gets an accent pill with white text. Unselected ranges sit on the
        // shared track fill.
        if (selected) fillCapsule(painter, layout.rangePills[i], palette.accent);
        painter.setPen(selected ? QColor(Qt::white) : secondary);
        rangeStyle(selected).draw(painter, layout.rangePills[i],
                                  rangeLabel(kAllThermalHistoryRanges[i], state_.language()));
    }

    // Mode switch: the lit pill cross-fades from the last mode to this one.
    fillCapsule(painter, layout.modeGroup, surface.trackFill(systemScheme));
    for (std::size_t i = 0; i < 2; ++i) {
        const ThermalHistoryDisplayMode mode = kAllThermalHistoryDisplayModes[i];
        // Between switches, the shown mode's pill is fully lit and the other pill is not drawn.
        const qreal lit = modeOpacity(mode);
        if (lit > 0)
            fillCapsule(painter, layout.modePills[i], atOpacity(surface.elevatedCardFill(systemScheme), lit), lit >= 1);
        // The label colour moves from secondary to primary as the pill lights up.
        painter.setPen(blendColors(secondary, primary, lit));
        modeStyle(mode == shownMode_).draw(painter, layout.modePills[i], modeTitle(mode, l10n));
    }

    // Overlay toggle, in wave mode only.
    const qreal toggleOpacity = modeOpacity(ThermalHistoryDisplayMode::wave);
    // The toggle fades out through the shown mode's wave opacity. `currentLayout` keeps the wave
    // frame while probe is shown mid-switch.
    if (toggleOpacity > 0 && !layout.toggle.isEmpty()) {
        const bool on = state_.showHistoryRPMOverlay();
        painter.save();
        painter.setOpacity(toggleOpacity);
        // Same rule as the mode pills: cache only the settled look.
        const bool keep = toggleOpacity >= 1;
        fillCapsule(painter, layout.toggle, on ? palette.accentSoft() : surface.trackFill(systemScheme), keep);
        if (on) {
            CardPlacement placement;
            placement.subPixel = true;
            placement.direct = !keep;
            // An "on" toggle also gets a 0.8-point accent border, drawn with a transparent fill
            // over the soft background.
            paintCachedRoundedRect(painter, layout.toggle, layout.toggle.height() / 2, Qt::transparent,
                                   palette.accentBorder(), 0.8, placement);
        }
        painter.setPen(on ? palette.accentTextOnSoft(systemScheme) : secondary);
        kToggleStyle.draw(painter, layout.toggle.adjusted(kToggleMarginH, kPillMarginV, -kToggleMarginH, -kPillMarginV),
                          QStringLiteral("RPM"));
        painter.restore();
    }

    // The keyboard's ring around the control it is on.
    const Control focused = focusedControl();
    if (focused == Control::none) return;
    const QRectF ringed = controlRect(focused);
    // The reset icon is round and gets a circular ring; every other control gets a capsule ring.
    const QPainterPath shape = focused == Control::reset ? [&ringed] {
        QPainterPath circle;
        circle.addEllipse(ringed);
        return circle;
    }()
                                                         : capsule(ringed);
    KelvControlLook::paintFocusRing(painter, shape, palette.accent);
}

}  // namespace kelvane
