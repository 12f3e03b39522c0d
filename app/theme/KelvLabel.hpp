#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "theme/AppearanceSurface.hpp"
#include "theme/KelvText.hpp"

namespace kelvane {

// One text at an exact (fractional) point size, drawn as it stands: never
// markup, never a mnemonic, so names and errors from outside show verbatim.
// Its colour is a label colour of the surface it stands on, the system red,
// a semantic or accent colour in its readable shade, or a fixed one. One line
// by default, cut with "…" when narrower than the text; with a line limit
// other than one it wraps (KelvText::wrap) and takes the height its width
// needs. An empty text takes no room. A symbol may stand before a one-line
// text.
class KelvLabel : public QWidget {
    Q_OBJECT

public:
    enum class Tone { primary, secondary, tertiary, red };

    explicit KelvLabel(QWidget* parent = nullptr);
    KelvLabel(const QString& text, qreal points, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    KelvLabel(qreal points, QFont::Weight weight, Tone tone, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setTextStyle(const TextStyle& style);
    const TextStyle& textStyle() const { return style_; }
    // The style's size, weight and design; its line spacing stays.
    void setTextFont(qreal points, QFont::Weight weight = QFont::Normal,
                     KelvFont::Design design = KelvFont::Design::standard);
    qreal points() const { return style_.points; }
    QFont::Weight weight() const { return style_.weight; }
    void setTone(Tone tone);
    // A fixed colour in place of the tone; an invalid colour returns to the tone.
    void setColor(const QColor& color);
    // A semantic or accent colour in place of the tone, drawn in the shade
    // that reads on `surface` (under `tint`, a tinted fill the label stands
    // on) in the appearance the label draws in, at its size
    // (AppearanceSurface::textColor). An invalid colour returns to the tone.
    void setInk(const QColor& ink, AppearanceSurface surface, const QColor& tint = {});
    // The colour the text is drawn in now.
    QColor textColor() const;
    // At most `lines` lines (0: no limit); 1, a single line, by default.
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }
    void setAlignment(Qt::Alignment alignment);
    // A symbol before a one-line text, in its own colour (the text's when
    // invalid), at `points`, `spacing` before the text; an empty name for none.
    void setLeadingSymbol(const QString& name, qreal points, const QColor& color = {}, qreal spacing = 6);
    QString leadingSymbol() const { return symbol_; }

    // The lines drawn at `width`, each as shown (wrapped, the last cut).
    QStringList linesFor(qreal width) const;
    QStringList lines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool wraps() const { return maximumLines_ != 1; }
    // The width the leading symbol takes, spacing included.
    qreal symbolWidth() const;
    void changed();

    QString text_;
    TextStyle style_{13};
    Tone tone_ = Tone::primary;
    QColor color_;
    QColor ink_;
    AppearanceSurface inkSurface_ = AppearanceSurface::system;
    QColor inkTint_;
    int maximumLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QString symbol_;
    qreal symbolPoints_ = 0;
    QColor symbolColor_;
    qreal symbolSpacing_ = 0;
};

}  // namespace kelvane
