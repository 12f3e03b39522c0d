// Text in a semantic or accent colour: on every light surface, and every card
// of it, it reads at 4.5:1 (3:1 when large) in a deeper shade that keeps its
// colour (Oklch chroma and hue), no deeper than it needs; on dark surfaces,
// and where it reads already, it keeps its colour. The Oklab conversions it
// is deepened in, against Ottosson's published values.
#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/Oklab.hpp"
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

// Whether any sRGB colour with 90 % of `ink`'s chroma, its hue turned up to
// 25° toward red, reads on `ground` at `contrast`: a scan of hues and
// lightnesses.
bool someShadeKeepsTheChroma(const QColor& ink, const QColor& ground, double contrast) {
    const Oklch color = oklchOf(ink);
    const double towardRed = hueDifference(color.h, 29.23) < 0 ? -1 : 1;
    for (double turn = 0; turn <= 25; turn += 0.5)
        for (double lightness = 0; lightness <= color.L; lightness += 0.004) {
            const Srgb rgb = toSrgb(toOklab(Oklch{lightness, 0.905 * color.C, color.h + towardRed * turn}));
            if (!rgb.inGamut()) continue;
            QColor shade = QColor::fromRgbF(static_cast<float>(rgb.red), static_cast<float>(rgb.green),
                                            static_cast<float>(rgb.blue));
            shade = QColor(shade.red(), shade.green(), shade.blue(), ink.alpha());
            if (oklchOf(shade).C >= 0.9 * color.C && contrastRatio(sourceOver(shade, ground), ground) >= contrast)
                return true;
        }
    return false;
}

TEST(TextColour, ReadsOnEveryLightSurfaceAndEachOfItsCardsInADeeperShadeThatKeepsItsColour) {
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
            const Oklch ink = oklchOf(role.ink);
            // Plain text, and text on a fill tinted with its own colour or the accent.
            for (const QColor& tint : {QColor(), atOpacity(role.ink, 0.12), palette.accentSoft()})
                for (const auto& [size, contrast] : {std::pair{TextSize::body, 4.5}, std::pair{TextSize::large, 3.0}}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << role.name << (tint.isValid() ? ", tinted" : "")
                                                    << (size == TextSize::large ? ", large" : ""));
                    const QColor text = palette.textColor(role.ink, scheme, tint, size);
                    double weakest = std::numeric_limits<double>::infinity();
                    QColor darkest;
                    for (QColor ground : grounds) {
                        if (tint.isValid()) ground = sourceOver(tint, ground);
                        const double ratio = contrastRatio(sourceOver(text, ground), ground);
                        EXPECT_GE(ratio, contrast) << text.name(QColor::HexArgb).toStdString();
                        if (ratio < weakest) darkest = ground;
                        weakest = std::min(weakest, ratio);
                    }
                    EXPECT_EQ(text.alpha(), role.ink.alpha());
                    if (text == role.ink) continue;
                    // No deeper than the darkest ground needs.
                    EXPECT_LT(weakest, contrast * 1.08) << text.name().toStdString();
                    // Deeper, its hue within 25° and turned only toward red, the
                    // warmer side (a degree either way is 8-bit rounding).
                    const Oklch shade = oklchOf(text);
                    EXPECT_LT(shade.L, ink.L);
                    const double turn = hueDifference(ink.h, shade.h);
                    EXPECT_LE(std::abs(turn), 25 + 1) << text.name().toStdString();
                    if (std::abs(turn) > 1) {
                        EXPECT_GT(turn * hueDifference(ink.h, 29.23), 0) << turn;
                    }
                    // 90 % of its chroma; where no sRGB colour that near its hue
                    // keeps that and reads (dark greens, reds under a tint), as
                    // much as the gamut holds at its lightness and hue.
                    if (shade.C >= 0.9 * ink.C - 1e-4) continue;
                    EXPECT_FALSE(someShadeKeepsTheChroma(role.ink, darkest, contrast))
                        << text.name().toStdString() << " keeps " << shade.C / ink.C;
                    EXPECT_FALSE(toSrgb(toOklab(Oklch{shade.L, shade.C + 0.01, shade.h})).inGamut())
                        << text.name().toStdString();
                }
        }
    }
}

