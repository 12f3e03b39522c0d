/*
 * Draws a capsule button from three looks blended by two animators: hover_ carries normal toward
 * hovered, and selection_ carries that result toward selected. The leading item (spinner, dot or
 * symbol), the text and the trailing symbol are measured, then centred as one run in the bounds.
 * Each setter that changes content calls contentChanged, which refreshes the size hint, moves the
 * spinner child over the leading centre and repaints. Every animator step recolours the spinner
 * with the blended foreground, so it fades along with the text.
 */
#include "theme/KelvCapsulePill.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr int kPillHoverMs = 120;
// A line of text is about this many times its point size high.
constexpr qreal kLineHeight = 1.2;

// Pads the stop list by repeating its last colour, and an empty fill becomes one transparent stop,
// so fills of different lengths blend stop by stop: blending [c] with three stops uses [c, c, c].
std::vector<QColor> stops(const KelvGradient& gradient, std::size_t count) {
    std::vector<QColor> colors = gradient.colors;
    if (colors.empty()) colors.push_back(QColor(0, 0, 0, 0));
    while (colors.size() < count) colors.push_back(colors.back());
    return colors;
}

}  // namespace

// Both ends are returned untouched; in between, borders that are not valid count as transparent
// and the border width is linear: 0 to 1.2 at t = 0.25 gives 0.3.
KelvPillLook blendPillLooks(const KelvPillLook& from, const KelvPillLook& to, qreal t) {
    if (t <= 0) return from;
    if (t >= 1) return to;
    KelvPillLook result;
    const std::size_t count = std::max(from.fill.colors.size(), to.fill.colors.size());
    // Only when both fills are empty does count stay 0, leaving the result clear.
    if (count > 0) {
        const std::vector<QColor> a = stops(from.fill, count);
        const std::vector<QColor> b = stops(to.fill, count);
        for (std::size_t i = 0; i < count; ++i) result.fill.colors.push_back(blendColors(a[i], b[i], t));
    }
    result.foreground = blendColors(from.foreground, to.foreground, t);
    result.border = blendColors(from.border.isValid() ? from.border : QColor(0, 0, 0, 0),
                                to.border.isValid() ? to.border : QColor(0, 0, 0, 0), t);
    result.borderWidth = from.borderWidth + (to.borderWidth - from.borderWidth) * t;
    result.textWeight = t < 0.5 ? from.textWeight : to.textWeight;
    return result;
}

struct KelvCapsulePill::Layout {
    QPointF leadingCentre;  // spinner, dot or leading symbol
    QRectF text;
    QPointF trailingCentre;
};

// The selection animator starts at 1 ms, which setSelected treats as switching at once; the focus
// ring defaults to the light scheme's blue.
KelvCapsulePill::KelvCapsulePill(QWidget* parent)
    : QAbstractButton(parent),
      accent_(systemBlue(ColorScheme::light)),
      hover_(new BlendAnimator(QStringLiteral("hover"), kPillHoverMs, KelvEasing::easeInOut(), this)),
      selection_(new BlendAnimator(QStringLiteral("selection"), 1, KelvEasing::easeInOut(), this)),
      spinner_(new KelvSpinner(this)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    spinner_->hide();
    // Both animators share this slot, so a hover fade and a selection fade in progress at once
    // both keep the spinner's colour current.
    const auto changed = [this] {
        spinner_->setColor(currentLook().foreground);
        update();
    };
    connect(hover_, &BlendAnimator::valueChanged, this, changed);
    connect(selection_, &BlendAnimator::valueChanged, this, changed);
}

void KelvCapsulePill::contentChanged() {
    updateGeometry();
    // A hidden spinner is not placed; setBusy calls this after showing it, which places it then.
    if (spinner_->isVisibleTo(this)) {
        const QPointF centre = layout(QRectF(rect())).leadingCentre;
        const QSizeF size(spinnerDiameter_, spinnerDiameter_);
        // toAlignedRect rounds outward to whole pixels, so the spinner's box never cuts its circle
        // short.
        spinner_->setGeometry(QRectF(centre - QPointF(size.width(), size.height()) / 2, size).toAlignedRect());
    }
    update();
}

void KelvCapsulePill::setLabel(const QString& text) {
    // An unchanged label skips the relayout and repaint.
    if (text == label_) return;
    label_ = text;
    contentChanged();
}

void KelvCapsulePill::setSymbol(const QString& name, SymbolSide side) {
    symbol_ = name.toStdString();
    symbolSide_ = side;
    contentChanged();
}

void KelvCapsulePill::setDot(qreal diameter, const QColor& color) {
    dotDiameter_ = std::max<qreal>(0, diameter);
    dotColor_ = color;
    contentChanged();
}

void KelvCapsulePill::setTextFont(qreal points, KelvFont::Design design) {
    textPoints_ = points;
    design_ = design;
    contentChanged();
}

