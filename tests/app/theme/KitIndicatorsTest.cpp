// The kit's spinner, text field and tooltips (plain text, in the look of
// their surface).
#include <cmath>

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "theme/KelvControlLook.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvTextField.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/KelvToolTipPanel.hpp"
#include "theme/KelvToolTipPresenter.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

// The spinner turns only while its running flag is set and its window is visible. The test walks
// setRunning and show/hide in both orders, then checks that holdAt freezes the phase through both.
TEST(KelvSpinner, TurnsOnlyWhileRunningAndItsWindowIsShown) {
    QWidget window;
    auto* spinner = new KelvSpinner(&window);
    // The size hint is checked at 8 by 8, so the scaled mini diameter must round to that whole
    // size.
    spinner->setDiameter(KelvSpinner::diameterFor(KelvControlSize::mini) * 0.72);
    EXPECT_EQ(spinner->sizeHint(), QSize(8, 8));
    EXPECT_FALSE(spinner->isSpinning());  // never shown yet

    window.show();
    ASSERT_TRUE(spinner->isSpinning());
    const int start = spinner->phase();
    // Waits up to 30 s for the phase to move at least once, so a slow event loop only slows the
    // test instead of failing it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->phase() != start; }, 30000));

    window.hide();
    EXPECT_FALSE(spinner->isSpinning());
    window.show();
    EXPECT_TRUE(spinner->isSpinning());
    spinner->setRunning(false);
    EXPECT_FALSE(spinner->isSpinning());
    window.hide();
    // Setting it running while hidden still leaves it still; the next show is what starts it.
    spinner->setRunning(true);
    EXPECT_FALSE(spinner->isSpinning());
    window.show();
    EXPECT_TRUE(spinner->isSpinning());

    // Held for a picture of one moment: it stays at that spoke, shown again or not.
    spinner->holdAt(kelvane::KelvSpinner::kSpokes + 5);
    // holdAt with kSpokes + 5 reads back as phase 5, so the held spoke is taken modulo kSpokes.
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_EQ(spinner->phase(), 5);
    window.hide();
    window.show();
    spinner->setRunning(false);
    spinner->setRunning(true);
    EXPECT_FALSE(spinner->isSpinning());
    // Three step intervals would move a turning spinner. Phase staying at 5 shows the hold
    // outlasts the hide/show and both setRunning calls.
    QTest::qWait(3 * kelvane::KelvSpinner::kStepMs);
    EXPECT_EQ(spinner->phase(), 5);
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
    // Once stopped, nothing is drawn at that spot: the pixel is the pure light surface, which is
    // white.
    expectPixel(grabImage(window), {20, 7}, Qt::white);
}

TEST(KelvTextField, DrawsItsOwnFaceOnEachSurfaceAndKeepsPlainText) {
    struct Case {
        AppearanceSurface surface;
        ColorScheme scheme;
    };
    // One light and one black surface, each with its matching scheme, so the field's fill is
    // checked against both ends.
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

        // setText must not count as an edit; only typed keys emit textEdited.
        QSignalSpy edited(field, &QLineEdit::textEdited);
        field->setText(QStringLiteral("<b>Quiet</b> & cool"));
        EXPECT_EQ(edited.count(), 0);
        window.activateWindow();
        field->setFocus(Qt::TabFocusReason);
        // end(false) puts the cursor after the last character without selecting, so the typed "!"
        // is appended rather than replacing the text.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("!"));
        EXPECT_EQ(edited.count(), 1);
        // Tags and ampersand come back as ordinary typed characters.
        EXPECT_EQ(field->text(), QStringLiteral("<b>Quiet</b> & cool!"));
    }
}

