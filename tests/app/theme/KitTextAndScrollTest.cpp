// The kit's plain-text label (exact sizes, text drawn as it stands, wrapping
// that takes the height its width needs) and its scroll area with the
// indicator laid over the content.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "theme/KelvFont.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvScrollArea.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

TEST(KelvLabel, MarkupIsTextAndSizesAreExact) {
    KelvLabel plain(QStringLiteral("Die"), 12.5, QFont::DemiBold);
    KelvLabel markup(QStringLiteral("<b>Die</b>"), 12.5, QFont::DemiBold);
    // Drawn as it stands, the tags take room of their own.
    EXPECT_EQ(markup.sizeHint().width(),
              static_cast<int>(std::ceil(KelvFont::advance(QStringLiteral("<b>Die</b>"), 12.5, QFont::DemiBold) - 1e-6)));
    EXPECT_GT(markup.sizeHint().width(), plain.sizeHint().width() + 10);
    EXPECT_FALSE(plain.hasHeightForWidth());
}

TEST(KelvLabel, AWrappedTextGrowsAsItNarrows) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new KelvLabel(QStringLiteral("Maintains a steady fan speed. Recommended 2000–2800 RPM for quiet "
                                               "cooling. Hardware thermal failsafe still protects above 92°C."),
                                11);
    label->setMaximumLines(0);
    column->addWidget(label);
    column->addStretch(1);
    const int line = label->heightForWidth(2000);
    EXPECT_GT(label->heightForWidth(300), line);
    EXPECT_GT(label->heightForWidth(150), label->heightForWidth(300));
    window.resize(300, 400);
    window.show();
    QApplication::processEvents();
    // The layout gives it the height its width needs, not one line.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), line);
}

// A scroll area of 200 x 100 over content `contentHeight` high.
struct Scrolled {
    explicit Scrolled(int contentHeight) {
        auto* content = new QWidget;
        content->setMinimumHeight(contentHeight);
        area.setContent(content);
        area.resize(200, 100);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        QApplication::processEvents();
    }
    KelvScrollArea area;
};

TEST(KelvScrollArea, TheIndicatorShowsOnlyWhenThereIsSomethingToScroll) {
    Scrolled fits(80);
    EXPECT_FALSE(fits.area.indicator()->isVisible());
    // The content keeps the whole width: the indicator lies over it.
    EXPECT_EQ(fits.area.widget()->width(), 200);
    EXPECT_FALSE(fits.area.widget()->autoFillBackground());

    Scrolled tall(400);
    ASSERT_TRUE(tall.area.indicator()->isVisible());
    EXPECT_EQ(tall.area.widget()->width(), 200);
    EXPECT_EQ(tall.area.indicator()->geometry().right(), 199);
}

TEST(KelvScrollArea, DraggingTheIndicatorAndTheWheelScroll) {
    Scrolled tall(400);
    QWidget& indicator = *tall.area.indicator();
    QScrollBar& bar = *tall.area.verticalScrollBar();
    ASSERT_EQ(bar.value(), 0);
    // The knob starts at the top: drag it to the bottom.
    const QPointF grab(indicator.width() - 4, 6);
    QMouseEvent press(QEvent::MouseButtonPress, grab, indicator.mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&indicator, &press);
    const QPointF end(grab.x(), indicator.height() + 50);
    QMouseEvent move(QEvent::MouseMove, end, indicator.mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&indicator, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, indicator.mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&indicator, &release);
    EXPECT_EQ(bar.value(), bar.maximum());

    // The wheel over the indicator scrolls as it would over the content.
    const QPointF at(indicator.width() / 2.0, indicator.height() / 2.0);
    QWheelEvent wheel(at, indicator.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&indicator, &wheel);
    EXPECT_LT(bar.value(), bar.maximum());
}

}  // namespace
}  // namespace kelvane
