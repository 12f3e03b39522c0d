// The menu-bar label and the tray icon drawn from it: what they show in each
// style and in an emergency, and that only a real change redraws them.
#include <algorithm>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/MenuBarStatusLabel.hpp"
#include "shell/TraySlotLabel.hpp"
#include "state/MenuBarLabelState.hpp"
#include "state/StateMessages.hpp"

namespace kelvane::test {
namespace {

constexpr qreal kHeight = MenuBarStatusLabel::kBarHeight;

QImage render(const MenuBarStatusLabel& label, qreal ratio = 1) {
    return label.renderPixmap(kHeight, ratio).toImage();
}

// Opaque pixels inside the columns [fromX, toX) of `image` (in points).
int inkBetween(const QImage& image, qreal fromX, qreal toX) {
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = static_cast<int>(fromX * ratio); x < std::min<int>(image.width(), static_cast<int>(toX * ratio)); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

TEST(MenuBarStatusLabel, ShowsTheSymbolAndTheTextInTheBarsColour) {
    MenuBarLabelState status;
    MenuBarStatusLabel label(status);
    label.setForegroundColor(QColor(10, 20, 30));
    const QImage symbolOnly = render(label);
    EXPECT_EQ(label.sizeHint(), QSize(15, 22));
    EXPECT_GT(inkBetween(symbolOnly, 0, MenuBarStatusLabel::kSymbolPoints), 20);

    status.setText(QStringLiteral("64° · 2.4k"));
    const QImage withText = render(label);
    const qreal textLeft = MenuBarStatusLabel::kSymbolPoints + MenuBarStatusLabel::kSpacing;
    EXPECT_GT(label.contentWidth(), textLeft + 40);
    EXPECT_EQ(withText.width(), static_cast<int>(std::ceil(label.contentWidth())));
    EXPECT_EQ(withText.height(), 22);
    EXPECT_GT(inkBetween(withText, textLeft, label.contentWidth()), 40);
    // Nothing between the symbol and the text.
    EXPECT_EQ(inkBetween(withText, MenuBarStatusLabel::kSymbolPoints + 0.5, textLeft - 0.5), 0);
    bool allInForeground = true;
    for (int y = 0; y < withText.height(); ++y)
        for (int x = 0; x < withText.width(); ++x) {
            const QColor pixel = withText.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.rgb() != QColor(10, 20, 30).rgb()) allInForeground = false;
        }
    EXPECT_TRUE(allInForeground);

    // Twice the pixels at ratio 2, the same layout in points.
    const QImage sharp = render(label, 2);
    EXPECT_EQ(sharp.width(), 2 * withText.width());
    EXPECT_EQ(sharp.height(), 44);
}

TEST(MenuBarStatusLabel, EmergencySwapsTheSymbolAndKeepsTheText) {
    MenuBarLabelState status;
    status.setText(QStringLiteral("97°"));
    MenuBarStatusLabel label(status);
    EXPECT_EQ(MenuBarStatusLabel::symbolName(false), "fanblades.fill");
    EXPECT_EQ(MenuBarStatusLabel::symbolName(true), "flame.fill");
    const QImage calm = render(label);
    status.setIsEmergency(true);
    ASSERT_TRUE(label.isEmergency());
    const QImage emergency = render(label);
    ASSERT_EQ(calm.size(), emergency.size());
    const int symbolWidth = static_cast<int>(MenuBarStatusLabel::kSymbolPoints);
    const int textLeft = symbolWidth + static_cast<int>(MenuBarStatusLabel::kSpacing);
    EXPECT_NE(calm.copy(0, 0, symbolWidth, 22), emergency.copy(0, 0, symbolWidth, 22));
    EXPECT_EQ(calm.copy(textLeft, 0, calm.width() - textLeft, 22),
              emergency.copy(textLeft, 0, calm.width() - textLeft, 22));
}

TEST(MenuBarStatusLabel, EqualAssignmentsChangeNothing) {
    MenuBarLabelState status;
    MenuBarStatusLabel label(status);
    QSignalSpy changed(&label, &MenuBarStatusLabel::contentChanged);
    status.setText(QString());
    status.setIsEmergency(false);
    EXPECT_EQ(changed.count(), 0);
    status.setText(QStringLiteral("55°"));
    status.setText(QStringLiteral("55°"));
    EXPECT_EQ(changed.count(), 1);
    status.setIsEmergency(true);
    status.setIsEmergency(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(label.text(), QStringLiteral("55°"));
}

// The rows and columns of `image` (device pixels) inside `area` that hold
// ink (alpha above half), as a bounding box; empty without any.
QRect inkBounds(const QImage& image, const QRect& area) {
    QRect found;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) found |= QRect(x, y, 1, 1);
    return found;
}

// A tray gives a square slot: the reading a person chose is legible at 22
// pixels (digits at least 9 pixels high), the symbol stays recognisable,
// and nothing leaves the slot, at every slot size.
TEST(TraySlotLabel, TheReadingIsLegibleAndTheSymbolKeptInASquareSlot) {
    const QString texts[] = {QString(), QStringLiteral("64°"), QStringLiteral("101°"), QStringLiteral("64° · 2.4k"),
                             QStringLiteral("101° · 6.2k"), QStringLiteral("--° · 0.0k")};
    for (const QString& text : texts) {
        for (const int side : {16, 22, 24, 32, 44}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(side));
            const TraySlotLabel::Layout layout = TraySlotLabel::layOut(text, side);
            const QImage image =
                TraySlotLabel::render(text, MenuBarStatusLabel::symbolName(false), Qt::black, side, 1);
            ASSERT_EQ(image.size(), QSize(side, side));
            const QRect slot(0, 0, side, side);
            // Nothing drawn on the slot's edge: the tray draws its own there.
            EXPECT_TRUE(slot.adjusted(1, 1, -1, -1).contains(inkBounds(image, slot)));
            // Under 20 pixels two rows would be too small to read: the temperature alone.
            const qsizetype rows = text.isEmpty() ? 0 : side < 20 ? 1 : text.count(u'·') + 1;
            ASSERT_EQ(layout.lines.size(), static_cast<std::size_t>(rows));
            if (rows == 1) {
                EXPECT_TRUE(text.startsWith(layout.lines[0].text)) << layout.lines[0].text.toStdString();
            }

            const QRect symbol = inkBounds(image, layout.symbol.toAlignedRect());
            for (const TraySlotLabel::Line& line : layout.lines) {
                const QRect ink = inkBounds(image, line.box.toAlignedRect().adjusted(0, -1, 0, 1));
                EXPECT_FALSE(ink.intersects(symbol)) << line.text.toStdString();
                // Narrowed at most to kMinStretch; three digits beside the symbol a little more.
                const bool threeDigits = line.text.count(QRegularExpression(QStringLiteral("[0-9]"))) >= 3;
                EXPECT_GE(line.stretch, threeDigits ? 0.55 : TraySlotLabel::kMinStretch) << line.text.toStdString();
                // The digits: at least 9 pixels high from a 22-pixel slot up ("--" has none).
                if (!line.text.contains(QRegularExpression(QStringLiteral("[0-9]")))) continue;
                if (side >= 22) {
                    EXPECT_GE(ink.height(), 9) << line.text.toStdString();
                }
                EXPECT_GE(ink.height(), 7) << line.text.toStdString();
                EXPECT_GE(ink.height(), side * 4 / 10) << line.text.toStdString();
            }
            // The symbol: at least a third of the slot across (all of it alone).
            EXPECT_GE(std::min(symbol.width(), symbol.height()), text.isEmpty() ? side * 8 / 10 : side / 3);
        }
    }
}

// The dashes of a missing reading stay two, with a clear column between
// them, at every slot size and in either layout.
TEST(TraySlotLabel, TheDashesOfAMissingReadingStayApart) {
    for (const QString& text : {QStringLiteral("--° · 0.0k"), QStringLiteral("--°")}) {
        for (const int side : {16, 19, 20, 22, 24, 32, 44}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(side));
            const TraySlotLabel::Layout layout = TraySlotLabel::layOut(text, side);
            const QImage image =
                TraySlotLabel::render(text, MenuBarStatusLabel::symbolName(false), Qt::black, side, 1);
            ASSERT_FALSE(layout.lines.empty());
            const QRect box = layout.lines[0].box.toAlignedRect();
            // The strongest ink of each column in the band where the dashes
            // lie, below the degree sign and above the baseline.
            std::vector<int> strongest;
            for (int x = box.left(); x <= box.right(); ++x) {
                int alpha = 0;
                for (int y = box.top() + box.height() / 2; y <= box.top() + box.height() * 8 / 10; ++y)
                    alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
                strongest.push_back(alpha);
            }
            // Ink, then a column with next to none, then ink again.
            int dashes = 0;
            bool inDash = false;
            for (const int alpha : strongest) {
                if (!inDash && alpha > 120) {
                    inDash = true;
                    ++dashes;
                } else if (inDash && alpha < 60) {
                    inDash = false;
                }
            }
            EXPECT_EQ(dashes, 2);
        }
    }
}

