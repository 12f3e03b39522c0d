/*
 * Draws the last error from AppState as an orange rounded card. A warning triangle sits at the
 * leading edge, the message wraps beside it to at most two lines, and a dismiss pill at the
 * trailing edge clears the error. contentHeight, shownLines and paintEvent all wrap the message
 * through messageWidth with the same style and line limit, so the height asked for matches the
 * lines drawn. sync restyles the pill after error or look changes, and relayout centres it
 * vertically inside the trailing padding.
 */
#include "popover/ErrorBanner.hpp"

#include <algorithm>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

const TextStyle kErrorMessage{10.5, QFont::Normal};
constexpr int kMaxLines = 2;
constexpr qreal kErrorSymbolPoints = 11;
constexpr qreal kErrorDismissPoints = 9.5;
constexpr qreal kErrorDismissPadding = 3;
constexpr qreal kErrorSpacing = 6;
constexpr qreal kErrorMinimumGap = 4;
constexpr qreal kErrorPaddingH = 10;
constexpr qreal kErrorPaddingV = 6;
constexpr qreal kErrorCornerRadius = 8;

// Side of the square dismiss pill: the symbol plus its padding on both sides, 9.5 + 2 × 3 = 15
// points. Both the height floor and the pill's geometry use it.
constexpr qreal dismissSize() {
    return kErrorDismissPoints + 2 * kErrorDismissPadding;
}

}  // namespace

ErrorBanner::ErrorBanner(AppState& state, QWidget* parent) : PopoverSection(state, parent), dismiss_(new KelvCapsulePill(this)) {
    dismiss_->setObjectName(QStringLiteral("dismissError"));
    dismiss_->setSymbol(QStringLiteral("xmark"));
    dismiss_->setSymbolFont(kErrorDismissPoints, QFont::Bold);
    dismiss_->setPadding(kErrorDismissPadding, kErrorDismissPadding);
    // Clearing goes through AppState, and the banner then learns of it through lastErrorChanged
    // like any other change.
    connect(dismiss_, &QAbstractButton::clicked, this, [this] { state_.setLastError(std::nullopt); });
    refreshOn({&AppState::lastErrorChanged, &AppState::lookChanged});
    sync();
}

QString ErrorBanner::message() const {
    return state_.lastError().value_or(QString());
}

// Width left for text after both paddings, the symbol, three spacings, the minimum gap and the
// pill. A 300-point banner leaves 300 − 20 − 11 − 18 − 4 − 15 = 232. The clamp to 1 gives a very
// narrow banner a positive wrap width instead of zero or less.
qreal ErrorBanner::messageWidth(qreal width) const {
    return std::max<qreal>(
        width - 2 * kErrorPaddingH - kErrorSymbolPoints - 3 * kErrorSpacing - kErrorMinimumGap - dismissSize(), 1);
}

QStringList ErrorBanner::shownLines() const {
    return KelvText::wrap(message(), messageWidth(width()), kErrorMessage, kMaxLines).lines;
}

qreal ErrorBanner::contentHeight(qreal width) const {
    const KelvText::Lines text = KelvText::wrap(message(), messageWidth(width), kErrorMessage, kMaxLines);
    // The tallest of the text block, the symbol and the pill, plus vertical padding. With an empty
    // message the pill still sets a floor of 15 + 12 = 27 points.
    return std::max({text.height(kErrorMessage), kErrorSymbolPoints, dismissSize()}) + 2 * kErrorPaddingV;
}

void ErrorBanner::sync() {
    const QColor secondary = secondaryColor(scheme());
    // One look serves both pill states: a bold symbol in the secondary colour with no fill.
    const KelvPillLook look{{}, secondary, {}, 0, QFont::Bold};
    dismiss_->setLooks(look, look);
    dismiss_->setAccent(state_.accentColor());
}

void ErrorBanner::relayout() {
    const qreal size = dismissSize();
    dismiss_->setGeometry(
        popover::snapped(QRectF(width() - kErrorPaddingH - size, (height() - size) / 2.0, size, size)));
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ColorScheme appearance = scheme();
    const QColor orange = systemOrange(appearance);
    paintCachedRoundedRect(painter, bounds, kErrorCornerRadius, atOpacity(orange, 0.11), atOpacity(orange, 0.28), 0.8,
                           {.subPixel = true});

    // Symbol and text share the banner's vertical centre; the text is raised by half its wrapped
    // height.
    const qreal centreY = bounds.height() / 2;
    Symbols::draw(painter, "exclamationmark.triangle.fill", QPointF(kErrorPaddingH + kErrorSymbolPoints / 2, centreY),
                  kErrorSymbolPoints, orange);
    const KelvText::Lines text = KelvText::wrap(message(), messageWidth(bounds.width()), kErrorMessage, kMaxLines);
    popover::drawWrapped(
        painter, QPointF(kErrorPaddingH + kErrorSymbolPoints + kErrorSpacing, centreY - text.height(kErrorMessage) / 2),
        text, kErrorMessage, secondaryColor(appearance));
}

}  // namespace kelvane
