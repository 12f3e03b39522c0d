// Text in a semantic or accent colour: on every surface, and every card of
// it, it reads at 4.5:1 (3:1 when large) in a shade that keeps its colour
// (Oklch chroma and hue), deeper on light surfaces and lighter on dark ones,
// changed no further than it needs; where it reads already it keeps its
// colour. The grounds and the contrast are worked out here from the surfaces'
// own figures. The Oklab conversions it is changed in, against Ottosson's
// published values.
#include <algorithm>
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
        {"custom navy", QColor(0, 0, 128)},    {"custom maroon", QColor(128, 0, 0)},
        {"custom violet", QColor(110, 40, 200)},
    };
    for (KelvTheme theme : KelvTheme::allCases()) roles.push_back({"accent " + std::string(theme.rawValue()), theme.accent()});
    roles.push_back({"rose at 0.85", atOpacity(KelvTheme(KelvTheme::rose).accent(), 0.85)});
    roles.push_back({"failsafe red", atOpacity(systemRed(scheme), 0.85)});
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

QPalette darkPalette(const QColor& window = QColor(30, 30, 32)) {
    QPalette dark(QColor(50, 50, 52), window);
    dark.setColor(QPalette::WindowText, Qt::white);
    return dark;
}

// Colours as sRGB components in 0...1, laid over each other and compared as
// the web's accessibility rules do, worked out here apart from the kit.
struct Rgb {
    double red, green, blue;
};

Rgb rgbOf(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF()};
}

Rgb over(const Rgb& top, double opacity, const Rgb& bottom) {
    return {top.red * opacity + bottom.red * (1 - opacity), top.green * opacity + bottom.green * (1 - opacity),
            top.blue * opacity + bottom.blue * (1 - opacity)};
}

Rgb over(const QColor& top, const Rgb& bottom) {
    return over(rgbOf(top), top.alphaF(), bottom);
}