TEST(KelvToolTip, OutsideTextShowsAsItStands) {
    // Each name holds characters Qt might read as markup or entities: tags, ampersands, quotes,
    // angle brackets, a middle dot and a degree sign.
    const QString names[] = {QStringLiteral("<b>Probe</b> & \"A&B\""), QStringLiteral("CPU Peak · 61°C"),
                             QStringLiteral("a < b > c")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QWidget widget;
        setPlainToolTip(widget, name);
        // Qt takes a tooltip that looks like markup for rich text: what shows is its plain reading.
        QTextDocument shown;
        // Follows the same rich-text test Qt applies to tooltips, so the check is on what a user
        // would read, whichever way the stored string is taken.
        if (Qt::mightBeRichText(widget.toolTip())) shown.setHtml(widget.toolTip());
        else shown.setPlainText(widget.toolTip());
        EXPECT_EQ(shown.toPlainText(), name);
    }
    // An empty text gives an empty tooltip, with no wrapping added around it.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

// Hovering `widget` long enough: the tooltip event the application sends.
bool askForToolTip(QWidget& widget) {
    // The centre of the widget, in its own and in global coordinates. sendEvent's result says
    // whether the widget handled the event, which callers read as "a tooltip was offered".
    const QPoint at(widget.width() / 2, widget.height() / 2);
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    return QApplication::sendEvent(&widget, &event);
}

TEST(KelvToolTip, ShowsInItsSurfacesLookOnOneLineBesideItsWidget) {
    // The presenter is built on the application; after the ToolTip event it reports the panel it
    // shows and the widget that owns it.
    KelvToolTipPresenter presenter(*qApp);
    const struct {
        const char* name;
        AppearanceSurface surface;
    } cases[] = {{"pure white", AppearanceSurface::pureLight},
                 {"pure black", AppearanceSurface::pureBlack},
                 {"glass", AppearanceSurface::system}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(320, 200);
        kelvSurfaceBackground(window, c.surface);
        auto* button = new QWidget(&window);
        // The button sits in the middle of the window, with room below and to both sides, so the
        // panel can be centred under it.
        button->setGeometry(140, 40, 26, 26);
        setPlainToolTip(*button, QStringLiteral("Open Settings & Themes"));
        window.show();
        ASSERT_TRUE(askForToolTip(*button));
        KelvToolTipPanel* panel = presenter.shownPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(presenter.owner(), button);
        EXPECT_EQ(panel->text(), QStringLiteral("Open Settings & Themes"));
        // One line, as wide as the text: a short text never wraps.
        EXPECT_EQ(panel->lineCount(), 1);
        // Height is one 11 pt line plus 7, rounded up. Width is at least the text's advance plus
        // 14 for the side padding.
        EXPECT_EQ(panel->height(), static_cast<int>(std::ceil(KelvFont::lineHeight(11) + 7)));
        EXPECT_GE(panel->width(), KelvFont::advance(panel->text(), 11) + 14);
        // Just below the widget, never over it.
        const QRect widget(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(panel->geometry().intersects(widget));
        // kGap separates the widget's bottom from the panel's top. The + 1 is there because
        // QRect::bottom() is inclusive.
        EXPECT_EQ(panel->y(), widget.bottom() + 1 + KelvToolTipPresenter::kGap);
        EXPECT_EQ(panel->geometry().center().x(), widget.center().x());

        // The surface's raised fill and its text colour, not the platform's yellow.
        const ColorScheme scheme = colorSchemeOf(*button);
        const QColor raised = c.surface.solidWindowColor() ? c.surface.elevatedCardFill(scheme)
                                                           : button->palette().color(QPalette::Base);
        const QImage drawn = panel->grab().toImage();
        // Pixel (3, 2) is just inside the panel's corner and clear of the text, so it shows the
        // fill.
        EXPECT_EQ(drawn.pixelColor(3, 2).rgb(), raised.rgb()) << drawn.pixelColor(3, 2).name().toStdString();
        EXPECT_EQ(panel->textColor(), primaryColor(scheme));
        bool textDrawn = false;
        // Any pixel whose grey level is within 60 of the text colour's counts as drawn text; the
        // scan stops at the first column holding one.
        for (int x = 0; x < drawn.width() && !textDrawn; ++x)
            for (int y = 0; y < drawn.height(); ++y) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (std::abs(qGray(pixel.rgb()) - qGray(primaryColor(scheme).rgb())) < 60) textDrawn = true;
            }
        EXPECT_TRUE(textDrawn);

        // The pointer leaving the widget takes the tooltip away.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(presenter.shownPanel(), nullptr);
    }
}

TEST(KelvToolTip, OutsideTextStandsAndOnlyALongTextWraps) {
    KelvToolTipPresenter presenter(*qApp);
    QWidget window;
    window.resize(400, 200);
    auto* chip = new QWidget(&window);
    chip->setGeometry(20, 20, 60, 20);
    window.show();

    // Text that looks like markup is carried into the panel unchanged.
    setPlainToolTip(*chip, QStringLiteral("<b>Probe</b> & \"A&B\""));
    ASSERT_TRUE(askForToolTip(*chip));
    ASSERT_NE(presenter.shownPanel(), nullptr);
    EXPECT_EQ(presenter.shownPanel()->text(), QStringLiteral("<b>Probe</b> & \"A&B\""));

    const QString longText = QStringLiteral(
        "The administrator prompt was dismissed, so nothing was installed and the fans stay under the "
        "system's own control until the service is installed.");
    setPlainToolTip(*chip, longText);
    ASSERT_TRUE(askForToolTip(*chip));
    KelvToolTipPanel& panel = *presenter.shownPanel();
    EXPECT_GT(panel.lineCount(), 1);
    // The long text wraps onto several lines. The panel is still no wider than the maximum text
    // width plus padding on both sides, with one pixel left for rounding.
    EXPECT_LE(panel.width(), KelvToolTipPanel::kMaxTextWidth + 2 * KelvToolTipPanel::kPaddingH + 1);

    // A click anywhere takes it away; a widget without a tooltip shows none.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
    EXPECT_EQ(presenter.shownPanel(), nullptr);
    chip->setToolTip(QString());
    // With no tooltip set, either the event is not taken or no panel comes up; both count as
    // "shows none".
    EXPECT_FALSE(askForToolTip(*chip) && presenter.shownPanel());
    EXPECT_EQ(presenter.shownPanel(), nullptr);
}

}  // namespace
}  // namespace kelvane
