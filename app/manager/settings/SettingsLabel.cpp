/*
 * Draws a plain text line by line at a given point size, and works out its own sizes so layouts
 * can shrink, elide or wrap it. setText, setTextStyle, setMaximumLines and setLeadingSymbol all
 * end in changed, which asks for both a new layout and a repaint, while tone and colour changes
 * only repaint. linesFor turns text and width into the drawn lines, and heightForWidth and
 * paintEvent both go through it, so the height asked for matches what is painted at that width.
 */
#include "manager/settings/SettingsLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "theme/ColorScheme.hpp"
#include "theme/KelvWrappedText.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

SettingsLabel::SettingsLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SettingsLabel::SettingsLabel(qreal points, QFont::Weight weight, Tone tone, QWidget* parent) : SettingsLabel(parent) {
    points_ = points;
    weight_ = weight;
    tone_ = tone;
}

void SettingsLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void SettingsLabel::setTextStyle(qreal points, QFont::Weight weight, KelvFont::Design design) {
    points_ = points;
    weight_ = weight;
    design_ = design;
    changed();
}

void SettingsLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void SettingsLabel::setColor(const QColor& color) {
    tone_ = Tone::custom;
    if (color == color_) return;
    color_ = color;
    update();
}

QColor SettingsLabel::color() const {
    const ColorScheme scheme = colorSchemeOf(*this);
    switch (tone_) {
        case Tone::primary: return primaryColor(scheme);
        case Tone::secondary: return secondaryColor(scheme);
        case Tone::red: return systemRed(scheme);
        case Tone::custom: break;
    }
    return color_;
}

void SettingsLabel::setMaximumLines(int lines) {
    // Negative counts clamp to 0, which wraps without limit; only 1 keeps the single elided line.
    maximumLines_ = std::max(0, lines);
    // A wrapping text takes the height its width needs: a fixed height
    // would hold it to one line.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(wraps() ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps());
    setSizePolicy(policy);
    changed();
}

void SettingsLabel::setLeadingSymbol(const QString& name, qreal points, const QColor& color, qreal spacing) {
    symbol_ = name;
    symbolPoints_ = points;
    symbolColor_ = color;
    symbolSpacing_ = spacing;
    changed();
}

qreal SettingsLabel::symbolWidth() const {
    return symbol_.isEmpty() ? 0 : symbolPoints_ + symbolSpacing_;
}

void SettingsLabel::changed() {
    updateGeometry();
    update();
}

qreal SettingsLabel::lineHeight() const {
    return KelvFont::lineHeight(points_, weight_, design_);
}

QStringList SettingsLabel::linesFor(qreal width) const {
    if (text_.isEmpty()) return {};
    // One line: cut to the width left after the leading symbol.
    if (!wraps()) return {KelvFont::elided(text_, width - symbolWidth(), points_, weight_, design_)};

    // Line breaks of the text itself break lines too.
    QString text = text_;
    // CR LF pairs are replaced first, so each becomes one break rather than two.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);

    const std::vector<KelvWrappedText::LineSpan> spans =
        KelvWrappedText::lineSpans(text, width, {points_, weight_, design_});
    QStringList lines;
    for (const KelvWrappedText::LineSpan& span : spans) {
        // With a limit of 3, spans one and two are copied as they are, and the third line gets all
        // the remaining text, its breaks turned to spaces, elided to the width.
        if (maximumLines_ > 0 && lines.size() == maximumLines_ - 1) {
            // The last line allowed holds the rest, cut to fit.
            QString rest = text.mid(span.start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << KelvFont::elided(rest.trimmed(), width, points_, weight_, design_);
            break;
        }
        QString piece = text.mid(span.start, span.length);
        // The separator at a span's end is dropped, because the span already ends the line.
        piece.remove(QChar::LineSeparator);
        // Spaces where a line wraps are not drawn.
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
        lines << piece;
    }
    return lines;
}

// An empty text takes no room at all.
QSize SettingsLabel::sizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    // Natural width is the whole text on one line plus the symbol; height is whichever is taller,
    // the line or the symbol.
    const qreal width = symbolWidth() + KelvFont::advance(text_, points_, weight_, design_);
    const qreal height = std::max(lineHeight(), symbol_.isEmpty() ? 0.0 : symbolPoints_);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize SettingsLabel::minimumSizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    // Minimum width is the symbol alone, so a layout may squeeze the text down to its ellipsis.
    return {static_cast<int>(std::ceil(symbolWidth())), sizeHint().height()};
}

bool SettingsLabel::hasHeightForWidth() const {
    return wraps();
}

int SettingsLabel::heightForWidth(int width) const {
    if (!wraps()) return sizeHint().height();
    const auto count = static_cast<qreal>(linesFor(width).size());
    // Three lines at a line height of 15.2 give ceil(45.6) = 46.
    return static_cast<int>(std::ceil(count * lineHeight()));
}

void SettingsLabel::paintEvent(QPaintEvent*) {
    const QStringList shown = lines();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color();
    const qreal left = symbolWidth();
    if (!symbol_.isEmpty())
        Symbols::draw(painter, symbol_.toStdString(), QPointF(symbolPoints_ / 2, height() / 2.0), symbolPoints_,
                      symbolColor_.isValid() ? symbolColor_ : ink);
    painter.setPen(ink);
    // A single line in a widget 20 high, with a step of 15, starts at 2.5.
    const qreal step = lineHeight();
    // A single line stands in the middle of its height, wrapped lines from the top.
    qreal top = shown.size() == 1 ? (height() - step) / 2 : 0;
    for (const QString& line : shown) {
        KelvFont::drawText(painter, QRectF(left, top, width() - left, step),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line, points_, weight_, design_);
        top += step;
    }
}

}  // namespace kelvane
