/*
 * Builds the fan-speed section. A header holds the title, a status badge and, with two or more
 * fans, a pill that flips split control. Below it is either an empty notice or a card holding one
 * FanBarRow per fan, followed by quick speed chips or, in split mode, a hint line. syncRows
 * rebuilds the rows only when fan ids, count or compact form change; otherwise it updates them in
 * place. headerHeight, fansBlockHeight and cardHeight feed contentHeight, relayout and paintEvent
 * alike. Mode, language, look, layout-style and reachability changes trigger a refresh, while
 * preset and emergency changes only repaint.
 */
#include "popover/FanSpeedSection.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "popover/FanBarRow.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "popover/QuickSpeedChipRow.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

const TextStyle kFanTitle{10.5, QFont::DemiBold};
const TextStyle kBadge{9.2, QFont::DemiBold};
const TextStyle kFanToggle{10, QFont::Medium};
const TextStyle kHint{9.2, QFont::Normal};
const TextStyle kEmpty{11, QFont::Normal};
constexpr qreal kFanToggleSymbol = 9.5;
constexpr qreal kFanSpacing = 7;
constexpr qreal kFanHeaderSpacing = 6;
constexpr qreal kFanBadgePaddingH = 6;
constexpr qreal kFanBadgePaddingV = 1.5;
constexpr qreal kTogglePaddingH = 6;
constexpr qreal kTogglePaddingV = 2;
constexpr qreal kCardPaddingH = 11;
constexpr qreal kCardPaddingV = 9;
constexpr qreal kCardRadius = 10;
constexpr qreal kCellSpacing = 12;
constexpr qreal kCellDivider = 28;
constexpr qreal kHintTop = 1;
constexpr qreal kEmptyPadding = 10;

// Badge height: the badge text's line plus 1.5 points above and below.
qreal badgeHeight() {
    return kBadge.lineHeight() + 2 * kFanBadgePaddingV;
}

qreal toggleHeight() {
    return std::max(kFanToggle.lineHeight(), kFanToggleSymbol) + 2 * kTogglePaddingV;
}

}  // namespace

FanSpeedSection::FanSpeedSection(AppState& state, PopoverDraftState& drafts, QWidget* parent)
    : PopoverSection(state, parent),
      drafts_(drafts),
      toggle_(new KelvCapsulePill(this)),
      chips_(new QuickSpeedChipRow(state, drafts, this)) {
    toggle_->setObjectName(QStringLiteral("splitToggle"));
    toggle_->setTextFont(kFanToggle.points);
    toggle_->setSymbolFont(kFanToggleSymbol, QFont::Normal);
    toggle_->setSpacing(3);
    toggle_->setPadding(kTogglePaddingH, kTogglePaddingV);
    toggle_->setPressFeedback(true);
    // The pill only flips the setting in AppState; the resulting independentFanControlChanged
    // drives the refresh.
    connect(toggle_, &QAbstractButton::clicked, this,
            [this] { state_.setIndependentFanControl(!state_.independentFanControl()); });
    refreshOn({&AppState::independentFanControlChanged, &AppState::languageChanged, &AppState::lookChanged,
               &AppState::menuBarLayoutStyleChanged, &AppState::smcOutOfReachChanged});
    repaintOn({&AppState::emergencyActiveChanged, &AppState::presetsChanged, &AppState::activePresetIDChanged,
               &AppState::activePresetRefusedChanged});
    connect(&state_, &AppState::fansChanged, this, &FanSpeedSection::syncRows);
    sync();
}

bool FanSpeedSection::usesCompactCells() const {
    // Side-by-side compact cells appear only in the compact-wide layout and only with exactly two
    // fans; any other count uses full rows.
    return state_.menuBarLayoutStyle() == MenuBarLayoutStyle::compactWide && state_.fans().size() == 2;
}

bool FanSpeedSection::showsEmptyNotice() const {
    return state_.fans().empty();
}

bool FanSpeedSection::showsHint() const {
    return !showsEmptyNotice() && state_.independentFanControl();
}

QString FanSpeedSection::badgeText() const {
    return popover::fanStatusBadgeText(state_.emergencyActive(), state_.activePresetRefused(), state_.activePreset(),
                                       state_.independentFanControl(), state_.l10n());
}

QString FanSpeedSection::hintText() const {
    return state_.l10n().t(QStringLiteral("拖动左 / 右进度条可分别独立调节转速"),
                           QStringLiteral("Drag each fan bar to tune speed independently"));
}

QString FanSpeedSection::emptyText() const {
    const L10n l10n = state_.l10n();
    // An empty fan list caused by unreadable fans gets its own message instead of the no-fans
    // text.
    if (state_.fansUnreadable()) return l10n.fansUnreadable();
    return l10n.t(QStringLiteral("未检测到内置风扇（如无风扇 MacBook Air）"),
                  QStringLiteral("No internal fans detected on this Mac."));
}

qreal FanSpeedSection::headerHeight() const {
    const qreal height = std::max(kFanTitle.lineHeight(), badgeHeight());
    // The toggle shows only with two or more fans, so only then can its height raise the header.
    return state_.fans().size() >= 2 ? std::max(height, toggleHeight()) : height;
}

