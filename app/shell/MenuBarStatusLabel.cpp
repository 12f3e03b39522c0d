/*
 * Keeps its own copy of the label state's text, emergency flag and missing-readings reason, and
 * draws them as a fan or flame symbol followed by monospaced text. The constructor copies the
 * three values and connects the state's three change signals to statusChanged. statusChanged
 * compares the state with those copies, so only a real change repaints and emits contentChanged.
 * paintLabel is the single drawing routine: paintEvent uses it for the widget itself, and
 * renderPixmap uses it for an off-screen transparent pixmap sized from contentWidth. The
 * foreground colour falls back to the palette's window text colour until one is set.
 */
#include "shell/MenuBarStatusLabel.hpp"

#include <cmath>

#include <QPainter>
#include <QPalette>

#include "state/MenuBarLabelState.hpp"
#include "theme/KelvFont.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

MenuBarStatusLabel::MenuBarStatusLabel(MenuBarLabelState& status, QWidget* parent)
    : QWidget(parent),
      status_(&status),
      text_(status.text()),
      emergency_(status.isEmergency()),
      missingReason_(status.missingReason()) {
    // Only the symbol and the text are painted; the rest of the widget stays transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    // Each call compares all three values at once. If they are all new when the first signal
    // arrives, the later calls find nothing changed and return, so contentChanged is emitted only
    // once.
    connect(&status, &MenuBarLabelState::textChanged, this, &MenuBarStatusLabel::statusChanged);
    connect(&status, &MenuBarLabelState::isEmergencyChanged, this, &MenuBarStatusLabel::statusChanged);
    connect(&status, &MenuBarLabelState::missingReasonChanged, this, &MenuBarStatusLabel::statusChanged);
}

std::string_view MenuBarStatusLabel::symbolName(bool emergency) {
    return emergency ? "flame.fill" : "fanblades.fill";
}

void MenuBarStatusLabel::statusChanged() {
    // status_ is a QPointer, so it becomes null once the state object is destroyed; the label then
    // keeps showing its last copies.
    if (!status_) return;
    // The state announces every assignment; only a new value is worth a redraw.
    if (status_->text() == text_ && status_->isEmergency() == emergency_ && status_->missingReason() == missingReason_)
        return;
    // Only the text affects contentWidth. Swapping the symbol keeps kSymbolPoints, so new geometry
    // is requested only when the text differs.
    const bool widthMayChange = status_->text() != text_;
    text_ = status_->text();
    emergency_ = status_->isEmergency();
    missingReason_ = status_->missingReason();
    if (widthMayChange) updateGeometry();
    update();
    emit contentChanged();
}

qreal MenuBarStatusLabel::symbolOpacity() const {
    // A reason without an emergency gives 0.4; the same reason during an emergency gives 1,
    // because the flame is drawn at full strength.
    return missingReason_.isEmpty() || emergency_ ? 1 : kMissingSymbolOpacity;
}

QString MenuBarStatusLabel::toolTip() const {
    // An empty text with reason R yields "Kelvane", a newline, then R.
    const QString text = text_.isEmpty() ? QStringLiteral("Kelvane") : text_;
    return missingReason_.isEmpty() ? text : text + QLatin1Char('\n') + missingReason_;
}

void MenuBarStatusLabel::setForegroundColor(const QColor& color) {
    // The tray's redraw sets the colour each time; an unchanged colour schedules no repaint.
    if (foreground_ == color) return;
    foreground_ = color;
    update();
}

QColor MenuBarStatusLabel::foregroundColor() const {
    // A default-constructed QColor is invalid, which here means no colour has been set yet.
    return foreground_.isValid() ? foreground_ : palette().color(QPalette::WindowText);
}

qreal MenuBarStatusLabel::contentWidth() const {
    // An empty text gives 15 points; otherwise the width is 15 + 4 + the text's advance at 11.5
    // pt, medium weight, monospaced.
    qreal width = kSymbolPoints;
    if (!text_.isEmpty())
        width += kSpacing + KelvFont::advance(text_, kTextPoints, QFont::Medium, KelvFont::Design::monospaced);
    return width;
}

QSize MenuBarStatusLabel::sizeHint() const {
    // The width is rounded up so the last glyph is not clipped. The height is always the bar's,
    // whatever the content.
    return QSize(static_cast<int>(std::ceil(contentWidth())), static_cast<int>(kBarHeight));
}

void MenuBarStatusLabel::paintLabel(QPainter& painter, const QRectF& rect) const {
    const QColor color = foregroundColor();
    const qreal centreY = rect.center().y();
    QColor symbolColor = color;
    // Multiplying the alpha fades a colour that is already partly transparent further: alpha 0.8
    // with missing readings gives 0.32.
    symbolColor.setAlphaF(color.alphaF() * symbolOpacity());
    // The symbol is centred half its size from the left edge, so it fills exactly the first
    // kSymbolPoints of the rect.
    Symbols::draw(painter, symbolName(emergency_), QPointF(rect.left() + kSymbolPoints / 2, centreY), kSymbolPoints,
                  symbolColor);
    if (text_.isEmpty()) return;
    // save and restore keep the pen change from leaking into the caller's painter.
    painter.save();
    painter.setPen(color);
    // The text starts after the symbol and the spacing and takes the rest of the width, matching
    // how contentWidth adds them up.
    const qreal textLeft = rect.left() + kSymbolPoints + kSpacing;
    KelvFont::drawText(painter, QRectF(textLeft, rect.top(), rect.right() - textLeft, rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text_, kTextPoints, QFont::Medium,
                       KelvFont::Design::monospaced);
    painter.restore();
}

QPixmap MenuBarStatusLabel::renderPixmap(qreal height, qreal ratio) const {
    // The width is rounded up once here so the logical rect and the pixel size agree. A width of
    // 40.3 at ratio 2 becomes 41 points and 82 pixels; a height of 22 at ratio 1.5 becomes 33
    // pixels.
    const qreal width = std::ceil(contentWidth());
    QPixmap pixmap(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's pixels are undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLabel(painter, QRectF(0, 0, width, height));
    return pixmap;
}

void MenuBarStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The widget paints into its whole rect, which may be wider than sizeHint; the content stays
    // left-aligned and vertically centred.
    paintLabel(painter, QRectF(rect()));
}

}  // namespace kelvane
