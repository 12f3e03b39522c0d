// The kit's spinner, text field and plain tooltips.
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "theme/KelvControlLook.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvTextField.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

TEST(KelvSpinner, TurnsOnlyWhileRunningAndItsWindowIsShown) {
    QWidget window;
    auto* spinner = new KelvSpinner(&window);
    spinner->setDiameter(KelvSpinner::diameterFor(KelvControlSize::mini) * 0.72);
    EXPECT_EQ(spinner->sizeHint(), QSize(8, 8));
    EXPECT_FALSE(spinner->isSpinning());  // never shown yet

    window.show();
    ASSERT_TRUE(spinner->isSpinning());
    const int start = spinner->phase();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->phase() != start; }, 30000));

    window.hide();
    EXPECT_FALSE(spinner->isSpinning());
    window.show();
    EXPECT_TRUE(spinner->isSpinning());
    spinner->setRunning(false);
    EXPECT_FALSE(spinner->isSpinning());
    window.hide();
    spinner->setRunning(true);
    EXPECT_FALSE(spinner->isSpinning());
    window.show();
    EXPECT_TRUE(spinner->isSpinning());
}

TEST(KelvSpinner, DrawsItsSpokesInItsColour) {
    QWidget window;
    window.resize(40, 40);
    kelvSurfaceBackground(window, AppearanceSurface::pureLight);
    auto* spinner = new KelvSpinner(&window);
    spinner->setDiameter(32);
    spinner->setColor(QColor(0, 0, 255));
    spinner->setGeometry(4, 4, 32, 32);
    window.show();
    // The brightest spoke points up from the centre.
    const QColor top = grabImage(window).pixelColor(20, 7);
    EXPECT_GT(top.blue(), 200);
    EXPECT_LT(top.red(), 60);
    spinner->setRunning(false);
    expectPixel(grabImage(window), {20, 7}, Qt::white);
}

TEST(KelvTextField, DrawsItsOwnFaceOnEachSurfaceAndKeepsPlainText) {
    struct Case {
        AppearanceSurface surface;
        ColorScheme scheme;
    };
    for (const Case& c : {Case{AppearanceSurface::pureLight, ColorScheme::light},
                          Case{AppearanceSurface::pureBlack, ColorScheme::dark}}) {
        SCOPED_TRACE(c.surface.rawValue().data());
        QWidget window;
        window.resize(240, 40);
        kelvSurfaceBackground(window, c.surface);
        auto* field = new KelvTextField(&window);
        field->setTextFont(14, QFont::DemiBold);
        field->setGeometry(10, 5, 220, field->sizeHint().height());
        window.show();
        const QColor background = *c.surface.solidWindowColor();
        // The face, not Qt's white base, even on black.
        expectPixel(grabImage(window), {200, 5 + field->height() / 2},
                    over(KelvControlLook::fieldFill(c.scheme), background));

        QSignalSpy edited(field, &QLineEdit::textEdited);
        field->setText(QStringLiteral("<b>Quiet</b> & cool"));
        EXPECT_EQ(edited.count(), 0);
        window.activateWindow();
        field->setFocus(Qt::TabFocusReason);
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("!"));
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(field->text(), QStringLiteral("<b>Quiet</b> & cool!"));
    }
}

TEST(KelvToolTip, OutsideTextShowsAsItStands) {
    const QString names[] = {QStringLiteral("<b>Probe</b> & \"A&B\""), QStringLiteral("CPU Peak · 61°C"),
                             QStringLiteral("a < b > c")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QWidget widget;
        setPlainToolTip(widget, name);
        // Qt takes a tooltip that looks like markup for rich text: what shows is its plain reading.
        QTextDocument shown;
        if (Qt::mightBeRichText(widget.toolTip())) shown.setHtml(widget.toolTip());
        else shown.setPlainText(widget.toolTip());
        EXPECT_EQ(shown.toPlainText(), name);
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

}  // namespace
}  // namespace kelvane
