/*
 * Checks the app's two-language text layer. It covers the AppLanguage list, raw values and names;
 * choosing a language from a preferred-language list or from the session's locale variables; and
 * L10n lookups for literals, preset names and subtitles, sensor names and fan names. Two shared
 * L10n objects, one per language, serve every test. Most tests run tables of cases through both
 * languages, with fallbacks for unknown keys checked alongside.
 */
#include "text/L10n.hpp"

#include <map>

#include <gtest/gtest.h>

#include "curves/FanPreset.hpp"

namespace kelvane {
namespace {

const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zhHans);

TEST(AppLanguage, RawValuesOrderAndNames) {
    ASSERT_EQ(AppLanguage::allCases().size(), 2u);
    EXPECT_EQ(AppLanguage::allCases()[0], AppLanguage::zhHans);
    EXPECT_EQ(AppLanguage::allCases()[1], AppLanguage::en);
    EXPECT_EQ(AppLanguage(AppLanguage::zhHans).rawValue(), "zh-Hans");
    EXPECT_EQ(AppLanguage(AppLanguage::en).id(), "en");
    EXPECT_EQ(AppLanguage(AppLanguage::zhHans).displayName(), QStringLiteral("简体中文"));
    EXPECT_EQ(AppLanguage(AppLanguage::en).displayName(), QStringLiteral("English"));
    EXPECT_EQ(AppLanguage::fromRawValue("zh-Hans"), AppLanguage::zhHans);
    EXPECT_EQ(AppLanguage::fromRawValue("en"), AppLanguage::en);
    // Matching is exact: a different case, surrounding space, a region suffix or the empty string
    // all give an empty optional.
    for (const char* other : {"zh-hans", "zh", "EN", " en", "en-US", ""})
        EXPECT_FALSE(AppLanguage::fromRawValue(other)) << other;
}

TEST(AppLanguage, FirstPreferredLanguageDecides) {
    using List = std::vector<std::string>;
    // Only the first entry decides. Any zh form, including zh-Hant-TW and zh_CN.UTF-8, gives
    // zhHans. en-GB before zh-Hans gives en, and an unknown language or an empty list also gives
    // en.
    const std::pair<List, AppLanguage::Value> cases[] = {
        {{"zh-Hant-TW", "en"}, AppLanguage::zhHans},
        {{"zh-Hans-CN"}, AppLanguage::zhHans},
        {{"zh_CN.UTF-8"}, AppLanguage::zhHans},
        {{"en-GB", "zh-Hans"}, AppLanguage::en},
        {{"ja"}, AppLanguage::en},
        {{}, AppLanguage::en},
    };
    for (const auto& [preferred, expected] : cases)
        EXPECT_EQ(AppLanguage::fromPreferredLanguages(preferred), expected)
            << (preferred.empty() ? "(empty)" : preferred.front());
}

TEST(AppLanguage, PreferredLanguagesFollowTheSessionLocale) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::vector<std::string> expected;
    };
    // A nonempty LANGUAGE wins, split on colons. An empty one passes on to LC_ALL, then
    // LC_MESSAGES, then LANG. The chosen value is returned whole, encoding suffix included, and a
    // C or POSIX locale yields an empty list.
    const Case cases[] = {
        {{{"LANGUAGE", "zh_TW:en"}, {"LANG", "en_US.UTF-8"}}, {"zh_TW", "en"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"zh_CN.UTF-8"}},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {"ja_JP.UTF-8"}},
        {{{"LANG", "zh_HK.UTF-8"}}, {"zh_HK.UTF-8"}},
        // A C locale chooses no language, even with a list in LANGUAGE ignored entries.
        {{{"LANGUAGE", "C:"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {}},
        {{{"LC_ALL", "POSIX"}}, {}},
    };
    for (const Case& c : cases) {
        // Reads names from the case's map and returns null for absent ones, so the process's real
        // environment is never consulted.
        const auto getenv = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(AppLanguage::preferredLanguages(getenv), c.expected);
    }
    // The C locale gives an empty list, which means English.
    EXPECT_EQ(AppLanguage::fromPreferredLanguages({}), AppLanguage::en);
}

