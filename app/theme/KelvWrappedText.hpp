#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "theme/KelvFont.hpp"

class QPainter;

namespace kelvane {

// Plain text that wraps over as many lines as it needs at a given width, at
// exactly its fractional point size (laid out large and scaled down, as
// KelvFont does for one line), with extra space between lines. Nothing is
// cut or elided; no markup is read.
namespace KelvWrappedText {

struct Style {
    qreal points = 12;
    QFont::Weight weight = QFont::Normal;
    KelvFont::Design design = KelvFont::Design::standard;
    // Added between two lines.
    qreal lineSpacing = 0;
};

// The height of `text` wrapped at `width`; 0 for an empty text.
qreal height(const QString& text, qreal width, const Style& style);
// Draws `text` wrapped at `rect`'s width from its top-left corner, in the
// painter's pen.
void draw(QPainter& painter, const QRectF& rect, const QString& text, const Style& style);

// Where each line of `text` wrapped at `width` starts in it, and its length
// (spaces at the break included); none for an empty text.
struct LineSpan {
    int start = 0;
    int length = 0;
};
std::vector<LineSpan> lineSpans(const QString& text, qreal width, const Style& style);

}  // namespace KelvWrappedText

// A label of wrapped plain text: as wide as its layout gives it and as high
// as the text needs at that width.
class KelvWrappedLabel : public QWidget {
    Q_OBJECT

public:
    // The label colours of the widget's own appearance, or a fixed colour.
    enum class Tone { primary, secondary, tertiary, custom };

    explicit KelvWrappedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setStyle(const KelvWrappedText::Style& style);
    void setTone(Tone tone);
    // Sets the tone to custom.
    void setColor(const QColor& color);
    QColor color() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    KelvWrappedText::Style style_;
    Tone tone_ = Tone::primary;
    QColor color_;
};

}  // namespace kelvane
