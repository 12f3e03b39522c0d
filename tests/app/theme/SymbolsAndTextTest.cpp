/*
 * Checks that the symbol font's table and KelvFont's text helpers draw what they should. Symbols
 * must be listed once, be present in the font, sit centred in their em box, fall back to one glyph
 * for unknown names, cover every name the sensors, presets and windows use, and gain ink at
 * heavier weights. KelvFont must keep fractional point sizes through advances, line heights,
 * elision and drawn ink, and find real glyphs for Chinese text. Most checks draw into a small
 * QImage and count pixels against a threshold, so they test what is actually drawn rather than
 * only the metrics.
 */
#include <set>

#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "curves/FanPreset.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SensorSymbol.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {
namespace {

// Draws one symbol in black, centred on a 40-by-40 transparent image, so only the symbol's own ink
// carries alpha.
QImage drawSymbol(std::string_view name, qreal size = 24) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Symbols::draw(painter, name, QPointF(20, 20), size, Qt::black);
    return image;
}

// Counts pixels whose alpha is above 100 of 255, so faint antialiased edges do not count as ink.
int inkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) > 100;
    return ink;
}

TEST(Symbols, EveryMappedSymbolDrawsARealGlyph) {
    ASSERT_TRUE(Symbols::fontAvailable()) << Symbols::fontPath().toStdString();
    const QRawFont font(Symbols::fontPath(), 24);
    std::set<std::string_view> names;
    for (const SymbolGlyph& glyph : Symbols::table()) {
        SCOPED_TRACE(std::string(glyph.name));
        // The set's insert reports false for a name already seen, which catches a table entry
        // listed twice.
        EXPECT_TRUE(names.insert(glyph.name).second) << "listed twice";
        // If the font lacked the code point, drawing would show some other glyph instead of the
        // symbol.
        EXPECT_TRUE(font.supportsCharacter(static_cast<uint>(glyph.codePoint)));
        const QImage image = drawSymbol(glyph.name);
        EXPECT_GT(inkPixels(image), 20);
        // Drawn within its em box around the centre.
        const QRectF bounds = Symbols::path(glyph.name, 24).boundingRect();
        // The path is centred on the origin, so the bounding-box width must fit the em box of 24
        // points, with 0.01 of slack for floating-point error.
        EXPECT_LE(bounds.width(), 24 * Symbols::kEmPerPoint + 0.01);
        // With size 24, each coordinate of the centre may drift at most 4.8 units from the origin.
        EXPECT_LE(std::abs(bounds.center().x()), 24 * 0.2);
        EXPECT_LE(std::abs(bounds.center().y()), 24 * 0.2);
    }
}

TEST(Symbols, UnknownNamesDrawTheFallbackGlyph) {
    EXPECT_EQ(Symbols::find("no.such.symbol"), nullptr);
    // find gives null for an unknown name, while glyph still returns an entry, namely the
    // fallback.
    EXPECT_EQ(Symbols::glyph("no.such.symbol").codePoint, Symbols::fallback().codePoint);
    const QImage unknown = drawSymbol("no.such.symbol");
    EXPECT_GT(inkPixels(unknown), 20);
    // Comparing the images pixel for pixel shows that an unknown name draws exactly the fallback;
    // the next check guards against the fallback being indistinguishable from a real symbol.
    EXPECT_EQ(unknown, drawSymbol(Symbols::fallback().name));
    EXPECT_NE(unknown, drawSymbol("fanblades.fill"));
}

TEST(Symbols, CoverEverySymbolOfSensorsAndPresets) {
    for (SensorCategory category : kAllSensorCategories)
        EXPECT_NE(Symbols::find(sensorSymbol(category)), nullptr) << sensorSymbol(category);
    for (const FanPreset& preset : FanPreset::builtInPresets())
        EXPECT_NE(Symbols::find(preset.symbol), nullptr) << preset.symbol;
    // Symbols of new presets, the fan icon and the menu-bar label.
    for (const char* name : {"slider.horizontal.3", "fanblades.fill", "flame.fill"})
        EXPECT_NE(Symbols::find(name), nullptr) << name;
}

TEST(Symbols, CoverEverySymbolTheWindowsDraw) {
    // The popover, the manager window, the tour and the history cards name
    // these; a missing one would draw the question mark.
    for (const char* name :
         {"waveform.path.ecg", "xmark.circle.fill", "clock", "gearshape", "exclamationmark.triangle.fill", "xmark",
          "chevron.down", "chevron.up", "link", "link.badge.plus", "thermometer.medium", "arrow.counterclockwise",
          "checkmark.circle.fill", "checkmark", "plus", "plus.circle.fill", "minus.circle", "trash",
          "arrow.triangle.2.circlepath", "arrow.up", "arrow.right", "arrowtriangle.right.fill", "globe",
          "shield.lefthalf.filled", "checkmark.shield.fill", "sparkles", "tornado"})
        EXPECT_NE(Symbols::find(name), nullptr) << name;
}

TEST(Symbols, HeavierWeightsDrawThickerStrokes) {
    QImage regular(40, 40, QImage::Format_ARGB32_Premultiplied);
    QImage bold = regular;
    regular.fill(Qt::transparent);
    bold.fill(Qt::transparent);
    {
        // Each painter lives in its own block so it ends before its image is read.
        QPainter p(&regular);
        Symbols::draw(p, "xmark", QPointF(20, 20), 20, Qt::black, QFont::Normal);
    }
    {
        QPainter p(&bold);
        Symbols::draw(p, "xmark", QPointF(20, 20), 20, Qt::black, QFont::Bold);
    }
    EXPECT_GT(inkPixels(bold), inkPixels(regular));
}

