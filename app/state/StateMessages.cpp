#include "state/StateMessages.hpp"

#include <QStringList>

#include "state/StoredPresets.hpp"
#include "text/L10n.hpp"

namespace kelvane::StateMessages {

QString smcUnavailable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法打开 AppleSMC：暂时读不到温度和风扇，Kelvane 会继续尝试。"),
                            QStringLiteral("AppleSMC cannot be opened: no temperatures or fans for now. Kelvane keeps "
                                           "trying."));
}

bool isSMCUnavailable(const QString& text) {
    return text == smcUnavailable(AppLanguage::en) || text == smcUnavailable(AppLanguage::zhHans);
}

QString daemonBusy(AppLanguage language) {
    return L10n(language).t(QStringLiteral("本地风扇服务在运行但很忙，未能及时应答：暂时仅监控，Kelvane 会继续尝试。"),
                            QStringLiteral("The fan control service is running but busy: it did not answer in time. "
                                           "Monitor-only for now; Kelvane keeps trying."));
}

bool isDaemonBusy(const QString& text) {
    return text == daemonBusy(AppLanguage::en) || text == daemonBusy(AppLanguage::zhHans);
}

QString settingsNotAFile(AppLanguage language) {
    return L10n(language).t(QStringLiteral("设置文件不是普通文件：设置既不读取也不保存。"),
                            QStringLiteral("The settings file is not a regular file: settings are neither read nor "
                                           "saved."));
}

QString settingsNotSaved(AppLanguage language) {
    return L10n(language).t(QStringLiteral("设置无法保存：磁盘已满或设置文件不可写。"),
                            QStringLiteral("Settings could not be saved: the disk is full or the settings file is not "
                                           "writable."));
}

bool isSettingsNotSaved(const QString& text) {
    return text == settingsNotSaved(AppLanguage::en) || text == settingsNotSaved(AppLanguage::zhHans);
}

QString presetsUnreadable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法读取已保存的预设：它们保持原样，预设的更改不会保存。"),
                            QStringLiteral("The saved presets cannot be read: they are kept as they are, and preset "
                                           "changes are not saved."));
}

QString presetsLeftOut(AppLanguage language, int unknown, int oversized) {
    const L10n l10n(language);
    QStringList parts;
    if (unknown > 0) {
        parts << l10n.t(QStringLiteral("%1 个已保存的预设来自更新版本的 Kelvane"),
                        QStringLiteral("%1 saved preset(s) are from a newer Kelvane"))
                     .arg(unknown);
    }
    if (oversized > 0) {
        parts << l10n.t(QStringLiteral("%1 个已保存的预设超出上限（%2 个预设、%3 字名称、%4 个曲线点）"),
                        QStringLiteral("%1 saved preset(s) exceed %2 presets, %3-character names or %4 curve points"))
                     .arg(oversized)
                     .arg(StoredPresets::kMaxPresets)
                     .arg(StoredPresets::kMaxNameCharacters)
                     .arg(StoredPresets::kMaxCurvePoints);
    }
    return parts.join(l10n.t(QStringLiteral("；"), QStringLiteral("; "))) +
           l10n.t(QStringLiteral("：未显示，原样保留。"), QStringLiteral(": not shown, kept as stored."));
}

}  // namespace kelvane::StateMessages
