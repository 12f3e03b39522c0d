/*
 * Lays out and paints the daemon-install banner as two rows inside a rounded accent-soft card. The
 * first row holds a step badge, a fitted title and the tour link at the right edge; the second
 * holds the wrapped explanation beside the Install pill. contentHeight, relayout and paintEvent
 * derive their geometry from the same constants, firstRowHeight and explanationWidth, so the
 * height reserved matches what is placed and drawn. sync restyles both pills, and the pills'
 * clicks go straight to AppState.
 */
#include "popover/HelperPromptBanner.hpp"

#include <algorithm>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvBusyPill.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {


const TextStyle kStepBadge{9, KelvFont::heavy, KelvFont::Design::rounded};
const TextStyle kHelperTitle{11.5, QFont::Bold};
const TextStyle kTourLink{10, QFont::Medium};
const TextStyle kExplanation{10, QFont::Normal};
const TextStyle kInstall{11, QFont::DemiBold};
constexpr qreal kPadding = 9.5;
constexpr qreal kHelperRowSpacing = 7;
constexpr qreal kFirstRowSpacing = 6;
constexpr qreal kSecondRowSpacing = 8;
constexpr qreal kHelperMinimumGap = 4;
constexpr qreal kHelperBadgePaddingH = 6;
constexpr qreal kHelperBadgePaddingV = 2;
constexpr qreal kInstallPaddingH = 11;
constexpr qreal kInstallPaddingV = 5;
constexpr qreal kInstallSpacing = 5;
constexpr qreal kHelperCornerRadius = 11;
constexpr qreal kHelperBorderWidth = 1.2;

// One Install text line plus vertical padding above and below. relayout uses the same value, so
// the button's frame matches the height contentHeight reserved for it.
qreal installHeight() {
    return kInstall.lineHeight() + 2 * kInstallPaddingV;
}

}  // namespace

HelperPromptBanner::HelperPromptBanner(AppState& state, QWidget* parent)
    : PopoverSection(state, parent), tourLink_(new KelvCapsulePill(this)), install_(new KelvCapsulePill(this)) {
    tourLink_->setObjectName(QStringLiteral("tourLink"));
    install_->setObjectName(QStringLiteral("installButton"));
    install_->setTextFont(kInstall.points);
    install_->setPadding(kInstallPaddingH, kInstallPaddingV);
    install_->setSpacing(kInstallSpacing);
    install_->setPressFeedback(true);
    connect(tourLink_, &QAbstractButton::clicked, this,
            [this] { state_.presentOnboarding(OnboardingStep::helperService); });
    connect(install_, &QAbstractButton::clicked, this, [this] { state_.installHelperDaemon(); });
    // sync is also called once right away, so the pills carry their text and look before any of
    // these signals fires.
    refreshOn({&AppState::languageChanged, &AppState::lookChanged, &AppState::isInstallingHelperChanged});
    sync();
}

QString HelperPromptBanner::explanation() const {
    return state_.l10n().t(QStringLiteral("未安装服务时仅可看温度；授权一次即可真正调速。"),
                           QStringLiteral("Monitor-only until enabled. Approve once to actively control fans."));
}

// The tallest of the padded badge, the title line and the link line, so all three can be centred
// on one shared centre line.
qreal HelperPromptBanner::firstRowHeight() const {
    return std::max(
        {kStepBadge.lineHeight() + 2 * kHelperBadgePaddingV, kHelperTitle.lineHeight(), kTourLink.lineHeight()});
}

// The inner width less the Install pill's hinted width, twice the row spacing and the minimum gap,
// never below 1. For example, width 300 gives inner 281; with a 70-wide Install pill that is 281 −
// 70 − 16 − 4 = 191.
qreal HelperPromptBanner::explanationWidth(qreal width) const {
    const qreal inner = width - 2 * kPadding;
    return std::max<qreal>(inner - install_->sizeHint().width() - 2 * kSecondRowSpacing - kHelperMinimumGap, 1);
}

// A narrower panel wraps the explanation into more lines, and the second row grows once the text
// is taller than the Install button.
qreal HelperPromptBanner::contentHeight(qreal width) const {
    const KelvText::Lines text = KelvText::wrap(explanation(), explanationWidth(width), kExplanation);
    const qreal secondRow = std::max(text.height(kExplanation), installHeight());
    return 2 * kPadding + firstRowHeight() + kHelperRowSpacing + secondRow;
}