TEST(KelvFont, SizesArePointsWithFractions) {
    // One point is one device-independent pixel; a QFont takes the nearest whole size.
    for (qreal points : {9.5, 10.25, 12.0, 16.0}) {
        const QFont font = KelvFont::system(points, QFont::DemiBold);
        // QFont keeps only whole sizes, so 10.25 comes out as 10 and 9.5 as 9 or 10, which is at
        // most 0.5 away in each case.
        EXPECT_LE(std::abs(QFontInfo(font).pixelSize() - points), 0.5) << points;
        EXPECT_EQ(font.weight(), QFont::DemiBold);
    }
    // Drawn text keeps the fraction: 10.5 pt lies half way between 10 and 11.
    const QString sample = QStringLiteral("Fan Speed 2400 RPM");
    const qreal at10 = KelvFont::advance(sample, 10);
    const qreal at105 = KelvFont::advance(sample, 10.5);
    const qreal at11 = KelvFont::advance(sample, 11);
    EXPECT_GT(at105, at10);
    EXPECT_LT(at105, at11);
    // 10.5 points must land within a fifth of the 10-to-11 gap of the midpoint, which whole-size
    // rounding would miss.
    EXPECT_NEAR(at105, (at10 + at11) / 2, (at11 - at10) * 0.2);
    // 21 points is twice 10.5, so the advance should double, within 2 %.
    EXPECT_NEAR(KelvFont::advance(sample, 21), 2 * at105, at105 * 0.02);
    // The monospaced role gives every character the same advance.
    EXPECT_NEAR(KelvFont::advance(QStringLiteral("iiii"), 12, QFont::Normal, KelvFont::Design::monospaced),
                KelvFont::advance(QStringLiteral("MMMM"), 12, QFont::Normal, KelvFont::Design::monospaced), 0.01);
    EXPECT_EQ(KelvFont::rounded(11, QFont::Bold).weight(), QFont::Bold);
}

TEST(KelvFont, LineHeightAndElisionKeepTheFraction) {
    // A line is a little taller than its size, and grows with it.
    const qreal at10 = KelvFont::lineHeight(10);
    EXPECT_GT(at10, 10);
    EXPECT_LT(at10, 16);
    // Line height grows linearly with size: 21 points should be about 2.1 times the height at 10,
    // within 5 %.
    EXPECT_NEAR(KelvFont::lineHeight(21), 2.1 * at10, at10 * 0.05);
    EXPECT_EQ(KelvFont::lineHeight(0), 0);
    // A text that fits stays whole; a longer one ends in an ellipsis and fits.
    const QString text = QStringLiteral("Auto sleep gaps · < 300 KB / 7d");
    const qreal full = KelvFont::advance(text, 9.5);
    EXPECT_EQ(KelvFont::elided(text, full + 1, 9.5), text);
    // At half the natural width the text must be cut and end in U+2026, and the result must still
    // fit.
    const QString cut = KelvFont::elided(text, full / 2, 9.5);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(KelvFont::advance(cut, 9.5), full / 2 + 0.01);
    // A negative width leaves no room for anything, not even the ellipsis.
    EXPECT_TRUE(KelvFont::elided(text, -5, 9.5).isEmpty());
}

// The horizontal extent of the ink of `text` drawn at `points`.
int inkWidth(const QString& text, qreal points) {
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    KelvFont::drawText(painter, QRectF(0, 0, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, text, points);
    painter.end();
    // left starts past the right edge and right before the left edge, so the first dark pixel
    // moves both; if nothing is dark the result is -301.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left;
}

TEST(KelvFont, DrawsTextAtFractionalSizes) {
    const QString sample = QStringLiteral("MMMMMMMMMMMMMMMM");
    const int at10 = inkWidth(sample, 10);
    const int at105 = inkWidth(sample, 10.5);
    const int at11 = inkWidth(sample, 11);
    // Sixteen capital Ms widen the sample until a half point shows as more than 2 pixels of
    // difference on each side.
    EXPECT_GT(at105, at10 + 2);
    EXPECT_LT(at105, at11 - 2);
}

QImage drawText(const QString& text) {
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    KelvFont::drawText(painter, QRectF(0, 0, 120, 40), Qt::AlignCenter, text, 20);
    return image;
}

TEST(KelvFont, ChineseTextDrawsRealGlyphs) {
    const QString text = QStringLiteral("玫瑰柔粉 风扇转速 纯黑");
    for (const QFont& font : {KelvFont::system(13), KelvFont::rounded(13, QFont::DemiBold), KelvFont::monospaced(11)}) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> indexes = run.glyphIndexes();
            for (quint32 index : indexes) {
                // Glyph index 0 is a font's missing-glyph box.
                EXPECT_NE(index, 0u) << "a missing glyph is drawn as an empty box";
                ++glyphs;
            }
            const QString family = run.rawFont().familyName();
            // Only runs drawn with a font whose family name contains CJK are checked for these
            // characters.
            if (family.contains(QStringLiteral("CJK"))) {
                for (QChar c : QStringLiteral("玫风纯"))
                    EXPECT_TRUE(run.rawFont().supportsCharacter(c)) << family.toStdString();
            }
        }
        // Each character in this text, spaces included, is one UTF-16 unit and should shape to one
        // glyph.
        EXPECT_EQ(glyphs, text.size());
    }
    // Different characters look different: boxes would all be alike.
    const QImage fan = drawText(QStringLiteral("风"));
    const QImage black = drawText(QStringLiteral("黑"));
    int dark = 0;
    for (int y = 0; y < fan.height(); ++y)
        for (int x = 0; x < fan.width(); ++x) dark += qGray(fan.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    // Missing-glyph boxes would draw both characters alike.
    EXPECT_NE(fan, black);
}

}  // namespace
}  // namespace kelvane
