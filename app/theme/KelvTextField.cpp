/*
 * A QLineEdit that paints its own rounded face, thin edge or accent focus ring under the text the
 * line edit draws. Its palette's Base, Highlight and HighlightedText roles are kept tied to the
 * accent and the colour scheme by updateColours, which runs at construction, on setAccent and on
 * every palette change it did not cause itself. The updatingColours_ flag stops the PaletteChange
 * raised by its own setPalette from calling it again.
 */
#include "theme/KelvTextField.hpp"

#include <cmath>
#include <utility>

#include <QEvent>
#include <QPainter>

#include "theme/InsetBorder.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// Pixels kept between the face's left and right edges and the text.
constexpr int kTextInset = 6;

}  // namespace

KelvTextField::KelvTextField(QWidget* parent) : QLineEdit(parent), accent_(systemBlue(ColorScheme::light)) {
    // The face is drawn here; the line edit draws only the text.
    setFrame(false);
    // The platform focus rectangle is turned off because paintEvent draws its own ring.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(kTextInset, 0, kTextInset, 0);
    setTextFont(points_);
    updateColours();
}

void KelvTextField::setTextFont(qreal points, QFont::Weight weight) {
    points_ = points;
    setFont(KelvFont::system(points, weight));
    updateGeometry();
}

void KelvTextField::setAccent(const QColor& accent) {
    accent_ = accent;
    updateColours();
    update();
}

void KelvTextField::updateColours() {
    // Only these roles are set; the rest follow the surface the field stands on.
    const bool wasUpdating = std::exchange(updatingColours_, true);
    QPalette own = palette();
    own.setColor(QPalette::Base, Qt::transparent);
    own.setColor(QPalette::Highlight, atOpacity(accent_, 0.35));
    own.setColor(QPalette::HighlightedText, primaryColor(colorSchemeOf(*this)));
    setPalette(own);
    updatingColours_ = wasUpdating;
}

QSize KelvTextField::sizeHint() const {
    // At 13 points: height ceil(15.6 + 8) = 24, width ceil(182) = 182.
    const int height = static_cast<int>(std::ceil(points_ * 1.2 + 8));
    return {static_cast<int>(std::ceil(points_ * 14)), height};
}

QSize KelvTextField::minimumSizeHint() const {
    // At 13 points the field may shrink to 39 pixels wide but never below its hinted height.
    return {static_cast<int>(std::ceil(points_ * 3)), sizeHint().height()};
}

void KelvTextField::paintEvent(QPaintEvent* event) {
    {
        // The painter lives in its own block so it ends before QLineEdit::paintEvent opens another
        // on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = colorSchemeOf(*this);
        const QRectF face(rect());
        painter.fillPath(continuousRoundedRect(face, kCornerRadius), KelvControlLook::fieldFill(scheme));
        if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, face, kCornerRadius, accent_);
        else strokeInside(painter, face, kCornerRadius, KelvControlLook::fieldBorder(scheme), 1);
    }
    // The text is drawn over the face; Base is transparent so the line edit does not cover it.
    QLineEdit::paintEvent(event);
}

// Reacts only to palette changes from outside, such as a new surface, never to its own setPalette.
void KelvTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new surface brings a new text colour for the selection.
    if (event->type() == QEvent::PaletteChange && !updatingColours_) updateColours();
}

}  // namespace kelvane