TEST(Oklab, ConvertsAsPublished) {
    // sRGB's primaries and white (CSS Color 4 gives the same values).
    const struct {
        Srgb rgb;
        Oklab lab;
    } published[] = {
        {{1, 0, 0}, {0.627955, 0.224863, 0.125846}},
        {{0, 1, 0}, {0.866440, -0.233888, 0.179498}},
        {{0, 0, 1}, {0.452014, -0.032457, -0.311528}},
        {{1, 1, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& [rgb, lab] : published) {
        SCOPED_TRACE(testing::Message() << rgb.red << " " << rgb.green << " " << rgb.blue);
        const Oklab found = toOklab(rgb);
        EXPECT_NEAR(found.L, lab.L, 1e-5);
        EXPECT_NEAR(found.a, lab.a, 1e-5);
        EXPECT_NEAR(found.b, lab.b, 1e-5);
        const Srgb back = toSrgb(found);
        EXPECT_NEAR(back.red, rgb.red, 1e-5);
        EXPECT_NEAR(back.green, rgb.green, 1e-5);
        EXPECT_NEAR(back.blue, rgb.blue, 1e-5);
        EXPECT_TRUE(back.inGamut());
    }
    // Ottosson's table of XYZ (D65) values, through sRGB's matrix: linear
    // components outside 0...1 take the transfer curve mirrored.
    const auto encoded = [](double linear) {
        const double m = std::abs(linear);
        return std::copysign(m <= 0.0031308 ? 12.92 * m : 1.055 * std::pow(m, 1 / 2.4) - 0.055, linear);
    };
    const struct {
        double x, y, z;
        Oklab lab;
    } table[] = {
        {0.950, 1.000, 1.089, {1.000, 0.000, 0.000}},
        {1, 0, 0, {0.450, 1.236, -0.019}},
        {0, 1, 0, {0.922, -0.671, 0.263}},
        {0, 0, 1, {0.153, -1.415, -0.449}},
    };
    for (const auto& [x, y, z, lab] : table) {
        SCOPED_TRACE(testing::Message() << "XYZ " << x << " " << y << " " << z);
        const Srgb rgb{encoded(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
                       encoded(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
                       encoded(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
        const Oklab found = toOklab(rgb);
        EXPECT_NEAR(found.L, lab.L, 0.002);
        EXPECT_NEAR(found.a, lab.a, 0.002);
        EXPECT_NEAR(found.b, lab.b, 0.002);
    }
    // Polar form: red's chroma and hue; a grey has neither; hues wrap.
    const Oklch red = toOklch(toOklab(Srgb{1, 0, 0}));
    EXPECT_NEAR(red.C, 0.257683, 1e-5);
    EXPECT_NEAR(red.h, 29.2339, 1e-3);
    const Oklab again = toOklab(red);
    EXPECT_NEAR(again.a, 0.224863, 1e-5);
    EXPECT_NEAR(again.b, 0.125846, 1e-5);
    EXPECT_NEAR(toOklch(toOklab(Srgb{0.5, 0.5, 0.5})).C, 0, 1e-6);
    EXPECT_NEAR(oklchOf(QColor(0, 0, 255)).h, 264.052, 1e-3);
    // The temperature orange, an accessible text orange, a deep fixed one.
    EXPECT_NEAR(oklchOf(QColor(0xEB, 0x8F, 0x2E)).C, 0.152, 5e-4);
    EXPECT_NEAR(oklchOf(QColor(201, 52, 0)).C, 0.192, 5e-4);
    EXPECT_NEAR(oklchOf(QColor(168, 80, 0)).C, 0.137, 5e-4);
    EXPECT_DOUBLE_EQ(hueDifference(350, 10), 20);
    EXPECT_DOUBLE_EQ(hueDifference(10, 350), -20);
    EXPECT_DOUBLE_EQ(hueDifference(62, 29), -33);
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
