#include "history/ManagerThermalHistoryCard.hpp"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include "history/HistoryDrawing.hpp"
#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

constexpr const char* kDefaultSensorID = "cpu_peak";
constexpr qreal kBorderWidth = 0.8;

// Header.
constexpr qreal kHeaderSpacing = 8;
constexpr qreal kTitleSpacing = 6;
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
const history::TextStyle kTitleStyle{12.5, QFont::DemiBold};
const history::TextStyle kChipStyle{10.5, QFont::DemiBold};
const history::TextStyle kToggleStyle{9.5, QFont::DemiBold, KelvFont::Design::monospaced};

history::TextStyle rangeStyle(bool selected) {
    return {10, selected ? QFont::DemiBold : QFont::Medium, KelvFont::Design::monospaced};
}
history::TextStyle modeStyle(bool selected) {
    return {10, selected ? QFont::DemiBold : QFont::Medium, KelvFont::Design::standard};
}

// Key figures.
constexpr qreal kFigureSpacing = 12;
constexpr qreal kFigureInnerSpacing = 4;
const history::TextStyle kFigureLabelStyle{10};
const history::TextStyle kFigureValueStyle{11, QFont::Bold, KelvFont::Design::monospaced};
const history::TextStyle kCaptionStyle{9.5};

// Body.
constexpr qreal kProbeColumnSpacing = 6;
constexpr qreal kLegendHeight = 16;
constexpr qreal kLegendSpacing = 12;
constexpr qreal kSwatch = 8;
const history::TextStyle kLegendStyle{9.5};

QString titleText(const L10n& l10n) {
    return l10n.t(QStringLiteral("温度历史探针"), QStringLiteral("Thermal History Probe"));
}

QString modeTitle(ThermalHistoryDisplayMode mode, const L10n& l10n) {
    return mode == ThermalHistoryDisplayMode::wave ? l10n.t(QStringLiteral("波动"), QStringLiteral("Wave"))
                                                   : l10n.t(QStringLiteral("探针"), QStringLiteral("Probe"));
}

QString captionText(const L10n& l10n) {
    return l10n.t(QStringLiteral("休眠自动断线 · 全周 < 300 KB"), QStringLiteral("Auto sleep gaps · < 300 KB / 7d"));
}

QString degrees(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius)) return NumberFormat::kNoValue;
    return NumberFormat::oneDecimal(*celsius) + QStringLiteral("°");
}

QRectF lerp(const QRectF& from, const QRectF& to, qreal t) {
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
                  QPointF(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())));
}

