#include "theme/KelvFont.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>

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

// The font at the whole pixel size nearest `points` × kOversample, and the
// scale that brings it to exactly `points`. A font made afresh looks its
// glyphs' engine up again on every use; the one kept for a size, weight,
// design and system family keeps its engine.
std::pair<QFont, qreal> oversampled(qreal points, QFont::Weight weight, Design design) {
    const int pixels = std::max(1, static_cast<int>(std::lround(points * kOversample)));
    struct Kept {
        int pixels;
        QFont::Weight weight;
        Design design;
        QString family;
        QFont font;
    };
    static std::vector<Kept> kept;
    const bool mono = design == Design::monospaced;
    const QString family =
        QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont).family();
    for (const Kept& each : kept)
        if (each.pixels == pixels && each.weight == weight && each.design == design && each.family == family)
            return {each.font, points / pixels};
    QFont large = font(points, weight, design);
    large.setPixelSize(pixels);
    if (kept.size() >= 64) kept.clear();
    kept.push_back({pixels, weight, design, family, large});
    return {large, points / pixels};
}

}  // namespace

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
    if (!(points > 0)) return;
    const auto [large, scale] = oversampled(points, weight, design);
    painter.save();
    painter.setFont(large);
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    painter.drawText(QRectF(QPointF(0, 0), rect.size() / scale), flags, text);
    painter.restore();
}

qreal advance(const QString& text, qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return 0;
    const auto [large, scale] = oversampled(points, weight, design);
    return QFontMetricsF(large).horizontalAdvance(text) * scale;
}

qreal lineHeight(qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return 0;
    const auto [large, scale] = oversampled(points, weight, design);
    const QFontMetricsF metrics(large);
    return (metrics.ascent() + metrics.descent()) * scale;
}

QString elided(const QString& text, qreal width, qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return text;
    const auto [large, scale] = oversampled(points, weight, design);
    return QFontMetricsF(large).elidedText(text, Qt::ElideRight, std::max<qreal>(width, 0) / scale);
}

qreal wrappedHeight(const QString& text, qreal width, qreal points, QFont::Weight weight, Design design) {
    if (!(points > 0)) return 0;
    const auto [large, scale] = oversampled(points, weight, design);
    const QFontMetricsF metrics(large);
    if (text.isEmpty()) return (metrics.ascent() + metrics.descent()) * scale;
    const QRectF box(0, 0, std::max<qreal>(width, 1) / scale, 1e6);
    return metrics.boundingRect(box, Qt::TextWordWrap, text).height() * scale;
}

}  // namespace kelvane::KelvFont
