/*
 * Maps the views' symbol names to icon-font glyphs and turns each glyph into a painter path. A
 * lookup walks a fixed table and falls back to one entry. path() loads the font once at a
 * reference size, caches each code point's outline centred on the origin, then caches each (code
 * point, size) scaled copy. draw() fills that path and strokes it thicker for heavier weights. The
 * font and both caches are function-local statics with no locking, so all drawing stays on one
 * thread.
 */
#include "theme/Symbols.hpp"

#include <map>
#include <unordered_map>

#include <QPainter>
#include <QRawFont>

namespace kelvane::Symbols {

namespace {

// Each symbol name the views use and its Material Design Icons glyph. The
// last row is the fallback for a name not in the table.
constexpr SymbolGlyph kTable[] = {
    {"fanblades.fill", "fan", 0xF210},
    {"flame.fill", "fire", 0xF238},
    {"flame", "fire", 0xF238},
    {"waveform.path.ecg", "pulse", 0xF430},
    {"xmark.circle.fill", "close-circle", 0xF159},
    {"xmark", "close", 0xF156},
    {"clock", "clock", 0xF150},
    {"gearshape", "settings", 0xF493},
    {"exclamationmark.triangle.fill", "alert", 0xF026},
    {"chevron.down", "chevron-down", 0xF140},
    {"chevron.up", "chevron-up", 0xF143},
    {"link", "link-variant", 0xF339},
    {"link.badge.plus", "call-split", 0xF0FB},
    {"thermometer.medium", "thermometer", 0xF50F},
    {"arrow.counterclockwise", "rotate-left", 0xF465},
    {"checkmark.circle.fill", "check-circle", 0xF5E0},
    {"checkmark", "check", 0xF12C},
    {"plus", "plus", 0xF415},
    {"plus.circle.fill", "plus-circle", 0xF417},
    {"minus.circle", "minus-circle-outline", 0xF377},
    {"trash", "delete", 0xF1C0},
    {"arrow.triangle.2.circlepath", "sync", 0xF4E6},
    {"arrow.up", "arrow-up", 0xF05D},
    {"arrow.right", "arrow-right", 0xF054},
    {"arrowtriangle.right.fill", "play", 0xF40A},
    {"globe", "earth", 0xF1E7},
    {"shield.lefthalf.filled", "security", 0xF483},
    {"checkmark.shield.fill", "verified", 0xF565},
    {"sparkles", "auto-fix", 0xF068},
    {"wind", "weather-windy", 0xF59D},
    {"tornado", "weather-windy-variant", 0xF59E},
    {"slider.horizontal.3", "tune", 0xF62E},
    {"cpu", "memory", 0xF35B},
    {"sparkles.tv", "television", 0xF502},
    {"memorychip", "chip", 0xF61A},
    {"rectangle.3.group", "view-module", 0xF573},
    {"internaldrive", "harddisk", 0xF2CA},
    {"battery.75percent", "battery-70", 0xF080},
    {"bolt.fill", "flash", 0xF241},
    {"wifi", "wifi", 0xF5A9},
    {"macbook", "laptop-mac", 0xF324},
};

// Kept outside kTable, so find() can report a miss as nullptr while glyph() still has something to
// draw.
constexpr SymbolGlyph kFallback = {"questionmark", "help-circle-outline", 0xF625};

// Outlines are kept at this em size and scaled for drawing.
constexpr qreal kReferenceEm = 100;

// Loaded on first use and never reloaded. If the file is missing, the font stays invalid for the
// whole process and every path is empty.
const QRawFont& font() {
    static const QRawFont raw(fontPath(), kReferenceEm);
    return raw;
}

}  // namespace

std::span<const SymbolGlyph> table() {
    return kTable;
}

const SymbolGlyph& fallback() {
    return kFallback;
}

// A linear scan comparing whole names, where the first match wins. Names that share a glyph (flame
// and flame.fill) are separate rows with the same code point.
const SymbolGlyph* find(std::string_view name) {
    for (const SymbolGlyph& glyph : kTable)
        if (glyph.name == name) return &glyph;
    return nullptr;
}

const SymbolGlyph& glyph(std::string_view name) {
    const SymbolGlyph* found = find(name);
    return found ? *found : kFallback;
}

QString fontPath() {
    return QStringLiteral("/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf");
}

bool fontAvailable() {
    return font().isValid();
}

QPainterPath path(std::string_view name, qreal pointSize) {
    // Drawn on the main thread only, like every view.
    static std::unordered_map<char32_t, QPainterPath> outlines;
    const SymbolGlyph& entry = glyph(name);
    // Keyed by code point, not name, so names sharing a glyph share one outline.
    auto it = outlines.find(entry.codePoint);
    if (it == outlines.end()) {
        QPainterPath outline;
        if (font().isValid()) {
            const char32_t codePoint = entry.codePoint;
            const QList<quint32> indexes = font().glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
            // Glyph index 0 is the font's missing-glyph entry. Leaving the outline empty then
            // draws nothing instead of a placeholder box. At the reference em of 100, the
            // translate below moves x by −50 and y by +37.5.
            if (!indexes.isEmpty() && indexes.front() != 0) {
                outline = font().pathForGlyph(indexes.front());
                // The icons are drawn on a square grid whose bottom lies an
                // eighth of the em below the baseline; centre that square on the origin.
                outline.translate(-kReferenceEm / 2, kReferenceEm * (0.5 - 0.125));
            }
        }
        // An empty outline is cached too, so a missing font or glyph is not retried on every
        // frame.
        it = outlines.emplace(entry.codePoint, outline).first;
    }
    // The sizes a view draws are few and drawn again and again (a turning
    // icon many times a second): each is scaled once.
    static std::map<std::pair<char32_t, qreal>, QPainterPath> scaled;
    // The key is the exact qreal size, so two sizes that differ only by rounding get separate
    // entries. The map grows by one entry per distinct size and is never trimmed.
    const auto key = std::make_pair(entry.codePoint, pointSize);
    auto sized = scaled.find(key);
    if (sized == scaled.end()) {
        // For example, 20 pt gives 20 × 1.2 / 100 = 0.24, so the 100-unit em box becomes 24 units
        // wide.
        const qreal scale = pointSize * kEmPerPoint / kReferenceEm;
        sized = scaled.emplace(key, QTransform::fromScale(scale, scale).map(it->second)).first;
    }
    return sized->second;
}

qreal weightStroke(QFont::Weight weight, qreal pointSize) {
    qreal factor = 0;
    // Checked from heaviest down, so each weight takes the first band it reaches. Normal and
    // lighter get 0 and are only filled. Bold at 20 pt strokes 0.06 × 20 = 1.2.
    if (weight >= QFont::Black) factor = 0.09;
    else if (weight >= QFont::ExtraBold) factor = 0.075;
    else if (weight >= QFont::Bold) factor = 0.06;
    else if (weight >= QFont::DemiBold) factor = 0.04;
    else if (weight >= QFont::Medium) factor = 0.02;
    return factor * pointSize;
}

void draw(QPainter& painter, std::string_view name, const QPointF& centre, qreal pointSize, const QColor& color,
          QFont::Weight weight) {
    // A null centre means (0, 0), so the translate is skipped: the cached path is already centred
    // on the origin.
    const QPainterPath outline = centre.isNull() ? path(name, pointSize) : path(name, pointSize).translated(centre);
    // save/restore hands the caller's pen, brush and render hints back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = weightStroke(weight, pointSize);
    // The pen is centred on the outline, so it grows the shape by half its width on every side.
    // Round caps and joins keep corners soft. No pen at zero width keeps normal weights at exact
    // glyph size.
    painter.setPen(stroke > 0 ? QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
    painter.setBrush(color);
    painter.drawPath(outline);
    painter.restore();
}

}  // namespace kelvane::Symbols