// The whole pixels a child widget covers for a rectangle in points.
QRect snapped(const QRectF& rect) {
    return QRect(QPoint(qRound(rect.left()), qRound(rect.top())),
                 QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
}

// A row of pills on a track: returns the pills' frames, right-aligned at `right`.
template <std::size_t N>
QRectF layoutPillGroup(const std::array<qreal, N>& widths, qreal pillHeight, qreal right, qreal centreY,
                       std::array<QRectF, N>& pills) {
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

}  // namespace

struct ManagerThermalHistoryCard::HeaderLayout {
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

// The header's layouts of both modes and what each was made for.
struct ManagerThermalHistoryCard::LayoutCache {
    struct Key {
        int width = -1;
        AppLanguage language = AppLanguage::en;
        ThermalHistoryRange range = ThermalHistoryRange::twentyFourHours;
        std::string sensorID;
        QString sensorName;
        bool operator==(const Key&) const = default;
    };
    std::array<std::optional<std::pair<Key, HeaderLayout>>, 2> layouts;
};

ManagerThermalHistoryCard::~ManagerThermalHistoryCard() = default;

ManagerThermalHistoryCard::ManagerThermalHistoryCard(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      modeAnimation_(new QVariantAnimation(this)),
      shownMode_(state.historyDisplayMode()),
      previousMode_(state.historyDisplayMode()),
      layoutCache_(std::make_unique<LayoutCache>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    wave_ = new ThermalWaveChartCanvas(
        [this] {
            ThermalWaveChartCanvas::Input in;
            in.now = state_.now();
            in.range = state_.selectedHistoryRange();
            in.points = chartSeries().points;
            in.showRPMOverlay = state_.showHistoryRPMOverlay();
            in.maxReferenceRPM = drawnReferenceRPM_ = maxReferenceRPM(state_.safeMaxAllowedRPM());
            in.accent = state_.accentColor();
            in.surface = state_.surface();
            in.language = state_.language();
            return in;
        },
        this);
    wave_->setObjectName(QStringLiteral("waveChart"));
    matrix_ = new ThermalProbeMatrixCanvas(
        [this] {
            ThermalProbeMatrixCanvas::Input in;
            in.now = state_.now();
            in.range = state_.selectedHistoryRange();
            in.probeSlots = state_.historyStore().probeSlots(
                in.range, std::string_view(state_.selectedHistorySensorID()), std::nullopt, in.now);
            in.surface = state_.surface();
            in.language = state_.language();
            return in;
        },
        this);
    matrix_->setObjectName(QStringLiteral("probeMatrix"));

    modeAnimation_->setObjectName(QStringLiteral("mode"));
    modeAnimation_->setDuration(kModeAnimationMs);
    modeAnimation_->setEasingCurve(KelvEasing::easeInOut());
    modeAnimation_->setStartValue(0.0);
    modeAnimation_->setEndValue(1.0);
    connect(modeAnimation_, &QVariantAnimation::valueChanged, this, &ManagerThermalHistoryCard::applyModeBlend);
    connect(modeAnimation_, &QVariantAnimation::finished, this, &ManagerThermalHistoryCard::applyModeBlend);

    // New history: the figures and the chart shown; the card's own parts repaint whole.
    connect(&state_, &AppState::historyRevisionChanged, this, [this] {
        update(keyFiguresRect().toAlignedRect());
        wave_->update();
        matrix_->update();
    });
    for (auto changed : {&AppState::selectedHistoryRangeChanged, &AppState::selectedHistorySensorIDChanged,
                         &AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::historyDisplayModeChanged, this, &ManagerThermalHistoryCard::onModeChanged);
    connect(&state_, &AppState::showHistoryRPMOverlayChanged, this, [this] {
        update(headerRect().toAlignedRect());
        wave_->update();
    });
    // Every poll publishes readings and fans; only a change the card shows repaints it.
    connect(&state_, &AppState::sensorsChanged, this, [this] {
        if (sensorName() != drawnSensorName_) update(headerRect().toAlignedRect());
    });
    connect(&state_, &AppState::fansChanged, this, [this] {
        if (maxReferenceRPM(state_.safeMaxAllowedRPM()) != drawnReferenceRPM_) wave_->update();
    });

    applyModeBlend();
}

QString ManagerThermalHistoryCard::rangeLabel(ThermalHistoryRange range, AppLanguage language) {
    if (range == ThermalHistoryRange::sevenDays && language == AppLanguage::zhHans) return QStringLiteral("7天");
    const std::string_view raw = rawValue(range);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

QString ManagerThermalHistoryCard::formattedCoveredSpan(int minutes, AppLanguage language) {
    if (minutes < 1) return QStringLiteral("0m");
    if (minutes <= 59) return QString::number(minutes) + QStringLiteral("m");
    const double hours = minutes / 60.0;
    if (hours < 36) return NumberFormat::oneDecimal(hours) + QStringLiteral("h");
    return NumberFormat::oneDecimal(hours / 24) +
           (language == AppLanguage::zhHans ? QStringLiteral("天") : QStringLiteral("d"));
}

std::array<ManagerThermalHistoryCard::KeyFigure, 4> ManagerThermalHistoryCard::keyFigures(
    const ThermalRangeSummary& summary, AppLanguage language, const QColor& primary, const QColor& secondary) {
    const L10n l10n(language);
    const auto banded = [&secondary](std::optional<double> celsius) {
        return celsius && std::isfinite(*celsius) ? temperatureColor(*celsius) : secondary;
    };
    return {{
        {l10n.t(QStringLiteral("当前"), QStringLiteral("Now")), degrees(summary.currentTemp),
         banded(summary.currentTemp)},
        {l10n.t(QStringLiteral("均值"), QStringLiteral("Avg")), degrees(summary.avgTemp), primary},
        {l10n.t(QStringLiteral("峰值"), QStringLiteral("Peak")), degrees(summary.peakTemp), banded(summary.peakTemp)},
        {l10n.t(QStringLiteral("覆盖"), QStringLiteral("Span")), formattedCoveredSpan(summary.coveredMinutes, language),
         secondary},
    }};
}

double ManagerThermalHistoryCard::maxReferenceRPM(double safeMaxAllowedRPM) {
    return safeMaxAllowedRPM > kMinReferenceRPM ? safeMaxAllowedRPM : kMinReferenceRPM;
}

QString ManagerThermalHistoryCard::sensorName() const {
    const std::string& id = state_.selectedHistorySensorID();
    QString fallback = QStringLiteral("CPU Peak");
    for (const auto& reading : state_.sensors()) {
        if (reading.id == id) {
            fallback = QString::fromStdString(reading.name);
            break;
        }
    }
    return state_.l10n().sensorName(id, fallback);
}

// MARK: Geometry

// The fonts are the process's: the rows' heights are measured once.
qreal ManagerThermalHistoryCard::headerHeight() {
    static const qreal height = [] {
        const qreal pill = std::max(rangeStyle(true).lineHeight(), modeStyle(true).lineHeight()) + 2 * kPillMarginV;
        return std::max({kSymbolPoints, kTitleStyle.lineHeight(),
                         std::max(kChipStyle.lineHeight(), kResetPoints) + 2 * kChipMarginV, pill + 2 * kGroupPadding,
                         kToggleStyle.lineHeight() + 2 * kPillMarginV});
    }();
    return height;
}

qreal ManagerThermalHistoryCard::keyFiguresHeight() {
    static const qreal height = std::max(
        {kFigureLabelStyle.lineHeight(), kFigureValueStyle.lineHeight(), kCaptionStyle.lineHeight()});
    return height;
}

QRectF ManagerThermalHistoryCard::headerRect() const {
    return QRectF(kPadding, kPadding, std::max<qreal>(width() - 2 * kPadding, 0), headerHeight());
}

QRectF ManagerThermalHistoryCard::keyFiguresRect() const {
    return QRectF(kPadding, kPadding + headerHeight() + kRowSpacing, std::max<qreal>(width() - 2 * kPadding, 0),
                  keyFiguresHeight());
}

qreal ManagerThermalHistoryCard::bodyTop() const {
    return kPadding + headerHeight() + kRowSpacing + keyFiguresHeight() + kRowSpacing;
}

QRectF ManagerThermalHistoryCard::legendRect() const {
    return QRectF(kPadding, bodyTop() + ThermalProbeMatrixCanvas::kHeight + kProbeColumnSpacing,
                  std::max<qreal>(width() - 2 * kPadding, 0), kLegendHeight);
}

QSize ManagerThermalHistoryCard::sizeHint() const {
    return QSize(648, static_cast<int>(std::ceil(bodyTop() + ThermalWaveChartCanvas::kHeight + kPadding)));
}

QSize ManagerThermalHistoryCard::minimumSizeHint() const {
    return QSize(420, sizeHint().height());
}

const ManagerThermalHistoryCard::HeaderLayout& ManagerThermalHistoryCard::headerLayout(
    ThermalHistoryDisplayMode mode) const {
    const LayoutCache::Key key{width(), state_.language(), state_.selectedHistoryRange(),
                               state_.selectedHistorySensorID(), sensorName()};
    auto& cached = layoutCache_->layouts[mode == ThermalHistoryDisplayMode::wave ? 0 : 1];
    if (!cached || cached->first != key) cached.emplace(key, makeHeaderLayout(mode));
    return cached->second;
}

ManagerThermalHistoryCard::HeaderLayout ManagerThermalHistoryCard::makeHeaderLayout(
    ThermalHistoryDisplayMode mode) const {
    const L10n l10n = state_.l10n();
    const QRectF header = headerRect();
    const qreal centreY = header.center().y();
    HeaderLayout layout;
    qreal right = header.right();

    if (mode == ThermalHistoryDisplayMode::wave) {
        const qreal w = kToggleStyle.width(QStringLiteral("RPM")) + 2 * kToggleMarginH;
        const qreal h = kToggleStyle.lineHeight() + 2 * kPillMarginV;
        layout.toggle = QRectF(right - w, centreY - h / 2, w, h);
        right = layout.toggle.left() - kHeaderSpacing;
    }

    const qreal pillHeight = std::max(rangeStyle(true).lineHeight(), modeStyle(true).lineHeight()) + 2 * kPillMarginV;
    std::array<qreal, 2> modeWidths{};
    for (std::size_t i = 0; i < 2; ++i) {
        const ThermalHistoryDisplayMode each = kAllThermalHistoryDisplayModes[i];
        modeWidths[i] = modeStyle(each == mode).width(modeTitle(each, l10n)) + 2 * kModeMarginH;
    }
    layout.modeGroup = layoutPillGroup(modeWidths, pillHeight, right, centreY, layout.modePills);
    right = layout.modeGroup.left() - kHeaderSpacing;

    const ThermalHistoryRange selected = state_.selectedHistoryRange();
    std::array<qreal, 4> rangeWidths{};
    for (std::size_t i = 0; i < 4; ++i) {
        const ThermalHistoryRange each = kAllThermalHistoryRanges[i];
        rangeWidths[i] = rangeStyle(each == selected).width(rangeLabel(each, state_.language())) + 2 * kRangeMarginH;
    }
    layout.rangeGroup = layoutPillGroup(rangeWidths, pillHeight, right, centreY, layout.rangePills);
    const qreal leftLimit = layout.rangeGroup.left() - kHeaderSpacing;

    // The title group takes what is left; the title gives way first, then the sensor's name.
    const bool resettable = state_.selectedHistorySensorID() != kDefaultSensorID;
    const qreal left = header.left();
    layout.symbolCentre = QPointF(left + kSymbolPoints / 2, centreY);
    const qreal titleLeft = left + kSymbolPoints + kTitleSpacing;
    const QString name = sensorName();
    const qreal resetWidth = resettable ? kChipSpacing + kResetPoints : 0;
    const qreal chipExtras = 2 * kChipMarginH + resetWidth;
    const qreal room = std::max<qreal>(leftLimit - titleLeft, 0);
    const qreal nameWidth = std::min(kChipStyle.width(name), std::max<qreal>(room - chipExtras, 0));
    const qreal titleWidth = std::min(kTitleStyle.width(titleText(l10n)),
                                      std::max<qreal>(room - kTitleSpacing - chipExtras - nameWidth, 0));
    layout.titleText = KelvFont::elided(titleText(l10n), titleWidth, kTitleStyle.points, kTitleStyle.weight);
    layout.title = history::anchoredFrame(kTitleStyle, layout.titleText, QPointF(titleLeft, centreY),
                                          history::Anchor::leading);
    layout.title.setWidth(titleWidth);
    layout.chipText = KelvFont::elided(name, nameWidth, kChipStyle.points, kChipStyle.weight);
    const qreal chipHeight = std::max(kChipStyle.lineHeight(), kResetPoints) + 2 * kChipMarginV;
    layout.chip = QRectF(titleLeft + titleWidth + kTitleSpacing, centreY - chipHeight / 2,
                         nameWidth + chipExtras, chipHeight);
    layout.chipName = QRectF(layout.chip.left() + kChipMarginH, centreY - kChipStyle.lineHeight() / 2, nameWidth,
                             kChipStyle.lineHeight());
    if (resettable)
        layout.reset = QRectF(layout.chipName.right() + kChipSpacing, centreY - kResetPoints / 2, kResetPoints,
                              kResetPoints);
    return layout;
}

ManagerThermalHistoryCard::HeaderLayout ManagerThermalHistoryCard::currentHeaderLayout() const {
    HeaderLayout layout = headerLayout(shownMode_);
    if (!switchingModes()) return layout;
    const qreal t = modeBlend();
    const HeaderLayout& from = headerLayout(previousMode_);
    layout.rangeGroup = lerp(from.rangeGroup, layout.rangeGroup, t);
    for (std::size_t i = 0; i < 4; ++i) layout.rangePills[i] = lerp(from.rangePills[i], layout.rangePills[i], t);
    layout.modeGroup = lerp(from.modeGroup, layout.modeGroup, t);
    for (std::size_t i = 0; i < 2; ++i) layout.modePills[i] = lerp(from.modePills[i], layout.modePills[i], t);
    // The toggle fades where it stands in wave mode.
    if (layout.toggle.isEmpty()) layout.toggle = from.toggle;
    return layout;
}

QRectF ManagerThermalHistoryCard::rangePillRect(ThermalHistoryRange range) const {
    const HeaderLayout layout = currentHeaderLayout();
    for (std::size_t i = 0; i < 4; ++i)
        if (kAllThermalHistoryRanges[i] == range) return layout.rangePills[i];
    return {};
}

QRectF ManagerThermalHistoryCard::modePillRect(ThermalHistoryDisplayMode mode) const {
    return currentHeaderLayout().modePills[mode == ThermalHistoryDisplayMode::wave ? 0 : 1];
}

QRectF ManagerThermalHistoryCard::overlayToggleRect() const {
    return headerLayout(shownMode_).toggle;
}

QRectF ManagerThermalHistoryCard::resetButtonRect() const {
    return headerLayout(shownMode_).reset;
}

// MARK: Mode switch

void ManagerThermalHistoryCard::onModeChanged() {
    const ThermalHistoryDisplayMode mode = state_.historyDisplayMode();
    const bool animate = animateNextModeChange_;
    animateNextModeChange_ = false;
    if (mode == shownMode_) return;
    previousMode_ = shownMode_;
    shownMode_ = mode;
    modeAnimation_->stop();
    if (animate) modeAnimation_->start();
    applyModeBlend();
    update();
}

bool ManagerThermalHistoryCard::switchingModes() const {
    return modeAnimation_->state() != QAbstractAnimation::Stopped && previousMode_ != shownMode_;
}

qreal ManagerThermalHistoryCard::modeBlend() const {
    return switchingModes() ? modeAnimation_->currentValue().toReal() : 1.0;
}

qreal ManagerThermalHistoryCard::modeOpacity(ThermalHistoryDisplayMode mode) const {
    if (mode == shownMode_) return modeBlend();
    return switchingModes() && mode == previousMode_ ? 1 - modeBlend() : 0;
}

// Shows the body of the mode, cross-fading from the last one while the switch animates.
void ManagerThermalHistoryCard::applyModeBlend() {
    for (ThermalHistoryDisplayMode mode : kAllThermalHistoryDisplayModes) {
        QWidget* body = mode == ThermalHistoryDisplayMode::wave ? static_cast<QWidget*>(wave_) : matrix_;
        const qreal opacity = modeOpacity(mode);
        if (mode == ThermalHistoryDisplayMode::wave) wave_->setContentOpacity(opacity);
        else matrix_->setContentOpacity(opacity);
        body->setVisible(mode == shownMode_ || opacity > 0);
    }
    placeBodies();
    update(headerRect().toAlignedRect());
    update(legendRect().toAlignedRect());
}

void ManagerThermalHistoryCard::placeBodies() {
    const qreal top = bodyTop();
    const qreal w = std::max<qreal>(width() - 2 * kPadding, 0);
    wave_->setGeometry(snapped(QRectF(kPadding, top, w, ThermalWaveChartCanvas::kHeight)));
    matrix_->setGeometry(snapped(QRectF(kPadding, top, w, ThermalProbeMatrixCanvas::kHeight)));
}

void ManagerThermalHistoryCard::resizeEvent(QResizeEvent* event) {
    placeBodies();
    QWidget::resizeEvent(event);
}

// MARK: Controls

ManagerThermalHistoryCard::Control ManagerThermalHistoryCard::controlAt(QPointF point) const {
    const HeaderLayout& layout = headerLayout(shownMode_);
    if (!layout.reset.isEmpty() && layout.reset.contains(point)) return Control::reset;
    for (std::size_t i = 0; i < 4; ++i)
        if (capsule(layout.rangePills[i]).contains(point)) return static_cast<Control>(int(Control::range0) + int(i));
    if (capsule(layout.modePills[0]).contains(point)) return Control::wave;
    if (capsule(layout.modePills[1]).contains(point)) return Control::probe;
    if (!layout.toggle.isEmpty() && capsule(layout.toggle).contains(point)) return Control::overlay;
    return Control::none;
}

void ManagerThermalHistoryCard::activate(Control control) {
    switch (control) {
        case Control::none:
            return;
        case Control::reset:
            state_.setSelectedHistorySensorID(kDefaultSensorID);
            return;
        case Control::range0:
        case Control::range1:
        case Control::range2:
        case Control::range3:
            state_.selectHistoryRange(kAllThermalHistoryRanges[static_cast<std::size_t>(int(control) - int(Control::range0))]);
            return;
        case Control::wave:
        case Control::probe:
            // The setter saves the setting; the switch animates.
            animateNextModeChange_ = true;
            state_.setHistoryDisplayMode(control == Control::wave ? ThermalHistoryDisplayMode::wave
                                                                  : ThermalHistoryDisplayMode::probe);
            animateNextModeChange_ = false;
            return;
        case Control::overlay:
            state_.setShowHistoryRPMOverlay(!state_.showHistoryRPMOverlay());
            return;
    }
}

void ManagerThermalHistoryCard::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? controlAt(event->position()) : Control::none;
    if (pressed_ == Control::none) event->ignore();
    else event->accept();
}

void ManagerThermalHistoryCard::mouseReleaseEvent(QMouseEvent* event) {
    const Control pressed = pressed_;
    pressed_ = Control::none;
    if (pressed == Control::none || event->button() != Qt::LeftButton || controlAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    event->accept();
    activate(pressed);
}

bool ManagerThermalHistoryCard::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const L10n l10n = state_.l10n();
    QString text;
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
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// MARK: Drawing

void ManagerThermalHistoryCard::paintEvent(QPaintEvent* event) {
    const ColorScheme systemScheme = colorSchemeOf(*this);
    const AppearanceSurface surface = state_.surface();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    const QRegion& region = event->region();
    // A chart's hover repaints the card below it: inside the border the card
    // is one flat fill, far cheaper than its rounded shape and border.
    const QRectF inside = card.adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
    if (continuousRoundedRect(inside, kCornerRadius - kBorderWidth).contains(QRectF(region.boundingRect()))) {
        for (const QRect& part : region) painter.fillRect(part, surface.cardFill(systemScheme));
    } else {
        painter.fillPath(continuousRoundedRect(card, kCornerRadius), surface.cardFill(systemScheme));
        strokeInside(painter, card, kCornerRadius, surface.cardBorder(systemScheme), kBorderWidth);
    }

    // Each part paints (and queries) only when it is to be redrawn.
    if (region.intersects(headerRect().toAlignedRect())) paintHeader(painter, systemScheme);
    if (region.intersects(keyFiguresRect().toAlignedRect())) paintKeyFigures(painter, systemScheme);
    const qreal legendOpacity = modeOpacity(ThermalHistoryDisplayMode::probe);
    if (legendOpacity > 0 && region.intersects(legendRect().toAlignedRect()))
        paintLegend(painter, systemScheme, legendOpacity);
}

void ManagerThermalHistoryCard::paintHeader(QPainter& painter, ColorScheme systemScheme) const {
    const L10n l10n = state_.l10n();
    const AppearanceSurface surface = state_.surface();
    const ColorScheme scheme = surface.effectiveScheme(systemScheme);
    const QColor primary = primaryColor(scheme);
    const QColor secondary = secondaryColor(scheme);
    const ResolvedPalette palette = state_.palette();
    const HeaderLayout layout = currentHeaderLayout();
    drawnSensorName_ = sensorName();


    // Title group.
    Symbols::draw(painter, "waveform.path.ecg", layout.symbolCentre, kSymbolPoints, palette.accent, QFont::DemiBold);
    painter.setPen(primary);
    kTitleStyle.draw(painter, layout.title, layout.titleText);
    painter.fillPath(capsule(layout.chip), palette.accentSoft());
    painter.setPen(palette.accent);
    kChipStyle.draw(painter, layout.chipName, layout.chipText);
    if (!layout.reset.isEmpty())
        Symbols::draw(painter, "xmark.circle.fill", layout.reset.center(), kResetPoints,
                      atOpacity(palette.accent, 0.8));

    // Range pills.
    const ThermalHistoryRange selectedRange = state_.selectedHistoryRange();
    painter.fillPath(capsule(layout.rangeGroup), surface.trackFill(systemScheme));
    for (std::size_t i = 0; i < 4; ++i) {
        const bool selected = kAllThermalHistoryRanges[i] == selectedRange;
        if (selected) painter.fillPath(capsule(layout.rangePills[i]), palette.accent);
        painter.setPen(selected ? QColor(Qt::white) : secondary);
        rangeStyle(selected).draw(painter, layout.rangePills[i],
                                  rangeLabel(kAllThermalHistoryRanges[i], state_.language()));
    }

    // Mode switch: the lit pill cross-fades from the last mode to this one.
    painter.fillPath(capsule(layout.modeGroup), surface.trackFill(systemScheme));
    for (std::size_t i = 0; i < 2; ++i) {
        const ThermalHistoryDisplayMode mode = kAllThermalHistoryDisplayModes[i];
        const qreal lit = modeOpacity(mode);
        if (lit > 0) painter.fillPath(capsule(layout.modePills[i]), atOpacity(surface.elevatedCardFill(systemScheme), lit));
        painter.setPen(blendColors(secondary, primary, lit));
        modeStyle(mode == shownMode_).draw(painter, layout.modePills[i], modeTitle(mode, l10n));
    }

    // Overlay toggle, in wave mode only.
    const qreal toggleOpacity = modeOpacity(ThermalHistoryDisplayMode::wave);
    if (toggleOpacity > 0 && !layout.toggle.isEmpty()) {
        const bool on = state_.showHistoryRPMOverlay();
        painter.save();
        painter.setOpacity(toggleOpacity);
        painter.fillPath(capsule(layout.toggle), on ? palette.accentSoft() : surface.trackFill(systemScheme));
        if (on) strokeInside(painter, layout.toggle, layout.toggle.height() / 2, palette.accentBorder(), 0.8);
        painter.setPen(on ? palette.accent : secondary);
        kToggleStyle.draw(painter, layout.toggle.adjusted(kToggleMarginH, kPillMarginV, -kToggleMarginH, -kPillMarginV),
                          QStringLiteral("RPM"));
        painter.restore();
    }
}

struct ManagerThermalHistoryCard::KeptSeries {
    ThermalHistoryRange range;
    std::string sensorID;
    // The query's window ends at the minute after now.
    std::int64_t minute;
    std::uint64_t historyChanges;
    ThermalChartSeries series;
};

const ThermalChartSeries& ManagerThermalHistoryCard::chartSeries() const {
    const auto now = state_.now();
    const ThermalHistoryStore& store = state_.historyStore();
    const ThermalHistoryRange range = state_.selectedHistoryRange();
    const std::string& sensorID = state_.selectedHistorySensorID();
    const std::int64_t minute = history_time::minuteStart(now);
    const std::uint64_t changes = store.changeCount();
    if (!keptSeries_ || keptSeries_->range != range || keptSeries_->sensorID != sensorID ||
        keptSeries_->minute != minute || keptSeries_->historyChanges != changes)
        keptSeries_ = std::make_unique<KeptSeries>(KeptSeries{
            range, sensorID, minute, changes, store.chartSeries(range, std::string_view(sensorID), std::nullopt, now)});
    return keptSeries_->series;
}

void ManagerThermalHistoryCard::paintKeyFigures(QPainter& painter, ColorScheme systemScheme) const {
    const ColorScheme scheme = state_.surface().effectiveScheme(systemScheme);
    const QColor secondary = secondaryColor(scheme);
    const ThermalRangeSummary summary = chartSeries().summary;
    const QRectF row = keyFiguresRect();
    const qreal centreY = row.center().y();
    qreal x = row.left();
    for (const KeyFigure& figure : keyFigures(summary, state_.language(), primaryColor(scheme), secondary)) {
        history::drawAnchored(painter, kFigureLabelStyle, figure.label, QPointF(x, centreY), history::Anchor::leading,
                              secondary);
        x += kFigureLabelStyle.width(figure.label) + kFigureInnerSpacing;
        history::drawAnchored(painter, kFigureValueStyle, figure.value, QPointF(x, centreY), history::Anchor::leading,
                              figure.color);
        x += kFigureValueStyle.width(figure.value) + kFigureSpacing;
    }
    const QString caption = KelvFont::elided(captionText(state_.l10n()), std::max<qreal>(row.right() - x, 0),
                                             kCaptionStyle.points, kCaptionStyle.weight);
    history::drawAnchored(painter, kCaptionStyle, caption, QPointF(row.right(), centreY), history::Anchor::trailing,
                          atOpacity(secondary, 0.85));
}

void ManagerThermalHistoryCard::paintLegend(QPainter& painter, ColorScheme systemScheme, qreal opacity) const {
    const L10n l10n = state_.l10n();
    const AppearanceSurface surface = state_.surface();
    const QColor secondary = secondaryColor(surface.effectiveScheme(systemScheme));
    const std::array<std::pair<QColor, QString>, 5> items = {{
        {temperatureColor(42), QStringLiteral("<48° ") + l10n.t(QStringLiteral("清凉"), QStringLiteral("Cool"))},
        {temperatureColor(56), QStringLiteral("48–68° ") + l10n.t(QStringLiteral("正常"), QStringLiteral("Normal"))},
        {temperatureColor(74), QStringLiteral("68–82° ") + l10n.t(QStringLiteral("偏热"), QStringLiteral("Warm"))},
        {temperatureColor(88), QStringLiteral("≥82° ") + l10n.t(QStringLiteral("高温"), QStringLiteral("Hot"))},
        {surface.trackFill(systemScheme), l10n.t(QStringLiteral("休眠/未记录"), QStringLiteral("Sleep"))},
    }};
    const QRectF row = legendRect();
    const qreal centreY = row.center().y();
    painter.save();
    painter.setOpacity(opacity);
    qreal x = row.left();
    for (const auto& [color, text] : items) {
        painter.fillPath(continuousRoundedRect(QRectF(x, centreY - kSwatch / 2, kSwatch, kSwatch), 2), color);
        x += kSwatch + kFigureInnerSpacing;
        history::drawAnchored(painter, kLegendStyle, text, QPointF(x, centreY), history::Anchor::leading, secondary);
        x += kLegendStyle.width(text) + kLegendSpacing;
    }
    painter.restore();
}

}  // namespace kelvane