qreal FanSpeedSection::fanSpacing() const {
    // Classic spaces rows by 8, other styles by 9.5. The same value also separates the fans from
    // the chips or hint.
    return state_.menuBarLayoutStyle() == MenuBarLayoutStyle::classic ? 8 : 9.5;
}

qreal FanSpeedSection::fansBlockHeight() const {
    if (usesCompactCells()) return std::max(FanBarRow::rowHeight(true), kCellDivider);
    const auto n = static_cast<qreal>(state_.fans().size());
    // n rows plus n − 1 gaps; three classic rows give 3 × rowHeight + 2 × 8. With no fans the gap
    // count is clamped to 0, giving 0.
    return n * FanBarRow::rowHeight(false) + std::max<qreal>(n - 1, 0) * fanSpacing();
}

qreal FanSpeedSection::cardHeight() const {
    const qreal below = showsHint() ? kHintTop + kHint.lineHeight() : QuickSpeedChipRow::rowHeight();
    // Below the fans comes the hint in split mode, else the chip row, one fanSpacing after the
    // fans, with card padding above and below.
    return 2 * kCardPaddingV + fansBlockHeight() + fanSpacing() + below;
}

qreal FanSpeedSection::contentHeight(qreal width) const {
    if (showsEmptyNotice()) {
        // Width clamped to 1 so wrapping never gets a zero width.
        const KelvText::Lines text = KelvText::wrap(emptyText(), std::max<qreal>(width, 1), kEmpty);
        return headerHeight() + kFanSpacing + 2 * kEmptyPadding + text.height(kEmpty);
    }
    return headerHeight() + kFanSpacing + cardHeight();
}

QRectF FanSpeedSection::cardFrame() const {
    return QRectF(0, headerHeight() + kFanSpacing, width(), cardHeight());
}

void FanSpeedSection::syncRows() {
    const auto& fans = state_.fans();
    const bool compact = usesCompactCells();
    // Rows are reused only when the count, each id in order and the compact form all match; then
    // only their snapshots are updated.
    bool same = rows_.size() == fans.size();
    for (std::size_t i = 0; same && i < fans.size(); ++i)
        same = rows_[i]->fanID() == fans[i].id && rows_[i]->isCompact() == compact;
    const int total = static_cast<int>(fans.size());
    if (same) {
        for (std::size_t i = 0; i < fans.size(); ++i) rows_[i]->setFan(fans[i], total);
        return;
    }
    // The bar being dragged goes away with its row: its release never comes.
    drafts_.cancelDrags();
    // Old rows are hidden at once, so they vanish before their deferred deletion.
    for (FanBarRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const FanSnapshot& fan : fans) {
        auto* row = new FanBarRow(state_, drafts_, compact, this);
        row->setObjectName(QStringLiteral("fanRow%1").arg(fan.id));
        row->setFan(fan, total);
        row->show();
        rows_.push_back(row);
    }
    // The new rows need placing, and their count or form can change the section's height.
    refresh();
}

void FanSpeedSection::sync() {
    const L10n l10n = state_.l10n();
    const ColorScheme appearance = scheme();
    const ResolvedPalette palette = state_.palette();
    const bool split = state_.independentFanControl();
    toggle_->setSymbol(split ? QStringLiteral("link.badge.plus") : QStringLiteral("link"));
    toggle_->setLabel(split ? l10n.t(QStringLiteral("独立调速"), QStringLiteral("Split"))
                            : l10n.t(QStringLiteral("同步调速"), QStringLiteral("Sync")));
    const KelvPillLook off{{}, secondaryColor(appearance), {}, 0, kFanToggle.weight};
    const KelvPillLook on{{{palette.accentSoft()}}, palette.accentTextOnSoft(appearance),
                          {}, 0, kFanToggle.weight};
    toggle_->setLooks(off, on);
    toggle_->setSelected(split);
    toggle_->setAccent(palette.accent);
    toggle_->setVisible(state_.fans().size() >= 2);
    // Chips show only when there are fans and split mode is off; in split mode the hint takes
    // their place.
    chips_->setVisible(!showsEmptyNotice() && !split);
    // A layout-style change arrives through sync, not fansChanged, so the compact form is checked
    // here too, and the rows are rebuilt if it flipped.
    if (rows_.size() != state_.fans().size() ||
        (!rows_.empty() && rows_.front()->isCompact() != usesCompactCells()))
        syncRows();
}

