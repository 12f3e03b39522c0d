#pragma once

#include <QWidget>

class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace kelvane {

class AppState;

// The card every section of the settings tab stands on: the surface's card
// fill under its card border (0.8 wide, inside the edge), corner radius 11,
// the section's rows stacked inside a padding of 10.5 at the section's
// spacing.
class SettingsSectionCard : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 10.5;
    static constexpr qreal kCornerRadius = 11;
    static constexpr qreal kBorderWidth = 0.8;
    // What the sections' rows share: the sizes of a title and of plain text,
    // and the spacing of a row's items.
    static constexpr qreal kTitlePoints = 12.5;
    static constexpr qreal kTextPoints = 12;
    static constexpr int kRowSpacing = 8;

    SettingsSectionCard(AppState& state, qreal spacing, QWidget* parent = nullptr);

    // An empty row for a card, its items `spacing` apart and centred in its height.
    static QHBoxLayout* makeRow(int spacing);

protected:
    // Adds a row below the last. `overhang` is how far the row reaches past
    // what it draws, above and below (room for a control's focus ring): it
    // is taken out of the spacing and the padding, so what shows keeps them.
    void addRow(QWidget* row, qreal overhang = 0);
    void addRow(QLayout* row, qreal overhang = 0);
    AppState& state() const { return state_; }

    void paintEvent(QPaintEvent* event) override;

private:
    void placeRow(qreal overhang);

    AppState& state_;
    qreal spacing_;
    QVBoxLayout* stack_;
    int rows_ = 0;
    qreal lastOverhang_ = 0;
    // The gaps above the rows so far, exact and as placed in whole points.
    qreal exactGaps_ = 0;
    int placedGaps_ = 0;
};

}  // namespace kelvane
