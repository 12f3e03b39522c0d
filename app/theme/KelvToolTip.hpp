#pragma once

#include <QString>

class QWidget;

namespace kelvane {

// Qt shows a tooltip that looks like markup ("<b>…") as rich text. Texts from
// outside (preset and sensor names, errors) must show as they stand: these
// turn them into markup that reads exactly as the text.
QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget& widget, const QString& text);

}  // namespace kelvane
