#pragma once

#include <QSize>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace kelvane {

class AppState;
class GeneralSettingsSection;
class HelperSafetySection;
class SettingsFooter;
class VersionUpdateSection;

// The manager window's Settings tab: every setting of the application in one
// scrolling column of cards (appearance and general, the daemon and the
// failsafe limit, the version and the update check) above the footer line.
// It keeps no state of its own: each card reads the state and writes it
// back. It stands on the surface's background, and the mouse wheel scrolls
// it: no unfocused control under the pointer takes the wheel.
class SettingsTabView final : public QWidget {
    Q_OBJECT

public:
    // The manager window's content below its 48-point top bar and divider.
    static constexpr QSize kSize{680, 551};
    static constexpr int kPaddingH = 14;
    static constexpr int kPaddingV = 9;
    static constexpr int kSpacing = 8;

    explicit SettingsTabView(AppState& state, QWidget* parent = nullptr);

    GeneralSettingsSection* generalSection() const { return general_; }
    HelperSafetySection* helperSection() const { return helper_; }
    VersionUpdateSection* versionSection() const { return version_; }
    SettingsFooter* footer() const { return footer_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The slim scroll indicator over the column's right edge.
    QScrollBar* scrollIndicator() const { return indicator_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSurface();
    void styleIndicator();
    void placeIndicator();

    AppState& state_;
    QScrollArea* scroll_;
    QScrollBar* indicator_;
    GeneralSettingsSection* general_;
    HelperSafetySection* helper_;
    VersionUpdateSection* version_;
    SettingsFooter* footer_;
};

}  // namespace kelvane
