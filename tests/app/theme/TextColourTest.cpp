// Text in a semantic or accent colour: on every light surface, and every card
// of it, it reads at 4.5:1 (3:1 when large) in a deeper shade of its own hue,
// no deeper than it needs; on dark surfaces, and where it reads already, it
// keeps its colour.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/ResolvedPalette.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {
namespace {

struct Role {
    std::string name;
    QColor ink;
};

// Every colour a view draws text in: the temperature bands, the system's
// semantic colours, the accents and custom accents from pale to dark.
std::vector<Role> textRoles(ColorScheme scheme) {
    std::vector<Role> roles = {
        {"teal", temperatureColor(30)},        {"blue", temperatureColor(60)},
        {"orange", temperatureColor(75)},      {"red", temperatureColor(90)},
        {"green", systemGreen(scheme)},        {"system orange", systemOrange(scheme)},
        {"system red", systemRed(scheme)},     {"system blue", systemBlue(scheme)},
        {"yellow", systemYellow(scheme)},      {"custom white", QColor(255, 255, 255)},
        {"custom pale grey", QColor(210, 210, 210)}, {"custom cyan", QColor(0, 255, 255)},
        {"custom navy", QColor(0, 0, 128)},
    };
    for (KelvTheme theme : KelvTheme::allCases()) roles.push_back({"accent " + std::string(theme.rawValue()), theme.accent()});
    roles.push_back({"rose at 0.85", atOpacity(KelvTheme(KelvTheme::rose).accent(), 0.85)});
    return roles;
}

// The system's appearance as the application's palette shows it.
class SystemPalette {
public:
    explicit SystemPalette(const QPalette& palette) : kept_(QGuiApplication::palette()) {
        QGuiApplication::setPalette(palette);
    }
    ~SystemPalette() { QGuiApplication::setPalette(kept_); }

private:
    QPalette kept_;
};

QPalette darkPalette() {
    QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    return dark;
}

TEST(TextColour, ReadsOnEveryLightSurfaceAndEachOfItsCardsInADeeperShadeOfItsHue) {
    const struct {
        const char* name;
        QPalette system;
        AppearanceSurface surface;
    } cases[] = {
        {"glass, light", QPalette(), AppearanceSurface::system},
        {"glass, a white window", QPalette(Qt::white), AppearanceSurface::system},
        {"glass, a grey window", QPalette(QColor(200, 200, 200)), AppearanceSurface::system},
        {"pure white", QPalette(), AppearanceSurface::pureLight},
        {"pure white, system dark", darkPalette(), AppearanceSurface::pureLight},
    };
    for (const auto& c : cases) {
        const SystemPalette system(c.system);
        const ColorScheme scheme = colorSchemeOf(QGuiApplication::palette());
        ASSERT_EQ(c.surface.effectiveScheme(scheme), ColorScheme::light) << c.name;
        const QColor window = c.surface.windowColor(scheme);
        if (c.surface == AppearanceSurface::system) {
            EXPECT_EQ(window, c.system.color(QPalette::Window)) << c.name;
        }
        // The window and every card on it, plain, hovered, elevated, in the sidebar.
        std::vector<QColor> grounds = {window};
        for (const QColor& fill : {c.surface.sidebarFill(scheme), c.surface.cardFill(scheme),
                                   c.surface.cardHoverFill(scheme), c.surface.elevatedCardFill(scheme)})
            grounds.push_back(sourceOver(fill, window));
        for (const Role& role : textRoles(scheme)) {
            const ResolvedPalette palette{role.ink.alpha() == 255 ? role.ink : QColor(217, 87, 128), c.surface};
            // Plain text, and text on a fill tinted with its own colour or the accent.
            for (const QColor& tint : {QColor(), atOpacity(role.ink, 0.12), palette.accentSoft()})
                for (TextSize size : {TextSize::body, TextSize::large}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << role.name << (tint.isValid() ? ", tinted" : "")
                                                    << (size == TextSize::large ? ", large" : ""));
                    const QColor text = palette.textColor(role.ink, scheme, tint, size);
                    double weakest = std::numeric_limits<double>::infinity();
                    for (QColor ground : grounds) {
                        if (tint.isValid()) ground = sourceOver(tint, ground);
                        const double contrast = contrastRatio(sourceOver(text, ground), ground);
                        EXPECT_GE(contrast, minimumContrast(size)) << text.name(QColor::HexArgb).toStdString();
                        weakest = std::min(weakest, contrast);
                    }
                    EXPECT_EQ(text.alpha(), role.ink.alpha());
                    if (text == role.ink) continue;
                    // A deeper shade of the same hue, no deeper than the darkest ground needs.
                    EXPECT_LE(text.red(), role.ink.red());
                    EXPECT_LE(text.green(), role.ink.green());
                    EXPECT_LE(text.blue(), role.ink.blue());
                    // The ink mixed with black: every channel by the same share, to 8-bit steps.
                    const double kept = static_cast<double>(text.value()) / role.ink.value();
                    EXPECT_NEAR(text.red(), role.ink.red() * kept, 2);
                    EXPECT_NEAR(text.green(), role.ink.green() * kept, 2);
                    EXPECT_NEAR(text.blue(), role.ink.blue() * kept, 2);
                    EXPECT_LT(weakest, minimumContrast(size) * 1.08) << text.name().toStdString();
                }
        }
    }
}

