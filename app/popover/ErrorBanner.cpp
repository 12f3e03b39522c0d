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

const TextStyle kMessage{10.5, QFont::Normal};
constexpr int kMaxLines = 2;
constexpr qreal kSymbolPoints = 11;
constexpr qreal kDismissPoints = 9.5;
constexpr qreal kDismissPadding = 3;
constexpr qreal kSpacing = 6;
constexpr qreal kMinimumGap = 4;
constexpr qreal kPaddingH = 10;
constexpr qreal kPaddingV = 6;
constexpr qreal kCornerRadius = 8;

constexpr qreal dismissSize() {
    return kDismissPoints + 2 * kDismissPadding;
}

}  // namespace

ErrorBanner::ErrorBanner(AppState& state, QWidget* parent) : PopoverSection(state, parent), dismiss_(new KelvCapsulePill(this)) {
    dismiss_->setObjectName(QStringLiteral("dismissError"));
    dismiss_->setSymbol(QStringLiteral("xmark"));
    dismiss_->setSymbolFont(kDismissPoints, QFont::Bold);
    dismiss_->setPadding(kDismissPadding, kDismissPadding);
    connect(dismiss_, &QAbstractButton::clicked, this, [this] { state_.setLastError(std::nullopt); });
    refreshOn({&AppState::lastErrorChanged, &AppState::lookChanged});
    sync();
}

QString ErrorBanner::message() const {
    return state_.lastError().value_or(QString());
}

qreal ErrorBanner::messageWidth(qreal width) const {
    return std::max<qreal>(width - 2 * kPaddingH - kSymbolPoints - 3 * kSpacing - kMinimumGap - dismissSize(), 1);
}

QStringList ErrorBanner::shownLines() const {
    return KelvText::wrap(message(), messageWidth(width()), kMessage, kMaxLines).lines;
}

qreal ErrorBanner::contentHeight(qreal width) const {
    const KelvText::Lines text = KelvText::wrap(message(), messageWidth(width), kMessage, kMaxLines);
    return std::max({text.height(kMessage), kSymbolPoints, dismissSize()}) + 2 * kPaddingV;
}

void ErrorBanner::sync() {
    const QColor secondary = secondaryColor(scheme());
    const KelvPillLook look{{}, secondary, {}, 0, QFont::Bold};
    dismiss_->setLooks(look, look);
    dismiss_->setAccent(state_.accentColor());
}

void ErrorBanner::relayout() {
    const qreal size = dismissSize();
    dismiss_->setGeometry(
        popover::snapped(QRectF(width() - kPaddingH - size, (height() - size) / 2.0, size, size)));
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ColorScheme appearance = scheme();
    const QColor orange = systemOrange(appearance);
    paintCachedRoundedRect(painter, bounds, kCornerRadius, atOpacity(orange, 0.11), atOpacity(orange, 0.28), 0.8,
                           {.subPixel = true});

    const qreal centreY = bounds.height() / 2;
    Symbols::draw(painter, "exclamationmark.triangle.fill", QPointF(kPaddingH + kSymbolPoints / 2, centreY),
                  kSymbolPoints, orange);
    const KelvText::Lines text =
        KelvText::wrap(message(), messageWidth(bounds.width()), kMessage, kMaxLines);
    popover::drawWrapped(painter, QPointF(kPaddingH + kSymbolPoints + kSpacing, centreY - text.height(kMessage) / 2),
                         text, kMessage, secondaryColor(appearance));
}

}  // namespace kelvane
