/*
 * Lays a factory-built view into its host with a margin-free, spacing-free layout, substituting a
 * plain widget when nothing is built.
 */
#include "shell/ContentFactory.hpp"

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

}  // namespace kelvane