double luminance(const Rgb& color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrast(const Rgb& one, const Rgb& other) {
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A surface as its figures give it: the window, and the cards laid on it
// (sidebar, plain, hovered, elevated), each a colour at an opacity.
struct Layer {
    Rgb color;
    double opacity;
};
struct Ground {
    Rgb window;
    std::vector<Layer> cards;
    double accentSoft;  // the opacity of the accent's soft fill here
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{1, 1, 1};

// Glass over a platform window: primary at 0.025, 0.045 and 0.075, the
// control background at 0.92.
Ground glass(const Rgb& window, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const Rgb primary = dark ? kWhite : kBlack;
    const Rgb control = dark ? Rgb{0.118, 0.118, 0.118} : kWhite;
    return {window, {{primary, 0.025}, {primary, 0.045}, {primary, 0.075}, {control, 0.92}}, 0.14};
}
const Ground kPureWhite{kWhite,
                        {{{0.975, 0.975, 0.985}, 1}, {{0.96, 0.96, 0.975}, 1}, {{0.935, 0.938, 0.955}, 1}, {kWhite, 1}},
                        0.12};
const Ground kPureBlack{{0.025, 0.025, 0.035},
                        {{{0.055, 0.055, 0.07}, 1}, {{0.085, 0.085, 0.105}, 1}, {{0.125, 0.125, 0.15}, 1},
                         {{0.10, 0.10, 0.125}, 1}},
                        0.22};

// Whether any sRGB colour with 90 % of `ink`'s chroma, its hue turned up to
// 25° toward `hue`, reads on `ground` at `asked`, `deeper` or lighter than
// `ink`: a scan of hues and lightnesses.
bool someShadeKeepsTheChroma(const QColor& ink, const Rgb& ground, double asked, bool deeper, double hue) {
    const Oklch color = oklchOf(ink);
    const double toward = hueDifference(color.h, hue) < 0 ? -1 : 1;
    for (double turn = 0; turn <= 25; turn += 0.5)
        for (double lightness = color.L; deeper ? lightness >= 0 : lightness <= 1;
             lightness += deeper ? -0.004 : 0.004) {
            const Srgb rgb = toSrgb(toOklab(Oklch{lightness, 0.905 * color.C, color.h + toward * turn}));
            if (!rgb.inGamut()) continue;
            QColor shade = QColor::fromRgbF(static_cast<float>(rgb.red), static_cast<float>(rgb.green),
                                            static_cast<float>(rgb.blue));
            shade = QColor(shade.red(), shade.green(), shade.blue(), ink.alpha());
            if (oklchOf(shade).C >= 0.9 * color.C && contrast(over(shade, ground), ground) >= asked) return true;
        }
    return false;
}

TEST(TextColour, ReadsOnEverySurfaceAndEachOfItsCardsInAShadeThatKeepsItsColour) {
    const struct {
        const char* name;
        QPalette system;
        AppearanceSurface surface;
        Ground ground;
    } cases[] = {
        {"glass, light", QPalette(QColor(236, 236, 236)), AppearanceSurface::system,
         glass({236 / 255.0, 236 / 255.0, 236 / 255.0}, ColorScheme::light)},
        {"glass, a white window", QPalette(Qt::white), AppearanceSurface::system, glass(kWhite, ColorScheme::light)},
        {"glass, a grey window", QPalette(QColor(200, 200, 200)), AppearanceSurface::system,
         glass({200 / 255.0, 200 / 255.0, 200 / 255.0}, ColorScheme::light)},
        {"pure white", QPalette(QColor(236, 236, 236)), AppearanceSurface::pureLight, kPureWhite},
        {"pure white, system dark", darkPalette(), AppearanceSurface::pureLight, kPureWhite},
        {"glass, dark", darkPalette(), AppearanceSurface::system,
         glass({30 / 255.0, 30 / 255.0, 32 / 255.0}, ColorScheme::dark)},
        {"glass, a grey dark window", darkPalette(QColor(64, 64, 66)), AppearanceSurface::system,
         glass({64 / 255.0, 64 / 255.0, 66 / 255.0}, ColorScheme::dark)},
        {"pure black", darkPalette(), AppearanceSurface::pureBlack, kPureBlack},
        {"pure black, system light", QPalette(QColor(236, 236, 236)), AppearanceSurface::pureBlack, kPureBlack},
    };
    for (const auto& c : cases) {
        const SystemPalette system(c.system);
        const ColorScheme scheme = colorSchemeOf(QGuiApplication::palette());
        const bool light = c.surface.effectiveScheme(scheme) == ColorScheme::light;
        // The window and every card on it.
        std::vector<Rgb> grounds = {c.ground.window};
        for (const Layer& card : c.ground.cards) grounds.push_back(over(card.color, card.opacity, c.ground.window));
        for (const Role& role : textRoles(c.surface.effectiveScheme(scheme))) {
            const QColor accent = role.ink.alpha() == 255 ? role.ink : QColor(217, 87, 128);
            const ResolvedPalette palette{accent, c.surface};
            const Oklch ink = oklchOf(role.ink);
            // Plain text, and text on a fill tinted with its own colour or the accent.
            const struct {
                QColor tint;
                Layer layer;
            } tints[] = {
                {QColor(), {}},
                {atOpacity(role.ink, 0.12), {rgbOf(role.ink), role.ink.alphaF() * 0.12}},
                {palette.accentSoft(), {rgbOf(accent), c.ground.accentSoft}},
            };
            for (const auto& tint : tints)
                for (const auto& [size, asked] : {std::pair{TextSize::body, 4.5}, std::pair{TextSize::large, 3.0}}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << role.name
                                                    << (tint.tint.isValid() ? ", tinted" : "")
                                                    << (size == TextSize::large ? ", large" : ""));
                    const QColor text = palette.textColor(role.ink, scheme, tint.tint, size);
                    double weakest = std::numeric_limits<double>::infinity();
                    Rgb hardest{};
                    for (Rgb ground : grounds) {
                        if (tint.tint.isValid()) ground = over(tint.layer.color, tint.layer.opacity, ground);
                        const double ratio = contrast(over(text, ground), ground);
                        // QColor keeps 16 bits a channel: the fourth decimal may differ.
                        EXPECT_GE(ratio, asked - 5e-4) << text.name(QColor::HexArgb).toStdString();
                        if (ratio < weakest) hardest = ground;
                        weakest = std::min(weakest, ratio);
                    }
                    EXPECT_EQ(text.alpha(), role.ink.alpha());
                    if (text == role.ink) continue;
                    // No further from its colour than the hardest ground needs.
                    EXPECT_LT(weakest, asked * 1.08) << text.name().toStdString();
                    // Deeper on light, lighter on dark, its hue within 25° and
                    // turned only toward red when deeper, toward yellow when
                    // lighter (a degree or so either way is 8-bit rounding).
                    const Oklch shade = oklchOf(text);
                    if (light) {
                        EXPECT_LT(shade.L, ink.L);
                    } else {
                        EXPECT_GT(shade.L, ink.L);
                    }
                    const double towardHue = light ? 29.23 : 109.77;
                    const double turn = hueDifference(ink.h, shade.h);
                    // 8-bit rounding moves a hue more the greyer the colour.
                    const double rounding = std::max(1.0, 0.2 / std::min(ink.C, shade.C));
                    EXPECT_LE(std::abs(turn), 25 + rounding) << text.name().toStdString();
                    if (std::abs(turn) > rounding) {
                        EXPECT_GT(turn * hueDifference(ink.h, towardHue), 0) << turn;
                    }
                    // 90 % of its chroma; where no sRGB colour that near its hue
                    // keeps that and reads (dark greens, reds under a tint, a
                    // lighter navy or red), as much as the gamut holds at its
                    // lightness and hue.
                    if (shade.C >= 0.9 * ink.C - 1e-4) continue;
                    EXPECT_FALSE(someShadeKeepsTheChroma(role.ink, hardest, asked, light, towardHue))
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

TEST(TextColour, KeepsItsColourWhereItReads) {
    // Colours that read already, and the neutral label colours, stay: in
    // light a deeper black is black, in dark a lighter white is white.
    const struct {
        QPalette system;
        AppearanceSurface surface;
        ColorScheme scheme;
        std::vector<QColor> inks;
    } cases[] = {
        {QPalette(QColor(236, 236, 236)), AppearanceSurface::system, ColorScheme::light,
         {Qt::black, QColor(20, 60, 120), secondaryColor(ColorScheme::light), tertiaryColor(ColorScheme::light)}},
        {QPalette(QColor(236, 236, 236)), AppearanceSurface::pureLight, ColorScheme::light,
         {Qt::black, QColor(20, 60, 120), secondaryColor(ColorScheme::light), tertiaryColor(ColorScheme::light)}},
        {darkPalette(), AppearanceSurface::system, ColorScheme::dark,
         {Qt::white, QColor(210, 210, 210), temperatureColor(30), systemYellow(ColorScheme::dark),
          secondaryColor(ColorScheme::dark), tertiaryColor(ColorScheme::dark)}},
        // Pure black forces dark on a light system.
        {QPalette(QColor(236, 236, 236)), AppearanceSurface::pureBlack, ColorScheme::light,
         {Qt::white, temperatureColor(30), secondaryColor(ColorScheme::dark), tertiaryColor(ColorScheme::dark)}},
    };
    for (const auto& c : cases) {
        const SystemPalette system(c.system);
        for (const QColor& ink : c.inks) {
            SCOPED_TRACE(std::string(c.surface.rawValue()) + " " + ink.name(QColor::HexArgb).toStdString());
            EXPECT_EQ(c.surface.textColor(ink, c.scheme).rgba(), ink.rgba());
        }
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
    const QColor blue = systemBlue(ColorScheme::dark);
    // Where it reads, the colour stays.
    EXPECT_EQ(readableTextColor(orange, QColor(60, 60, 60)), orange);
    EXPECT_EQ(readableTextColor(blue, Qt::black), blue);
    // On a light backdrop it becomes the lightest shade that reads, on a dark
    // one the darkest: a step nearer the colour reads no more.
    const struct {
        QColor ink;
        QColor backdrop;
        int step;  // toward the colour, on each channel
    } cases[] = {
        {orange, Qt::white, 3},       {orange, QColor(221, 221, 221), 3}, {orange, QColor(140, 140, 140), 3},
        {blue, QColor(47, 47, 49), -3}, {blue, QColor(80, 80, 80), -3},  {blue, QColor(100, 100, 100), -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ink.name().toStdString() + " on " + c.backdrop.name().toStdString());
        const QColor text = readableTextColor(c.ink, c.backdrop);
        EXPECT_GE(contrastRatio(text, c.backdrop), 4.5);
        const auto stepped = [&](int channel) { return std::clamp(channel + c.step, 0, 255); };
        const QColor nearer(stepped(text.red()), stepped(text.green()), stepped(text.blue()));
        EXPECT_LT(contrastRatio(nearer, c.backdrop), 4.5) << text.name().toStdString();
        EXPECT_GE(contrastRatio(readableTextColor(c.ink, c.backdrop, TextSize::large), c.backdrop), 3.0);
    }
}

}  // namespace
}  // namespace kelvane
