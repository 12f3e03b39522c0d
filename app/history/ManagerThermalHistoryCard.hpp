#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "history/ThermalChartSeries.hpp"
#include "history/ThermalHistoryDisplayMode.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "history/ThermalProbeSlot.hpp"
#include "history/ThermalRangeSummary.hpp"
#include "text/AppLanguage.hpp"
#include "theme/ColorScheme.hpp"

class QVariantAnimation;

namespace kelvane {

class AppState;
class ThermalHistoryControlStrip;
class ThermalProbeMatrixCanvas;
class ThermalWaveChartCanvas;

// The thermal-history card of the manager window's sensors tab: for the
// selected sensor and range a header (title, sensor chip, range pills, the
// wave/probe switch, the fan-speed overlay toggle: the control strip), the
// key figures of the range, and the wave chart or the probe matrix with its
// band legend.
//
// It keeps no data of its own: the history is queried with the state's clock
// when a part paints or new history arrives, and each answer is kept while
// the history and the question stay the same. Its controls write the state,
// whose setters save what is stored (the display mode and the overlay); the
// range and sensor are not stored.
class ManagerThermalHistoryCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 12.5;
    static constexpr qreal kRowSpacing = 10;
    static constexpr qreal kCornerRadius = 11;
    // The wave chart's speed scale reaches at least this far.
    static constexpr double kMinReferenceRPM = 6200;
    // The mode switch cross-fades over this long.
    static constexpr int kModeAnimationMs = 140;

    // One key figure: its label, its value and the value's colour.
    struct KeyFigure {
        QString label;
        QString value;
        QColor color;
    };

    explicit ManagerThermalHistoryCard(AppState& state, QWidget* parent = nullptr);
    ~ManagerThermalHistoryCard() override;

    ThermalHistoryControlStrip* controlStrip() const { return strip_; }
    ThermalWaveChartCanvas* waveChart() const { return wave_; }
    ThermalProbeMatrixCanvas* probeMatrix() const { return matrix_; }
    QVariantAnimation* modeAnimation() const { return modeAnimation_; }

    // Where the controls lie, in the card's coordinates; empty when absent.
    QRectF rangePillRect(ThermalHistoryRange range) const;
    QRectF modePillRect(ThermalHistoryDisplayMode mode) const;
    QRectF overlayToggleRect() const;
    QRectF resetButtonRect() const;
    QRectF keyFiguresRect() const;
    QRectF legendRect() const;

    // The name the sensor chip shows.
    QString sensorName() const;
    static QString rangeLabel(ThermalHistoryRange range, AppLanguage language);
    static QString formattedCoveredSpan(int minutes, AppLanguage language);
    // Now, Avg, Peak and Span; `primary` and `secondary` are the text colours.
    static std::array<KeyFigure, 4> keyFigures(const ThermalRangeSummary& summary, AppLanguage language,
                                               const QColor& primary, const QColor& secondary);
    // The figures the card shows now, drawn in `systemScheme`: the range's,
    // with no "Now" while the readings cannot be had (the SMC out of reach),
    // for the last recorded minute is not now.
    std::array<KeyFigure, 4> shownKeyFigures(ColorScheme systemScheme) const;
    // The wave chart's speed reference for the fans' safe maximum.
    static double maxReferenceRPM(double safeMaxAllowedRPM);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static qreal headerHeight();
    static qreal keyFiguresHeight();
    QRectF headerRect() const;
    qreal bodyTop() const;
    void placeBodies();
    bool switchingModes() const;
    // How far the switch has come, 1 when it is done.
    qreal modeBlend() const;
    // How much of a mode's body (and lit pill) shows.
    qreal modeOpacity(ThermalHistoryDisplayMode mode) const;
    void applyModeBlend();
    void onModeChanged();

    // The chart query for the selected range and sensor. The key figures
    // and the wave chart of one paint ask the same question: the answer is
    // kept while the question and the history stay the same.
    const ThermalChartSeries& chartSeries() const;
    // The probe matrix's query, kept the same way.
    const std::vector<ThermalProbeSlot>& probeSlots() const;
    // Ask again where the history or the question changed; true when the
    // kept answer or its question is not the one kept before.
    bool refreshSeries() const;
    bool refreshSlots() const;

    void paintKeyFigures(QPainter& painter, ColorScheme systemScheme) const;
    void paintLegend(QPainter& painter, ColorScheme systemScheme, qreal opacity) const;

    template <typename Answer>
    struct Kept;
    mutable std::unique_ptr<Kept<ThermalChartSeries>> keptSeries_;
    mutable std::unique_ptr<Kept<std::vector<ThermalProbeSlot>>> keptSlots_;

    AppState& state_;
    ThermalHistoryControlStrip* strip_;
    ThermalWaveChartCanvas* wave_;
    ThermalProbeMatrixCanvas* matrix_;
    QVariantAnimation* modeAnimation_;
    // The mode shown before the current one, while the switch animates.
    ThermalHistoryDisplayMode shownMode_;
    ThermalHistoryDisplayMode previousMode_;
    bool animateNextModeChange_ = false;
    // What the last paints showed, to repaint only when a new fan changes it.
    double drawnReferenceRPM_ = kMinReferenceRPM;
};

}  // namespace kelvane
