#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kelvane {

// A tooltip drawn in the look of the surface it belongs to: the surface's
// raised fill, a thin edge and the primary text colour, at the system font's
// 11 pt. Its text stays on one line (lines break only where the text does)
// up to kMaxTextWidth, past which it wraps.
class KelvToolTipPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kTextPoints = 11;
    static constexpr qreal kMaxTextWidth = 320;
    static constexpr qreal kPaddingH = 7;
    static constexpr qreal kPaddingV = 3.5;

    explicit KelvToolTipPanel(QWidget* parent = nullptr);

    // Plain text, shown as it stands.
    void setText(const QString& text);
    QString text() const { return text_; }
    // The look of `owner`'s surface: its palette's raised fill and appearance.
    void takeLookOf(const QWidget& owner);
    QColor fill() const { return fill_; }
    QColor textColor() const { return textColor_; }
    // The width the text takes, and the lines it makes at that width.
    qreal textWidth() const;
    int lineCount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownText() const;

    QString text_;
    QColor fill_ = Qt::white;
    QColor textColor_ = Qt::black;
    QColor edge_ = QColor(0, 0, 0, 40);
};

}  // namespace kelvane
