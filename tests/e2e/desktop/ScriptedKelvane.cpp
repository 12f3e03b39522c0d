// Kelvane with a person's actions given on its command line, for desktop
// tests of what no view offers a control for: the application as it runs,
// plus, once it has started, "--open-window ID" opens that window scene
// through the window router, as a view's button would.
#include <QString>
#include <QStringList>
#include <QTimer>

#include "shell/KelvaneApp.hpp"
#include "shell/WindowRouter.hpp"

int main(int argc, char** argv) {
    QStringList windows;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--open-window")) windows << QString::fromLocal8Bit(argv[i + 1]);
    return kelvane::KelvaneApp::run(argc, argv, [windows](kelvane::KelvaneApp& app) {
        for (const QString& window : windows)
            QTimer::singleShot(0, &app, [&app, window] { app.router().openWindow(window); });
    });
}
