/*
 * Builds the texts the application shows for failures of its state, in Chinese and English. Fixed
 * messages are picked per language through L10n, while texts that carry a reason from the daemon,
 * the login item or the installer become BilingualText pairs. The reason itself stays untranslated
 * in both. serviceFailed rethrows the stored exception to sort it by type and by installer kind.
 * For a failed script it separates the script's own fixed lines, which get translated through
 * kScriptLines, from what the tools it ran said, which is passed on as it stands.
 */
#include "state/StateMessages.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include <QRegularExpression>
#include <QStringList>

#include "installer/HelperAnswerCheck.hpp"
#include "installer/HelperInstallerError.hpp"
#include "state/LoginItemService.hpp"
#include "state/StoredPresets.hpp"
#include "text/L10n.hpp"

namespace kelvane::StateMessages {

QString smcUnavailable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法打开 AppleSMC：暂时读不到温度和风扇，Kelvane 会继续尝试。"),
                            QStringLiteral("AppleSMC cannot be opened: no temperatures or fans for now. Kelvane keeps "
                                           "trying."));
}

QString daemonBusy(AppLanguage language) {
    return L10n(language).t(QStringLiteral("本地风扇服务在运行但很忙，未能及时应答：暂时仅监控，Kelvane 会继续尝试。"),
                            QStringLiteral("The fan service runs but did not answer in time: monitor-only for now. "
                                           "Kelvane keeps trying."));
}

QString daemonRefused(AppLanguage language) {
    return L10n(language).t(QStringLiteral("风扇服务在运行，但拒绝了当前用户：只有 root 或当前在控制台登录的用户可以使用它。"),
                            QStringLiteral("The fan service runs but refused this user: only root or the user at the "
                                           "console may use it."));
}

QString helperNotResponding(AppLanguage language) {
    // The English text is the shared constant helperNotRespondingMessage, taken as UTF-8 by its
    // data and its size, so it need not end in a null character.
    return L10n(language).t(QStringLiteral("后台服务已安装但暂未响应，请稍候重试。"),
                            QString::fromUtf8(helperNotRespondingMessage.data(),
                                              static_cast<qsizetype>(helperNotRespondingMessage.size())));
}