void HelperPromptBanner::sync() {
    const L10n l10n = state_.l10n();
    const QColor accent = state_.accentColor();
    const ResolvedPalette palette = state_.palette();
    popover::setUpLink(*tourLink_, l10n.t(QStringLiteral("看引导"), QStringLiteral("Tour")), kTourLink,
                       palette.textColor(accent, scheme(), palette.accentSoft()));
    tourLink_->setAccent(accent);

    // The Install pill uses the accent gradient with white text and no border, in both of its
    // looks.
    const KelvPillLook look{state_.palette().accentGradient(), Qt::white, {}, 0, kInstall.weight};
    install_->setLooks(look, look);
    install_->setAccent(accent);
    // While isInstallingHelper is true the pill shows the busy label instead of the Install label.
    setPillBusy(*install_, state_.isInstallingHelper(),
                {l10n.t(QStringLiteral("立即安装"), QStringLiteral("Install")),
                 l10n.t(QStringLiteral("授权中"), QStringLiteral("Auth…"))},
                0.72);
}

// Only the two pills are placed here; the badge, title and explanation are painted in paintEvent.
// The link sits flush right, centred on the first row's centre line.
void HelperPromptBanner::relayout() {
    const qreal inner = width() - 2 * kPadding;
    const qreal firstCentre = kPadding + firstRowHeight() / 2;
    const QSizeF link = tourLink_->sizeHint();
    tourLink_->setGeometry(popover::snapped(
        QRectF(width() - kPadding - link.width(), firstCentre - kTourLink.lineHeight() / 2, link.width(),
               kTourLink.lineHeight())));
    const qreal secondTop = kPadding + firstRowHeight() + kHelperRowSpacing;
    // This uses the widget's actual height rather than contentHeight, so any extra height given to
    // the banner is shared above and below the button.
    const qreal secondHeight = height() - kPadding - secondTop;
    const qreal installWidth = install_->sizeHint().width();
    install_->setGeometry(popover::snapped(QRectF(kPadding + inner - installWidth,
                                                  secondTop + (secondHeight - installHeight()) / 2, installWidth,
                                                  installHeight())));
}

void HelperPromptBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ResolvedPalette palette = state_.palette();
    const ColorScheme appearance = scheme();
    paintCachedRoundedRect(painter, bounds, kHelperCornerRadius, palette.accentSoft(), palette.accentBorder(),
                           kHelperBorderWidth, {.subPixel = true});

    // First row: the step badge, the title up to the tour link.
    const L10n l10n = state_.l10n();
    const qreal firstCentre = kPadding + firstRowHeight() / 2;
    const QString step = l10n.t(QStringLiteral("第 1 步"), QStringLiteral("STEP 1"));
    // The badge is the text width plus horizontal padding on each side, and the padded line height
    // tall, centred on the first row's centre line.
    const QRectF badge(kPadding, firstCentre - (kStepBadge.lineHeight() + 2 * kHelperBadgePaddingV) / 2,
                       kStepBadge.width(step) + 2 * kHelperBadgePaddingH,
                       kStepBadge.lineHeight() + 2 * kHelperBadgePaddingV);
    painter.fillPath(capsule(badge), palette.accent);
    popover::drawLine(painter, badge, step, kStepBadge, Qt::white, Qt::AlignHCenter);
    const qreal titleLeft = badge.right() + kFirstRowSpacing;
    // The title runs from the badge to the tour link's left edge, so it depends on relayout having
    // placed the link already. The width is clamped to 0 if the link reaches the badge, and
    // fitLine may hand back a smaller style or shorter text to fit.
    const qreal titleWidth = std::max<qreal>(tourLink_->geometry().left() - kFirstRowSpacing - titleLeft, 0);
    const popover::FittedLine title =
        popover::fitLine(l10n.t(QStringLiteral("开启本地风扇调速服务"), QStringLiteral("Enable Fan Control Service")),
                         kHelperTitle, titleWidth);
    popover::drawLine(
        painter, QRectF(titleLeft, firstCentre - kHelperTitle.lineHeight() / 2, titleWidth, kHelperTitle.lineHeight()),
        title.text, title.style, primaryColor(appearance));

    // Second row: the explanation, wrapped, centred on the Install button.
    const qreal secondTop = kPadding + firstRowHeight() + kHelperRowSpacing;
    const qreal secondHeight = bounds.height() - kPadding - secondTop;
    // The explanation is wrapped at the same width contentHeight used, so the line count matches
    // the height that was reserved.
    const KelvText::Lines text = KelvText::wrap(explanation(), explanationWidth(bounds.width()), kExplanation);
    // The text block is centred vertically in the second row, level with the Install button's
    // centre.
    popover::drawWrapped(painter, QPointF(kPadding, secondTop + (secondHeight - text.height(kExplanation)) / 2), text,
                         kExplanation, secondaryColor(appearance));
}

}  // namespace kelvane
