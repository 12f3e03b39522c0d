#pragma once

#include <functional>
#include <map>

#include <QObject>
#include <QString>

class QWidget;

namespace kelvane {

// Opens the application's window scenes by identifier; the one way any view
// opens a window. There is one scene, the manager window ("manager").
//
// A view that opens the manager window on a tab does:
//     state.setSelectedWindowTab(AppState::SettingsTab::sensors);
//     router.openWindow(WindowRouter::managerID);
// The window shows whatever tab was chosen last. openWindow does not close
// the popover.
class WindowRouter final : public QObject {
    Q_OBJECT

public:
    static inline const QString managerID = QStringLiteral("manager");
    static inline const QString managerTitle = QStringLiteral("Kelvane");
    // After opening, windows are brought forward this much later, once the
    // platform has shown the window.
    static constexpr int kBringForwardDelayMs = 50;

    // Shows the scene's window (creating it the first time) and returns it.
    using SceneOpener = std::function<QWidget*()>;
    // Activates and raises one window.
    using BringForward = std::function<void(QWidget&)>;

    explicit WindowRouter(QObject* parent = nullptr);

    void addScene(const QString& identifier, SceneOpener open);

    // Shows the window of scene `identifier`, or brings the open one forward;
    // 0.05 s later activates the application and brings forward every shown
    // top-level window whose identifier is "manager" or whose title is
    // "Kelvane". An unknown identifier opens nothing.
    void openWindow(const QString& identifier);

    // A window's scene identifier (a dynamic property); empty when it has none.
    static void setIdentifier(QWidget& window, const QString& identifier);
    static QString identifier(const QWidget& window);

    // Replaces how a window is brought forward (tests record it).
    void setBringForward(BringForward bringForward) { bringForward_ = std::move(bringForward); }

private:
    void bringManagerWindowsForward();

    std::map<QString, SceneOpener> scenes_;
    BringForward bringForward_;
};

}  // namespace kelvane
