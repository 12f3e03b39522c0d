// The history card's control strip: each control by mouse and by keyboard,
// the stops of Tab, and the focus ring.
#include <functional>
#include <optional>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "HistoryTestSupport.hpp"
#include "history/ManagerThermalHistoryCard.hpp"
#include "history/ThermalHistoryControlStrip.hpp"

namespace kelvane::test {
namespace {

using Control = ThermalHistoryControlStrip::Control;

// A history card on a window between two buttons, in Tab order: before, the
// card's strip, after. The window is active, nothing has focus.
struct StripFixture : ::testing::Test {
    // Two sensors, so a test can move the selection off the default `cpu_peak`; only then does the
    // strip offer its reset control as an extra Tab stop.
    HistoryRig history{{makeReading("cpu_peak", 61.2),
                        TemperatureReading{"Tp09", "Performance Core 9", SensorCategory::cpu, 66, 1}}};
    ManagerThermalHistoryCard* card = nullptr;
    ThermalHistoryControlStrip* strip = nullptr;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
    std::unique_ptr<Stage> stage;

    // Builds the card, adds two push buttons around it in Tab order, and hands it over with an
    // active window and nothing focused, so every test starts its Tab count from the same place.
    void SetUp() override {
        std::vector<ThermalHistoryBucket> minutes;
        // Sixty one-minute buckets ending at now, oldest first. The mean cycles through 50 to 56
        // °C: for i = 59 the bucket sits at now − 3540 s with a mean of 50 + 59 % 7 = 53.
        for (int i = 59; i >= 0; --i) minutes.push_back(bucket(history.now() - 60 * i, 50 + i % 7, 53, 48, 2400));
        history.setHistory(minutes);
        card = new ManagerThermalHistoryCard(*history.state);
        strip = card->controlStrip();
        // The 40-pt top offset leaves room above the card for the two buttons, which span y 4 to
        // 34.
        stage = std::make_unique<Stage>(card, QSize(648, card->sizeHint().height()), QPoint(20, 40));
        // Children of the stage's window, so Qt deletes them with it and they share its focus
        // chain.
        before = new QPushButton(QStringLiteral("before"), &stage->window());
        after = new QPushButton(QStringLiteral("after"), &stage->window());
        before->setGeometry(20, 4, 80, 30);
        after->setGeometry(120, 4, 80, 30);
        for (QPushButton* button : {before, after}) {
            button->setFocusPolicy(Qt::StrongFocus);
            button->show();
        }
        // The chain before → strip → after lets Tab leave the strip's last stop for `after`, and
        // Shift+Tab leave its first stop for `before`.
        QWidget::setTabOrder(before, strip);
        QWidget::setTabOrder(strip, after);
        stage->window().activateWindow();
        // Keyboard focus reaches only an active window, so the key tests below would fail without
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&stage->window()));
        // Activation may have focused a widget; clearing it makes "nothing has focus" hold at the
        // start of every test.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        settle();
    }

    // Tab or Shift+Tab to the widget with focus, as a user presses it.
    void tab(bool forward = true) {
        // QTest::keyClick delivers to the widget it is given, not through focus, so the key must
        // go to whatever holds focus now.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Shift+Tab arrives as Key_Backtab with the Shift modifier, which is what the focus chain
        // answers to.
        QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // From the button before the card, `count` presses of Tab.
    void tabInto(int count) {
        // Each Tab counts from here. The first one enters the strip at its first stop.
        before->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < count; ++i) tab();
    }
    void clickControl(Control control) {
        // The centre of the control's rect is in the strip's own coordinates, which is why the
        // click goes to the strip.
        const QPoint at = strip->controlRect(control).center().toPoint();
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, at);
    }
    void finishModeSwitch() {
        QVariantAnimation* animation = card->modeAnimation();
        // An animation that is still running could keep repainting or changing the card into the
        // next case. Jumping it to its end finishes the switch first.
        if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->totalDuration());
        settle();
    }
};

// What a control does, reached by the pointer or by the keyboard.
struct ControlCase {
    const char* name;
    std::string sensor;  // selected before the control acts
    Control control;
    // Presses of Tab from the button before the card, then of Left (< 0) or Right (> 0).
    int tabs;
    int arrows;
    std::optional<ThermalHistoryRange> range;
    std::optional<ThermalHistoryDisplayMode> mode;
    std::optional<bool> overlay;
    std::optional<std::string> sensorAfter;
};

