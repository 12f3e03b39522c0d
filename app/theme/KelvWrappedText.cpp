/*
 * Wraps plain text with QTextLayout at eight times the requested size and scales the drawing back
 * down, so fractional point sizes keep their proportions. height(), draw() and lineSpans() all go
 * through laidOut(), which caches each layout by width, style and text, so a text measured and
 * painted repeatedly is shaped once. KelvWrappedLabel keeps a text, a style and a tone. It reports
 * height-for-width from height() and paints with draw() in the colour its tone resolves to.
 */
#include "theme/KelvWrappedText.hpp"

#include <algorithm>
#include <cmath>

#include <QCache>
#include <QPainter>
#include <QTextLayout>

#include "theme/ColorScheme.hpp"

namespace kelvane {

namespace KelvWrappedText {

namespace {

// As KelvFont: laid out this many times larger at a whole pixel size.
constexpr qreal kOversample = 8;

// Lays `text` out at `width` and returns the height it takes, in points.
qreal layOut(QTextLayout& layout, qreal width, const Style& style, qreal& scale) {
    // Example: 11 points gives 88 pixels and a scale of 0.125. The floor of 1 keeps a tiny size
    // from asking for a zero pixel size.
    const int pixels = std::max(1, static_cast<int>(std::lround(style.points * kOversample)));
    QFont large = KelvFont::font(style.points, style.weight, style.design);
    large.setPixelSize(pixels);
    scale = style.points / pixels;
    layout.setFont(large);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The wrap width is converted into the large layout's units. A width below 1 counts as 1, so
    // each line still gets positive room.
    const qreal lineWidth = std::max<qreal>(width, 1) / scale;
    qreal y = 0;
    bool first = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Spacing goes between lines only, never above the first. It is divided by scale so it
        // comes out in points once scaled back.
        if (!first) y += style.lineSpacing / scale;
        first = false;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y * scale;
}

// A text laid out at one width: views measure and draw the same texts on
// every paint, and shaping them is the costly part. Main thread only, as
// every view.
struct Laid {
    QTextLayout layout;
    qreal height = 0;
    qreal scale = 1;
};

const Laid& laidOut(const QString& text, qreal width, const Style& style) {
    // QCache holds up to 256 entries and drops the least recently used on insert. A returned
    // reference should therefore be used before the next laidOut call.
    static QCache<QString, Laid> cache(256);
    // The text comes last, after the trailing separator, so the style fields always end at a fixed
    // delimiter before it.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(width)
                            .arg(style.points)
                            .arg(static_cast<int>(style.weight))
                            .arg(static_cast<int>(style.design))
                            .arg(style.lineSpacing) +
                        text;
    if (const Laid* found = cache.object(key)) return *found;
    auto* laid = new Laid;
    laid->layout.setText(text);
    laid->height = layOut(laid->layout, width, style, laid->scale);
    cache.insert(key, laid);
    return *laid;
}

}  // namespace

qreal height(const QString& text, qreal width, const Style& style) {
    // The negated comparison also turns away a NaN point size.
    if (text.isEmpty() || !(style.points > 0)) return 0;
    return laidOut(text, width, style).height;
}

void draw(QPainter& painter, const QRectF& rect, const QString& text, const Style& style) {
    if (text.isEmpty() || !(style.points > 0)) return;
    const Laid& laid = laidOut(text, rect.width(), style);
    painter.save();
    painter.translate(rect.topLeft());
    // Undoes the oversampling: the large layout drawn under this scale shrinks to the requested
    // points.
    painter.scale(laid.scale, laid.scale);
    laid.layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

std::vector<LineSpan> lineSpans(const QString& text, qreal width, const Style& style) {
    if (text.isEmpty() || !(style.points > 0)) return {};
    const QTextLayout& layout = laidOut(text, width, style).layout;
    std::vector<LineSpan> spans;
    spans.reserve(static_cast<std::size_t>(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Starts and lengths count the text's UTF-16 units and are unaffected by the scaling.
        spans.push_back({line.textStart(), line.textLength()});
    }
    return spans;
}

}  // namespace KelvWrappedText

KelvWrappedLabel::KelvWrappedLabel(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, layouts ask heightForWidth() for the wrapped height at the width
    // they grant.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KelvWrappedLabel::setText(const QString& text) {
    // An equal text returns early, so the parent layout is not asked to recompute.
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void KelvWrappedLabel::setStyle(const KelvWrappedText::Style& style) {
    style_ = style;
    updateGeometry();
    update();
}

// A tone changes only the colour, so a repaint is enough and geometry is left alone.
void KelvWrappedLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void KelvWrappedLabel::setColor(const QColor& color) {
    tone_ = Tone::custom;
    color_ = color;
    update();
}

QColor KelvWrappedLabel::color() const {
    // The scheme is read on every call, so a tone's colour follows appearance changes without
    // being stored.
    const ColorScheme scheme = colorSchemeOf(*this);
    switch (tone_) {
        case Tone::primary: return primaryColor(scheme);
        case Tone::secondary: return secondaryColor(scheme);
        case Tone::tertiary: return tertiaryColor(scheme);
        case Tone::custom: break;
    }
    return color_;
}

int KelvWrappedLabel::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(KelvWrappedText::height(text_, width, style_)));
}

QSize KelvWrappedLabel::sizeHint() const {
    // One line of the whole text, up to a reasonable width.
    const int width = std::min(300, static_cast<int>(std::ceil(KelvFont::advance(text_, style_.points, style_.weight,
                                                                                  style_.design))));
    // The width is raised to 1 before measuring, and an empty text measures 0 high.
    return {width, heightForWidth(std::max(width, 1))};
}

QSize KelvWrappedLabel::minimumSizeHint() const {
    // A zero minimum lets layouts squeeze the label; it then wraps more and grows taller.
    return {0, 0};
}

void KelvWrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color());
    KelvWrappedText::draw(painter, QRectF(rect()), text_, style_);
}

}  // namespace kelvane
