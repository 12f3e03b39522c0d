/*
 * Draws one fan's card: a spinning fan icon, which is a child widget, on a soft accent circle; the
 * fan's name with a mode badge; a line with the RPM range and the mode key; and the current speed
 * above an "RPM" unit at the right. Every value is looked up in AppState's fan list by fanID_ each
 * time it is needed. refresh() updates the icon's speed, colour and animation and asks for a
 * repaint. layout() centres all the boxes vertically, drawn() caches the layout and the elided
 * texts until the size or a source text changes, and paintEvent() draws from that cache.
 */
#include "manager/ManagerFanCard.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "manager/ManagerLook.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

constexpr qreal kFanTextGap = 9;
constexpr qreal kIconSize = 13.5;
constexpr qreal kFanNamePoints = 12;
constexpr qreal kBadgePoints = 9;
constexpr qreal kBadgePadH = 5;
constexpr qreal kBadgePadV = 1;
constexpr qreal kNameBadgeSpacing = 5;
constexpr qreal kRangePoints = 9.8;
constexpr qreal kSpeedPoints = 14;
constexpr qreal kUnitPoints = 9;

qreal fanNameLine() {
    return KelvFont::lineHeight(kFanNamePoints);
}
// The badge is one text line tall plus 1 pt of padding above and below.
qreal badgeHeight() { return KelvFont::lineHeight(kBadgePoints) + 2 * kBadgePadV; }
qreal firstLine() {
    // The first line is as tall as the taller of the name and the badge, so both share one centre.
    return std::max(fanNameLine(), badgeHeight());
}
qreal rangeLineHeight() { return KelvFont::lineHeight(kRangePoints); }
qreal speedLine() { return KelvFont::lineHeight(kSpeedPoints); }
qreal unitLine() { return KelvFont::lineHeight(kUnitPoints); }

QString whole(std::optional<int> value) {
    // A missing value shows the NumberFormat placeholder instead of a number.
    return value ? QString::number(*value) : NumberFormat::kNoValue;
}

}  // namespace

// The boxes of each part of the card, in widget coordinates.
struct ManagerFanCard::Layout {
    QRectF icon;
    QRectF name;
    QRectF badge;
    QRectF range;
    QRectF speed;
    QRectF unit;
};

// The first five fields are the cache key that drawn() compares; `at` and the elided strings are
// what is reused.
struct ManagerFanCard::Drawn {
    // What the texts were made from.
    QSize size;
    QString name;
    QString badge;
    QString range;
    QString speed;
    // What is drawn.
    Layout at;
    QString elidedName;
    QString elidedRange;
};

ManagerFanCard::ManagerFanCard(AppState& state, int fanID, QWidget* parent)
    : QWidget(parent), state_(state), fanID_(fanID) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The icon starts at 0 RPM; resizeEvent() gives it its place.
    icon_ = new SpinningFanIcon(0, state_.accentColor(), kIconSize, false, this);
    connect(&state_, &AppState::fansChanged, this, &ManagerFanCard::refresh);
    // The texts are rebuilt in drawn() at paint time, so a language change only needs a repaint.
    connect(&state_, &AppState::languageChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::isManagerWindowVisibleChanged, this, &ManagerFanCard::refresh);
    onManagerLookChanged(state_, this, [this] { refresh(); });
    refresh();
}

// When the id is absent from the list, the card shows the placeholder speed, an "Unknown" badge
// and no range line.
std::optional<FanSnapshot> ManagerFanCard::fan() const {
    for (const FanSnapshot& fan : state_.fans())
        if (fan.id == fanID_) return fan;
    return std::nullopt;
}

QString ManagerFanCard::modeLabel(FanMode mode, AppLanguage language) {
    const L10n l10n(language);
    switch (mode) {
        case FanMode::auto_: return l10n.t(QStringLiteral("自动"), QStringLiteral("Auto"));
        case FanMode::manual:
        // Manual and legacyForced share one label.
        case FanMode::legacyForced: return l10n.t(QStringLiteral("手动"), QStringLiteral("Manual"));
        case FanMode::systemLocked: return l10n.t(QStringLiteral("系统锁定"), QStringLiteral("Locked"));
        case FanMode::unknown: break;
    }
    // Reached for FanMode::unknown and for any value the switch does not list.
    return l10n.t(QStringLiteral("未知"), QStringLiteral("Unknown"));
}