// The tray icon holds a picture laid out for each slot size: the one a
// 22-pixel slot shows has 9-pixel digits, where the label drawn wide and
// squeezed had a smudge of 5.
TEST(TraySlotLabel, TheTrayIconShowsTheSlotsOwnPicture) {
    MenuBarLabelState status;
    status.setText(QStringLiteral("64°"));
    MenuBarStatusLabel label(status);
    const QIcon icon = MenuBarStatusItem::slotIcon(label, Qt::black, 1);
    const QImage shown = icon.pixmap(QSize(22, 22)).toImage();
    ASSERT_EQ(shown.size(), QSize(22, 22));
    EXPECT_EQ(shown, TraySlotLabel::render(status.text(), "fanblades.fill", Qt::black, 22, 1).convertToFormat(shown.format()));
    const QRect lowerHalf(0, 11, 22, 11);
    EXPECT_GE(inkBounds(shown, lowerHalf).height(), 9);
}

// The label and the tray icon on the real state: each style, the failsafe,
// and polls that change nothing.
class StatusItemOnState : public ::testing::Test {
protected:
    StatusItemOnState() {
        rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::auto_, 2400)});
        rig.hardware->setReadings({makeReading("cpu_peak", 63.5)});
        state = rig.make();
        rig.waitForStartupRefresh(*state);
        item = std::make_unique<MenuBarStatusItem>(*state->menuBarLabelState());
    }

    StateRig rig;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MenuBarStatusItem> item;
};