void KelvCapsulePill::setSymbolFont(qreal points, QFont::Weight weight) {
    symbolPoints_ = points;
    symbolWeight_ = weight;
    contentChanged();
}

void KelvCapsulePill::setPadding(qreal horizontal, qreal vertical) {
    paddingH_ = horizontal;
    paddingV_ = vertical;
    contentChanged();
}

void KelvCapsulePill::setSpacing(qreal spacing) {
    spacing_ = spacing;
    contentChanged();
}

void KelvCapsulePill::setCornerRadius(qreal radius) {
    // Only a repaint: the radius changes neither the size hint nor the content's place.
    cornerRadius_ = radius;
    update();
}

void KelvCapsulePill::setLooks(const KelvPillLook& normal, const KelvPillLook& selected) {
    normal_ = normal;
    selectedLook_ = selected;
    // Set here directly because changing the looks does not move either animator, so no
    // valueChanged tick would recolour the spinner.
    spinner_->setColor(currentLook().foreground);
    contentChanged();
}

void KelvCapsulePill::setHoverLook(const KelvPillLook& hovered) {
    hovered_ = hovered;
    hasHoverLook_ = true;
    // The hover look's weight can widen the measured text, so the geometry is refreshed.
    contentChanged();
}

void KelvCapsulePill::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    selection_->setOn(selected);
    // With the default 1 ms duration, or while hidden, the blend is settled so the new state shows
    // without a fade.
    if (selection_->animation()->duration() <= 1 || !isVisible()) KelvControlLook::settle(*selection_);
    contentChanged();
}

void KelvCapsulePill::setSelectionAnimationMs(int ms) {
    QVariantAnimation* animation = selection_->animation();
    KelvControlLook::settle(*selection_);
    // Zero or negative durations become 1 ms, the same as switching at once.
    animation->setDuration(std::max(1, ms));
    // A new duration re-times a finished blend: keep it at its end.
    animation->setCurrentTime(animation->duration());
}

void KelvCapsulePill::setPressFeedback(bool on) {
    if (on && !press_) {
        press_ = KelvPressButtonStyle::apply(*this);
    } else if (!on && press_) {
        setGraphicsEffect(nullptr);  // deletes it
        press_ = nullptr;
    }
}

void KelvCapsulePill::setClickable(bool clickable) {
    clickable_ = clickable;
    // A badge is transparent to the mouse and takes no focus; its hover is turned off and settled
    // so it does not stay in a hovered look.
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    if (!clickable) {
        hover_->setOn(false);
        KelvControlLook::settle(*hover_);
    }
}

void KelvCapsulePill::setBusy(bool busy, qreal spinnerDiameter) {
    busy_ = busy;
    spinnerDiameter_ = spinnerDiameter;
    spinner_->setDiameter(spinnerDiameter);
    spinner_->setVisible(busy);
    contentChanged();
}

void KelvCapsulePill::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

KelvPillLook KelvCapsulePill::currentLook() const {
    // E.g. hover 0.5 and selection 0 give halfway between normal and hovered; selection 1 gives
    // selectedLook_ exactly, whatever the hover.
    const KelvPillLook idle = hasHoverLook_ ? blendPillLooks(normal_, hovered_, hover_->value()) : normal_;
    return blendPillLooks(idle, selectedLook_, selection_->value());
}

bool KelvCapsulePill::isHovering() const {
    return hover_->isOn();
}

// The leading slot holds one item in this order: spinner while busy, then the dot, then a leading
// symbol, which is measured as its point size.
qreal KelvCapsulePill::leadingWidth() const {
    if (busy_) return spinnerDiameter_;
    if (dotDiameter_ > 0) return dotDiameter_;
    if (!symbol_.empty() && symbolSide_ == SymbolSide::leading) return symbolPoints_;
    return 0;
}

qreal KelvCapsulePill::trailingWidth() const {
    return !symbol_.empty() && symbolSide_ == SymbolSide::trailing ? symbolPoints_ : 0;
}

qreal KelvCapsulePill::textWidth() const {
    if (label_.isEmpty()) return 0;
    // As wide as the boldest weight the pill shows, so a change of weight
    // never clips the text; no wider, so a text of one weight starts right
    // after the symbol or dot before it.
    QFont::Weight boldest = std::max(normal_.textWeight, selectedLook_.textWeight);
    if (hasHoverLook_) boldest = std::max(boldest, hovered_.textWeight);
    return KelvFont::advance(label_, textPoints_, boldest, design_);
}

qreal KelvCapsulePill::contentWidth() const {
    const qreal text = textWidth();
    // The spacing is added only beside a text: with no label, a lone symbol or dot takes just its
    // own width.
    const qreal gap = text > 0 ? spacing_ : 0;
    qreal width = text;
    // E.g. text 40 wide, spacing 4 and an 11-point leading symbol give 40 + 11 + 4 = 55.
    if (leadingWidth() > 0) width += leadingWidth() + gap;
    if (trailingWidth() > 0) width += trailingWidth() + gap;
    return width;
}