// The Tp09 rows need one extra Tab to reach the ranges, because reset comes first off the default
// sensor.
const ControlCase kControlCases[] = {
    {"range 1h", "cpu_peak", Control::range0, 1, -2, ThermalHistoryRange::oneHour, {}, {}, {}},
    {"range 6h", "cpu_peak", Control::range1, 1, -1, ThermalHistoryRange::sixHours, {}, {}, {}},
    {"range 24h, already chosen", "cpu_peak", Control::range2, 1, 0, ThermalHistoryRange::twentyFourHours, {}, {}, {}},
    {"range 7d", "cpu_peak", Control::range3, 1, 1, ThermalHistoryRange::sevenDays, {}, {}, {}},
    {"probe mode", "cpu_peak", Control::probe, 2, 1, {}, ThermalHistoryDisplayMode::probe, {}, {}},
    {"wave mode, already shown", "cpu_peak", Control::wave, 2, 0, {}, ThermalHistoryDisplayMode::wave, {}, {}},
    {"overlay off", "cpu_peak", Control::overlay, 3, 0, {}, ThermalHistoryDisplayMode::wave, false, {}},
    // Off the default sensor the reset button is the first stop.
    {"reset to CPU Peak", "Tp09", Control::reset, 1, 0, ThermalHistoryRange::twentyFourHours, {}, {}, "cpu_peak"},
    {"range 6h off the default sensor", "Tp09", Control::range1, 2, -1, ThermalHistoryRange::sixHours, {}, {},
     "Tp09"},
};

// Checks only the outcomes a case sets. Unset fields are left unchecked.
void expectOutcome(const ControlCase& c, AppState& state, const char* how) {
    SCOPED_TRACE(std::string(c.name) + " by " + how);
    if (c.range) {
        EXPECT_EQ(state.selectedHistoryRange(), *c.range);
    }
    if (c.mode) {
        EXPECT_EQ(state.historyDisplayMode(), *c.mode);
    }
    if (c.overlay) {
        EXPECT_EQ(state.showHistoryRPMOverlay(), *c.overlay);
    }
    if (c.sensorAfter) {
        EXPECT_EQ(state.selectedHistorySensorID(), *c.sensorAfter);
    }
}

TEST_F(StripFixture, EachControlActsByMouseAndByKeyboard) {
    // The table counts its arrows from the 24-h pill and expects the overlay to start on, so these
    // defaults must hold first.
    ASSERT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::twentyFourHours);
    ASSERT_TRUE(history.state->showHistoryRPMOverlay());
    // Puts back the defaults, the case's sensor and no focus, so the mouse, Space and Return
    // passes each start alike. The mode switch is finished first so it cannot run on into them.
    const auto reset = [this](const ControlCase& c) {
        finishModeSwitch();
        history.state->selectHistoryRange(ThermalHistoryRange::twentyFourHours);
        history.state->setHistoryDisplayMode(ThermalHistoryDisplayMode::wave);
        history.state->setShowHistoryRPMOverlay(true);
        history.state->setSelectedHistorySensorID(c.sensor);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        settle();
    };
    for (const ControlCase& c : kControlCases) {
        reset(c);
        clickControl(c.control);
        expectOutcome(c, *history.state, "mouse");
        // The control acts on the click, but the click must not take keyboard focus.
        EXPECT_FALSE(strip->hasFocus()) << c.name << ": a click takes no keyboard focus";

        reset(c);
        tabInto(c.tabs);
        // Negative counts press Left, positive ones press Right, |arrows| times, moving the ring
        // from the pill that Tab landed on.
        for (int i = 0; i < std::abs(c.arrows); ++i) QTest::keyClick(strip, c.arrows < 0 ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_EQ(strip->focusedControl(), c.control) << c.name;
        // Space activates the control with focus.
        QTest::keyClick(strip, Qt::Key_Space);
        expectOutcome(c, *history.state, "Space");

        reset(c);
        tabInto(c.tabs);
        for (int i = 0; i < std::abs(c.arrows); ++i) QTest::keyClick(strip, c.arrows < 0 ? Qt::Key_Left : Qt::Key_Right);
        // Return must do the same as Space.
        QTest::keyClick(strip, Qt::Key_Return);
        expectOutcome(c, *history.state, "Return");
    }
}

