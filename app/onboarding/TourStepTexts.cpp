#include "onboarding/TourStepTexts.hpp"

#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"

namespace kelvane {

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
    return QString();
}

QString failsafeLimitText(double celsius) {
    const auto whole = NumberFormat::truncatedInt(celsius);
    return whole ? QString::number(*whole) : NumberFormat::kNoValue;
}

QString stepBody(const AppState& state) {
    return stepBody(state, state.onboardingStep());
}

QString stepBody(const AppState& state, OnboardingStep step) {
    const L10n l10n = state.l10n();
    const QString fans = state.fanCountText();
    const QString sensors = state.sensorCountText();
    switch (step) {
        case OnboardingStep::menuBarLocator:
            return l10n.t(QStringLiteral("Kelvane 静静常驻在你屏幕最上方的菜单栏里（不占程序坞）。点开它就会弹出右侧这块小巧面板，"
                                         "已实时识别到你的 ") +
                              fans + QStringLiteral(" 把风扇与 ") + sensors + QStringLiteral(" 组温度探针。"),
                          QStringLiteral("Kelvane stays neatly in your top menu bar. Clicking it opens this compact "
                                         "panel, already tracking your ") +
                              fans + QStringLiteral(" fan(s) and ") + sensors + QStringLiteral(" sensor groups."));
        case OnboardingStep::helperService: {
            const QString limit = failsafeLimitText(state.failsafeTempC());
            // No Install button is shown for a daemon that is there: the words
            // follow what the block under them shows.
            if (state.helperRunning())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行：Kelvane 可以真正控速，") +
                                  limit + QStringLiteral("°C 高温保护已启用。"),
                              QStringLiteral("See the glowing box on the right! The helper service is running: Kelvane "
                                             "controls the fans for real, with its ") +
                                  limit + QStringLiteral("°C thermal failsafe armed."));
            if (state.helperPresent())
                return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行，但现在没有为 Kelvane "
                                             "工作，所以暂时只能看温度；下方说明原因。无需再安装。"),
                              QStringLiteral("See the glowing box on the right! The helper service is running but does "
                                             "not serve Kelvane now, so Kelvane is monitor-only for the moment; the "
                                             "note below says why. There is nothing to install."));
            return l10n.t(QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！没装服务时只能看温度；点击「立即安装」授权一次系统密码，"
                                         "即可真正控速并启用 ") +
                              limit + QStringLiteral("°C 高温保护。"),
                          QStringLiteral("See the glowing box on the right! Without the helper service, Kelvane is "
                                         "monitor-only. Click Install once to unlock real fan speed control and ") +
                              limit + QStringLiteral("°C thermal failsafe."));
        }
        case OnboardingStep::coolingModes:
            return l10n.t(QStringLiteral("现在你可以直接点击右侧发光框里的「微风常转」或「清凉曲线」，或者拖动滑块，"
                                         "马上听到风扇响应并看到实时 RPM 变化！"),
                          QStringLiteral("Click 'Gentle Breeze' or 'Cool Curve' right inside the glowing box, or drag "
                                         "the speed slider to hear and feel real-time cooling."));
        case OnboardingStep::settingsAndFinish:
            return l10n.t(QStringLiteral("点右上角发光框里的两个图标，可立即打开多点曲线编辑器、切换「纯白 / 纯黑 / 毛玻璃」皮肤、"
                                         "自选按钮颜色，以及查看全部 ") +
                              sensors + QStringLiteral(" 组传感器！"),
                          QStringLiteral("Click the glowing icons at the top-right anytime to edit multi-point "
                                         "curves, switch Pure White / Pure Black / Glass surfaces, or pick any custom "
                                         "button color."));
    }
    return QString();
}

QString stepBadgeText(OnboardingStep step, const L10n& l10n) {
    const QString n = QString::number(rawValue(step) + 1);
    return l10n.t(QStringLiteral("步骤 ") + n + QStringLiteral(" / 4"), QStringLiteral("STEP ") + n + QStringLiteral(" OF 4"));
}

}  // namespace kelvane