// A fan whose safe range runs from 1350 to 6250 with key k reads "1350–6250 RPM · k".
QString ManagerFanCard::rangeLine(const FanSnapshot& fan) {
    // The range drops the fractions; the key is the hardware's, shown as it stands.
    return whole(NumberFormat::truncatedInt(fan.safeMinRPM())) + QStringLiteral("–") +
           whole(NumberFormat::truncatedInt(fan.safeMaxRPM())) + QStringLiteral(" RPM · ") +
           QString::fromStdString(fan.modeKey);
}

QString ManagerFanCard::speedText(const FanSnapshot& fan) {
    return NumberFormat::whole(fan.actualRPM);
}

QString ManagerFanCard::nameText() const {
    // The name depends on how many fans there are, as well as on the id.
    return state_.l10n().fanName(fanID_, static_cast<int>(state_.fans().size()));
}

void ManagerFanCard::refresh() {
    const std::optional<FanSnapshot> shown = fan();
    // A non-finite speed, such as NaN, spins the icon as if at 0 RPM.
    icon_->setRpm(shown && std::isfinite(shown->actualRPM) ? shown->actualRPM : 0);
    icon_->setColor(state_.accentColor());
    // The icon animates only while the manager window is visible and skipRestoreOnExit() is false.
    icon_->setIsAnimating(state_.isManagerWindowVisible() && !state_.skipRestoreOnExit());
    update();
}

// Defined here, where Drawn is a complete type, because drawn_ owns a Drawn through a unique
// pointer.
ManagerFanCard::~ManagerFanCard() = default;

const ManagerFanCard::Drawn& ManagerFanCard::drawn() const {
    const std::optional<FanSnapshot> shown = fan();
    QString name = nameText();
    QString badge = modeLabel(shown ? shown->mode : FanMode::unknown, state_.language());
    QString range = shown ? rangeLine(*shown) : QString();
    QString speed = shown ? speedText(*shown) : NumberFormat::kNoValue;
    // The source texts are rebuilt on every call, but eliding and layout run again only when one
    // of them or the size differs.
    if (drawn_ && drawn_->size == size() && drawn_->name == name && drawn_->badge == badge && drawn_->range == range &&
        drawn_->speed == speed)
        return *drawn_;
    auto made = std::make_unique<Drawn>();
    made->size = size();
    made->at = layout();
    // The name box is the measured advance whenever the name fits, so the extra half point keeps a
    // name that fits from being cut by rounding.
    made->elidedName = KelvFont::elided(name, made->at.name.width() + 0.5, kFanNamePoints, QFont::DemiBold);
    made->elidedRange =
        KelvFont::elided(range, made->at.range.width(), kRangePoints, QFont::Normal, KelvFont::Design::monospaced);
    made->name = std::move(name);
    made->badge = std::move(badge);
    made->range = std::move(range);
    made->speed = std::move(speed);
    drawn_ = std::move(made);
    return *drawn_;
}

ManagerFanCard::Layout ManagerFanCard::layout() const {
    Layout out;
    // The content area is inset by kPadding on every side.
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const qreal centreY = inner.center().y();
    out.icon = QRectF(inner.left(), centreY - kIconCircle / 2, kIconCircle, kIconCircle);

    const std::optional<FanSnapshot> shown = fan();
    const QString speed = shown ? speedText(*shown) : NumberFormat::kNoValue;
    // The speed column is as wide as the wider of the number and "RPM", so both right-align in the
    // same column.
    const qreal speedWidth = std::max(KelvFont::advance(speed, kSpeedPoints, QFont::Bold, KelvFont::Design::monospaced),
                                      KelvFont::advance(QStringLiteral("RPM"), kUnitPoints, QFont::Medium));
    // The speed and the unit are stacked with a 1 pt gap, and the pair is centred on the card's
    // middle.
    const qreal speedHeight = speedLine() + 1 + unitLine();
    out.speed = QRectF(inner.right() - speedWidth, centreY - speedHeight / 2, speedWidth, speedLine());
    out.unit = QRectF(out.speed.left(), out.speed.bottom() + 1, speedWidth, unitLine());

    const qreal textLeft = out.icon.right() + kFanTextGap;
    const qreal textRight = out.speed.left() - kFanTextGap;
    // The text block is the first line, a 2 pt gap and the range line, centred vertically between
    // the icon and the speed column.
    const qreal textHeight = firstLine() + 2 + rangeLineHeight();
    const qreal top = centreY - textHeight / 2;
    const QString name = nameText();
    // The name takes its measured width, capped at the space between the icon and the speed; max()
    // keeps it from going negative on a very narrow card.
    const qreal nameWidth = std::min(KelvFont::advance(name, kFanNamePoints, QFont::DemiBold), textRight - textLeft);
    out.name = QRectF(textLeft, top, std::max<qreal>(nameWidth, 0), firstLine());
    const QString badge = modeLabel(shown ? shown->mode : FanMode::unknown, state_.language());
    const qreal badgeWidth = KelvFont::advance(badge, kBadgePoints, QFont::Bold) + 2 * kBadgePadH;
    // The badge sits 5 pt right of the name and is centred within the first line's height.
    out.badge = QRectF(out.name.right() + kNameBadgeSpacing, top + (firstLine() - badgeHeight()) / 2, badgeWidth,
                       badgeHeight());
    out.range = QRectF(textLeft, top + firstLine() + 2, std::max<qreal>(textRight - textLeft, 0), rangeLineHeight());
    return out;
}

