#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QRectF>
#include <QString>
#include <QWidget>

#include "history/ThermalHistoryDisplayMode.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "text/AppLanguage.hpp"

namespace kelvane {

class AppState;

// The history card's header row: the title with the sensor chip and its
// reset button, the range pills, the wave/probe pills and, in wave mode, the
// fan-speed overlay toggle. The title gives way to the controls first, then
// the sensor's name.
//
// The controls write the state. By mouse a click acts; by keyboard Tab and
// Shift+Tab stop at the reset button, the range pills, the mode pills and the
// toggle in turn before leaving the strip, Left and Right move between the
// pills of a group, and Space or Enter acts on the one with the focus ring.
// Like the platform's buttons, a click takes no keyboard focus.
//
// It lies over the top of the card, in the card's coordinates, and draws
// nothing but its row: the card below shows through.
class ThermalHistoryControlStrip final : public QWidget {
    Q_OBJECT

public:
    enum class Control { none, reset, range0, range1, range2, range3, wave, probe, overlay };

    // The row lies `inset` points inside the strip's left, top and right edges.
    ThermalHistoryControlStrip(AppState& state, qreal inset, QWidget* parent = nullptr);
    ~ThermalHistoryControlStrip() override;

    // The row's height; the fonts are the process's, so it is measured once.
    static qreal rowHeight();
    static QString rangeLabel(ThermalHistoryRange range, AppLanguage language);
    static Control rangeControl(ThermalHistoryRange range);
    static Control modeControl(ThermalHistoryDisplayMode mode);

    // The mode the row is laid out for and, while the card's switch animates,
    // the one it comes from and how far it has come (1 when done).
    void setModeSwitch(ThermalHistoryDisplayMode previous, ThermalHistoryDisplayMode shown, qreal blend);

    // Where a control lies, as drawn now; empty when absent.
    QRectF controlRect(Control control) const;
    // The control under `point`, as the pointer finds it.
    Control controlAt(QPointF point) const;
    // The control the focus ring is on; none without keyboard focus.
    Control focusedControl() const;
    // What the sensor chip shows, and what it showed at the last paint.
    QString sensorName() const;
    const QString& drawnSensorName() const { return drawnSensorName_; }

    QSize sizeHint() const override;

signals:
    // The user chose a mode: the card switches to it, animated.
    void modeChosen(ThermalHistoryDisplayMode mode);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Layout;
    struct LayoutCache;
    // The stops of Tab, in order.
    enum class Stop { reset, ranges, modes, overlay };

    QRectF rowFrame() const;
    // Laid out again only when something it depends on changes.
    const Layout& layout(ThermalHistoryDisplayMode mode) const;
    Layout makeLayout(ThermalHistoryDisplayMode mode) const;
    // The layout on screen: between the last mode's and this one's while the switch animates.
    Layout currentLayout() const;
    bool switching() const;
    // How much of a mode's lit pill (and of the toggle, for wave) shows.
    qreal modeOpacity(ThermalHistoryDisplayMode mode) const;

    // The stops that are there now: the reset button only off the default
    // sensor, the toggle only in wave mode.
    bool hasStop(Stop stop) const;
    std::optional<Stop> neighbourStop(Stop from, bool next) const;
    void focusStop(Stop stop);
    void activate(Control control);

    AppState& state_;
    qreal inset_;
    ThermalHistoryDisplayMode shownMode_;
    ThermalHistoryDisplayMode previousMode_;
    qreal blend_ = 1;
    Control pressed_ = Control::none;
    Stop focusStop_ = Stop::ranges;
    // The pill the ring is on within the range and mode groups.
    int focusedRange_ = 0;
    int focusedMode_ = 0;
    std::unique_ptr<LayoutCache> layoutCache_;
    mutable QString drawnSensorName_;
};

}  // namespace kelvane
