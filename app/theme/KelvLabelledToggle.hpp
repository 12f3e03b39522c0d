#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>

#include "theme/KelvControlLook.hpp"

namespace kelvane {

// What a switch and a checkbox share: an on/off indicator and a plain-text
// label beside it, the whole of which takes clicks; with keyboard focus (by
// Tab) the space bar toggles it. A click emits clicked(bool) with the new
// state; setChecked() animates the change but emits only toggled(bool).
class KelvLabelledToggle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal kLabelSpacing = 6;

    // The text is drawn as it stands: no markup, no mnemonic.
    void setLabel(const QString& text);
    QString label() const { return label_; }
    void setLabelFont(qreal points, QFont::Weight weight = QFont::Normal);
    // The colour of the "on" state and of the focus ring.
    void setAccent(const QColor& accent);
    QColor accent() const { return accent_; }
    void setControlSize(KelvControlSize size);
    KelvControlSize controlSize() const { return size_; }
    // Where the indicator is drawn.
    QRectF indicatorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    enum class LabelSide { leading, trailing };

    KelvLabelledToggle(LabelSide side, QWidget* parent);

    virtual QSizeF indicatorSize() const = 0;
    virtual QPainterPath indicatorShape(const QRectF& rect) const = 0;
    virtual void paintIndicator(QPainter& painter, const QRectF& rect) = 0;

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    LabelSide side_;
    QString label_;
    qreal labelPoints_ = 12;
    QFont::Weight labelWeight_ = QFont::Normal;
    QColor accent_;
    KelvControlSize size_ = KelvControlSize::regular;
};

}  // namespace kelvane
