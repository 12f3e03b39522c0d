#pragma once

#include <utility>

#include <QPixmap>
#include <QString>

#include "theme/KelvCardButton.hpp"
#include "theme/ResolvedPalette.hpp"

namespace kelvane {

// One preset of the cooling-mode picker, in one of its three forms: a card
// of the classic grid (icon, name over subtitle, checkmark), a tile of the
// wide layout (icon over the short name), or the slim bar that closes an odd
// classic list (icon, name, subtitle, checkmark). A card that is also a
// button: the card surface marks the active preset and follows the pointer,
// and a press shrinks it.
class PresetButton final : public KelvCardButton {
    Q_OBJECT

public:
    enum class Form { card, tile, slimBar };

    struct Content {
        QString name;       // the full name (cards, bars)
        QString shortName;  // tiles
        QString subtitle;
        QString symbol;
        bool active = false;

        bool operator==(const Content&) const = default;
    };

    PresetButton(Form form, QWidget* parent = nullptr);

    Form form() const { return form_; }
    const Content& content() const { return content_; }
    void setContent(const Content& content);
    void setLook(AppearanceSurface surface, const ResolvedPalette& palette);

    // The sizes of a form.
    struct Metrics;

    // The height of each form; the width is the cell's.
    static qreal formHeight(Form form);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The icon at the leading end and, when active, the checkmark at the
    // trailing end of a card's or bar's row; returns where the text may go.
    std::pair<qreal, qreal> paintRowEnds(QPainter& painter, const QRectF& bounds, const Metrics& m) const;
    void paintIcon(QPainter& painter, QPointF centre, qreal side, qreal radius, qreal symbolPoints) const;
    void paintCardContent(QPainter& painter, const QRectF& bounds) const;
    void paintTileContent(QPainter& painter, const QRectF& bounds) const;
    void paintSlimBarContent(QPainter& painter, const QRectF& bounds) const;

    // What the last paint drew, kept as a picture: the picker repaints whole
    // (a poll, a neighbour's hover) far more often than an item changes.
    struct Drawn {
        QSize size;
        qreal ratio = 0;
        Content content;
        HoverCardHighlight highlight;
        qreal hover = -1;
        bool focus = false;
        ColorScheme scheme = ColorScheme::light;
        bool operator==(const Drawn&) const = default;
    };

    Form form_;
    Content content_;
    Drawn drawn_;
    QPixmap picture_;
    AppearanceSurface surface_ = AppearanceSurface::system;
    ResolvedPalette palette_;
};

}  // namespace kelvane
