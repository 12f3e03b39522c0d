#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "theme/KelvFont.hpp"

namespace kelvane {

// A text of the settings tab, drawn as it stands (never as markup) at an
// exact point size. One line by default, cut with "…" when it does not fit;
// with setMaximumLines it wraps at word boundaries (and at its own line
// breaks) over at most that many lines, the last cut with "…" (0: no limit).
class SettingsLabel : public QWidget {
    Q_OBJECT

public:
    // Its colour: the label colours of its appearance, the system red, or one given.
    enum class Tone { primary, secondary, red, custom };

    explicit SettingsLabel(QWidget* parent = nullptr);
    SettingsLabel(qreal points, QFont::Weight weight, Tone tone, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTextStyle(qreal points, QFont::Weight weight = QFont::Normal,
                      KelvFont::Design design = KelvFont::Design::standard);
    qreal points() const { return points_; }
    void setTone(Tone tone);
    // Sets the tone to custom.
    void setColor(const QColor& color);
    QColor color() const;
    void setMaximumLines(int lines);
    // A symbol before a one-line text, in its own colour (the text's when
    // invalid), at `points`, `spacing` before the text; an empty name for none.
    void setLeadingSymbol(const QString& name, qreal points, const QColor& color = {}, qreal spacing = 6);
    QString leadingSymbol() const { return symbol_; }

    // The lines drawn at `width`, each as shown (wrapped, the last cut).
    QStringList linesFor(qreal width) const;
    QStringList lines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool wraps() const { return maximumLines_ != 1; }
    qreal lineHeight() const;
    // The width the leading symbol takes, spacing included.
    qreal symbolWidth() const;
    void changed();

    QString text_;
    qreal points_ = 12;
    QFont::Weight weight_ = QFont::Normal;
    KelvFont::Design design_ = KelvFont::Design::standard;
    Tone tone_ = Tone::primary;
    QColor color_;
    int maximumLines_ = 1;
    QString symbol_;
    qreal symbolPoints_ = 0;
    QColor symbolColor_;
    qreal symbolSpacing_ = 0;
};

}  // namespace kelvane
