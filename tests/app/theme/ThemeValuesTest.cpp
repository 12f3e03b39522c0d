/*
 * Tests that pin the theme's fixed values: the theme, surface and menu bar enums with their raw
 * strings and English and Chinese titles, the accent colours and the hex codec that reads and
 * writes them, the neutral and derived colours each surface gives per colour scheme, and the
 * temperature bands, bar fractions and sensor symbols. Each test compares calls against literal
 * tables row by row. The only state they share is the two localisers and the colour comparison
 * helpers defined first.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "text/L10n.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/HexColorCodec.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/MenuBarLayoutStyle.hpp"
#include "theme/MenuBarStyle.hpp"
#include "theme/MenuBarTempDisplayMode.hpp"
#include "theme/ResolvedPalette.hpp"
#include "theme/SensorSymbol.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {
namespace {

// Built once at namespace scope and shared by every title check, one per language the titles are
// compared in.
const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zhHans);

// Components to within the precision QColor stores them with.
void expectColor(const QColor& actual, double r, double g, double b, double a = 1) {
    EXPECT_NEAR(actual.redF(), r, 1e-4);
    EXPECT_NEAR(actual.greenF(), g, 1e-4);
    EXPECT_NEAR(actual.blueF(), b, 1e-4);
    // Alpha defaults to 1, so an opaque expectation need not spell it out.
    EXPECT_NEAR(actual.alphaF(), a, 1e-4);
}

// Lets expected values built with srgb or atOpacity be checked with the same 1e-4 tolerance as
// literal components.
void expectColor(const QColor& actual, const QColor& expected) {
    expectColor(actual, expected.redF(), expected.greenF(), expected.blueF(), expected.alphaF());
}

TEST(KelvTheme, CasesColoursAndTitles) {
    struct Row {
        KelvTheme theme;
        const char* raw;
        double r, g, b;
        const char* hex;
        const char* english;
        const char* chinese;
    };
    // Custom carries rose's accent and hex, so a custom theme with no colour of its own looks like
    // the first preset.
    const Row rows[] = {
        {KelvTheme::rose, "rose", 0.85, 0.34, 0.50, "#D95780", "Kelv Pink", "玫瑰柔粉"},
        {KelvTheme::arctic, "arctic", 0.17, 0.56, 0.89, "#2B8FE3", "Arctic Blue", "极地冰蓝"},
        {KelvTheme::mint, "mint", 0.11, 0.68, 0.56, "#1CAD8F", "Mint Breeze", "薄荷清风"},
        {KelvTheme::graphite, "graphite", 0.45, 0.47, 0.52, "#737885", "Graphite", "原生石墨"},
        {KelvTheme::custom, "custom", 0.85, 0.34, 0.50, "#D95780", "Custom", "自定义色"},
    };
    ASSERT_EQ(KelvTheme::allCases().size(), 5u);
    // The row index doubles as the position in allCases, so the order of the cases is checked as
    // well as their values.
    for (std::size_t i = 0; i < 5; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(KelvTheme::allCases()[i], row.theme);
        EXPECT_EQ(row.theme.rawValue(), row.raw);
        EXPECT_EQ(row.theme.id(), row.raw);
        EXPECT_EQ(KelvTheme::fromRawValue(row.raw), row.theme);
        expectColor(row.theme.accent(), row.r, row.g, row.b);
        EXPECT_EQ(HexColorCodec::hex(row.theme.accent()), row.hex);
        EXPECT_EQ(row.theme.title(en), QString::fromUtf8(row.english));
        EXPECT_EQ(row.theme.title(zh), QString::fromUtf8(row.chinese));
    }
    // Four presets, starting at rose and ending at graphite; the middle two are not checked here.
    const auto& presets = KelvTheme::presetCases();
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0], KelvTheme::rose);
    EXPECT_EQ(presets[3], KelvTheme::graphite);
    EXPECT_EQ(KelvTheme(KelvTheme::custom).accent(), KelvTheme(KelvTheme::rose).accent());
    // Raw values match exactly: case, a space on either side, the English title and an empty
    // string are all rejected.
    for (const char* other : {"Rose", " rose", "rose ", "ROSE", "Kelv Pink", ""})
        EXPECT_FALSE(KelvTheme::fromRawValue(other)) << other;
}

TEST(HexColorCodec, ReadsSixHexDigits) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // Surrounding white space is trimmed and the '#' is optional; a sign in the first digit's
    // place is read too, so "+0A0B0" is 0x00A0B0, giving 0, 160 and 176, while "-00000" is zero.
    const Case cases[] = {
        {" \t#d95780\n", 217, 87, 128},
        {"2B8FE3", 43, 143, 227},
        {"#000000", 0, 0, 0},
        {"#FFFFFF", 255, 255, 255},
        {"+0A0B0", 0, 160, 176},
        {"#+0A0B0", 0, 160, 176},
        {"-00000", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QColor color = HexColorCodec::color(QString::fromUtf8(c.text));
        expectColor(color, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    // Unreadable text gives the rose accent.
    for (const char* text : {"", "#", "#D9578", "D95780FF", "##D95780", "-00001", "+-1234", "+", "#GG0000",
                             "# D9578", "D9 578", "#D95780#", "0xD957"}) {
        SCOPED_TRACE(text);
        const QColor color = HexColorCodec::color(QString::fromUtf8(text));
        // Any text that fails, such as five digits, eight digits, a doubled '#', a negative value
        // like "-00001" or a "0x" prefix, falls back to the rose accent, which writes back as
        // #D95780.
        expectColor(color, 0.85, 0.34, 0.50);
        EXPECT_EQ(HexColorCodec::hex(color), "#D95780");
    }
    // Unicode white space is trimmed too; other Unicode text is unreadable.
    expectColor(HexColorCodec::color(QStringLiteral("\u00A0#2B8FE3\u2028")), 43 / 255.0, 143 / 255.0, 227 / 255.0);
    // A non-ASCII letter among the digits fails even though it looks like a hex digit.
    expectColor(HexColorCodec::color(QStringLiteral("#2B8FÉ3")), 0.85, 0.34, 0.50);
}

TEST(HexColorCodec, WritesUpperCaseHexRoundingHalvesUp) {
    struct Case {
        QColor color;
        const char* hex;
    };
    // Each component is scaled by 255, clamped and rounded: 0.85 gives 216.75, so 217 or D9; 0.34
    // gives 86.7, so 87 or 57; 1.2 clamps to FF and -0.1 to 00.
    const Case cases[] = {
        {QColor::fromRgbF(0.85f, 0.34f, 0.5f), "#D95780"},  // 127.5 becomes 128
        {QColor::fromRgbF(1.2f, -0.1f, 0.0f), "#FF0000"},
        {QColor::fromRgbF(2.0f, 1.0f, -3.0f), "#FFFF00"},
        {QColor(0, 0, 0, 0), "#000000"},  // opacity is not written
        {QColor::fromHsvF(0.0f, 1.0f, 1.0f), "#FF0000"},
        {QColor(), "#D95780"},  // no colour at all: the rose accent
    };
    for (const Case& c : cases) EXPECT_EQ(HexColorCodec::hex(c.color), c.hex);
    // A component that is not a number is never converted to an integer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Either outcome passes: the NaN red written as zero, or the whole colour replaced by the rose
    // fallback.
    const QString withNaN = HexColorCodec::hex(QColor::fromRgbF(nan, 1.0f, 0.0f));
    EXPECT_TRUE(withNaN == "#00FF00" || withNaN == "#D95780") << withNaN.toStdString();
}

TEST(HexColorCodec, RoundTripsEveryOpaqueColourWithinOneStep) {
    // Red takes 18 steps of 15, green 10 steps of 28 from 3 up to 255, and blue five fractions
    // such as 0.123 that fall between 255ths, so writing hex must round; 900 colours come back
    // within one step each.
    for (int r = 0; r < 256; r += 15)
        for (int g = 3; g < 256; g += 28)
            for (double b : {0.0, 0.123, 0.5, 0.77, 1.0}) {
                const QColor c = QColor::fromRgbF(r / 255.0f, g / 255.0f, static_cast<float>(b));
                const QColor back = HexColorCodec::color(HexColorCodec::hex(c));
                EXPECT_NEAR(back.redF(), c.redF(), 1.0 / 255);
                EXPECT_NEAR(back.greenF(), c.greenF(), 1.0 / 255);
                EXPECT_NEAR(back.blueF(), c.blueF(), 1.0 / 255);
            }
}

TEST(AppearanceSurface, CasesTitlesAndSchemes) {
    struct Row {
        AppearanceSurface surface;
        const char* raw;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {AppearanceSurface::system, "system", "Glass", "毛玻璃"},
        {AppearanceSurface::pureLight, "pure_light", "Pure White", "纯白"},
        {AppearanceSurface::pureBlack, "pure_black", "Pure Black", "纯黑"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(AppearanceSurface::allCases()[i], rows[i].surface);
        EXPECT_EQ(rows[i].surface.rawValue(), rows[i].raw);
        // caseNumber is the position in allCases, 0 to 2.
        EXPECT_EQ(rows[i].surface.caseNumber(), static_cast<int>(i));
        EXPECT_EQ(AppearanceSurface::fromRawValue(rows[i].raw), rows[i].surface);
        EXPECT_EQ(rows[i].surface.title(en), QString::fromUtf8(rows[i].english));
        EXPECT_EQ(rows[i].surface.title(zh), QString::fromUtf8(rows[i].chinese));
    }
    // Raw values are snake case, so the case name pureLight, the title and capitalised or padded
    // forms all fail.
    for (const char* other : {"pureLight", "Pure White", "pure_black ", "System"})
        EXPECT_FALSE(AppearanceSurface::fromRawValue(other)) << other;

    const AppearanceSurface system = AppearanceSurface::system;
    const AppearanceSurface light = AppearanceSurface::pureLight;
    const AppearanceSurface black = AppearanceSurface::pureBlack;
    // Glass has no scheme of its own, so effectiveScheme passes the system's through; the pure
    // surfaces fix theirs and only they give a solid window colour.
    EXPECT_FALSE(system.colorScheme());
    EXPECT_EQ(light.colorScheme(), ColorScheme::light);
    EXPECT_EQ(black.colorScheme(), ColorScheme::dark);
    EXPECT_EQ(system.effectiveScheme(ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(black.effectiveScheme(ColorScheme::light), ColorScheme::dark);
    EXPECT_FALSE(system.solidWindowColor());
    expectColor(*light.solidWindowColor(), 1, 1, 1);
    expectColor(*black.solidWindowColor(), 0.025, 0.025, 0.035);
}

TEST(AppearanceSurface, NeutralColours) {
    using Member = QColor (AppearanceSurface::*)(ColorScheme) const;
    struct Row {
        const char* name;
        // A pointer to member lets one table drive all six neutral getters through the same
        // checks.
        Member member;
        // system: primary at this opacity (NaN: see below); pure surfaces: exact colours
        double systemOpacity;
        QColor pureLight;
        QColor pureBlack;
    };
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const Row rows[] = {
        {"sidebarFill", &AppearanceSurface::sidebarFill, 0.025, srgb(0.975, 0.975, 0.985), srgb(0.055, 0.055, 0.07)},
        {"cardFill", &AppearanceSurface::cardFill, 0.045, srgb(0.96, 0.96, 0.975), srgb(0.085, 0.085, 0.105)},
        {"cardHoverFill", &AppearanceSurface::cardHoverFill, 0.075, srgb(0.935, 0.938, 0.955),
         srgb(0.125, 0.125, 0.15)},
        {"cardBorder", &AppearanceSurface::cardBorder, 0.075, atOpacity(black, 0.075), atOpacity(white, 0.10)},
        {"dividerColor", &AppearanceSurface::dividerColor, 0.08, atOpacity(black, 0.08), atOpacity(white, 0.10)},
        {"trackFill", &AppearanceSurface::trackFill, 0.09, atOpacity(black, 0.08), atOpacity(white, 0.11)},
    };
    const AppearanceSurface system = AppearanceSurface::system;
    const AppearanceSurface light = AppearanceSurface::pureLight;
    const AppearanceSurface pureBlack = AppearanceSurface::pureBlack;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // On glass the neutral follows the appearance: dark on light, light on dark.
        expectColor((system.*row.member)(ColorScheme::light), 0, 0, 0, row.systemOpacity);
        expectColor((system.*row.member)(ColorScheme::dark), 1, 1, 1, row.systemOpacity);
        // The pure surfaces ignore the system's appearance.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            expectColor((light.*row.member)(scheme), row.pureLight);
            expectColor((pureBlack.*row.member)(scheme), row.pureBlack);
        }
    }
    // The elevated card fill is not a plain neutral: on glass it is white or a dark colour at 0.92
    // opacity, and pure white stays opaque white even in the dark scheme.
    expectColor(system.elevatedCardFill(ColorScheme::light), 1, 1, 1, 0.92);
    EXPECT_LT(system.elevatedCardFill(ColorScheme::dark).lightnessF(), 0.2);
    EXPECT_NEAR(system.elevatedCardFill(ColorScheme::dark).alphaF(), 0.92, 1e-4);
    expectColor(light.elevatedCardFill(ColorScheme::dark), 1, 1, 1);
    expectColor(pureBlack.elevatedCardFill(ColorScheme::light), 0.10, 0.10, 0.125);
}

TEST(ResolvedPalette, DerivedColoursBySurface) {
    const QColor accent = KelvTheme(KelvTheme::arctic).accent();
    struct Row {
        AppearanceSurface surface;
        double soft, border;
        QColor headerFrom, headerTo;
    };
    const Row rows[] = {
        {AppearanceSurface::system, 0.14, 0.48, atOpacity(accent, 0.18), atOpacity(accent, 0.03)},
        {AppearanceSurface::pureLight, 0.12, 0.42, atOpacity(accent, 0.10), QColor(Qt::white)},
        {AppearanceSurface::pureBlack, 0.22, 0.55, atOpacity(accent, 0.20), srgb(0.03, 0.03, 0.04)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.surface.rawValue()));
        // Soft and border are the accent at a per-surface opacity, e.g. 0.14 and 0.48 on glass;
        // the header gradient fades from the accent towards a surface colour.
        const ResolvedPalette palette{accent, row.surface};
        expectColor(palette.accentSoft(), accent.redF(), accent.greenF(), accent.blueF(), row.soft);
        expectColor(palette.accentBorder(), accent.redF(), accent.greenF(), accent.blueF(), row.border);
        const KelvGradient header = palette.headerGradient();
        ASSERT_EQ(header.colors.size(), 2u);
        expectColor(header.colors[0], row.headerFrom);
        expectColor(header.colors[1], row.headerTo);
        const KelvGradient gradient = palette.accentGradient();
        ASSERT_EQ(gradient.colors.size(), 2u);
        expectColor(gradient.colors[0], accent);
        // The accent gradient is the same on every surface: the accent running down to 82% of its
        // opacity.
        expectColor(gradient.colors[1], atOpacity(accent, 0.82));
        expectColor(palette.badgeForeground(), 1, 1, 1);
    }
    // A half-transparent accent multiplies its own opacity.
    const ResolvedPalette faded{atOpacity(accent, 0.5), AppearanceSurface::pureBlack};
    // The surface's border opacity multiplies the accent's own: 0.5 times pureBlack's 0.55 gives
    // 0.275.
    EXPECT_NEAR(faded.accentBorder().alphaF(), 0.275, 1e-4);
}

TEST(KelvGradient, RunsFromTopLeadingToBottomTrailing) {
    const KelvGradient gradient{{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}};
    // The line runs from the rect's top-left (10, 20) to its bottom-right (110, 70), with three
    // colours spaced evenly, so the middle stop sits at 0.5.
    const QLinearGradient linear = gradient.over(QRectF(10, 20, 100, 50));
    EXPECT_EQ(linear.start(), QPointF(10, 20));
    EXPECT_EQ(linear.finalStop(), QPointF(110, 70));
    ASSERT_EQ(linear.stops().size(), 3);
    EXPECT_DOUBLE_EQ(linear.stops()[1].first, 0.5);
    EXPECT_EQ(linear.stops()[2].second, QColor(Qt::blue));
}

// Shared checks for each display enum: order in allCases, raw value equal to id, parsing back,
// both titles, and rejection of a raw value with a leading space or in upper case, e.g.
// "ICONONLY".
template <class Enum>
void expectDisplayEnum(const std::vector<std::tuple<Enum, const char*, const char*, const char*>>& rows) {
    ASSERT_EQ(Enum::allCases().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [value, raw, english, chinese] = rows[i];
        SCOPED_TRACE(raw);
        EXPECT_EQ(Enum::allCases()[i], value);
        EXPECT_EQ(value.rawValue(), raw);
        EXPECT_EQ(value.id(), raw);
        EXPECT_EQ(Enum::fromRawValue(raw), value);
        EXPECT_EQ(value.title(en), QString::fromUtf8(english));
        EXPECT_EQ(value.title(zh), QString::fromUtf8(chinese));
        EXPECT_FALSE(Enum::fromRawValue(std::string(" ") + raw));
        EXPECT_FALSE(Enum::fromRawValue(QString::fromUtf8(raw).toUpper().toStdString()));
    }
}

TEST(DisplaySettings, RawValuesAndTitles) {
    expectDisplayEnum<MenuBarStyle>({
        {MenuBarStyle::iconOnly, "iconOnly", "Icon Only", "仅风叶图标"},
        {MenuBarStyle::iconAndTemp, "iconAndTemp", "Icon + Temp", "图标 + 温度"},
        {MenuBarStyle::iconTempAndRPM, "iconTempAndRPM", "Icon + Temp + RPM", "图标 + 温度 + 转速"},
    });
    expectDisplayEnum<MenuBarTempDisplayMode>({
        {MenuBarTempDisplayMode::sensorsOnly, "sensors", "Sensors", "核心数值"},
        {MenuBarTempDisplayMode::probeOnly, "probe", "Probe", "仅看探针"},
        {MenuBarTempDisplayMode::both, "both", "Both", "全部显示"},
    });
    expectDisplayEnum<MenuBarLayoutStyle>({
        {MenuBarLayoutStyle::compactWide, "compact_wide", "Wide Compact", "宽排紧凑"},
        {MenuBarLayoutStyle::classic, "classic", "Classic", "经典原版"},
    });
    // Case names are not stored values.
    EXPECT_FALSE(MenuBarTempDisplayMode::fromRawValue("sensorsOnly"));
    // The stored value is "compact_wide", so the camel-case name fails just as "sensorsOnly" does
    // above.
    EXPECT_FALSE(MenuBarLayoutStyle::fromRawValue("compactWide"));
}

TEST(TemperatureColor, Bands) {
    const QColor teal = srgb(0.15, 0.69, 0.58);
    const QColor blue = srgb(0.24, 0.58, 0.90);
    const QColor orange = srgb(0.92, 0.56, 0.18);
    const QColor red = srgb(0.88, 0.27, 0.38);
    const double inf = std::numeric_limits<double>::infinity();
    // Bands: below 48 teal, 48 up to 68 blue, 68 up to 82 orange, 82 and above red; each infinity
    // lands in the nearer end band, and NaN gives red.
    const std::pair<double, QColor> cases[] = {
        {-inf, teal},  {-40, teal},   {47.99, teal},  {48, blue},      {67.99, blue},
        {68, orange},  {81.99, orange}, {82, red},    {130, red},      {inf, red},
        {std::nan(""), red},
    };
    for (const auto& [celsius, expected] : cases) {
        SCOPED_TRACE(celsius);
        expectColor(temperatureColor(celsius), expected);
    }
    // These fix how the band components round: teal's 0.15 times 255 is 38.25, so 26, and its 0.69
    // is 175.95, so B0.
    EXPECT_EQ(HexColorCodec::hex(teal), "#26B094");
    EXPECT_EQ(HexColorCodec::hex(blue), "#3D94E6");
    EXPECT_EQ(HexColorCodec::hex(orange), "#EB8F2E");
    EXPECT_EQ(HexColorCodec::hex(red), "#E04561");
}

TEST(TemperatureProgress, ClampedFractionOfTheBar) {
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is (celsius - 25) / 70, held at 0.06 at the low end and 1 at the high end: 29.2
    // gives exactly 0.06, 29.3 gives 4.3/70, 60 gives 0.5 and 95 gives 1; a value that is not
    // finite gives 0.1.
    const std::pair<double, double> cases[] = {
        {-273, 0.06}, {25, 0.06}, {29.2, 0.06}, {29.3, 4.3 / 70}, {60, 0.5},
        {95, 1},      {120, 1},   {inf, 0.1},   {-inf, 0.1},      {std::nan(""), 0.1},
    };
    for (const auto& [celsius, expected] : cases) EXPECT_NEAR(temperatureProgress(celsius), expected, 1e-12) << celsius;
}

TEST(SensorSymbol, OnePerCategory) {
    // One symbol name for each of the nine categories; the names are compared as plain strings.
    const std::pair<SensorCategory, const char*> cases[] = {
        {SensorCategory::cpu, "cpu"},
        {SensorCategory::gpu, "sparkles.tv"},
        {SensorCategory::soc, "memorychip"},
        {SensorCategory::memory, "rectangle.3.group"},
        {SensorCategory::storage, "internaldrive"},
        {SensorCategory::battery, "battery.75percent"},
        {SensorCategory::power, "bolt.fill"},
        {SensorCategory::wireless, "wifi"},
        {SensorCategory::enclosure, "macbook"},
    };
    for (const auto& [category, symbol] : cases) EXPECT_EQ(sensorSymbol(category), symbol);
}

}  // namespace
}  // namespace kelvane
