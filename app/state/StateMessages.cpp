#include "state/StateMessages.hpp"

#include <QStringList>

#include "state/L10n.hpp"
#include "state/StoredPresets.hpp"

namespace kelvane::StateMessages {

QString smcUnavailable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法打开 AppleSMC：暂时读不到温度和风扇。Kelvane 会继续尝试连接。"),
                            QStringLiteral("AppleSMC cannot be opened: temperatures and fans cannot be read for now. "
                                           "Kelvane keeps trying."));
}

bool isSMCUnavailable(const QString& text) {
    return text == smcUnavailable(AppLanguage::en) || text == smcUnavailable(AppLanguage::zhHans);
}

QString settingsNotAFile(AppLanguage language, const QString& path) {
    return L10n(language).t(QStringLiteral("设置文件 %1 不是普通文件：本次未读取设置，更改也不会保存。"),
                            QStringLiteral("The settings file %1 is not a regular file: settings were not read, and "
                                           "changes will not be saved."))
        .arg(path);
}

QString settingsNotSaved(AppLanguage language) {
    return L10n(language).t(QStringLiteral("设置无法保存（磁盘可能已满，或设置文件不可写）。"),
                            QStringLiteral("Settings could not be saved (the disk may be full, or the settings file "
                                           "not writable)."));
}

bool isSettingsNotSaved(const QString& text) {
    return text == settingsNotSaved(AppLanguage::en) || text == settingsNotSaved(AppLanguage::zhHans);
}

QString presetsUnreadable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法读取已保存的预设，现显示内置预设；已保存的内容保持原样，预设的更改不会保存。"),
                            QStringLiteral("The saved presets cannot be read. The built-in presets are shown; the saved "
                                           "ones are kept as they are, and changes to presets will not be saved."));
}

QString presetsLeftOut(AppLanguage language, int unknown, int oversized) {
    const L10n l10n(language);
    QStringList parts;
    if (unknown > 0) {
        parts << l10n.t(QStringLiteral("%1 个已保存的预设来自更新版本的 Kelvane，未显示。"),
                        QStringLiteral("%1 saved preset(s) come from a newer version of Kelvane and are not shown."))
                     .arg(unknown);
    }
    if (oversized > 0) {
        parts << l10n.t(QStringLiteral("%1 个已保存的预设超出可载入的上限（最多 %2 个预设、名称 %3 个字符、曲线 %4 个点），未显示。"),
                        QStringLiteral("%1 saved preset(s) go beyond what is loaded (at most %2 presets, names of %3 "
                                       "characters, curves of %4 points) and are not shown."))
                     .arg(oversized)
                     .arg(StoredPresets::kMaxPresets)
                     .arg(StoredPresets::kMaxNameCharacters)
                     .arg(StoredPresets::kMaxCurvePoints);
    }
    parts << l10n.t(QStringLiteral("它们保持原样保存。"), QStringLiteral("They stay saved as they were."));
    return parts.join(QLatin1Char(' '));
}

}  // namespace kelvane::StateMessages