KelvCapsulePill::Layout KelvCapsulePill::layout(const QRectF& bounds) const {
    const qreal leading = leadingWidth();
    const qreal text = textWidth();
    const qreal gap = text > 0 ? spacing_ : 0;
    const qreal y = bounds.center().y();
    // In a 100-wide bounds that 55-wide run starts at 22.5, putting the symbol's centre at 28 and
    // the text box at 37.5 to 77.5.
    qreal x = bounds.center().x() - contentWidth() / 2;
    Layout result;
    result.leadingCentre = QPointF(x + leading / 2, y);
    if (leading > 0) x += leading + gap;
    // The text box is one line high, centred on the vertical middle of the bounds.
    const qreal height = textPoints_ * kLineHeight;
    result.text = QRectF(x, y - height / 2, text, height);
    x += text + (trailingWidth() > 0 ? gap : 0);
    result.trailingCentre = QPointF(x + trailingWidth() / 2, y);
    return result;
}

qreal KelvCapsulePill::radius(const QRectF& bounds) const {
    // A negative radius gives half the shorter side: 10 for a 71 × 20 pill.
    return cornerRadius_ < 0 ? std::min(bounds.width(), bounds.height()) / 2 : cornerRadius_;
}

QSize KelvCapsulePill::sizeHint() const {
    const qreal width = contentWidth() + 2 * paddingH_;
    qreal height = label_.isEmpty() ? 0 : textPoints_ * kLineHeight;
    // Tall enough for the text line, the leading item and any symbol; e.g. 55 + 2·8 = 71 wide and
    // 13.2 + 2·3 = 19.2, which rounds up to 20 high.
    height = std::max({height, leadingWidth(), symbol_.empty() ? 0.0 : symbolPoints_});
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height + 2 * paddingV_))};
}

QSize KelvCapsulePill::minimumSizeHint() const {
    // Returning the full hint keeps layouts from squeezing the pill below its content.
    return sizeHint();
}

void KelvCapsulePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const qreal r = radius(bounds);
    const KelvPillLook look = currentLook();
    // One stop fills solid, several fill the gradient laid over the bounds, and none leaves the
    // pill clear.
    if (look.fill.colors.size() == 1) painter.fillPath(continuousRoundedRect(bounds, r), look.fill.colors.front());
    else if (!look.fill.colors.empty()) painter.fillPath(continuousRoundedRect(bounds, r), look.fill.over(bounds));
    strokeInside(painter, bounds, r, look.border, look.borderWidth);

    const Layout content = layout(bounds);
    // The dot is hidden while busy, since the spinner child then stands in the leading slot and
    // draws itself.
    if (!busy_ && dotDiameter_ > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor_);
        painter.drawEllipse(content.leadingCentre, dotDiameter_ / 2, dotDiameter_ / 2);
    }
    if (!symbol_.empty()) {
        const bool leading = symbolSide_ == SymbolSide::leading;
        // A trailing symbol always draws; a leading one only when neither the spinner nor a dot
        // occupies the leading slot.
        if (!leading || (!busy_ && dotDiameter_ <= 0))
            Symbols::draw(painter, symbol_, leading ? content.leadingCentre : content.trailingCentre, symbolPoints_,
                          look.foreground, symbolWeight_);
    }
    if (!label_.isEmpty()) {
        painter.setPen(look.foreground);
        // Centred in the widest weight's box, so the text stays put as its weight changes.
        KelvFont::drawText(painter, content.text.adjusted(-textPoints_, 0, textPoints_, 0),
                           Qt::AlignCenter | Qt::TextSingleLine, label_, textPoints_, look.textWeight, design_);
    }
    // The focus ring follows the same radius, inside the edge, in accent_.
    if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, bounds, r, accent_);
}

bool KelvCapsulePill::hitButton(const QPoint& pos) const {
    const QRectF bounds(rect());
    // Clicks in the cut-away corners miss, so the pill takes clicks only on the shape it paints.
    return continuousRoundedRect(bounds, radius(bounds)).contains(QPointF(pos));
}

void KelvCapsulePill::enterEvent(QEnterEvent* event) {
    // Hover turns on only with a hover look, when clickable and enabled; leaving always turns it
    // off, whatever the state.
    if (hasHoverLook_ && clickable_ && isEnabled()) hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void KelvCapsulePill::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void KelvCapsulePill::hideEvent(QHideEvent* event) {
    hover_->setOn(false);
    // Both blends jump to their ends, so a pill shown again does not replay a fade from before it
    // was hidden.
    KelvControlLook::settle(*hover_);
    KelvControlLook::settle(*selection_);
    QAbstractButton::hideEvent(event);
}

void KelvCapsulePill::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Called after the base handler so the spinner is placed against the new bounds.
    contentChanged();
}

}  // namespace kelvane
