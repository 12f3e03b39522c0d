#pragma once

#include <vector>

#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class CoolingModeSection;
class EmergencyBanner;
class ErrorBanner;
class FanSpeedSection;
class HelperPromptBanner;
class KelvScrollArea;
class PopoverDraftState;
class PopoverFooterBar;
class PopoverHeaderBar;
class PopoverSection;
class SensorsQuickStrip;
class WindowRouter;

// The menu-bar popover panel: one fixed-width column (334 pt in the classic
// layout, 352 pt in the wide one) of the header, the banners that apply
// (failsafe emergency, daemon not running), the cooling modes, the fan
// speeds, the sensors strip, the last error, and the footer. Its height is
// its content's; the window holding it follows both. Held to a lower
// maximum height (a short screen), the sections between the header and the
// footer scroll, and the header and the footer stay; the expanded sensor
// list then shows every reading, so there is one scroll. The height is always
// a whole number of device pixels (at a ratio of 1.5 an odd number of
// points would end the panel on half a pixel): a point more where needed.
//
// Shown, it reports the panel visible to AppState (which publishes the
// cached readings and refreshes once) and seeds the speed draft from the
// quick speed; hidden, it drops any drag in progress without applying it and
// reports the panel hidden.
class MenuBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClassicWidth = 334;
    static constexpr int kWideWidth = 352;

    // The column's spacing and inner padding by layout.
    struct Metrics {
        int width;
        qreal spacing, paddingH, paddingV;
    };
    static const Metrics& metricsFor(MenuBarLayoutStyle style);

    MenuBarView(AppState& state, WindowRouter& router, QWidget* parent = nullptr);
    ~MenuBarView() override;

    bool isClassicLayout() const;
    // The height of all the panel holds, in points with fractions.
    qreal contentHeight() const;
    // Its height: the content's, held to the maximum height, on whole device pixels.
    QSize sizeHint() const override;

    // Sets the manager window's tab, then opens (or raises) the window.
    void openManagerWindow(AppState::SettingsTab tab);

    PopoverDraftState& drafts() const { return *drafts_; }
    PopoverHeaderBar* header() const { return header_; }
    EmergencyBanner* emergencyBanner() const { return emergency_; }
    HelperPromptBanner* helperPromptBanner() const { return helperPrompt_; }
    CoolingModeSection* coolingModes() const { return coolingModes_; }
    FanSpeedSection* fanSpeeds() const { return fans_; }
    SensorsQuickStrip* sensorsStrip() const { return sensors_; }
    ErrorBanner* errorBanner() const { return error_; }
    PopoverFooterBar* footer() const { return footer_; }
    // Where the sections between the header and the footer scroll.
    KelvScrollArea* sectionScroll() const { return scroll_; }
    // The sections of the column shown now, top to bottom.
    std::vector<PopoverSection*> shownSections() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placement;
    Placement place() const;
    // The height for a content this tall: rounded, held to the maximum
    // height, on whole device pixels.
    int panelHeight(qreal content) const;
    void relayout();
    void applySurface();
    void applyWidth();

    AppState& state_;
    WindowRouter& router_;
    PopoverDraftState* drafts_;
    PopoverHeaderBar* header_;
    EmergencyBanner* emergency_;
    HelperPromptBanner* helperPrompt_;
    CoolingModeSection* coolingModes_;
    FanSpeedSection* fans_;
    SensorsQuickStrip* sensors_;
    ErrorBanner* error_;
    PopoverFooterBar* footer_;
    KelvScrollArea* scroll_;
    // Holds the sections inside the scroll area.
    QWidget* column_;
    bool relayingOut_ = false;
    qreal dividerTop_ = 0;
};

}  // namespace kelvane
