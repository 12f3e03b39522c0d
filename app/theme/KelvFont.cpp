#include "theme/KelvFont.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>

#include "theme/KelvText.hpp"

namespace kelvane::KelvFont {

namespace {

// Qt sizes fonts in typographic points (1/72 inch); ours are device-independent pixels.
qreal qtPointSize(qreal points) {
    qreal dpi = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    return points * 72 / dpi;
}

// Text is laid out this many times larger, at a whole pixel size, then scaled down.
constexpr qreal kOversample = 8;

// Oversampled::baselineBelowMiddle, in the units of `font`: half the
// height of its capitals and figures.
qreal capCentredBaseline(const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal capHeight = metrics.capHeight();
    if (!(capHeight > 0)) capHeight = -metrics.tightBoundingRect(QStringLiteral("H")).top();
    return capHeight / 2;
}

}  // namespace

// A font made afresh looks its glyphs' engine up again on every use; the one
// kept for a size, weight, design and system family keeps its engine.
Oversampled oversampled(qreal points, QFont::Weight weight, Design design) {
    const int pixels = std::max(1, static_cast<int>(std::lround(points * kOversample)));
    struct Kept {
        int pixels;
        QFont::Weight weight;
        Design design;
        QString family;
        QFont font;
        qreal baseline;
    };
    static std::vector<Kept> kept;
    const bool mono = design == Design::monospaced;
    const QString family =
        QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont).family();
    for (const Kept& each : kept)
        if (each.pixels == pixels && each.weight == weight && each.design == design && each.family == family)
            return {each.font, points / pixels, each.baseline * points / pixels};
    QFont large = font(points, weight, design);
    large.setPixelSize(pixels);
    const qreal baseline = capCentredBaseline(large);
    if (kept.size() >= 64) kept.clear();
    kept.push_back({pixels, weight, design, family, large, baseline});
    return {large, points / pixels, baseline * points / pixels};
}

QFont font(qreal points, QFont::Weight weight, Design design) {
    const bool mono = design == Design::monospaced;
    QFont base = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    QFont result;
    result.setFamilies({base.family(), mono ? QStringLiteral("Noto Sans Mono CJK SC") : QStringLiteral("Noto Sans CJK SC")});
    if (mono) result.setStyleHint(QFont::Monospace);
    result.setPointSizeF(qtPointSize(points));
    result.setWeight(weight);
    // Fractional sizes keep their exact metrics.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, qreal points,
              QFont::Weight weight, Design design) {
    if (!(points > 0) || text.isEmpty()) return;
    const qreal line = lineHeight(points);
    qreal top = rect.top();
    if (flags & Qt::AlignVCenter) top = rect.center().y() - line / 2;
    else if (flags & Qt::AlignBottom) top = rect.bottom() - line;
    KelvText::drawLine(painter, QRectF(rect.left(), top, rect.width(), line), text, TextStyle{points, weight, design},
                       Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
}

qreal advance(const QString& text, qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return 0;
    const Oversampled large = oversampled(points, weight, design);
    return QFontMetricsF(large.font).horizontalAdvance(text) * large.scale;
}

qreal lineHeight(qreal points) {
    return points > 0 ? points * kLineHeightPerPoint : 0;
}

QString elided(const QString& text, qreal width, qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return text;
    const Oversampled large = oversampled(points, weight, design);
    return QFontMetricsF(large.font).elidedText(text, Qt::ElideRight, std::max<qreal>(width, 0) / large.scale);
}

}  // namespace kelvane::KelvFont