// The reason is added unchanged after a prefix in each language, so it reads the same in both.
BilingualText daemonReported(const QString& reason) {
    const BilingualText reported{QStringLiteral("本地风扇服务报告：") + reason,
                                 QStringLiteral("The fan service reports: ") + reason};
    // A fan set refused at its first fan with the SMC's 0x86 (the key takes
    // no writes), no fan set or unreadable after it: the fans stay with the
    // system on this Mac whatever is asked. A later fan's refusal is a fault
    // of that fan's keys: the fans before it took their writes, even when a
    // lowered unlock handed them back. Never said of a fan that took its
    // target, nor of a failed return to automatic.
    static const QRegularExpression notWritable(
        QStringLiteral("^Could not set fan 0: Failed to write SMC key '[^']*' \\(rc=-?\\d+, smc=0x86\\)"));
    // Any of these phrases shows that some fan took its target or could not be read, and then the
    // note that the fans cannot be set by hand is not added.
    const bool someFanOtherwise = reason.contains(QStringLiteral(" took the new target.")) ||
                                  reason.contains(QStringLiteral(" took their new targets.")) ||
                                  reason.contains(QStringLiteral(" cannot be read."));
    // The pattern is anchored at the start and names fan 0 only. "Could not set fan 0: Failed to
    // write SMC key 'X' (rc=-1, smc=0x86)" gets the note, but the same text for fan 1, or for fan
    // 0 with another smc code, keeps only the plain report.
    if (!reason.contains(notWritable) || someFanOtherwise) return reported;
    // The note comes first, and the full plain report in the same language follows it.
    return {QStringLiteral("这台 Mac 的风扇无法手动设定，会一直由系统控制。") + reported.in(AppLanguage::zhHans),
            QStringLiteral("The fans cannot be set by hand on this Mac: they stay under the system's control. ") +
                reported.in(AppLanguage::en)};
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

QString presetsUnreadable(AppLanguage language) {
    return L10n(language).t(QStringLiteral("无法读取已保存的预设：它们保持原样，预设的更改不会保存。"),
                            QStringLiteral("The saved presets cannot be read: they are kept as they are, and preset "
                                           "changes are not saved."));
}

// A part is added only for a count above zero, and the parts are joined with the separator of that
// language. For example, unknown 2 and oversized 0 gives only the newer-version part, followed by
// the closing words about not being shown.
QString presetsLeftOut(AppLanguage language, int unknown, int oversized) {
    const L10n l10n(language);
    QStringList parts;
    if (unknown > 0) {
        parts << l10n.t(QStringLiteral("%1 个已保存的预设来自更新版本的 Kelvane"),
                        QStringLiteral("%1 saved preset(s) are from a newer Kelvane"))
                     .arg(unknown);
    }
    if (oversized > 0) {
        // The placeholders are filled in order: %1 is the oversized count, and %2 to %4 are
        // StoredPresets' limits on presets, name characters and curve points.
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

// The subject and the reason are converted once, and the lambda builds the text for each language
// that BilingualText::of asks for.
BilingualText loginItemFailed(const LoginItemError& error) {
    const QString subject = QString::fromStdString(error.subject());
    // The system's error message is converted from the local encoding rather than UTF-8.
    const QString reason = QString::fromLocal8Bit(error.code().message());
    return BilingualText::of([&](AppLanguage language) {
        const L10n l10n(language);
        QString words;
        switch (error.step()) {
            // This step has no subject, so its text carries only the reason and returns at once
            // instead of going through the two-argument fill below.
            case LoginItemError::Step::findConfigFolder:
                return l10n.t(QStringLiteral("找不到用户的配置文件夹：%1"),
                              QStringLiteral("Cannot find the user's configuration folder: %1"))
                    .arg(reason);
            case LoginItemError::Step::createFolder:
                words = l10n.t(QStringLiteral("无法创建文件夹 %1：%2"),
                               QStringLiteral("Cannot create the folder %1: %2"));
                break;
            case LoginItemError::Step::writeEntry:
                words = l10n.t(QStringLiteral("无法写入登录启动项 %1：%2"),
                               QStringLiteral("Cannot write the login item %1: %2"));
                break;
            case LoginItemError::Step::removeEntry:
                words = l10n.t(QStringLiteral("无法删除登录启动项 %1：%2"),
                               QStringLiteral("Cannot remove the login item %1: %2"));
                break;
            case LoginItemError::Step::startProgram:
                words = l10n.t(QStringLiteral("无法在登录时启动“%1”：%2"),
                               QStringLiteral("Cannot start \"%1\" at login: %2"));
                break;
        }
        // One pass: a path holding "%2" stays as it is.
        return words.arg(subject, reason);
    });
}

// This is for a reason that is already a finished text; only the prefix differs between the
// languages.
BilingualText loginItemFailed(const QString& reason) {
    return {QStringLiteral("无法更改登录时启动：") + reason, QStringLiteral("Launch at login could not be changed: ") + reason};
}

// English always shows the raw message after one fixed prefix, whatever the reason. Only Chinese
// picks its words by reason.
QString updateCheckFailed(AppLanguage language, const UpdateCheckResult::Failed& failure) {
    const QString message = QString::fromStdString(failure.message);
    if (language == AppLanguage::en) return QStringLiteral("Update check failed: ") + message;
    QString words;
    switch (failure.reason) {
        case UpdateCheckResult::Failed::Reason::transport:
            words = QStringLiteral("无法连接更新服务器（%1）");
            break;
        case UpdateCheckResult::Failed::Reason::httpStatus:
            words = QStringLiteral("更新服务器的回应异常（%1）");
            break;
        case UpdateCheckResult::Failed::Reason::undecodableManifest:
            words = QStringLiteral("无法读取更新清单（%1）");
            break;
        case UpdateCheckResult::Failed::Reason::invalidManifest:
            // The manifest failure is stated without the message, so nothing is filled in here.
            return QStringLiteral("检查更新失败：更新清单无效");
        case UpdateCheckResult::Failed::Reason::other:
            words = QStringLiteral("检查未能完成（%1）");
            break;
    }
    // For every other reason the message fills the %1 of the chosen phrase.
    return QStringLiteral("检查更新失败：") + words.arg(message);
}

namespace {

// The lines the install and removal scripts write themselves: the
// application's words, in both languages.
struct FixedWords {
    const char* english;
    const char* chinese;
};

// These are matched by their exact English text. If a script changes its wording, the same change
// is needed here, or that line is passed on untranslated as something the tools said.
constexpr FixedWords kScriptLines[] = {
    {"The helper did not start; the files installed for it were removed.", "后台服务未能启动，为它安装的文件已移除。"},
    {"Nothing was installed.", "未安装任何内容。"},
    {"launchctl, the service manager, was not found: the helper cannot be started. Nothing was installed.",
     "找不到系统服务管理器 launchctl：无法启动后台服务。未安装任何内容。"},
    {"launchctl, the service manager, was not found: the helper cannot be stopped. Nothing was removed.",
     "找不到系统服务管理器 launchctl：无法停止后台服务。未移除任何内容。"},
    {"The helper's job could not be unloaded. Nothing was removed.", "无法从系统服务管理器卸载后台服务。未移除任何内容。"},
};

// The installer's own descriptions (what() of each failure of its own) in Chinese.
QString installerWordsInChinese(const HelperInstallerError& failure) {
    // A failure is recognized by comparing what() texts with the samples built here, so only a
    // failure whose what() equals a sample's gets that Chinese text.
    const std::pair<HelperInstallerError, const char*> known[] = {
        {HelperInstallerError::bundledHelperMissing(), "找不到随附的 kelvane-helper 程序。"},
        {HelperInstallerError::authorizationCancelled(), "已取消管理员授权。"},
        {HelperInstallerError::administratorPromptMissing({}),
         "无法弹出管理员授权窗口：未安装 pkexec。请以 root 身份运行 Kelvane，或安装 polkit 代理（pkexec 软件包）。"},
        {HelperInstallerError::noAuthenticationAgent({}),
         "无法弹出管理员授权窗口：没有正在运行的 polkit 代理。请以 root 身份运行 Kelvane，或安装并启动 polkit 代理。"},
    };
    for (const auto& [error, chinese] : known)
        if (std::string_view(error.what()) == failure.what()) return QString::fromUtf8(chinese);
    // An unrecognized failure keeps its own what() text, in the application's Chinese as well.
    return QString::fromUtf8(failure.what());
}

// A script's output split into its own words (whole lines, or a line's
// closing sentence) and what the tools it ran said, each in order.
struct ScriptOutput {
    BilingualText words;
    QStringList said;
};

// Each line is trimmed and first compared whole with the fixed lines. Only if no whole match is
// found does it look for the first fixed line, in table order, that closes the line after a space.
ScriptOutput splitScriptOutput(const QString& output) {
    ScriptOutput split;
    QString english;
    QString chinese;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        QString line = rawLine.trimmed();
        // A whole line of the script's own first, else a sentence of its
        // own closing a line that another text opens.
        const auto own = [&line](const FixedWords& fixed) { return line == QString::fromUtf8(fixed.english); };
        const auto closing = [&line](const FixedWords& fixed) {
            return line.endsWith(QLatin1Char(' ') + QString::fromUtf8(fixed.english));
        };
        const auto* const end = std::end(kScriptLines);
        const FixedWords* fixed = std::find_if(std::begin(kScriptLines), end, own);
        if (fixed == end) fixed = std::find_if(std::begin(kScriptLines), end, closing);
        if (fixed != end) {
            const QString words = QString::fromUtf8(fixed->english);
            // Removing the matched words from the end leaves an empty line after a whole match, so
            // nothing is added to what was said. For example, "rm: x: Permission denied Nothing
            // was installed." leaves "rm: x: Permission denied" as said and "Nothing was
            // installed." as the script's own words.
            line.chop(words.size());
            line = line.trimmed();
            // English sentences are joined with a space, while Chinese ones are put together
            // directly, since their full stops need no space.
            english += (english.isEmpty() ? QString() : QStringLiteral(" ")) + words;
            chinese += QString::fromUtf8(fixed->chinese);
        }
        if (!line.isEmpty()) split.said << line;
    }
    // The BilingualText is built Chinese first, matching the order used for every pair in this
    // file.
    split.words = {chinese, english};
    return split;
}

}  // namespace

// The exception is rethrown so that the catch clauses can sort it by type. The second field of the
// result is empty, except where the installer's own words leave out the system's text.
ServiceFailure serviceFailed(ServiceAction action, const std::exception_ptr& error) {
    // Before a text that is the system's alone.
    const BilingualText failed = action == ServiceAction::install
                                     ? BilingualText(QStringLiteral("无法安装本地风扇服务："),
                                                     QStringLiteral("The fan service could not be installed: "))
                                     : BilingualText(QStringLiteral("无法移除本地风扇服务："),
                                                     QStringLiteral("The fan service could not be removed: "));
    // This prefixes the same untranslated reason in both languages, for texts the application
    // cannot translate.
    const auto afterWords = [&failed](const QString& reason) {
        return BilingualText(failed.in(AppLanguage::zhHans) + reason, failed.in(AppLanguage::en) + reason);
    };
    try {
        std::rethrow_exception(error);
    } catch (const HelperInstallerError& failure) {
        const QString raw = QString::fromStdString(failure.message());
        switch (failure.kind()) {
            // The Chinese text is written here and gets the daemon's raw words after "原因：" only
            // when there are any, while the English text is the failure's what().
            case HelperInstallerError::Kind::helperDidNotStart: {
                // Taken away with its files as it ended: nothing runs and
                // nothing is left, and the daemon's own words say why.
                QString chinese = QStringLiteral("后台服务未能启动，安装的内容已全部移除。");
                if (!raw.isEmpty()) chinese += QStringLiteral("原因：") + raw;
                return {{chinese, QString::fromUtf8(failure.what())}, {}};
            }
            case HelperInstallerError::Kind::executionFailed: {
                // The script's own lines are the application's words; what
                // the tools it ran said follows them, one line.
                const ScriptOutput output = splitScriptOutput(raw);
                const QString said = output.said.join(QStringLiteral("; "));
                // When no line was the script's own, the tools' output follows the prefix in both
                // languages. For example, a single line "x: denied" becomes the prefix followed by
                // "x: denied".
                if (output.words.in(AppLanguage::en).isEmpty()) return {afterWords(said), {}};
                // The reason part is added only when some line other than the script's own lines
                // remains.
                const bool reason = !said.isEmpty();
                return {{failed.in(AppLanguage::zhHans) + output.words.in(AppLanguage::zhHans) +
                             (reason ? QStringLiteral("原因：") + said : QString()),
                         failed.in(AppLanguage::en) + output.words.in(AppLanguage::en) +
                             (reason ? QStringLiteral(" Reason: ") + said : QString())},
                        {}};
            }
            default: {
                // The installer's own words; the system's text behind them
                // (for the log) when they do not quote it.
                const QString english = QString::fromUtf8(failure.what());
                // The second field is left empty when the English words already contain the raw
                // text, so that text is not repeated.
                return {{installerWordsInChinese(failure), english}, english.contains(raw) ? QString() : raw};
            }
        }
    } catch (const std::exception& failure) {
        // A file or process error: the system's description.
        return {afterWords(QString::fromUtf8(failure.what())), {}};
    } catch (...) {
        // Anything that is not a std::exception has no text to show, so a fixed message in each
        // language stands in for it.
        return {{QStringLiteral("未知错误"), QStringLiteral("Unknown error")}, {}};
    }
}

}  // namespace kelvane::StateMessages