QRectF ManagerFanCard::badgeRect() const {
    return layout().badge;
}

QSize ManagerFanCard::sizeHint() const {
    // The height comes from the tallest of the icon circle, the text block and the speed block,
    // plus padding, rounded up; the hinted width is fixed at 240.
    const qreal content = std::max({kIconCircle, firstLine() + 2 + rangeLineHeight(), speedLine() + 1 + unitLine()});
    return {240, static_cast<int>(std::ceil(content + 2 * kPadding))};
}

QSize ManagerFanCard::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void ManagerFanCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRectF circle = layout().icon;
    const QSize hint = icon_->sizeHint();
    // The icon keeps its own hinted size, centred on the circle and rounded to whole pixels.
    icon_->setGeometry(QRect(QPoint(static_cast<int>(std::lround(circle.center().x() - hint.width() / 2.0)),
                                    static_cast<int>(std::lround(circle.center().y() - hint.height() / 2.0))),
                             hint));
}

void ManagerFanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(*this);
    const ResolvedPalette palette = state_.palette();
    const AppearanceSurface surface = state_.surface();
    paintManagerCard(painter, QRectF(rect()), kCornerRadius, surface, scheme);

    const Drawn& texts = drawn();
    const Layout& at = texts.at;
    const std::optional<FanSnapshot> shown = fan();
    paintCachedRoundedRect(painter, at.icon, kIconCircle / 2, palette.accentSoft());

    painter.setPen(primaryColor(scheme));
    KelvFont::drawText(painter, at.name, Qt::AlignLeft | Qt::AlignVCenter, texts.elidedName, kFanNamePoints,
                       QFont::DemiBold);

    const FanMode mode = shown ? shown->mode : FanMode::unknown;
    const bool manual = isManual(mode);
    // Manual modes get the accent fill and text; all other modes get the track fill and the
    // secondary colour.
    paintCachedRoundedRect(painter, at.badge, at.badge.height() / 2,
                           manual ? palette.accentSoft() : surface.trackFill(scheme));
    painter.setPen(manual ? palette.accentTextOnSoft(scheme) : secondaryColor(scheme));
    KelvFont::drawText(painter, at.badge, Qt::AlignCenter, texts.badge, kBadgePoints, QFont::Bold);

    painter.setPen(secondaryColor(scheme));
    // The range line is drawn only when the fan exists; the unit is always drawn.
    if (shown)
        KelvFont::drawText(painter, at.range, Qt::AlignLeft | Qt::AlignVCenter, texts.elidedRange, kRangePoints,
                           QFont::Normal, KelvFont::Design::monospaced);
    KelvFont::drawText(painter, at.unit, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("RPM"), kUnitPoints,
                       QFont::Medium);
    // The speed's ink is derived from the accent by the palette for this text size and weight.
    painter.setPen(palette.textColor(palette.accent, scheme, {}, textSizeOf(kSpeedPoints, QFont::Bold)));
    KelvFont::drawText(painter, at.speed, Qt::AlignRight | Qt::AlignVCenter, texts.speed, kSpeedPoints, QFont::Bold,
                       KelvFont::Design::monospaced);
}

}  // namespace kelvane
