#include "shell/HostWindow.hpp"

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

}  // namespace kelvane
