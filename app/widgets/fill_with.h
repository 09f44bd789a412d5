#pragma once
// Makes `child` the only content of `host`, filling it edge to edge.

#include <QVBoxLayout>
#include <QWidget>

namespace kiv {

inline void fillWith(QWidget* host, QWidget* child)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

}  // namespace kiv
