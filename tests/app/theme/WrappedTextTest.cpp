// Wrapped plain text: lines break at the width and are spaced as asked, the
// height follows the text and the width (never a stale layout), and the
// label draws in its colour at exactly the height it asks for.
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "theme/KelvFont.hpp"
#include "theme/KelvWrappedText.hpp"

namespace kelvane {
namespace {

const QString kSentence = QStringLiteral("Kelvane stays neatly in your top menu bar and opens a compact panel.");

TEST(KelvWrappedText, LinesBreakAtTheWidthAndTakeTheExtraSpacing) {
    const KelvWrappedText::Style tight{12};
    const KelvWrappedText::Style spaced{12, QFont::Normal, KelvFont::Design::standard, 2.5};
    const qreal line = KelvWrappedText::height(QStringLiteral("Kelvane"), 1000, tight);
    EXPECT_NEAR(line, KelvFont::lineHeight(12), 1.5);
    EXPECT_NEAR(KelvWrappedText::height(kSentence, 2000, tight), line, 0.01) << "one line when it fits";

    const qreal narrow = KelvFont::advance(kSentence, 12) / 3.5;
    const qreal wrapped = KelvWrappedText::height(kSentence, narrow, tight);
    const int lines = qRound(wrapped / line);
    EXPECT_GE(lines, 4);
    EXPECT_NEAR(wrapped, lines * line, 0.5);
    EXPECT_NEAR(KelvWrappedText::height(kSentence, narrow, spaced), wrapped + (lines - 1) * 2.5, 0.5);
    // Another width or text is laid out anew.
    EXPECT_LT(KelvWrappedText::height(kSentence, narrow * 2, tight), wrapped);
    EXPECT_GT(KelvWrappedText::height(kSentence + kSentence, narrow, tight), wrapped);
    EXPECT_EQ(KelvWrappedText::height(QString(), narrow, tight), 0);
    // Chinese text breaks anywhere.
    const QString chinese = QStringLiteral("点开它就会弹出右侧这块小巧面板，已实时识别到你的风扇与温度探针。");
    EXPECT_GT(KelvWrappedText::height(chinese, 80, tight), 3 * line);

    // The line spans cover the text in order, one per line drawn.
    const std::vector<KelvWrappedText::LineSpan> spans = KelvWrappedText::lineSpans(kSentence, narrow, tight);
    ASSERT_EQ(static_cast<int>(spans.size()), lines);
    int next = 0;
    for (const KelvWrappedText::LineSpan& span : spans) {
        EXPECT_EQ(span.start, next);
        EXPECT_GT(span.length, 0);
        next = span.start + span.length;
    }
    EXPECT_EQ(next, kSentence.size());
    EXPECT_TRUE(KelvWrappedText::lineSpans(QString(), narrow, tight).empty());
}

TEST(KelvWrappedLabel, IsAsHighAsItsTextAtItsWidthAndDrawsInItsColour) {
    KelvWrappedLabel label;
    label.setStyle({12, QFont::Normal, KelvFont::Design::standard, 2.5});
    label.setText(kSentence);
    label.setColor(QColor(255, 0, 0));
    ASSERT_TRUE(label.hasHeightForWidth());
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
}

}  // namespace
}  // namespace kelvane
