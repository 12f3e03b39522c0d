// The kit's one text layer: one line height for every size and face, every
// glyph whole in it, wrapped lines that break at the width, honour a line
// limit and take the style's spacing, an empty text that takes no room, the
// kept wrap equal to a fresh one, and the label built on them, with its
// colours.
#include <numeric>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include "support/Pixels.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvText.hpp"

namespace kelvane {
namespace {

using test::inkMiddle;

const QString kSentence = QStringLiteral("Kelvane stays neatly in your top menu bar and opens a compact panel.");

int up(qreal value) {
    return static_cast<int>(std::ceil(value - 1e-6));
}

TEST(KelvText, OneLineIsOneHeightWhateverTheFaceOrPath) {
    struct Case {
        qreal points;
        QFont::Weight weight;
        KelvFont::Design design;
        qreal expected;
    };
    const Case cases[] = {
        {11, QFont::Normal, KelvFont::Design::standard, 13.2},
        {11, QFont::Bold, KelvFont::Design::monospaced, 13.2},
        {16, QFont::Bold, KelvFont::Design::rounded, 19.2},
        {9.8, QFont::Normal, KelvFont::Design::standard, 11.76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        const TextStyle style{c.points, c.weight, c.design};
        EXPECT_NEAR(KelvFont::lineHeight(c.points), c.expected, 1e-9);
        EXPECT_NEAR(style.lineHeight(), c.expected, 1e-9);
        EXPECT_NEAR(KelvText::height(QStringLiteral("Kelvane"), 1000, style), c.expected, 1e-9);
        // Chinese text keeps the Latin pitch.
        EXPECT_NEAR(KelvText::height(QStringLiteral("风扇"), 1000, style), c.expected, 1e-9);
        KelvLabel single(QStringLiteral("Kelvane"), c.points, c.weight);
        single.setTextFont(c.points, c.weight, c.design);
        EXPECT_EQ(single.sizeHint().height(), up(c.expected));
        KelvLabel wrapping(QStringLiteral("Kelvane"), c.points, c.weight);
        wrapping.setTextFont(c.points, c.weight, c.design);
        wrapping.setMaximumLines(0);
        EXPECT_EQ(wrapping.heightForWidth(1000), up(c.expected));
    }
    EXPECT_EQ(KelvFont::lineHeight(0), 0);
}

TEST(KelvText, AnEmptyTextTakesNoRoom) {
    const TextStyle style{12};
    EXPECT_TRUE(KelvText::wrap(QString(), 100, style).lines.isEmpty());
    EXPECT_EQ(KelvText::height(QString(), 100, style), 0);
    for (int limit : {1, 0, 2}) {
        SCOPED_TRACE(limit);
        KelvLabel label(QString(), 12);
        label.setMaximumLines(limit);
        EXPECT_EQ(label.sizeHint(), QSize(0, 0));
        EXPECT_EQ(label.minimumSizeHint(), QSize(0, 0));
        EXPECT_EQ(label.heightForWidth(100), 0);
        EXPECT_TRUE(label.linesFor(100).isEmpty());
    }
}

TEST(KelvText, LinesBreakAtTheWidthUpToTheLimitAndTakeTheSpacing) {
    const qreal narrow = KelvFont::advance(kSentence, 12) / 3.5;
    const int natural = KelvText::wrap(kSentence, narrow, TextStyle{12}).lines.size();
    ASSERT_GE(natural, 4);
    EXPECT_LT(KelvText::wrap(kSentence, narrow * 2, TextStyle{12}).lines.size(), natural);
    EXPECT_GT(KelvText::wrap(QStringLiteral("点开它就会弹出右侧这块小巧面板，已实时识别到你的风扇与温度探针。"), 80,
                             TextStyle{12})
                  .lines.size(),
              3) << "Chinese text breaks between characters";
    EXPECT_EQ(KelvText::wrap(QStringLiteral("one\ntwo"), 1000, TextStyle{12}).lines,
              QStringList({QStringLiteral("one"), QStringLiteral("two")}));

    struct Case {
        int limit;
        qreal spacing;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {0, 0, natural, false}, {0, 2.5, natural, false}, {1, 0, 1, true},
        {2, 2.5, 2, true},      {natural, 0, natural, false}, {natural + 3, 1, natural, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " spacing " << c.spacing);
        const TextStyle style{12, QFont::Normal, KelvFont::Design::standard, c.spacing};
        const KelvText::Lines& lines = KelvText::wrap(kSentence, narrow, style, c.limit);
        ASSERT_EQ(lines.lines.size(), c.lines);
        EXPECT_EQ(lines.lines.back().endsWith(QChar(0x2026)), c.cut);
        for (const QString& line : lines.lines) {
            EXPECT_LE(style.width(line), narrow + 0.01) << line.toStdString();
            EXPECT_FALSE(line.endsWith(QLatin1Char(' ')));
        }
        const qreal height = c.lines * style.lineHeight() + (c.lines - 1) * c.spacing;
        EXPECT_NEAR(lines.height(style), height, 1e-9);

        // The label shows the same lines and asks for the same height.
        KelvLabel label(kSentence, 12);
        label.setTextStyle(style);
        label.setMaximumLines(c.limit);
        if (c.limit == 1) {
            EXPECT_FALSE(label.hasHeightForWidth());
            continue;
        }
        EXPECT_EQ(label.linesFor(narrow), lines.lines);
        EXPECT_EQ(label.heightForWidth(static_cast<int>(narrow)), up(KelvText::height(kSentence, static_cast<int>(narrow), style, c.limit)));
    }
}

TEST(KelvText, AKeptWrapEqualsAFreshOne) {
    const TextStyle style{11, QFont::DemiBold};
    const KelvText::Lines first = KelvText::wrap(kSentence, 120, style, 3);
    // Others' texts push it out of the cache; measured again it is the same.
    for (int i = 0; i < 600; ++i) KelvText::wrap(QStringLiteral("filler %1 text").arg(i), 60, style);
    const KelvText::Lines again = KelvText::wrap(kSentence, 120, style, 3);
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_DOUBLE_EQ(again.width, first.width);
    // Kept per width, style and limit: none of them answers for another.
    EXPECT_NE(KelvText::wrap(kSentence, 240, style, 3).lines, first.lines);
    EXPECT_NE(KelvText::wrap(kSentence, 120, TextStyle{8, QFont::DemiBold}, 3).lines, first.lines);
    EXPECT_NE(KelvText::wrap(kSentence, 120, style, 2).lines, first.lines);
}

// How much ink (darkness on white) each row of `image` holds.
std::vector<qint64> inkRows(const QImage& image) {
    std::vector<qint64> rows(static_cast<std::size_t>(image.height()), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) rows[static_cast<std::size_t>(y)] += 255 - qGray(image.pixel(x, y));
    return rows;
}

QImage renderedLabel(KelvLabel& label, QSize size, int ratio) {
    label.resize(size);
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A single line is as tall as its style's line height, which is less than
// the face's ascent and descent: the tails of descenders and brackets, and
// Chinese glyphs, must still fall inside it. The same label with room around
// it draws the line unclipped; the tight one must show every row of it.
TEST(KelvLabel, ASingleLineShowsEveryGlyphWhole) {
    const struct {
        const char* text;
        qreal points;
        QFont::Weight weight;
        KelvFont::Design design;
    } cases[] = {
        {"gpy)", 11, QFont::Normal, KelvFont::Design::standard},
        {"gpy)", 13, QFont::DemiBold, KelvFont::Design::standard},
        {"gpy)", 16, QFont::Bold, KelvFont::Design::rounded},
        {"gpy)", 10.5, QFont::Medium, KelvFont::Design::monospaced},
        {"（", 11, QFont::Normal, KelvFont::Design::standard},
        {"（", 13, QFont::DemiBold, KelvFont::Design::standard},
        {"实时硬件传感器（SMC）", 12, QFont::Normal, KelvFont::Design::standard},
        {"Fan Hardware Telemetry", 15, QFont::Bold, KelvFont::Design::standard},
    };
    const auto sum = [](auto from, auto to) { return std::accumulate(from, to, qint64{0}); };
    for (int ratio : {1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " at " << c.points << " pt, " << ratio << "x");
            KelvLabel label(QString::fromUtf8(c.text), c.points, c.weight);
            label.setTextFont(c.points, c.weight, c.design);
            label.setColor(Qt::black);
            const QSize size = label.sizeHint();
            ASSERT_EQ(size.height(), up(KelvFont::lineHeight(c.points)));
            const std::vector<qint64> tight = inkRows(renderedLabel(label, size, ratio));
            const std::vector<qint64> roomy =
                inkRows(renderedLabel(label, size + QSize(0, 2 * size.height()), ratio));
            const qint64 whole = sum(roomy.begin(), roomy.end());
            ASSERT_GT(whole, 0);
            // Every row of the unclipped line, descenders' tails included, in the label's rows.
            bool found = false;
            for (std::size_t top = 0; top + tight.size() <= roomy.size() && !found; ++top)
                found = std::equal(tight.begin(), tight.end(), roomy.begin() + static_cast<std::ptrdiff_t>(top)) &&
                        sum(tight.begin(), tight.end()) == whole;
            EXPECT_TRUE(found) << "the label shows " << sum(tight.begin(), tight.end()) << " of " << whole
                               << " ink; below its middle " << sum(tight.begin() + tight.size() / 2, tight.end());
        }
}

// Figures, capitals and Chinese (text without descenders) sit level with the
// box they stand in: the middle of their ink within one device pixel of the
// box's, in a badge pill and in a capsule button with a trailing arrow.
TEST(KelvText, FiguresCapitalsAndChineseSitInTheMiddleOfTheirPillsAndButtons) {
    struct Box {
        const char* name;
        qreal points;
        QFont::Weight weight;
        KelvFont::Design design;
        qreal paddingH, paddingV;
        bool arrow;
    };
    const Box boxes[] = {
        {"pill", 10.5, QFont::Bold, KelvFont::Design::monospaced, 8, 3, false},
        {"badge", 9, QFont::Bold, KelvFont::Design::standard, 7, 2.5, false},
        {"button", 12, QFont::Medium, KelvFont::Design::standard, 14, 6, true},
    };
    for (int ratio : {1, 2})
        for (const Box& box : boxes)
            for (const char* text : {"2000", "STEP 2 OF 4", "恒定常转"}) {
                SCOPED_TRACE(testing::Message() << box.name << " \"" << text << "\" at " << ratio << "x");
                KelvCapsulePill pill;
                pill.setLabel(QString::fromUtf8(text));
                pill.setTextFont(box.points, box.design);
                pill.setPadding(box.paddingH, box.paddingV);
                if (box.arrow) pill.setSymbol(QStringLiteral("arrow.right"), KelvCapsulePill::SymbolSide::trailing);
                const KelvPillLook look{{{QColor(217, 87, 128)}}, Qt::white, {}, 0, box.weight};
                pill.setLooks(look, look);
                pill.resize(pill.sizeHint());
                QImage image(pill.size() * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                pill.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
                // The text's columns, inside the box's smoothed edge.
                const qreal textWidth = KelvFont::advance(pill.label(), box.points, box.weight, box.design);
                const QRect area(qRound(box.paddingH * ratio), 2 * ratio, qRound(textWidth * ratio),
                                 image.height() - 4 * ratio);
                EXPECT_NEAR(inkMiddle(image, area), image.height() / 2.0, 1.0);
            }
}

// Text the views draw themselves, in a box one line tall: as much ink as the
// same text drawn centred in a box with room around it.
TEST(KelvFont, TextDrawnInALineBoxShowsEveryGlyphWhole) {
    const QString text = QStringLiteral("gpy) 实时（传感器）");
    const auto sum = [](const std::vector<qint64>& rows) { return std::accumulate(rows.begin(), rows.end(), qint64{0}); };
    for (int ratio : {1, 2})
        for (qreal points : {10.5, 12.0, 13.0}) {
            SCOPED_TRACE(testing::Message() << points << " pt, " << ratio << "x");
            const auto drawn = [&](qreal boxHeight) {
                QImage image(QSize(200, 60) * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setPen(Qt::black);
                KelvFont::drawText(painter, QRectF(2, 30 - boxHeight / 2, 196, boxHeight),
                                   Qt::AlignLeft | Qt::AlignVCenter, text, points, QFont::DemiBold);
                return inkRows(image);
            };
            const std::vector<qint64> line = drawn(KelvFont::lineHeight(points));
            EXPECT_EQ(sum(line), sum(drawn(50)));
            EXPECT_GT(sum(line), 0);
        }
}

// A label's semantic colour is resolved for the appearance it draws in each
// time it paints, so a change of the system's appearance reaches it.
TEST(KelvLabel, ASemanticColourTakesItsReadableShadeInTheLabelsAppearance) {
    const QColor orange = systemOrange(ColorScheme::light);
    const TextStyle large{14, QFont::Bold};
    const TextStyle body{12, QFont::Bold};
    for (const AppearanceSurface surface : {AppearanceSurface::system, AppearanceSurface::pureLight}) {
        SCOPED_TRACE(std::string(surface.rawValue()));
        KelvLabel label(QStringLiteral("Peak 77.8°"), 12, QFont::Bold);
        label.setInk(orange, surface);
        label.setPalette(QPalette(QColor(239, 239, 239)));
        EXPECT_EQ(label.textColor(), surface.textColor(orange, ColorScheme::light));
        EXPECT_GE(contrastRatio(label.textColor(), surface.textBackdrop(ColorScheme::light)), 4.5);
        label.setTextStyle(large);
        EXPECT_EQ(label.textColor(), surface.textColor(orange, ColorScheme::light, {}, TextSize::large));
        label.setTextStyle(body);
        // On a tinted fill, deeper still.
        label.setInk(orange, surface, atOpacity(orange, 0.2));
        EXPECT_LT(label.textColor().lightnessF(), surface.textColor(orange, ColorScheme::light).lightnessF());
        // Dark glass: the shade that reads there; pure white stays light.
        const QColor onLight = label.textColor();
        QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, Qt::white);
        label.setPalette(dark);
        EXPECT_EQ(label.textColor() == onLight, surface == AppearanceSurface::pureLight);
        EXPECT_GE(contrastRatio(label.textColor(), surface.textBackdrop(ColorScheme::dark, atOpacity(orange, 0.2))),
                  4.5);
        // A fixed colour, and no colour at all, end it.
        label.setColor(Qt::green);
        EXPECT_EQ(label.textColor(), QColor(Qt::green));
        label.setInk(orange, surface);
        label.setColor(QColor());
        EXPECT_EQ(label.textColor(), QColor(Qt::white));
    }
    // The red tone reads on every surface, light and dark.
    KelvLabel error(11, QFont::Normal, KelvLabel::Tone::red);
    error.setPalette(QPalette(QColor(239, 239, 239)));
    for (const AppearanceSurface surface : {AppearanceSurface::system, AppearanceSurface::pureLight})
        EXPECT_GE(contrastRatio(error.textColor(), surface.textBackdrop(ColorScheme::light)), 4.5);
    QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    error.setPalette(dark);
    for (const AppearanceSurface surface : {AppearanceSurface::system, AppearanceSurface::pureBlack})
        EXPECT_GE(contrastRatio(error.textColor(), surface.textBackdrop(ColorScheme::dark)), 4.5);
}

TEST(KelvLabel, DrawsItsLinesInItsColourWithinTheHeightItAsksFor) {
    KelvLabel label;
    label.setTextStyle({12, QFont::Normal, KelvFont::Design::standard, 2.5});
    label.setMaximumLines(0);
    label.setText(kSentence);
    label.setColor(QColor(255, 0, 0));
    const int wide = label.heightForWidth(2000);
    const int narrow = label.heightForWidth(120);
    EXPECT_GT(narrow, 2 * wide);
    label.resize(120, narrow);
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image);
    int red = 0;
    int lowest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 120) {
                ++red;
                lowest = y;
            }
        }
    EXPECT_GT(red, 50);
    // The last line is drawn inside the height asked for, near its bottom.
    EXPECT_GT(lowest, narrow - 12);
    EXPECT_LT(lowest, narrow);
    // An invalid colour returns to the tone.
    label.setColor(QColor());
    label.setTone(KelvLabel::Tone::red);
    EXPECT_NE(label.textColor(), QColor(255, 0, 0));
}

}  // namespace
}  // namespace kelvane
