// The manager window on a real X desktop, used the way a person uses it:
// opened from the panel's header, a point of the active curve dragged with
// the mouse, and the stored preset changed in the settings file; the fans go
// back to automatic when Kelvane ends.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"

namespace kelvane::test {
namespace {

const char* const kCoolCurveID = "10000000-0000-0000-0000-000000000003";
const std::string kPanel = "Kelvane Panel";

// The header's curves button: left of the settings button at the header's
// 13-pt trailing padding, both 26 pt across and 8 pt apart, centred on the
// 47.6-pt header.
constexpr int kCurvesButtonFromRight = 13 + 26 + 8 + 13;
constexpr int kHeaderCentreY = 24;

bool isWhite(const QColor& c) {
    return c.red() >= 248 && c.green() >= 248 && c.blue() >= 248;
}

// The default theme's accent (0.85, 0.34, 0.50), as a handle's ring shows it.
bool isAccent(const QColor& c) {
    return std::abs(c.red() - 217) < 36 && std::abs(c.green() - 87) < 40 && std::abs(c.blue() - 128) < 40;
}

// The chart's point handles inside `area` of a screenshot: white discs about
// seven pixels across with an accent ring, left to right.
std::vector<QPoint> findHandles(const QImage& image, const QRect& area) {
    const QRect bounds = area.intersected(image.rect().adjusted(6, 6, -6, -6));
    const auto accentWithin = [&](QPoint from, QPoint step) {
        QPoint at = from;
        for (int i = 0; i < 6; ++i, at += step)
            if (isAccent(image.pixelColor(at))) return true;
        return false;
    };
    std::vector<QPoint> found;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            // A solid white core: text strokes on the accent are too thin for one.
            int core = 0, around = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const bool white = isWhite(image.pixelColor(x + dx, y + dy));
                    around += white ? 1 : 0;
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) core += white ? 1 : 0;
                }
            if (core < 9 || around < 17) continue;
            const QPoint centre(x, y);
            if (!accentWithin(centre + QPoint(3, 0), QPoint(1, 0)) ||
                !accentWithin(centre - QPoint(3, 0), QPoint(-1, 0)) ||
                !accentWithin(centre + QPoint(0, 3), QPoint(0, 1)) ||
                !accentWithin(centre - QPoint(0, 3), QPoint(0, -1)))
                continue;
            const bool near = std::any_of(found.begin(), found.end(), [&](const QPoint& other) {
                return (other - centre).manhattanLength() < 10;
            });
            if (!near) found.push_back(centre);
        }
    }
    std::sort(found.begin(), found.end(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
    return found;
}

struct StoredPoint {
    double temperature = 0;
    double fraction = 0;
};

// The cool curve's points as the settings file holds them now.
std::optional<std::vector<StoredPoint>> storedCoolCurve(const DesktopSession& session) {
    QSettings settings(QString::fromStdString(session.settingsFile().string()), QSettings::IniFormat);
    const QJsonDocument document = QJsonDocument::fromJson(settings.value(QStringLiteral("kelvane.presets.v1")).toByteArray());
    for (const QJsonValue& preset : document.array()) {
        if (preset[QStringLiteral("id")].toString().compare(QLatin1String(kCoolCurveID), Qt::CaseInsensitive) != 0)
            continue;
        std::vector<StoredPoint> points;
        for (const QJsonValue& point : preset[QStringLiteral("mode")][QStringLiteral("sensorCurve")][QStringLiteral("points")].toArray())
            points.push_back({point[QStringLiteral("temperature")].toDouble(), point[QStringLiteral("speedPercent")].toDouble()});
        return points;
    }
    return std::nullopt;
}

TEST(ManagerOnDesktop, DraggingACurvePointChangesTheStoredPreset) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    // The curves tab comes up on the active preset: the built-in cool curve
    // (45, 60, 75 and 85 °C).
    session.setSetting(QStringLiteral("kelvane.activePresetID.v1"), QString::fromLatin1(kCoolCurveID));
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    session.clickCentre(*icon);
    const auto panel = session.waitForWindow(kPanel);
    ASSERT_TRUE(panel) << kelvane.stderrText();
    const ScreenRect inside = session.popoverPanel(*panel);
    session.click(inside.right() - kCurvesButtonFromRight, inside.y + kHeaderCentreY);
    const auto manager = session.waitForWindow("Kelvane");
    ASSERT_TRUE(manager) << kelvane.stderrText();
    ASSERT_EQ(manager->geometry.width, 680);
    ASSERT_EQ(manager->geometry.height, 600);

    // The detail pane lies right of the 192-point sidebar.
    const QRect pane(manager->geometry.x + 200, manager->geometry.y + 60, 470, 530);
    std::vector<QPoint> handles;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const QImage shot(QString::fromStdString(session.screenshot("manager-curve-before").string()));
        handles = findHandles(shot, pane);
        return handles.size() == 4;
    })) << "handles found: " << handles.size() << "\n" << kelvane.stderrText();

    // The second point (60 °C, 42 %) dragged right and up, in steps, as a hand would.
    const QPoint from = handles[1];
    const QPoint to = from + QPoint(26, -21);
    session.moveMouse(from.x(), from.y());
    session.runTool({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 6; ++step) {
        const QPoint at = from + (to - from) * step / 6;
        session.moveMouse(at.x(), at.y());
    }
    session.runTool({"xdotool", "mouseup", "1"});

    // Saved at the release: about 4 °C hotter (a plot of 397 points spans
    // 70 °C) and about 15 % faster (135 points span the fractions).
    std::optional<std::vector<StoredPoint>> stored;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        stored = storedCoolCurve(session);
        return stored && stored->size() == 4 && (*stored)[1].temperature != 60;
    })) << kelvane.stderrText();
    EXPECT_NEAR((*stored)[1].temperature, 64, 1.5);
    EXPECT_NEAR((*stored)[1].fraction, 0.58, 0.05);
    // Whole degrees and steps of 0.02.
    EXPECT_DOUBLE_EQ((*stored)[1].temperature, std::round((*stored)[1].temperature));
    EXPECT_NEAR((*stored)[1].fraction * 50, std::round((*stored)[1].fraction * 50), 1e-9);
    // The other points stay where they were.
    EXPECT_DOUBLE_EQ((*stored)[0].temperature, 45);
    EXPECT_DOUBLE_EQ((*stored)[2].temperature, 75);
    EXPECT_DOUBLE_EQ((*stored)[3].temperature, 85);

    // The window shows the point where it was dropped (its repaint may come
    // after the store on a slow machine).
    std::vector<QPoint> moved;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const QImage after(QString::fromStdString(session.screenshot("manager-curve-after").string()));
        moved = findHandles(after, pane);
        return moved.size() == 4 && (moved[1] - to).manhattanLength() <= 5;
    })) << moved.size() << " handles, the second at "
        << (moved.size() > 1 ? std::to_string(moved[1].x()) + "," + std::to_string(moved[1].y()) : "none");

    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

}  // namespace
}  // namespace kelvane::test
