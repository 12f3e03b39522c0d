#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "text/AppLanguage.hpp"

namespace kelvane {

struct FanPreset;

// Chooses between the two literals of every visible text, and turns the ids
// of built-in presets, summary readings and fans into display names.
struct L10n {
    AppLanguage lang;

    explicit L10n(AppLanguage language) : lang(language) {}

    // `zh` in Chinese, `en` in English.
    QString t(const QString& zh, const QString& en) const;

    // Built-in presets by key; an absent or unknown key gives `fallback`.
    QString presetName(std::optional<std::string_view> key, const QString& fallback) const;
    QString shortPresetName(std::optional<std::string_view> key, const QString& fallback) const;
    // One line about what the preset does; `maxRPM` is the full-blast speed shown.
    QString presetSubtitle(const FanPreset& preset, double maxRPM) const;

    // Summary readings by id; another id gives `fallback`.
    QString sensorName(std::string_view id, const QString& fallback) const;
    // The short tag; another id gives the id itself.
    QString shortSensorName(std::string_view id) const;

    // Fan `index` (from 0) of `total`: left and right with two fans, numbered otherwise.
    QString fanName(int index, int total) const;
    QString shortFanName(int index, int total) const;

    // Said in place of the fans, and of the readings, while AppleSMC is out
    // of reach: they are there but cannot be read.
    QString fansUnreadable() const;
    QString temperaturesUnreadable() const;
};

}  // namespace kelvane