TEST(L10n, ChoosesTheLiteralOfItsLanguage) {
    // t returns its first argument for Chinese and its second for English.
    EXPECT_EQ(zh.t("风扇转速", "Fan Speed"), QStringLiteral("风扇转速"));
    EXPECT_EQ(en.t("风扇转速", "Fan Speed"), QStringLiteral("Fan Speed"));
}

TEST(L10n, PresetNamesByBuiltInKey) {
    struct Case {
        const char* key;
        const char* nameEn;
        const char* nameZh;
        const char* shortEn;
        const char* shortZh;
    };
    // Each built-in key has a full and a short name per language. In Chinese the short name is the
    // full name.
    const Case cases[] = {
        {"auto", "Automatic", "系统自动", "Auto", "系统自动"},
        {"gentle", "Gentle Breeze", "微风常转", "Breeze", "微风常转"},
        {"cool_curve", "Cool Curve", "清凉曲线", "Cool", "清凉曲线"},
        {"performance", "Performance", "强效散热", "Boost", "强效散热"},
        {"full_blast", "Full Blast", "全速降温", "Max", "全速降温"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.presetName(c.key, "x"), QString::fromUtf8(c.nameEn));
        EXPECT_EQ(zh.presetName(c.key, "x"), QString::fromUtf8(c.nameZh));
        EXPECT_EQ(en.shortPresetName(c.key, "x"), QString::fromUtf8(c.shortEn));
        EXPECT_EQ(zh.shortPresetName(c.key, "x"), QString::fromUtf8(c.shortZh));
    }
    // User presets keep their own names; keys match exactly.
    for (std::optional<std::string_view> key : {std::optional<std::string_view>(), std::optional<std::string_view>("Auto"),
                                                 std::optional<std::string_view>("FULL_BLAST"),
                                                 std::optional<std::string_view>("")}) {
        for (const L10n& l : {en, zh}) {
            EXPECT_EQ(l.presetName(key, "My Curve"), QStringLiteral("My Curve"));
            EXPECT_EQ(l.shortPresetName(key, "My Curve"), QStringLiteral("My Curve"));
        }
    }
}

