/*
 * A frameless tooltip window that sizes itself to its text and paints a fill, a one-pixel edge and
 * the text. The text is wrapped at the width of its widest line, capped at kMaxTextWidth. setText
 * resizes to sizeHint at once; the colours come only from takeLookOf, which copies them from an
 * owner widget.
 */
#include "theme/KelvToolTipPanel.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "theme/ColorScheme.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvText.hpp"

namespace kelvane {

namespace {

const TextStyle kStyle{KelvToolTipPanel::kTextPoints, QFont::Normal};
constexpr qreal kEdgeOpacity = 0.16;

}  // namespace

KelvToolTipPanel::KelvToolTipPanel(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("kelvToolTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvToolTipPanel::setText(const QString& text) {
    text_ = text;
    resize(sizeHint());
    update();
}

void KelvToolTipPanel::takeLookOf(const QWidget& owner) {
    const ColorScheme scheme = colorSchemeOf(owner);
    // The raised fill of the owner's surface: a forced surface sets it as the
    // palette's base; on glass it is the system's.
    fill_ = owner.palette().color(QPalette::Active, QPalette::Base);
    // The fill is forced opaque so nothing shows through the panel.
    fill_.setAlpha(255);
    textColor_ = primaryColor(scheme);
    edge_ = atOpacity(primaryColor(scheme), kEdgeOpacity);
    update();
}

QString KelvToolTipPanel::shownText() const {
    QString shown = text_;
    // Newlines become line separators, which the wrapping treats as breaks.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

qreal KelvToolTipPanel::textWidth() const {
    qreal widest = 0;
    for (const QString& line : text_.split(QLatin1Char('\n')))
        widest = std::max(widest, KelvFont::advance(line, kTextPoints));
    // A little slack, so the widest line is never broken by rounding.
    return std::min(std::ceil(widest) + 1, kMaxTextWidth);
}

int KelvToolTipPanel::lineCount() const {
    // Wraps at the same text width sizeHint and paintEvent use, so the count matches the drawn
    // lines.
    return static_cast<int>(KelvText::wrap(shownText(), textWidth(), kStyle).lines.size());
}

QSize KelvToolTipPanel::sizeHint() const {
    const qreal width = textWidth() + 2 * kPaddingH;
    // The height comes from the lines wrapped at that same width, plus vertical padding above and
    // below.
    const qreal height = KelvText::height(shownText(), textWidth(), kStyle) + 2 * kPaddingV;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void KelvToolTipPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(rect());
    painter.fillRect(bounds, fill_);
    // The edge is stroked inside square corners before antialiasing is enabled, which keeps it on
    // whole pixels.
    strokeInside(painter, bounds, 0, edge_, 1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(textColor_);
    // The text is wrapped and drawn inside the padding, from the top.
    KelvText::draw(painter, bounds.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), shownText(), kStyle);
}

}  // namespace kelvane