void FanSpeedSection::relayout() {
    const qreal header = headerHeight();
    // isVisibleTo checks the toggle's own visibility relative to the section, so it holds before
    // the section itself is shown.
    if (toggle_->isVisibleTo(this)) {
        const qreal w = toggle_->sizeHint().width();
        toggle_->setGeometry(popover::snapped(QRectF(width() - w, (header - toggleHeight()) / 2, w, toggleHeight())));
    }
    // With no fans only the toggle is placed; rows and chips keep their old geometry.
    if (showsEmptyNotice()) return;
    const QRectF card = cardFrame();
    const qreal left = card.left() + kCardPaddingH;
    const qreal inner = card.width() - 2 * kCardPaddingH;
    qreal y = card.top() + kCardPaddingV;
    if (usesCompactCells() && rows_.size() == 2) {
        const qreal block = fansBlockHeight();
        // Two cells share the inner width less a spacing on each side of a 1-point divider: (inner
        // − 25) / 2 each. An inner width of 278 gives cells of 126.5. The second cell is aligned
        // to the inner right edge.
        const qreal cell = (inner - 2 * kCellSpacing - 1) / 2;
        // Cells are centred vertically in the block, which is at least as tall as the 28-point
        // divider.
        const qreal cellTop = y + (block - FanBarRow::rowHeight(true)) / 2;
        rows_[0]->setGeometry(popover::snapped(QRectF(left, cellTop, cell, FanBarRow::rowHeight(true))));
        rows_[1]->setGeometry(
            popover::snapped(QRectF(left + inner - cell, cellTop, cell, FanBarRow::rowHeight(true))));
        y += block;
    } else {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i > 0) y += fanSpacing();
            rows_[i]->setGeometry(popover::snapped(QRectF(left, y, inner, FanBarRow::rowHeight(false))));
            y += FanBarRow::rowHeight(false);
        }
    }
    // This gap is added whether or not the chips show, matching where cardHeight puts the hint.
    y += fanSpacing();
    if (chips_->isVisibleTo(this))
        chips_->setGeometry(popover::snapped(QRectF(left, y, inner, QuickSpeedChipRow::rowHeight())));
}

void FanSpeedSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme appearance = scheme();
    const AppearanceSurface surface = state_.surface();
    const L10n l10n = state_.l10n();

    // Header: the title and the mode badge.
    const qreal centreY = headerHeight() / 2;
    const QString title = l10n.t(QStringLiteral("风扇转速"), QStringLiteral("Fan Speed"));
    const qreal titleWidth = kFanTitle.width(title);
    popover::drawLine(painter, QRectF(0, centreY - kFanTitle.lineHeight() / 2, titleWidth, kFanTitle.lineHeight()),
                      title, kFanTitle, secondaryColor(appearance));
    // A preset not applied is drawn as the automatic mode the fans are in.
    const bool automatic = state_.activePreset().mode.is<PresetMode::Automatic>() ||
                           (state_.activePresetRefused() && !state_.emergencyActive());
    const QString badge = badgeText();
    const QRectF pill(titleWidth + kFanHeaderSpacing, centreY - badgeHeight() / 2,
                      kBadge.width(badge) + 2 * kFanBadgePaddingH, badgeHeight());
    // The automatic look uses the track fill and secondary text; any other mode uses the accent's
    // soft fill and its matching text.
    painter.fillPath(capsule(pill), automatic ? surface.trackFill(colorSchemeOf(*this)) : state_.palette().accentSoft());
    const ResolvedPalette palette = state_.palette();
    popover::drawLine(painter, pill, badge, kBadge,
                      automatic ? secondaryColor(appearance)
                                : palette.accentTextOnSoft(appearance),
                      Qt::AlignHCenter);

    const qreal top = headerHeight() + kFanSpacing;
    if (showsEmptyNotice()) {
        const KelvText::Lines text = KelvText::wrap(emptyText(), std::max<qreal>(width(), 1), kEmpty);
        for (qsizetype i = 0; i < text.lines.size(); ++i)
            popover::drawLine(painter,
                              QRectF(0, top + kEmptyPadding + i * kEmpty.lineHeight(), width(), kEmpty.lineHeight()),
                              text.lines[i], kEmpty, secondaryColor(appearance), Qt::AlignHCenter);
        return;
    }

    // The card, the divider between two cells, the split hint.
    const QRectF card = cardFrame();
    // The card fill and border come from the window's own colour scheme rather than the section's
    // scheme().
    paintCachedRoundedRect(painter, card, kCardRadius, surface.cardFill(colorSchemeOf(*this)),
                           surface.cardBorder(colorSchemeOf(*this)), 0.8, {.subPixel = true});
    const qreal inner = card.width() - 2 * kCardPaddingH;
    if (usesCompactCells()) {
        const qreal blockCentre = card.top() + kCardPaddingV + fansBlockHeight() / 2;
        const qreal x = card.left() + kCardPaddingH + inner / 2;
        // A 1-point divider centred on the inner width's middle, in the gap relayout leaves
        // between the two cells.
        painter.fillRect(QRectF(x - 0.5, blockCentre - kCellDivider / 2, 1, kCellDivider),
                         surface.dividerColor(colorSchemeOf(*this)));
    }
    if (showsHint()) {
        // The hint top mirrors cardHeight: after the fans block and one fanSpacing, plus kHintTop.
        const qreal hintTop = card.top() + kCardPaddingV + fansBlockHeight() + fanSpacing() + kHintTop;
        const popover::FittedLine hint = popover::fitLine(hintText(), kHint, inner);
        popover::drawLine(painter, QRectF(card.left() + kCardPaddingH, hintTop, inner, kHint.lineHeight()), hint.text,
                          hint.style, secondaryColor(appearance), Qt::AlignHCenter);
    }
}

}  // namespace kelvane
