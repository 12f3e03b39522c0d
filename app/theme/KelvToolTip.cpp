/*
 * Escapes a tooltip text via Qt::convertFromPlainText so it reads as given; an empty text stays
 * empty.
 */
#include "theme/KelvToolTip.hpp"

#include <QTextDocument>
#include <QWidget>

namespace kelvane {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget& widget, const QString& text) {
    widget.setToolTip(plainToolTip(text));
}

}  // namespace kelvane