TEST(TextColour, KeepsItsColourOnDarkSurfacesAndWhereItReads) {
    {
        const SystemPalette system(darkPalette());
        for (AppearanceSurface surface : {AppearanceSurface::system, AppearanceSurface::pureBlack})
            for (const Role& role : textRoles(ColorScheme::dark)) {
                SCOPED_TRACE(std::string(surface.rawValue()) + " " + role.name);
                EXPECT_EQ(surface.textColor(role.ink, ColorScheme::dark), role.ink);
                EXPECT_EQ(surface.textColor(role.ink, ColorScheme::dark, atOpacity(role.ink, 0.12)), role.ink);
            }
    }
    // Pure black forces dark on a light system.
    EXPECT_EQ(AppearanceSurface(AppearanceSurface::pureBlack).textColor(temperatureColor(30), ColorScheme::light),
              temperatureColor(30));
    // Colours that read already, and the neutral label colours, stay.
    for (AppearanceSurface surface : {AppearanceSurface::system, AppearanceSurface::pureLight})
        for (const QColor& ink : {QColor(Qt::black), QColor(20, 60, 120), secondaryColor(ColorScheme::light),
                                  tertiaryColor(ColorScheme::light)}) {
            SCOPED_TRACE(std::string(surface.rawValue()) + " " + ink.name(QColor::HexArgb).toStdString());
            const QColor text = surface.textColor(ink, ColorScheme::light);
            EXPECT_EQ(text.rgba(), ink.rgba());
        }
    // Large text asks less: the 14 pt bold rose of a fan's speed on pure white stays as it is.
    const QColor rose = KelvTheme(KelvTheme::rose).accent();
    EXPECT_EQ(textSizeOf(14, QFont::Bold), TextSize::large);
    EXPECT_EQ(textSizeOf(13.5, QFont::Bold), TextSize::body);
    EXPECT_EQ(textSizeOf(20, QFont::DemiBold), TextSize::body);
    EXPECT_EQ(AppearanceSurface(AppearanceSurface::pureLight).textColor(rose, ColorScheme::light, {}, TextSize::large),
              rose);
    EXPECT_NE(AppearanceSurface(AppearanceSurface::pureLight).textColor(rose, ColorScheme::light), rose);
}

TEST(TextColour, ContrastAndTheRuleOnAnyBackdrop) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0, 122, 255), QColor(0, 122, 255)), 1, 1e-9);
    EXPECT_NEAR(sourceOver(atOpacity(Qt::black, 0.5), Qt::white).red(), 128, 1);
    EXPECT_EQ(sourceOver(QColor(10, 20, 30), Qt::white), QColor(10, 20, 30));

    const QColor orange = systemOrange(ColorScheme::light);
    // On a backdrop where white reads better than black the colour stays.
    EXPECT_EQ(readableTextColor(orange, QColor(60, 60, 60)), orange);
    // On a light one it becomes the lightest shade that reads.
    for (const QColor& backdrop : {QColor(Qt::white), QColor(221, 221, 221), QColor(140, 140, 140)}) {
        SCOPED_TRACE(backdrop.name().toStdString());
        const QColor text = readableTextColor(orange, backdrop);
        EXPECT_GE(contrastRatio(text, backdrop), 4.5);
        const QColor lighter = QColor(std::min(text.red() + 3, 255), std::min(text.green() + 2, 255), text.blue());
        EXPECT_LT(contrastRatio(lighter, backdrop), 4.5) << text.name().toStdString();
        EXPECT_GE(contrastRatio(readableTextColor(orange, backdrop, TextSize::large), backdrop), 3.0);
    }
}

}  // namespace
}  // namespace kelvane
