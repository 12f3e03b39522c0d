/*
 * Builds the coach-mark bubble's texts for each tour step; every l10n.t pair gives the Chinese
 * text first and the English one second. Titles and the badge depend on the step alone. The bodies
 * read live AppState values: on the first step the fan and sensor counts and which of them cannot
 * be read, on the helper step the helper's state and the failsafe limit, on the modes step whether
 * there are fans, and on the last step the sensor count. stepBody without a step uses the state's
 * current one.
 */
#include "onboarding/TourStepTexts.hpp"

#include <QStringList>

#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"

namespace kelvane {

// Each of the four steps has its own title; the step alone decides it, so the same step always
// gets the same title in a given language.
QString stepTitle(OnboardingStep step, const L10n& l10n) {
    switch (step) {
        case OnboardingStep::menuBarLocator:
            return l10n.t(QStringLiteral("欢迎！认识你的快捷控制面板"), QStringLiteral("Welcome to Kelvane"));
        case OnboardingStep::helperService:
            return l10n.t(QStringLiteral("开启本地风扇调速服务"), QStringLiteral("Enable Fan Control Service"));
        case OnboardingStep::coolingModes:
            return l10n.t(QStringLiteral("一键切换温控模式"), QStringLiteral("Pick a Cooling Mode"));
        case OnboardingStep::settingsAndFinish:
            return l10n.t(QStringLiteral("曲线、换肤与更多设置"), QStringLiteral("Curves, Themes & Settings"));
    }
    // Reached only for a value outside the four listed steps; the title is then empty.
    return QString();
}

QString failsafeLimitText(double celsius) {
    const auto whole = NumberFormat::truncatedInt(celsius);
    return whole ? QString::number(*whole) : NumberFormat::kNoValue;
}

QString stepBody(const AppState& state) {
    // Reads the step from the state, so a caller drawing the current bubble need not pass it.
    return stepBody(state, state.onboardingStep());
}

namespace {

// The first step's account of what the panel tracks: what it counts, then
// what it cannot count, said as it is (a Mac without fans, or the SMC out of
// reach) rather than as a zero or a "--".
QString trackedText(const AppState& state, const L10n& l10n) {
    const bool zh = l10n.lang == AppLanguage::zhHans;
    QString text = l10n.t(QStringLiteral("Kelvane 静静常驻在你屏幕最上方的菜单栏里（不占程序坞）。点开它就会弹出右侧这块小巧面板"),
                          QStringLiteral("Kelvane stays neatly in your top menu bar. Clicking it opens this compact "
                                         "panel"));
    // The sizes are cast to qulonglong so QString::number gets an unsigned overload whatever the
    // container's size type is.
    const auto fans = static_cast<qulonglong>(state.fans().size());
    const auto sensors = static_cast<qulonglong>(state.sensors().size());
    QStringList tracked;
    if (fans > 0)
        tracked << QString::number(fans) + l10n.t(QStringLiteral(" 把风扇"), QStringLiteral(" fan(s)"));
    if (sensors > 0)
        tracked << QString::number(sensors) + l10n.t(QStringLiteral(" 组温度探针"), QStringLiteral(" sensor groups"));
    // With nothing counted the opening sentence just ends; otherwise it goes on, e.g. ", already
    // tracking your 2 fan(s) and 5 sensor groups.".
    if (tracked.isEmpty())
        text += l10n.t(QStringLiteral("。"), QStringLiteral("."));
    else
        text += l10n.t(QStringLiteral("，已实时识别到你的 "), QStringLiteral(", already tracking your ")) +
                tracked.join(l10n.t(QStringLiteral("与 "), QStringLiteral(" and "))) +
                l10n.t(QStringLiteral("。"), QStringLiteral("."));
    QStringList untracked;
    // When neither fans nor temperatures can be read, one sentence names the shared cause instead
    // of two separate ones.
    if (state.fansUnreadable() && state.sensorsUnreadable()) {
        untracked << l10n.t(QStringLiteral("无法读取风扇和温度：无法访问 AppleSMC。"),
                            QStringLiteral("The fans and the temperatures cannot be read: AppleSMC is out of reach."));
    } else {
        // An unreadable fan list wins over "no fans": hasNoFans is reported only when the fans
        // could be read.
        if (state.fansUnreadable())
            untracked << l10n.fansUnreadable();
        else if (state.hasNoFans())
            untracked << l10n.t(QStringLiteral("这台 Mac 没有风扇。"), QStringLiteral("This Mac has no fans."));
        // Likewise a zero sensor count is called "not found" only when the sensors were readable.
        if (state.sensorsUnreadable())
            untracked << l10n.temperaturesUnreadable();
        else if (sensors == 0)
            untracked << l10n.t(QStringLiteral("未找到温度探针。"), QStringLiteral("No temperature sensors were found."));
    }
    // English sentences are joined with a space; Chinese ones follow each other directly, their
    // punctuation needing none.
    for (const QString& sentence : untracked) text += (zh ? QString() : QStringLiteral(" ")) + sentence;
    return text;
}

}  // namespace

QString stepBody(const AppState& state, OnboardingStep step) {
    // Taken once so every branch picks its language from the same value.
    const L10n l10n = state.l10n();
    switch (step) {
        case OnboardingStep::menuBarLocator:
            return trackedText(state, l10n);
        case OnboardingStep::helperService: {
            // Computed before the branches because every helper text but the present-not-running
            // one quotes it.
            const QString limit = failsafeLimitText(state.failsafeTempC());
            // No Install button is shown for a daemon that is there: the words
            // follow what the block under them shows.
            if (state.helperWithoutSMC())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行，但无法访问 AppleSMC：在恢复之前，"
                                             "Kelvane 无法调节风扇，") +
                                  limit + QStringLiteral("°C 高温保护也无法生效。无需再安装。"),
                              QStringLiteral("See the glowing box on the right! The helper service is running, but "
                                             "AppleSMC is out of reach: until it is back, Kelvane cannot set the fans "
                                             "and the ") +
                                  limit +
                                  QStringLiteral("°C thermal failsafe cannot act. There is nothing to install."));
            // Installed or not, the daemon has nothing to do without fans.
            if (state.hasNoFans())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！这台 Mac 没有风扇：服务没有风扇可调，") +
                                  limit +
                                  QStringLiteral("°C 高温保护也没有风扇可拉满。Kelvane 照常监控温度，无需安装。"),
                              QStringLiteral("See the glowing box on the right! This Mac has no fans: the helper "
                                             "service has none to set, and its ") +
                                  limit +
                                  QStringLiteral("°C thermal failsafe none to force. Kelvane monitors the temperatures "
                                                 "all the same; there is nothing to install."));
            // Reached only after the out-of-reach and no-fans cases, so "controls the fans for
            // real" is said only with the SMC reachable and fans present.
            if (state.helperRunning())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行：Kelvane 可以真正控速，") +
                                  limit + QStringLiteral("°C 高温保护已启用。"),
                              QStringLiteral("See the glowing box on the right! The helper service is running: Kelvane "
                                             "controls the fans for real, with its ") +
                                  limit + QStringLiteral("°C thermal failsafe armed."));
            // The helper is there but helperRunning is false: the text says it does not serve the
            // app now, points to the note below and offers nothing to install.
            if (state.helperPresent())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行，但现在没有为 Kelvane "
                                             "工作，所以暂时只能看温度；下方说明原因。无需再安装。"),
                              QStringLiteral("See the glowing box on the right! The helper service is running but does "
                                             "not serve Kelvane now, so Kelvane is monitor-only for the moment; the "
                                             "note below says why. There is nothing to install."));
            // Only with no helper found at all does the body mention the Install button, matching
            // the block below that shows it.
            return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！没装服务时只能看温度；点击「立即安装」授权一次系统密码，"
                                         "即可真正控速并启用 ") +
                              limit + QStringLiteral("°C 高温保护。"),
                          QStringLiteral("See the glowing box on the right! Without the helper service, Kelvane is "
                                         "monitor-only. Click Install once to unlock real fan speed control and ") +
                              limit + QStringLiteral("°C thermal failsafe."));
        }
        case OnboardingStep::coolingModes:
            // No fans to hear: the presets are still there to choose.
            if (state.hasNoFans())
                return l10n.t(QStringLiteral("可以直接点击右侧发光框里的「微风常转」或「清凉曲线」切换温控模式。这台 Mac 没有风扇，"
                                             "所以不会听到风扇响应。"),
                              QStringLiteral("Click 'Gentle Breeze' or 'Cool Curve' right inside the glowing box to "
                                             "pick a cooling mode. This Mac has no fans, so there is nothing to "
                                             "hear."));
            return l10n.t(QStringLiteral("现在你可以直接点击右侧发光框里的「微风常转」或「清凉曲线」，或者拖动滑块，"
                                         "马上听到风扇响应并看到实时 RPM 变化！"),
                          QStringLiteral("Click 'Gentle Breeze' or 'Cool Curve' right inside the glowing box, or drag "
                                         "the speed slider to hear and feel real-time cooling."));
        case OnboardingStep::settingsAndFinish: {
            // Only readings there are, are counted.
            const auto sensors = static_cast<qulonglong>(state.sensors().size());
            // The count goes only into the Chinese text; with 0 sensors it reads as all sensors
            // with no number, never as "all 0".
            const QString all = sensors > 0 ? QStringLiteral("全部 ") + QString::number(sensors) + QStringLiteral(" 组传感器")
                                            : QStringLiteral("全部传感器");
            return l10n.t(QStringLiteral("点右上角发光框里的两个图标，可立即打开多点曲线编辑器、切换「纯白 / 纯黑 / 毛玻璃」皮肤、"
                                         "自选按钮颜色，以及查看") +
                              all + QStringLiteral("！"),
                          QStringLiteral("Click the glowing icons at the top-right anytime to edit multi-point "
                                         "curves, switch Pure White / Pure Black / Glass surfaces, or pick any custom "
                                         "button color."));
        }
    }
    // Reached only for a value outside the four listed steps; the body is then empty.
    return QString();
}

QString stepBadgeText(OnboardingStep step, const L10n& l10n) {
    // Raw values count from 0, so the badge reads 1 to 4; the total of 4 is fixed in the text.
    const QString n = QString::number(rawValue(step) + 1);
    return l10n.t(QStringLiteral("步骤 ") + n + QStringLiteral(" / 4"), QStringLiteral("STEP ") + n + QStringLiteral(" OF 4"));
}

}  // namespace kelvane
