/*
 * Helpers shared by window hosts: filling a host with factory content, centring a window on the
 * primary screen, and moving a rectangle into an area. centreOnPrimaryScreen activates the layout
 * first so that window.size() reflects the laid-out content before alignment.
 */
#include "shell/HostWindow.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace kelvane {

QWidget* fillWithContent(QWidget& host, const ContentFactory& content) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* view = content ? content(&host) : nullptr;
    if (!view) view = new QWidget(&host);
    layout->addWidget(view);
    return view;
}

void centreOnPrimaryScreen(QWidget& window) {
    if (QLayout* layout = window.layout()) layout->activate();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), screen->availableGeometry()));
}

QRect keptInside(const QRect& rect, const QRect& area) {
    // Moves [start, start + length) inside [low, high), or to low when it does not fit.
    const auto keep = [](int start, int length, int low, int high) {
        // min pulls the end back inside high, then max wins when the length exceeds the range.
        // With start 90, length 30 and range [0, 100) the result is 70; with length 120 it is 0.
        return std::max(low, std::min(start, high - length));
    };
    return QRect(QPoint(keep(rect.x(), rect.width(), area.x(), area.x() + area.width()),
                        keep(rect.y(), rect.height(), area.y(), area.y() + area.height())),
                 rect.size());
}

}  // namespace kelvane