TEST(L10n, PresetSubtitleByMode) {
    const auto preset = [](PresetMode mode) {
        // Only the mode differs between cases; the other preset fields are fixed.
        return FanPreset{Uuid::random(), std::nullopt, "p", "wind", std::move(mode)};
    };
    const std::vector<CurvePoint> three(3);
    struct Case {
        PresetMode mode;
        double maxRPM;
        const char* english;
        const char* chinese;
    };
    // 2400.5 gives 2401, 6249.5 gives 6250 and 6249.49 gives 6249, so halves round away from zero.
    // -0.4 prints 0. A curve shows the short sensor name and its point count, and an unknown id
    // such as TC0P is kept. The full-blast maximum prints in whole digits, even for 1e20.
    const Case cases[] = {
        {PresetMode::constantRPM(2400), 6000, "2400 RPM", "2400 RPM"},
        {PresetMode::constantRPM(2400.5), 6000, "2401 RPM", "2401 RPM"},
        {PresetMode::constantRPM(-0.4), 6000, "0 RPM", "0 RPM"},
        {PresetMode::sensorCurve("cpu_peak", three), 6000, "CPU · 3 pts", "CPU · 3点曲线"},
        {PresetMode::sensorCurve("battery_temp", {}), 6000, "Batt · 0 pts", "电池 · 0点曲线"},
        {PresetMode::sensorCurve("TC0P", three), 6000, "TC0P · 3 pts", "TC0P · 3点曲线"},
        {PresetMode::automatic(), 6000, "macOS Native", "系统原生调度"},
        {PresetMode::fullBlast(), 6250, "Max 6250 RPM", "最高 6250 RPM"},
        {PresetMode::fullBlast(), 6249.5, "Max 6250 RPM", "最高 6250 RPM"},
        {PresetMode::fullBlast(), 6249.49, "Max 6249 RPM", "最高 6249 RPM"},
        {PresetMode::fullBlast(), 1e20, "Max 100000000000000000000 RPM", "最高 100000000000000000000 RPM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.presetSubtitle(preset(c.mode), c.maxRPM), QString::fromUtf8(c.english));
        EXPECT_EQ(zh.presetSubtitle(preset(c.mode), c.maxRPM), QString::fromUtf8(c.chinese));
    }
}

TEST(L10n, SubtitleOfASpeedThatIsNotANumberDoesNotCrash) {
    // Only the " RPM" suffix is checked, not what the NaN speed prints as.
    const FanPreset p{Uuid::random(), std::nullopt, "p", "wind", PresetMode::constantRPM(std::nan(""))};
    EXPECT_TRUE(en.presetSubtitle(p, 6000).endsWith(QStringLiteral(" RPM")));
}

TEST(L10n, SensorNames) {
    struct Case {
        const char* id;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {"cpu_peak", "CPU Peak", "CPU 峰值"},         {"cpu_avg", "CPU Average", "CPU 均温"},
        {"gpu_avg", "GPU Core", "GPU 核心"},          {"soc_die", "SoC / PMU Die", "芯片裸片"},
        {"memory_avg", "Unified Memory", "统一内存"}, {"ssd_temp", "SSD / NAND", "固态硬盘"},
        {"battery_temp", "Battery", "电池温度"},      {"power_supply", "Power Supply", "供电模块"},
        {"wifi_temp", "Wi-Fi Module", "Wi-Fi 模块"},  {"enclosure_temp", "Chassis / Palm", "机身掌托"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.sensorName(c.id, "x"), QString::fromUtf8(c.english));
        EXPECT_EQ(zh.sensorName(c.id, "x"), QString::fromUtf8(c.chinese));
    }
    // An id not in the table, or differing only in case, gets the given fallback.
    EXPECT_EQ(en.sensorName("TC0P", "CPU Proximity"), QStringLiteral("CPU Proximity"));
    EXPECT_EQ(zh.sensorName("CPU_PEAK", "fallback"), QStringLiteral("fallback"));
}

TEST(L10n, ShortSensorNames) {
    struct Case {
        const char* id;
        const char* english;
        const char* chinese;
    };
    // Only some ids have short names. Any other id, the empty one included, comes back unchanged
    // in both languages.
    const Case cases[] = {
        {"cpu_peak", "CPU", "CPU"}, {"gpu_avg", "GPU", "GPU"},         {"ssd_temp", "SSD", "SSD"},
        {"battery_temp", "Batt", "电池"}, {"soc_die", "SoC", "SoC"},
        // Not in the short table: the id itself.
        {"cpu_avg", "cpu_avg", "cpu_avg"}, {"wifi_temp", "wifi_temp", "wifi_temp"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.shortSensorName(c.id), QString::fromUtf8(c.english));
        EXPECT_EQ(zh.shortSensorName(c.id), QString::fromUtf8(c.chinese));
    }
}

TEST(L10n, FanNames) {
    struct Case {
        int index;
        int total;
        const char* nameEn;
        const char* nameZh;
        const char* shortEn;
        const char* shortZh;
    };
    // Only a total of two gives Left and Right: index 0 is left and any other index is right, so 5
    // of 2 is Right. Other totals number from index + 1, so 2147483647 shows as 2147483648 without
    // wrapping.
    const Case cases[] = {
        {0, 1, "Fan 1", "风扇 1", "Fan 1", "风扇 1"},
        {0, 2, "Left Fan", "左风扇", "Left", "左风扇"},
        {1, 2, "Right Fan", "右风扇", "Right", "右风扇"},
        {5, 2, "Right Fan", "右风扇", "Right", "右风扇"},
        {0, 4, "Fan 1", "风扇 1", "Fan 1", "风扇 1"},
        {3, 4, "Fan 4", "风扇 4", "Fan 4", "风扇 4"},
        {0, 3, "Fan 1", "风扇 1", "Fan 1", "风扇 1"},
        {2147483647, 3, "Fan 2147483648", "风扇 2147483648", "Fan 2147483648", "风扇 2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.fanName(c.index, c.total), QString::fromUtf8(c.nameEn));
        EXPECT_EQ(zh.fanName(c.index, c.total), QString::fromUtf8(c.nameZh));
        EXPECT_EQ(en.shortFanName(c.index, c.total), QString::fromUtf8(c.shortEn));
        EXPECT_EQ(zh.shortFanName(c.index, c.total), QString::fromUtf8(c.shortZh));
    }
}

}  // namespace
}  // namespace kelvane