TEST_F(StripFixture, KeysThatDoNotAct) {
    struct Case {
        const char* name;
        int tabs;
        std::vector<Qt::Key> keys;
        Control focusedAfter;
    };
    // The arrows stop at the ends instead of wrapping. From range2, three Rights reach range3 and
    // then stay there.
    const Case cases[] = {
        {"arrows stop at the last range", 1, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, Control::range3},
        {"arrows stop at the first range", 1, {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}, Control::range0},
        {"arrows stop at the last mode", 2, {Qt::Key_Right, Qt::Key_Right}, Control::probe},
        {"arrows do not leave the toggle", 3, {Qt::Key_Left, Qt::Key_Right}, Control::overlay},
        {"a letter does nothing", 1, {Qt::Key_A}, Control::range2},
    };
    for (const Case& c : cases) {
        // Each case re-enters from `before`. The state needs no reset, since the keys are expected
        // to choose nothing.
        tabInto(c.tabs);
        for (Qt::Key key : c.keys) QTest::keyClick(strip, key);
        EXPECT_EQ(strip->focusedControl(), c.focusedAfter) << c.name;
        // Moving the ring chooses nothing.
        EXPECT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::twentyFourHours) << c.name;
        EXPECT_EQ(history.state->historyDisplayMode(), ThermalHistoryDisplayMode::wave) << c.name;
        EXPECT_TRUE(history.state->showHistoryRPMOverlay()) << c.name;
    }
}

TEST_F(StripFixture, TabWalksTheStopsBothWays) {
    struct Case {
        const char* name;
        std::string sensor;
        ThermalHistoryDisplayMode mode;
        // Tab enters the range group at the chosen 24-h pill, and the mode group at whichever mode
        // is shown.
        std::vector<Control> stops;  // in Tab order, each pill group entered at its chosen pill
    };
    const Case cases[] = {
        {"wave", "cpu_peak", ThermalHistoryDisplayMode::wave, {Control::range2, Control::wave, Control::overlay}},
        {"probe: no toggle", "cpu_peak", ThermalHistoryDisplayMode::probe, {Control::range2, Control::probe}},
        {"off the default sensor", "Tp09", ThermalHistoryDisplayMode::wave,
         {Control::reset, Control::range2, Control::wave, Control::overlay}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching the sensor or the mode changes which stops exist. settle() lets the strip
        // rebuild them before Tab starts.
        history.state->setSelectedHistorySensorID(c.sensor);
        history.state->setHistoryDisplayMode(c.mode);
        settle();
        before->setFocus(Qt::OtherFocusReason);
        for (Control stop : c.stops) {
            tab();
            ASSERT_TRUE(strip->hasFocus());
            EXPECT_EQ(strip->focusedControl(), stop);
        }
        tab();
        EXPECT_TRUE(after->hasFocus()) << "Tab leaves the strip after its last stop";
        // Once focus has left the strip, it reports no focused control.
        EXPECT_EQ(strip->focusedControl(), Control::none);
        // Shift+Tab visits the same stops in reverse order.
        for (auto stop = c.stops.rbegin(); stop != c.stops.rend(); ++stop) {
            tab(false);
            ASSERT_TRUE(strip->hasFocus());
            EXPECT_EQ(strip->focusedControl(), *stop);
        }
        tab(false);
        EXPECT_TRUE(before->hasFocus()) << "Shift+Tab leaves the strip before its first stop";
    }
}

// The ring is drawn around the control with focus and nowhere else, and
// follows the arrow keys.
TEST_F(StripFixture, FocusRingFollowsTheFocusedPill) {
    // The baseline grab, taken with nothing focused, that the later grabs are compared against.
    const QImage unfocused = stage->grab();
    // Returns the bounding box of pixels that differ from the baseline, limited to the card's
    // area. An empty rect means the card looks unchanged.
    const auto changedArea = [&](const QImage& image) {
        // The card's area only: the buttons show their own focus.
        const QRect area = card->geometry();
        QRect changed;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != unfocused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        return changed;
    };
    // Where a control's ring may reach on the window: its frame and the ring's width around it.
    const auto ringArea = [&](Control control) {
        const QRectF onCard = strip->controlRect(control);
        // The control's rect is moved to window coordinates and widened by 4 pt on every side, so
        // it covers the ring drawn around the control.
        return QRectF(onCard.translated(card->pos())).adjusted(-4, -4, 4, 4).toAlignedRect();
    };
    tabInto(1);
    const QRect first = changedArea(stage->grab());
    ASSERT_FALSE(first.isEmpty()) << "a ring shows";
    EXPECT_TRUE(ringArea(Control::range2).contains(first)) << "the ring is on the chosen range only";
    QTest::keyClick(strip, Qt::Key_Right);
    const QRect moved = changedArea(stage->grab());
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_TRUE(ringArea(Control::range3).contains(moved)) << "the ring moved to 7d";
    // Moving focus to another widget must remove the ring completely.
    after->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(changedArea(stage->grab()).isEmpty()) << "without focus the strip looks as before";
}

}  // namespace
}  // namespace kelvane::test
