#pragma once

#include <QString>
#include <QWidget>

#include "shell/HostWindow.hpp"

namespace kelvane {

// The tour's window: borderless, with a transparent background and no
// shadow, above other windows, taking focus and the mouse. Its content (the
// tour view) fills it and draws the dimmed backdrop itself.
class SpotlightOverlayWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Kelvane Spotlight Tour");

    explicit SpotlightOverlayWindow(const ContentFactory& content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

}  // namespace kelvane
