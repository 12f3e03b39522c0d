/*
 * Looks up display names in constant tables that map preset keys and sensor ids to English and
 * Chinese text. A separate table holds short sensor tags for a subset of ids. Linear-search
 * helpers return a row pointer or null, so each public method can fall back on its own. Every
 * language choice depends on lang: Chinese for zhHans, English otherwise. presetSubtitle inspects
 * the preset's mode to decide which line to build.
 */
#include "text/L10n.hpp"

#include <cmath>

#include "curves/FanPreset.hpp"
#include "text/NumberFormat.hpp"

namespace kelvane {

namespace {

// The Chinese short names repeat the long ones; only English has shorter forms.
struct PresetNames {
    std::string_view key;
    const char* nameEn;
    const char* nameZh;
    const char* shortEn;
    const char* shortZh;
};

constexpr PresetNames kPresetNames[] = {
    {"auto", "Automatic", "系统自动", "Auto", "系统自动"},
    {"gentle", "Gentle Breeze", "微风常转", "Breeze", "微风常转"},
    {"cool_curve", "Cool Curve", "清凉曲线", "Cool", "清凉曲线"},
    {"performance", "Performance", "强效散热", "Boost", "强效散热"},
    {"full_blast", "Full Blast", "全速降温", "Max", "全速降温"},
};

struct SensorNames {
    std::string_view id;
    const char* en;
    const char* zh;
};

constexpr SensorNames kSensorNames[] = {
    {"cpu_peak", "CPU Peak", "CPU 峰值"},
    {"cpu_avg", "CPU Average", "CPU 均温"},
    {"gpu_avg", "GPU Core", "GPU 核心"},
    {"soc_die", "SoC / PMU Die", "芯片裸片"},
    {"memory_avg", "Unified Memory", "统一内存"},
    {"ssd_temp", "SSD / NAND", "固态硬盘"},
    {"battery_temp", "Battery", "电池温度"},
    {"power_supply", "Power Supply", "供电模块"},
    {"wifi_temp", "Wi-Fi Module", "Wi-Fi 模块"},
    {"enclosure_temp", "Chassis / Palm", "机身掌托"},
};

// Only these five ids have short tags; ids such as "cpu_avg" fall back to the raw id in
// shortSensorName.
constexpr SensorNames kShortSensorNames[] = {
    {"cpu_peak", "CPU", "CPU"},
    {"gpu_avg", "GPU", "GPU"},
    {"ssd_temp", "SSD", "SSD"},
    {"battery_temp", "Batt", "电池"},
    {"soc_die", "SoC", "SoC"},
};

// An absent key and an unknown key both give null, so callers treat them the same way.
const PresetNames* presetNames(std::optional<std::string_view> key) {
    if (!key) return nullptr;
    for (const PresetNames& names : kPresetNames)
        if (names.key == *key) return &names;
    return nullptr;
}

// The lookup is templated on the array size so that the same search serves both sensor tables.
template <std::size_t N>
const SensorNames* sensorNames(const SensorNames (&table)[N], std::string_view id) {
    for (const SensorNames& names : table)
        if (names.id == id) return &names;
    return nullptr;
}

}  // namespace

QString L10n::t(const QString& zh, const QString& en) const {
    return lang == AppLanguage::zhHans ? zh : en;
}

QString L10n::presetName(std::optional<std::string_view> key, const QString& fallback) const {
    const PresetNames* names = presetNames(key);
    if (!names) return fallback;
    return lang == AppLanguage::zhHans ? QString::fromUtf8(names->nameZh) : QString::fromUtf8(names->nameEn);
}

QString L10n::shortPresetName(std::optional<std::string_view> key, const QString& fallback) const {
    const PresetNames* names = presetNames(key);
    if (!names) return fallback;
    return lang == AppLanguage::zhHans ? QString::fromUtf8(names->shortZh) : QString::fromUtf8(names->shortEn);
}

QString L10n::presetSubtitle(const FanPreset& preset, double maxRPM) const {
    const PresetMode& mode = preset.mode;
    // The modes are tested in this order: constant, curve, automatic. Any other mode gets the
    // full-speed line built from maxRPM. For example, a constant 1850.5 shows as "1851 RPM",
    // because whole rounds halves away from zero.
    if (const auto* constant = mode.as<PresetMode::ConstantRPM>())
        return NumberFormat::whole(constant->rpm) + QStringLiteral(" RPM");
    if (const auto* curve = mode.as<PresetMode::SensorCurve>())
        return shortSensorName(curve->sensorID) + QStringLiteral(" · ") + QString::number(curve->points.size()) +
               t(QStringLiteral("点曲线"), QStringLiteral(" pts"));
    if (mode.is<PresetMode::Automatic>()) return t(QStringLiteral("系统原生调度"), QStringLiteral("macOS Native"));
    return t(QStringLiteral("最高 "), QStringLiteral("Max ")) + NumberFormat::whole(maxRPM) + QStringLiteral(" RPM");
}

QString L10n::sensorName(std::string_view id, const QString& fallback) const {
    const SensorNames* names = sensorNames(kSensorNames, id);
    if (!names) return fallback;
    return lang == AppLanguage::zhHans ? QString::fromUtf8(names->zh) : QString::fromUtf8(names->en);
}

QString L10n::shortSensorName(std::string_view id) const {
    const SensorNames* names = sensorNames(kShortSensorNames, id);
    // An unknown id is shown as itself. It is converted using the view's explicit length, because
    // a string_view need not end in a null byte.
    if (!names) return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    return lang == AppLanguage::zhHans ? QString::fromUtf8(names->zh) : QString::fromUtf8(names->en);
}

QString L10n::fanName(int index, int total) const {
    // With exactly two fans, index 0 is left and every other index is right. Any other total
    // numbers the fans from 1, so index 2 of 3 gives "Fan 3".
    if (total == 2)
        return index == 0 ? t(QStringLiteral("左风扇"), QStringLiteral("Left Fan"))
                          : t(QStringLiteral("右风扇"), QStringLiteral("Right Fan"));
    // The index is widened to long long before 1 is added, so INT_MAX does not overflow int.
    return t(QStringLiteral("风扇 "), QStringLiteral("Fan ")) + QString::number(static_cast<long long>(index) + 1);
}

QString L10n::shortFanName(int index, int total) const {
    if (total == 2)
        return index == 0 ? t(QStringLiteral("左风扇"), QStringLiteral("Left"))
                          : t(QStringLiteral("右风扇"), QStringLiteral("Right"));
    return t(QStringLiteral("风扇 "), QStringLiteral("Fan ")) + QString::number(static_cast<long long>(index) + 1);
}

QString L10n::fansUnreadable() const {
    return t(QStringLiteral("无法读取风扇：无法访问 AppleSMC。"),
             QStringLiteral("The fans cannot be read: AppleSMC is out of reach."));
}

QString L10n::temperaturesUnreadable() const {
    return t(QStringLiteral("无法读取温度。"), QStringLiteral("The temperatures cannot be read."));
}

}  // namespace kelvane
