#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "theme/KelvFont.hpp"

namespace kelvane {

// One text at an exact (fractional) point size, drawn as it stands: never
// markup, never a mnemonic, so names and errors from outside show verbatim.
// Its colour is the primary, secondary or tertiary label colour of the
// surface it stands on, or a fixed one. One line by default (cut with "…"
// when narrower than the text); with word wrap it takes the height its width
// needs.
class KelvLabel : public QWidget {
    Q_OBJECT

public:
    enum class Tone { primary, secondary, tertiary };

    explicit KelvLabel(QWidget* parent = nullptr);
    KelvLabel(const QString& text, qreal points, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setTextFont(qreal points, QFont::Weight weight = QFont::Normal,
                     KelvFont::Design design = KelvFont::Design::standard);
    qreal points() const { return points_; }
    QFont::Weight weight() const { return weight_; }
    void setTone(Tone tone);
    // A fixed colour in place of the tone; an invalid colour returns to the tone.
    void setColor(const QColor& color);
    // The colour the text is drawn in now.
    QColor textColor() const;
    void setWordWrap(bool wrap);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    QString text_;
    qreal points_ = 13;
    QFont::Weight weight_ = QFont::Normal;
    KelvFont::Design design_ = KelvFont::Design::standard;
    Tone tone_ = Tone::primary;
    QColor color_;
    bool wrap_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace kelvane