TEST_F(StatusItemOnState, FollowsEveryStyleAndTheFailsafe) {
    struct Case {
        MenuBarStyle style;
        QString text;
    } cases[] = {
        {MenuBarStyle::iconOnly, QString()},
        {MenuBarStyle::iconAndTemp, QStringLiteral("64°")},
        {MenuBarStyle::iconTempAndRPM, QStringLiteral("64° · 2.4k")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        state->setMenuBarStyle(c.style);
        EXPECT_EQ(item->label().text(), c.text);
        EXPECT_EQ(item->trayIcon().toolTip(), c.text.isEmpty() ? QStringLiteral("Kelvane") : c.text);
        EXPECT_FALSE(item->label().isEmergency());
        rig.daemon->setEmergency(true);
        rig.poll(*state);
        EXPECT_TRUE(item->label().isEmergency());
        EXPECT_EQ(item->label().text(), c.text);
        rig.daemon->setEmergency(false);
        rig.poll(*state);
        EXPECT_FALSE(item->label().isEmergency());
    }
}

// Strongest alpha of the symbol in the tray icon's picture for a 22-pixel
// slot (the reading beside or under it aside).
int symbolAlpha(const MenuBarStatusItem& item) {
    const QImage image = item.trayIcon().icon().pixmap(QSize(22, 22)).toImage();
    const QRect symbol = TraySlotLabel::layOut(item.label().text(), 22).symbol.toAlignedRect() & image.rect();
    int strongest = 0;
    for (int y = symbol.top(); y <= symbol.bottom(); ++y)
        for (int x = symbol.left(); x <= symbol.right(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    return strongest;
}

// With the SMC out of reach every style shows that the reading is missing
// (the symbol faded, and dashes where a reading stands), and the tooltip
// says why in the interface's language; the failsafe's flame is not faded.
TEST_F(StatusItemOnState, AMissingReadingShowsInEveryStyleAndTheTooltipSaysWhy) {
    struct Case {
        MenuBarStyle style;
        QString text;
        QString tip;
    } cases[] = {
        {MenuBarStyle::iconOnly, QString(), QStringLiteral("Kelvane")},
        {MenuBarStyle::iconAndTemp, QStringLiteral("--°"), QStringLiteral("--°")},
        {MenuBarStyle::iconTempAndRPM, QStringLiteral("--° · --k"), QStringLiteral("--° · --k")},
    };
    rig.hardware->smc = false;
    rig.hardware->setFans({});
    rig.hardware->setReadings({});
    rig.poll(*state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        state->setMenuBarStyle(c.style);
        EXPECT_EQ(item->label().text(), c.text);
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
            state->setLanguage(language);
            EXPECT_EQ(item->trayIcon().toolTip(), c.tip + QLatin1Char('\n') + StateMessages::smcUnavailable(language));
        }
        EXPECT_LT(symbolAlpha(*item), 128);
        rig.daemon->setEmergency(true);
        rig.poll(*state);
        EXPECT_EQ(symbolAlpha(*item), 255);
        rig.daemon->setEmergency(false);
        rig.poll(*state);
    }
    // Back in reach: the readings, a full symbol and the plain tooltip,
    // with no speed for fans there are not.
    rig.hardware->smc = true;
    rig.hardware->setReadings({makeReading("cpu_peak", 63.5)});
    rig.poll(*state);
    EXPECT_EQ(item->trayIcon().toolTip(), QStringLiteral("64°"));
    EXPECT_EQ(symbolAlpha(*item), 255);
}

TEST_F(StatusItemOnState, RedrawsTheIconOnlyOnARealChange) {
    const int atStart = item->iconDrawCount();
    EXPECT_FALSE(item->trayIcon().icon().isNull());
    // Polls that read the same rounded temperature change nothing.
    rig.poll(*state);
    rig.hardware->setReadings({makeReading("cpu_peak", 63.8)});
    rig.poll(*state);
    // So does a language switch (the label has no words) or restating the style.
    state->setLanguage(AppLanguage::zhHans);
    state->setMenuBarStyle(MenuBarStyle::iconAndTemp);
    EXPECT_EQ(item->iconDrawCount(), atStart);

    rig.hardware->setReadings({makeReading("cpu_peak", 64.6)});
    rig.poll(*state);
    EXPECT_EQ(item->label().text(), QStringLiteral("65°"));
    EXPECT_EQ(item->iconDrawCount(), atStart + 1);
    rig.daemon->setEmergency(true);
    rig.poll(*state);
    rig.poll(*state);
    EXPECT_EQ(item->iconDrawCount(), atStart + 2);
}

}  // namespace
}  // namespace kelvane::test
