// Kelvane with a person's actions given on its command line, for desktop
// tests of what no view offers a control for: the application as it runs,
// plus, once it has started:
// - "--select-tab NAME" chooses the manager window's tab ("curves",
//   "sensors", "settings") before any window opens, as the popover's gear
//   button does before it opens the window;
// - "--open-window ID" opens that window scene through the window router, as
//   a view's button would;
// - "--report-widgets" prints, once the windows are shown and laid out, one
//   line "widget NAME X Y WIDTH HEIGHT" (screen coordinates) for every shown
//   widget with an object name, so a test knows where to click, and for
//   those that show a text (labels, buttons) one line "text NAME TEXT"; the
//   block ends with "widgets reported", and is printed again whenever any of
//   it changes.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "theme/KelvLabel.hpp"
#include "shell/KelvaneApp.hpp"
#include "state/AppState.hpp"
#include "state/WindowRouter.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace {

constexpr int kReportDelayMs = 800;
constexpr int kReportCheckMs = 200;

QString widgetReport() {
    QString report;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
            const QPoint at = widget->mapToGlobal(QPoint(0, 0));
            report += QStringLiteral("widget %1 %2 %3 %4 %5\n")
                          .arg(widget->objectName())
                          .arg(at.x())
                          .arg(at.y())
                          .arg(widget->width())
                          .arg(widget->height());
            QString text;
            if (auto* pill = qobject_cast<kelvane::KelvCapsulePill*>(widget)) text = pill->label();
            if (auto* label = qobject_cast<kelvane::KelvLabel*>(widget)) text = label->text();
            if (!text.isEmpty())
                report += QStringLiteral("text %1 %2\n").arg(widget->objectName(), text.simplified());
        }
    }
    return report + QStringLiteral("widgets reported\n");
}

// Prints the report now, and again whenever it changes.
void reportWidgets(QObject* owner) {
    auto last = std::make_shared<QString>();
    auto* timer = new QTimer(owner);
    const auto report = [last] {
        const QString now = widgetReport();
        if (now == *last) return;
        *last = now;
        std::fputs(now.toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    QObject::connect(timer, &QTimer::timeout, owner, report);
    timer->start(kReportCheckMs);
    report();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList windows;
    QString tab;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QStringLiteral("--report-widgets")) report = true;
        if (i + 1 >= argc) continue;
        if (argument == QStringLiteral("--open-window")) windows << QString::fromLocal8Bit(argv[i + 1]);
        if (argument == QStringLiteral("--select-tab")) tab = QString::fromLocal8Bit(argv[i + 1]);
    }
    return kelvane::KelvaneApp::run(argc, argv, [windows, tab, report](kelvane::KelvaneApp& app) {
        if (const auto chosen = kelvane::AppState::settingsTabFromRaw(tab.toStdString()))
            app.state().setSelectedWindowTab(*chosen);
        for (const QString& window : windows)
            QTimer::singleShot(0, &app, [&app, window] { app.router().openWindow(window); });
        if (report) QTimer::singleShot(kReportDelayMs, &app, [&app] { reportWidgets(&app); });
    });
}
