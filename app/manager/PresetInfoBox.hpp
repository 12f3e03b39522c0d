#pragma once

#include <QString>
#include <QWidget>

namespace kelvane {

class AppState;
class KelvLabel;

// An information card of the detail pane: a symbol on a soft accent tile,
// a title and a description that wrap as needed. The automatic and the
// full-blast presets show one in place of an editor.
class PresetInfoBox final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kIconTile = 38;

    PresetInfoBox(AppState& state, const QString& icon, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    const QString& icon() const { return icon_; }
    KelvLabel* title() const { return title_; }
    KelvLabel* description() const { return description_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class IconTile;

    AppState& state_;
    QString icon_;
    KelvLabel* title_;
    KelvLabel* description_;
};

}  // namespace kelvane
